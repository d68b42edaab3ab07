/*
 * Turns the mouse and key events of a document view into hovering, pressing and focusing of
 * annotations, opening of links, text selection or dragging of the view. HandleEvent passes an
 * event to ProcessEvent, which tries the link, widget, text and general ways in a fixed order
 * until one takes it. They share the hovered, focused and pressed state, which carries a press
 * through to its release. AnnotObject ties an annotation to the handler of its subtype and
 * forwards events to it. Initialize has to run first, because the event work needs view_, and
 * Terminate clears it.
 */
#include "RootTool.h"

#include <cmath>
#include <mutex>

#include "Actions.h"
#include "QuickLinks.h"
#include "SelectCaret.h"
#include "TextCopy.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "bl/TransformerPainter.h"
#include "graphics/internal/RenderService.h"
#include "main-queue/MainQueue.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "support/HostServices.h"

namespace controller_logic {

namespace {

// Page variables are preset to this before GetPageAtPoint, so a call that finds no page and writes
// nothing reads as "no page".
constexpr unsigned kNoPage = 0xFFFFFFFFu;
constexpr int32_t kNotOnPage = -1;
constexpr uint32_t kKeyTab = 48;
// View state: annotations are hidden.
constexpr unsigned kViewAnnotsHidden = 1;
// Locked state: annotations are not hit.
constexpr unsigned kLockedAnnots = 2;
// GoToPageRect: leave a wholly visible rectangle where it is.
constexpr unsigned char kGoToIfNotVisible = 4;
constexpr uint32_t kFocusFrameColour = 0xFF000000u;
constexpr float kFocusDash = 2.0f;
constexpr uint32_t kFocusDashCount = 2;

struct Atoms {
  uint32_t root = AtomOf("Root");
  uint32_t annotService = AtomOf("BLPDAnnotService");
  uint32_t textCopy = AtomOf("TextCopy");
  uint32_t hostServices = AtomOf("SLMacServices");
  uint32_t hub = AtomOf("BLService");
  uint32_t renderService = AtomOf("RenderService");
};
// The names are looked up on the first call and kept, so nothing is resolved while static objects
// are still being set up.
const Atoms& A() {
  static const Atoms atoms;
  return atoms;
}

uint32_t LinkAtom() {
  static const uint32_t atom = AtomOf("Link");
  return atom;
}
uint32_t WidgetAtom() {
  static const uint32_t atom = AtomOf("Widget");
  return atom;
}

template <class I>
Ptr<I> ServiceByAtom(uint32_t atom) {
  int result = 0;
  unsigned extra = 0;
  auto object = SP::GetService_NoThrow(atom, &result, &extra);
  if (result != SOResult::kOk || !object) return {};
  return Ptr<I>(static_cast<I*>(object.get()));
}

// An empty annotation or a failed read counts as not having the subtype, so callers need no error
// path of their own.
bool HasSubtype(const AnnotW& annot, uint32_t atom) {
  uint32_t subtype = kNoAtom;
  return annot && ZUVI_TRY_DOC(PDAnnotGetSubtype, annot.get(), &subtype) == SOResult::kOk && subtype == atom;
}
bool _IsLinkAnnotation(const AnnotW& annot) { return HasSubtype(annot, LinkAtom()); }
bool _IsWidgetAnnotation(const AnnotW& annot) { return HasSubtype(annot, WidgetAtom()); }

bool IsMarkup(const AnnotW& annot) {
  uint8_t markup = 0;
  return ZUVI_TRY_DOC(PDAnnotIsMarkupAnnot, annot.get(), &markup) == SOResult::kOk && markup;
}

// Attach takes over the reference that GetDocument hands out, so it is released with the returned
// pointer. A null view gives an empty one.
Ptr<BLDocument> DocumentOf(BLDocumentView* view) {
  BLDocument* raw = nullptr;
  if (view) view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

ZUVI::Page PageOf(const Ptr<BLDocument>& document, unsigned index) {
  _PDPageRec* raw = nullptr;
  if (document) document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

// The number of annotations of a page; false when it cannot be counted.
bool CountAnnots(const ZUVI::Page& page, int32_t* count) {
  *count = 0;
  // An empty page fails here before the library is asked; the count is then 0.
  return page && ZUVI_TRY_DOC(PDPageGetNumAnnots, page.get(), count) == SOResult::kOk;
}

AnnotW AnnotAt(const ZUVI::Page& page, int32_t index) {
  _PDAnnotRec* raw = nullptr;
  if (!page || ZUVI_TRY_DOC(PDPageGetAnnot, page.get(), index, &raw) != SOResult::kOk) return {};
  return AnnotW(raw, true);
}

// The character position at a view point, after the character when the
// point lies nearer its right side; empty off text.
ZUVI::CharIterator HitTestChar(BLDocumentView* view, const SL::PointI& point) {
  unsigned page = kNoPage;
  view->GetPageAtPoint(&point, &page);
  if (page == kNoPage) return {};
  SLPointF inPage{0, 0};
  view->MapPointToPage(page, &point, &inPage);
  const ZUVI::Page handle = PageOf(DocumentOf(view), page);
  if (!handle) return {};
  _PDECharIteratorRec* raw = nullptr;
  ZUVI_TRY_READ(PDECharIteratorAtPoint, handle.get(), &inPage, &raw);
  ZUVI::CharIterator hit(raw, true);
  if (!hit) return {};
  _PDECharIteratorRec* rawEnd = nullptr;
  ZUVI_TRY_READ(PDECharIteratorGetBlockEnd, hit.getHandle(), &rawEnd);
  const ZUVI::CharIterator blockEnd(rawEnd, true);
  // A hit at the block's end is not moved on, since the next position would lie outside the block
  // that was hit.
  if (blockEnd && hit < blockEnd) {
    SLQuad quad{};
    ZUVI_TRY_READ(PDECharIteratorGetQuad, hit.getHandle(), &quad);
    // The distances run to the corners p3 and p4 of the character. With p3 at x 10, p4 at x 20 and
    // the point at x 18 on the same height they are 8 and 2, so the position moves behind the
    // character. If the quad cannot be read it stays all zero, both distances are equal and the
    // position stays.
    const float toLeft = std::hypot(inPage.x - quad.p3.x, inPage.y - quad.p3.y);
    const float toRight = std::hypot(inPage.x - quad.p4.x, inPage.y - quad.p4.y);
    if (toRight < toLeft) ++hit;
  }
  return hit;
}

// Whether text lies under the point of a page whose content is loaded; a
// page still loading never shows the I-beam.
bool TextUnderPoint(BLDocumentView* view, const SL::PointI& point) {
  unsigned page = kNoPage;
  view->GetPageAtPoint(&point, &page);
  if (page == kNoPage) return false;
  SLPointF inPage{0, 0};
  view->MapPointToPage(page, &point, &inPage);
  const ZUVI::Page handle = PageOf(DocumentOf(view), page);
  if (!handle) return false;
  uint8_t loaded = 0;
  // A failed read leaves loaded at 0 and so counts as not loaded.
  ZUVI_TRY_READ(PDPageIsContentLoaded, handle.get(), &loaded);
  if (!loaded) return false;
  _PDECharIteratorRec* raw = nullptr;
  ZUVI_TRY_READ(PDECharIteratorAtPoint, handle.get(), &inPage, &raw);
  const ZUVI::CharIterator hit(raw, true);
  return hit.GetDescriptor().get() != nullptr;
}

// The shell refuses an address without a scheme: the two forms that link
// detection finds without one get theirs.
std::wstring WithScheme(const std::wstring& text) {
  if (text.rfind(L"www.", 0) == 0) return L"http://" + text;
  if (text.rfind(L"ftp.", 0) == 0) return L"ftp://" + text;
  return text;
}

}  // namespace

// Annotation objects.

AnnotObject::AnnotObject(BLDocumentView* view, unsigned page, _PDAnnotRec* annot)
    : AnnotObject(view, page, AnnotW(annot, false)) {}

// Without the annotation service, or when the subtype cannot be read, handler_ stays empty. The
// object is still usable then: its event methods do nothing and answer false, and it is never hit.
AnnotObject::AnnotObject(BLDocumentView* view, unsigned page, AnnotW annot)
    : view_(view), page_(page), annot_(std::move(annot)) {
  document_ = DocumentOf(view_);
  pageHandle_ = PageOf(document_, page_);
  const auto service = ServiceByAtom<BLPDAnnotService>(A().annotService);
  if (!service || !annot_) return;
  uint32_t subtype = kNoAtom;
  if (ZUVI_TRY_DOC(PDAnnotGetSubtype, annot_.get(), &subtype) != SOResult::kOk) return;
  BLPDAnnotHandler* raw = nullptr;
  service->GetPDAnnotHandler(subtype, &raw);
  handler_ = Ptr<BLPDAnnotHandler>::Attach(raw);
}

SLRectF AnnotObject::GetAnnotRect() const {
  SLRectF rect{0, 0, 0, 0};
  // Reset on failure, so that a partly written rectangle is not used.
  if (ZUVI_TRY_DOC(PDAnnotGetRect, annot_.get(), &rect) != SOResult::kOk) rect = SLRectF{0, 0, 0, 0};
  return rect;
}

// HitTestAnnot and FocusNextAnnot compare the answer with kNotOnPage to notice an annotation that
// has left its page.
int32_t AnnotObject::GetAnnotIndexOnPage() const {
  int32_t index = 0;
  ZUVI_TRY_DOC(PDPageGetAnnotIndex, pageHandle_.get(), annot_.get(), &index);
  return index;
}

bool AnnotObject::HitTest(const SL::PointI& point) {
  bool hit = false;
  if (handler_) handler_->HitTest(view_, page_, &point, annot_.get(), &hit);
  return hit;
}

// The view is moved to the annotation before its handler hears of the focus. As this can scroll, a
// point that hit the annotation before may lie over something else afterwards.
void AnnotObject::Focus() {
  const SLRectF rect = GetAnnotRect();
  view_->GoToPageRect(page_, &rect, kGoToIfNotVisible);
  if (handler_) handler_->Focus(view_, page_, annot_.get());
}

void AnnotObject::Blur() {
  if (handler_) handler_->Blur(view_, page_, annot_.get());
}
void AnnotObject::MouseEnter() {
  if (handler_) handler_->MouseEnter(view_, page_, annot_.get());
}
void AnnotObject::MouseExit() {
  if (handler_) handler_->MouseExit(view_, page_, annot_.get());
}

// The answer decides whether OnLButtonDown_hand treats the annotation as pressed; without a
// handler the press is free for others.
bool AnnotObject::MouseDown(const SL::PointI& point) {
  bool taken = false;
  if (handler_) handler_->MouseDown(view_, page_, annot_.get(), &point, &taken);
  return taken;
}
bool AnnotObject::MouseUp(const SL::PointI& point) {
  bool taken = false;
  if (handler_) handler_->MouseUp(view_, page_, annot_.get(), &point, &taken);
  return taken;
}
bool AnnotObject::KeyDown(unsigned key) {
  bool taken = false;
  if (handler_) handler_->KeyDown(view_, page_, annot_.get(), key, &taken);
  return taken;
}
bool AnnotObject::KeyUp(unsigned key) {
  bool taken = false;
  if (handler_) handler_->KeyUp(view_, page_, annot_.get(), key, &taken);
  return taken;
}

void AnnotObject::DrawFocus(Ptr<GRenderTarget> target, unsigned page) {
  // The draw event comes for any page of the view, while the frame belongs to one.
  if (page != page_ || !target) return;
  const auto render = ServiceByAtom<RenderService>(A().renderService);
  if (!render) return;
  GBrush* rawBrush = nullptr;
  render->CreateSolidBrushARGB(kFocusFrameColour, &rawBrush);
  const auto brush = Ptr<GBrush>::Attach(rawBrush);
  SLRectF r{0, 0, 0, 0};
  // Read anew for each drawing, so the frame follows an annotation that was moved or resized.
  ZUVI_TRY_DOC(PDAnnotGetRect, annot_.get(), &r);
  const SL::Quad quad(SL::PointF(r.x1, r.y1), SL::PointF(r.x2, r.y1), SL::PointF(r.x1, r.y2),
                      SL::PointF(r.x2, r.y2));
  GDashPattern dash{};
  dash.phase = 0;
  dash.lengths[0] = kFocusDash;
  dash.lengths[1] = kFocusDash;
  dash.count = kFocusDashCount;
  BL::TransformerPainter::DrawFrame(render, target, quad, Ptr<GBrush>(), brush, &dash);
}

// Two empty pointers are equal, and an empty one differs from a set one, so callers can compare
// "nothing hit" with "nothing hovered" directly. Comparing the pointers alone would not do,
// because HitTestAnnot makes a new object for the same annotation at each hit.
bool AnnotObject::IsEqual(const AnnotObjectPtr& a, const AnnotObjectPtr& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return ZUVI_TRY_DOC(PDAnnotEqual, a->annot_.get(), b->annot_.get());
}

// The tool.

int32_t RootInputHandler::Initialize(BLDocumentView* view, void*) {
  if (!view) return SOResult::kInvalidArgument;
  // Not held: the view owns its tools.
  view_ = view;
  // The callbacks capture this, so the subscriptions are kept in members and must not outlive the
  // tool.
  viewSubscriptions_ += view_->SubscribeEvent_OnDrawPageView([this](unsigned page, GRenderTarget* target) {
    if (focused_) focused_->DrawFocus(Ptr<GRenderTarget>(target), page);
  });
  const auto document = DocumentOf(view_);
  if (!document) return SOResult::kFailed;
  // Both events can take the focused annotation away or shift it, hence the focus is dropped at
  // either.
  documentSubscriptions_ +=
      document->SubscribeEvent_OnPagesChanged([this](PDPageOperation, const _PDPageRange*) { OnDocumentChanged(); });
  documentSubscriptions_ += document->SubscribeEvent_OnUndoRedo([this](bool) { OnDocumentChanged(); });
  dragView_ = false;
  textHandOver_ = false;
  return SOResult::kOk;
}

void RootInputHandler::OnDocumentChanged() {
  if (MainQueueIsCurrent()) {
    // Dropped without Blur, since the annotation may already be gone from the document.
    focused_.reset();
    return;
  }
  // The focused object is the main thread's: the drop happens there, and
  // only while the tool still lives.
  struct Drop {
    SODetails::ServiceObjectWeakReference tool;
  };
  // A weak reference does not keep the tool alive while the task waits. The casts go through
  // BLInputHandler to ServiceObject, and the task has to go back the same way.
  auto* drop = new Drop{SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(static_cast<BLInputHandler*>(this)))};
  const int posted = MainQueuePost(
      [](void* context) {
        // Takes the ownership first, so that the early return below frees the context too.
        std::unique_ptr<Drop> d(static_cast<Drop*>(context));
        // The locked reference keeps the tool alive until the reset is done.
        const auto alive = d->tool.Lock();
        if (!alive) return;
        static_cast<RootInputHandler*>(static_cast<BLInputHandler*>(alive.get()))->focused_.reset();
      },
      drop);
  // A task that was not accepted never runs and cannot free its context; after a successful post
  // the context belongs to the task and must not be touched here.
  if (posted != kMainQueueOk) delete drop;
}

// The drag and the focus are ended while view_ is still set, because EndDragView would otherwise
// leave out the release to the view. Once view_ is null, HandleEvent answers "not handled" to
// whatever still arrives.
int32_t RootInputHandler::Terminate() {
  if (dragView_) EndDragView(SL::PointI(0, 0));
  if (focused_) focused_->Blur();
  view_ = nullptr;
  return SOResult::kOk;
}

int32_t RootInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = A().root;
  return SOResult::kOk;
}

// This tool does not end by itself; it stays until another one is set.
int32_t RootInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = false;
  return SOResult::kOk;
}

int32_t RootInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  // A terminated tool has no view to work on.
  *handled = view_ ? ProcessEvent(*event) : false;
  return SOResult::kOk;
}

int32_t RootInputHandler::FocusAnnot(unsigned page, _PDAnnotRec* annot, bool* handled) {
  if (!handled) return SOResult::kInvalidArgument;
  AnnotObjectPtr object;
  // A null annotation or kNoPage leaves the object empty, and SelectAnnotByTab then just takes the
  // focus away.
  if (annot && page != kNoPage && view_) object = std::make_shared<AnnotObject>(view_, page, annot);
  if (view_) SelectAnnotByTab(object);
  *handled = true;
  if (view_) view_->InputHandleFocusAnnot(page, annot);
  return SOResult::kOk;
}

bool RootInputHandler::ProcessEvent(const BLInputEvent& event) {
  const SL::PointI point(event.x, event.y);
  switch (event.type) {
    case kBLInputButtonDown:
      // Has to come before the press, because OnLButtonDown_hand acts on hover_ and does not test
      // the point for annotations itself.
      if (event.button == kBLInputRightButton || event.button == kBLInputLeftButton) HoverAt(point);
      if (event.button == kBLInputRightButton) return OnRButtonDown(point);
      if (event.button == kBLInputLeftButton) {
        // Clears the mark of a right press whose release did not arrive; widgets would otherwise
        // refuse this press.
        rightButton_ = false;
        return OnLButtonDown(point);
      }
      return false;
    case kBLInputButtonUp:
      // The press has already run its press and release work in OnRButtonDown, so only the menu is
      // left to show.
      if (event.button == kBLInputRightButton) {
        rightButton_ = false;
        view_->ShowContextMenu(A().root, &point, 0);
        return true;
      }
      if (event.button == kBLInputLeftButton) return OnLButtonUp(point);
      return false;
    case kBLInputPointerMove:
      return OnMouseMove(point);
    case kBLInputDoubleClick:
      if (event.button == kBLInputLeftButton) return OnLButtonDblClick_text_select(point);
      if (event.button == kBLInputRightButton) return OnRButtonDown(point);
      return false;
    case kBLInputKeyDown:
      // Recorded even when nothing takes the key, so that the release can be matched with its
      // press.
      keysDown_.insert(event.button);
      // A key carries its code in word 1 and its flags in word 2.
      return OnKeyDown(event.button, static_cast<uint32_t>(event.x));
    case kBLInputKeyUp:
      // The release of Tab is taken whether or not its press was seen here.
      if (event.button == kKeyTab) {
        keysDown_.erase(kKeyTab);
        return true;
      }
      // A release whose press went elsewhere is not a keystroke here: the
      // Return that closes a box lets go over the window, where it would
      // activate the link in focus.
      if (keysDown_.erase(event.button) == 0) return false;
      return focused_ ? focused_->KeyUp(event.button) : false;
    case kBLInputEndDrag:
      EndDragView(SL::PointI(0, 0));
      return false;
    default:
      return false;
  }
}

// The first taker ends the chain. Links and widgets come before text, so an annotation lying over
// text is pressed instead of the text being selected. General has to be last: it accepts any
// annotation and starts a drag where nothing else is.
bool RootInputHandler::OnLButtonDown(const SL::PointI& point) {
  return OnLButtonDown_hand(point, Mode::kLink) || OnLButtonDown_hand(point, Mode::kWidget) ||
         OnLButtonDown_text_select(point) || OnLButtonDown_hand(point, Mode::kGeneral);
}

// A right press runs a whole press and release at once, so the focus is settled before the context
// menu opens on the real release. While rightButton_ is set, widgets are not accepted, a text
// press keeps the focus and a handler's MouseUp is skipped.
bool RootInputHandler::OnRButtonDown(const SL::PointI& point) {
  rightButton_ = true;
  if (!OnLButtonDown(point)) return false;
  return OnLButtonUp(point);
}

bool RootInputHandler::OnLButtonUp(const SL::PointI& point) {
  if (OnLButtonUp_hand(point, Mode::kLink) || OnLButtonUp_hand(point, Mode::kWidget)) return true;
  // The press went to the text tool, so its release ends here and must not reach the general way,
  // which would take it for the end of its own press.
  if (textHandOver_) {
    view_->Invalidate();
    textHandOver_ = false;
    return true;
  }
  return OnLButtonUp_hand(point, Mode::kGeneral);
}

bool RootInputHandler::OnMouseMove(const SL::PointI& point) {
  // While a press handed to the text tool is open, links and widgets are not hovered.
  if (!textHandOver_ && (OnMouseMove_hand(point, Mode::kLink) || OnMouseMove_hand(point, Mode::kWidget)))
    return true;
  return OnMouseMove_text_select(point) || OnMouseMove_hand(point, Mode::kGeneral);
}

bool RootInputHandler::OnKeyDown(unsigned key, uint32_t flags) {
  // Tab moves the focus even when nothing has it yet; other keys go to the focused annotation
  // only.
  if (key == kKeyTab) {
    if (flags & kBLInputFlagShift) FocusPrevAnnot();
    else FocusNextAnnot();
    return true;
  }
  return focused_ ? focused_->KeyDown(key) : false;
}

// The object must not be empty; both callers test hover_ first.
bool RootInputHandler::Accepts(const AnnotObjectPtr& object, Mode mode) const {
  if (mode == Mode::kLink) return _IsLinkAnnotation(object->GetAnnot());
  if (mode == Mode::kWidget) return !rightButton_ && _IsWidgetAnnotation(object->GetAnnot());
  return true;
}

bool RootInputHandler::OnLButtonDown_hand(const SL::PointI& point, Mode mode) {
  if (hover_) {
    // An annotation of another kind leaves the press to the next mode in OnLButtonDown.
    if (!Accepts(hover_, mode)) return false;
    if (!AnnotObject::IsEqual(hover_, focused_)) view_->ResetSelection();
    // Held: the handler may change what the tool points to.
    const AnnotObjectPtr hovered = hover_;
    // When the handler does not want the press, pressed_ stays false and the search goes on with
    // links in the text.
    if (hovered->MouseDown(point)) {
      pressed_ = true;
      return true;
    }
  }
  // With nothing hovered, the call for kLink, the first of the chain, already gets here, so an
  // address in the text is opened before text selection can claim the press.
  if (auto link = _Detail::QuickLinks::GetLink(view_, point)) {
    const std::wstring text = link->text;
    // Only the text is needed from here on; the quads are freed before the user is asked.
    link.reset();
    _GoToLink(text);
    return true;
  }
  if (mode != Mode::kGeneral) return false;
  // Marks a press on empty space, whose release without a move takes the focus away.
  emptyPress_ = true;
  return BeginDragView(point);
}

void RootInputHandler::_GoToLink(const std::wstring& text) {
  const auto host = ServiceByAtom<SLMacServices>(A().hostServices);
  if (!host) ThrowNotInitialized("_GoToLink");
  SLShell* raw = nullptr;
  host->GetShell(&raw);
  const auto shell = Ptr<SLShell>::Attach(raw);
  if (!shell) ThrowNotInitialized("_GoToLink");
  // Page text may name any address: it opens only once the user agreed to
  // exactly what is opened.
  const std::wstring address = WithScheme(text);
  // The scheme is already added at this point, so the check and the question cover the same string
  // that is opened.
  if (address.empty() || consent::HasControl(address)) return;
  if (!consent::UserAgrees(view_, address)) return;
  const std::string narrow = conv::w2a(address);
  shell->OpenUrl(narrow.c_str());
}

// Finishes a press on an annotation, a press on empty space or a drag of the view, whichever is
// open. The focus moves here and not on the press, so a handler gets MouseDown before Focus when
// its annotation was not focused.
bool RootInputHandler::OnLButtonUp_hand(const SL::PointI& point, Mode mode) {
  const bool inMode = mode != Mode::kGeneral;
  if (pressed_) {
    if (hover_) {
      // Leaves pressed_ set, so the mode that does accept the annotation finishes the press.
      if (!Accepts(hover_, mode)) return false;
      if (!AnnotObject::IsEqual(hover_, focused_)) {
        // The old annotation loses the focus before the new one gets it, so two handlers are not
        // in focus together.
        if (focused_) focused_->Blur();
        focused_ = hover_;
        focused_->Focus();
      }
      // Tested again, since the pointer may have moved during the press and Focus may have
      // scrolled the view.
      AnnotObjectPtr hit = HitTestAnnot(point, mode);
      const AnnotObjectPtr hovered = hover_;
      if (!AnnotObject::IsEqual(hit, hovered)) {
        // Released elsewhere: a widget still gets its MouseUp, to end what its MouseDown began,
        // while a link gets only the exit and is not activated.
        if (mode == Mode::kWidget) hovered->MouseUp(point);
        hovered->MouseExit();
        hover_ = hit;
        if (hover_) hover_->MouseEnter();
      } else if (rightButton_ || hovered->MouseUp(point)) {
        // The handler's MouseUp may have changed the page or the view, so what lies under the
        // pointer is looked up once more.
        AnnotObjectPtr again = HitTestAnnot(point, mode);
        if (!AnnotObject::IsEqual(again, hover_)) {
          if (hover_) hover_->MouseExit();
          hover_ = again;
          if (hover_) hover_->MouseEnter();
        }
        pressed_ = false;
        if (view_) view_->Invalidate();
        return inMode;
      }
    }
    // Reached when the hovered annotation is gone, the release fell elsewhere or the handler
    // declined it. Link and widget modes answer false, and the next mode then finds pressed_
    // cleared.
    pressed_ = false;
    if (view_) view_->Invalidate();
    return !inMode;
  }
  // A click on empty space drops the focus. OnLButtonUp asks for kLink first, so that call uses
  // the mark up and the later modes skip this step.
  if (emptyPress_) {
    emptyPress_ = false;
    if (!HitTestAnnot(point, mode)) {
      if (focused_) {
        // Moved out before Blur, so a handler that calls back into the tool finds no focus any
        // more.
        const AnnotObjectPtr gone = std::move(focused_);
        focused_.reset();
        gone->Blur();
        view_->InputHandleFocusAnnot(kNoPage, nullptr);
      }
      view_->Invalidate();
    }
  }
  if (dragView_) {
    EndDragView(point);
    return true;
  }
  return false;
}

void RootInputHandler::HoverAt(const SL::PointI& point) {
  // A press with no move before it (the page scrolled or a menu closed
  // under a still pointer) would otherwise act on what was hovered last.
  if (pressed_ || dragView_) return;
  AnnotObjectPtr hit = HitTestAnnot(point, Mode::kGeneral);
  // Leaves early while the pointer stays on one annotation, so MouseEnter is not sent twice
  // without a MouseExit between.
  if (AnnotObject::IsEqual(hit, hover_)) return;
  const AnnotObjectPtr old = std::move(hover_);
  // hover_ already names the new annotation when the old handler hears MouseExit.
  hover_ = std::move(hit);
  if (old) old->MouseExit();
  if (hover_) hover_->MouseEnter();
}

// Keeps hover_ in step with the pointer and chooses the cursor. A mode that answers false lets
// OnMouseMove try the next one.
bool RootInputHandler::OnMouseMove_hand(const SL::PointI& point, Mode mode) {
  // During a press on an annotation, moves are swallowed: hover_ has to stay the pressed
  // annotation until the release compares it with the point.
  if (pressed_) return true;
  // A move makes the press more than a click, so dragging the view does not cost the focus.
  emptyPress_ = false;
  if (dragView_) return ContinueDragView(point);
  AnnotObjectPtr hit = HitTestAnnot(point, mode);
  if (hit) {
    if (!hover_ || !AnnotObject::IsEqual(hover_, hit)) {
      const AnnotObjectPtr old = std::move(hover_);
      if (old) old->MouseExit();
      hover_ = hit;
      hover_->MouseEnter();
    }
    view_->Invalidate();
    return true;
  }
  if (hover_) {
    const AnnotObjectPtr old = std::move(hover_);
    hover_.reset();
    old->MouseExit();
  }
  // Taken in any mode, so the pointing hand is not replaced by the I-beam of the text below.
  if (_Detail::QuickLinks::GetLink(view_, point)) {
    SetCursor(kBLCursorPointingHand);
    return true;
  }
  // Set in link and widget mode too; over text OnMouseMove_text_select changes it to the I-beam
  // afterwards.
  SetCursor(kBLCursorOpenHand);
  view_->PointerMoved(&point);
  return mode == Mode::kGeneral;
}

// Finds the annotation of the wanted kind under a view point. The focused one is tested first and
// so wins over others that overlap it; the answer is then focused_ itself and not a new object.
AnnotObjectPtr RootInputHandler::HitTestAnnot(const SL::PointI& point, Mode mode) {
  unsigned page = kNoPage;
  view_->GetPageAtPoint(&point, &page);
  if (page == kNoPage) return {};
  // A focused annotation taken off its page is no longer there to hit.
  if (focused_ && focused_->GetAnnotIndexOnPage() != kNotOnPage && focused_->HitTest(point)) {
    // The focused annotation covers the point but is no link: nothing below it is offered as one.
    if (mode == Mode::kLink && !_IsLinkAnnotation(focused_->GetAnnot())) return {};
    return focused_;
  }
  const auto document = DocumentOf(view_);
  if (!document) ThrowNotInitialized("HitTestAnnot");
  unsigned locked = 0;
  document->GetLockedState(&locked);
  // The state is a set of bits: 3 contains kLockedAnnots (2) and stops the search, 1 does not. The
  // focused annotation has been tested before this and can still be hit.
  if (locked & kLockedAnnots) return {};
  const ZUVI::Page handle = PageOf(document, page);
  int32_t count = 0;
  if (!CountAnnots(handle, &count)) return {};
  // Where annotations overlap, the one with the lowest index on the page is found.
  for (int32_t k = 0; k < count; ++k) {
    AnnotW annot = AnnotAt(handle, k);
    if (!annot) continue;
    // The kind is tested before the object is made, since making it looks up the service and the
    // handler.
    if (mode == Mode::kLink && !_IsLinkAnnotation(annot)) continue;
    if (mode == Mode::kWidget && !_IsWidgetAnnotation(annot)) continue;
    auto object = std::make_shared<AnnotObject>(view_, page, annot);
    if (!object->HitTest(point)) continue;
    unsigned state = 0;
    view_->GetViewState(&state);
    // Hiding annotations takes away markup only; others, such as links, stay reachable. The state
    // is read just for those that were hit.
    if ((state & kViewAnnotsHidden) && IsMarkup(annot)) continue;
    return object;
  }
  return {};
}

bool RootInputHandler::OnLButtonDown_text_select(const SL::PointI& point) {
  // A right press keeps the focus.
  if (focused_ && !rightButton_) DropFocus();
  // Comes before the text test, so a press beside the text clears the selection as well.
  view_->ResetSelection();
  if (!HitTestChar(view_, point)) return false;
  if (!DocumentOf(view_)) ThrowNotInitialized("OnLButtonDown_text_select");
  const bool taken = HandOverToText(kBLInputButtonDown, point);
  // Set even when the text tool did not take the press, so that OnLButtonUp closes it.
  textHandOver_ = true;
  return taken;
}

bool RootInputHandler::OnLButtonDblClick_text_select(const SL::PointI& point) {
  view_->ResetSelection();
  if (!HitTestChar(view_, point)) return false;
  HandOverToText(kBLInputDoubleClick, point);
  // Taken whatever the text tool answers. textHandOver_ is not set on this path.
  return true;
}

// Makes the text tool the current one with a new caret and replays the event to it, because that
// tool was not there when the event arrived.
bool RootInputHandler::HandOverToText(uint32_t type, const SL::PointI& point) {
  auto caret = std::make_shared<SelectCaret>(DocumentOf(view_));
  BLInputHandler* raw = nullptr;
  // The view gets the address of a local shared pointer, which is good only during this call.
  view_->SetSelectionAndTool(A().textCopy, &caret, &raw);
  const auto tool = Ptr<BLInputHandler>::Attach(raw);
  SetCursor(kBLCursorIBeam);
  if (!tool) return false;
  // Passed on as a left button event, also when a right press led here.
  const BLInputEvent forwarded{type, kBLInputLeftButton, point.x, point.y, 0};
  bool handled = false;
  tool->HandleEvent(&forwarded, &handled);
  return handled;
}

bool RootInputHandler::OnMouseMove_text_select(const SL::PointI& point) {
  if (!TextUnderPoint(view_, point)) return false;
  SetCursor(kBLCursorIBeam);
  return true;
}

void RootInputHandler::DropFocus() {
  const AnnotObjectPtr gone = std::move(focused_);
  focused_.reset();
  if (gone) gone->Blur();
  // Tells the view as well, which would otherwise go on taking the annotation for the focused one.
  view_->InputHandleFocusAnnot(kNoPage, nullptr);
}

bool RootInputHandler::BeginDragView(const SL::PointI& point) {
  // A second press during a drag does not start another, so the view gets one PointerPressed for
  // each PointerReleased.
  if (dragView_) return false;
  SetCursor(kBLCursorClosedHand);
  view_->PointerPressed(&point);
  dragView_ = true;
  return true;
}

bool RootInputHandler::ContinueDragView(const SL::PointI& point) {
  if (!dragView_) return false;
  SetCursor(kBLCursorClosedHand);
  view_->PointerMoved(&point);
  return true;
}

// Harmless without an open drag: Terminate and the end-drag event may call it at any time, and the
// release is sent once.
bool RootInputHandler::EndDragView(const SL::PointI& point) {
  if (dragView_) {
    SetCursor(kBLCursorOpenHand);
    if (view_) view_->PointerReleased(&point);
    dragView_ = false;
  }
  return true;
}

void RootInputHandler::SetCursor(int32_t kind) {
  // Without the hub or its cursor the pointer keeps its shape.
  const auto hub = ServiceByAtom<BLService>(A().hub);
  if (!hub) return;
  BLCursor* raw = nullptr;
  hub->GetBLCursor(&raw);
  const auto cursor = Ptr<BLCursor>::Attach(raw);
  if (cursor) cursor->SetCursor(static_cast<BLCursorType>(kind));
}

void RootInputHandler::SelectAnnotByTab(const AnnotObjectPtr& object) {
  // Choosing the focused annotation again sends neither Blur nor Focus and keeps the selection.
  if (AnnotObject::IsEqual(object, focused_)) return;
  if (focused_) focused_->Blur();
  view_->ResetSelection();
  focused_ = object;
  if (focused_) focused_->Focus();
}

void RootInputHandler::FocusNextAnnot() {
  const auto document = DocumentOf(view_);
  if (!document) return;
  unsigned page = 0;
  // Without a focus the step below turns -1 into 0, the first annotation of page 0. An annotation
  // that has left its page gives -1 too, and the walk restarts at the top of that page.
  int32_t index = kNotOnPage;
  if (focused_) {
    page = focused_->GetPageIndex();
    index = focused_->GetAnnotIndexOnPage();
  }
  int32_t count = 0;
  if (CountAnnots(PageOf(document, page), &count)) {
    ++index;
    // With 3 annotations and the focus on index 2, the step gives 3 and the walk goes on at index
    // 0 of the next page that has any.
    if (index >= count) {
      unsigned found = 0;
      if (!_FindNextPageWithAnnots(page, &found)) return;
      page = found;
      index = 0;
    }
  }
  AnnotW annot = AnnotAt(PageOf(document, page), index);
  if (!annot) return;
  SelectAnnotByTab(std::make_shared<AnnotObject>(view_, page, annot));
  view_->Invalidate();
}

void RootInputHandler::FocusPrevAnnot() {
  const auto document = DocumentOf(view_);
  if (!document) return;
  unsigned page = 0;
  // Index 0 stands for "nothing before this on the page", so without a focus the search goes
  // backwards from page 0 and wraps to the end of the document.
  int32_t index = 0;
  if (focused_) {
    page = focused_->GetPageIndex();
    index = focused_->GetAnnotIndexOnPage();
  }
  if (index == 0) {
    unsigned found = 0;
    if (!_FindPrevPageWithAnnots(page, &found)) return;
    page = found;
    // index now holds the count of the page found, one behind its last annotation: with 4 the call
    // below asks for index 3.
    if (!CountAnnots(PageOf(document, page), &index)) return;
  }
  AnnotW annot = AnnotAt(PageOf(document, page), index - 1);
  if (!annot) return;
  SelectAnnotByTab(std::make_shared<AnnotObject>(view_, page, annot));
  view_->Invalidate();
}

bool RootInputHandler::_FindNextPageWithAnnots(unsigned start, unsigned* page) {
  const auto document = DocumentOf(view_);
  if (!document) return false;
  unsigned pages = 0;
  document->GetNumPages(&pages);
  // Runs up to and including pages, so the start page comes last and a document with annotations
  // on one page only cycles there. With 3 pages and start 2 the order is 0, 1, 2. With no pages
  // the loop does not run and nothing is divided by 0.
  for (unsigned step = 1; step <= pages; ++step) {
    // Added in 64 bits, so a large start cannot wrap around before the remainder is taken.
    const unsigned candidate = static_cast<unsigned>((uint64_t(start) + step) % pages);
    int32_t count = 0;
    if (CountAnnots(PageOf(document, candidate), &count) && count > 0) {
      *page = candidate;
      return true;
    }
  }
  return false;
}

bool RootInputHandler::_FindPrevPageWithAnnots(unsigned start, unsigned* page) {
  const auto document = DocumentOf(view_);
  if (!document) return false;
  unsigned pages = 0;
  document->GetNumPages(&pages);
  // Needed here, unlike in the forward search, because the next line divides by pages outside the
  // loop.
  if (!pages) return false;
  const uint64_t from = start % pages;
  for (unsigned step = 1; step <= pages; ++step) {
    // pages is added before step is taken off; as step is at most pages, the unsigned value cannot
    // fall below 0. With 3 pages and start 0 the order is 2, 1, 0.
    const unsigned candidate = static_cast<unsigned>((from + pages - step) % pages);
    int32_t count = 0;
    if (CountAnnots(PageOf(document, candidate), &count) && count > 0) {
      *page = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace controller_logic
