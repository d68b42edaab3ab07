/*
 * Turns the view's pointer, key and command events into hovering, selecting, band selection, new
 * text blocks and pasting. A left press is offered to an annotation first and then to a page
 * object; on an empty spot of a page it prepares a band, and otherwise it goes to the view. What a
 * press began is kept in a pending flag, a picker and a forwarded flag, which pointer moves
 * consult in that order and the left release clears. Events need Initialize first and fail after
 * Terminate. Selecting or inserting may end this tool in the middle of a method, so several
 * methods take their own references or clear their state beforehand.
 */
#include "EditInputHandler.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>
#include <fstream>
#include <memory>

#include "CompositeEditObject.h"
#include "EditCoreService.h"
#include "SnapData.h"
#include "UniqueTempFile.h"
#include "bl/AnnotCommands.h"
#include "bl/AnnotEditService.h"
#include "bl/AutoReg.h"
#include "bl/PageElementCommands.h"
#include "support-proxy/Clipboard.h"
#include "bl/BLDocumentView.h"
#include "bl/EditLogicService.h"
#include "ZUVI/CharIterator.h"
#include "bl/TextCommands.h"
#include "bl/TransformerPainter.h"
#include "bl/detail/CompositeEditObjectFactory.h"
#include "bl/detail/EditObjectPickerFactory.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"

ORLO_AUTOREG_INPUT_HANDLER(EditInputHandler, "Edit");

namespace {

using edit::Ptr;

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kNotInitialized[] = L"Not initialized";
constexpr uint32_t kKeyEscape = 53;
constexpr unsigned kContextMenuOperations = 2;
// The view state bit set while annotations are hidden.
constexpr unsigned kViewStateAnnotsHidden = 1;

using SL::AtomOf;

// The caller passes its own name and line, so the exception points to the failed check and not to
// this helper. Being noreturn, it lets callers use the tested pointer without an else branch.
[[noreturn]] void NotInitialized(const char* function, uint32_t line) {
  throw ServiceObjectException(SOResult::kFailed, kNotInitialized, function, kSourceFile, line);
}

template <class I>
Ptr<I> ServiceOf(const char* name) {
  return SP::GetServiceAs<I>(name);
}

// A service that may not be there at all: its absence is no error.
SP::ServiceObjectPtr OptionalService(const char* name) {
  return SP::GetService_NoThrow(AtomOf(name), nullptr, nullptr);
}

}  // namespace

// The hit is written only when the point lies on a page; on false the caller's structure is as it
// was.
bool EditInputHandler::_GetPageHitInfo(BLDocumentView* view, const SLPointI& at, _PageHitInfo* hit) {
  unsigned page = BL::kNoValue;
  view->GetPageAtPoint(&at, &page);
  if (page == BL::kNoValue) return false;
  SLPointF point{0.0f, 0.0f};
  view->MapPointToPage(page, &at, &point);
  hit->page = page;
  hit->point = point;
  return true;
}

int32_t EditInputHandler::Initialize(BLDocumentView* view, void*) {
  if (!view) return SOResult::kInvalidArgument;
  view_ = view;
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  document_ = Ptr<BLDocument>::Attach(raw);
  // The callback holds a bare this, so the subscription must end before the object does. Terminate
  // sees to that.
  subscriptions_ += view->SubscribeEvent_OnDrawPageView(
      [this](unsigned page, GRenderTarget* target) { DrawBand(page, target); });
  return SOResult::kOk;
}

int32_t EditInputHandler::Terminate() {
  // Dropped first, so that no drawing callback arrives while the members below are being cleared.
  // This method may run inside one of the tool's own event methods, when a selection replaces the
  // tool.
  subscriptions_.Cleanup();
  view_ = nullptr;
  document_ = nullptr;
  picker_ = nullptr;
  pressForwarded_ = false;
  bandPending_ = false;
  return SOResult::kOk;
}

int32_t EditInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  static const uint32_t edit = AtomOf("Edit");
  *out = edit;
  return SOResult::kOk;
}

int32_t EditInputHandler::IsFinished(bool* out) {
  // The tool does not end by itself; it stays until the view takes it away.
  if (!out) return SOResult::kInvalidArgument;
  *out = false;
  return SOResult::kOk;
}

int32_t EditInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  // Before Initialize and after Terminate there is no view, and the methods below use it untested.
  if (!view_) return SOResult::kFailed;
  // Held for the call: a selection pushes other tools and may make the view
  // let go of this one.
  const Ptr<BLInputHandler> self(this);
  *handled = ProcessEvent(*event);
  return SOResult::kOk;
}

void EditInputHandler::DrawBand(unsigned page, GRenderTarget* target) {
  if (!picker_ || !target) return;
  unsigned at = BL::kNoValue;
  picker_->GetPageIndex(&at);
  // Called for whichever page is being drawn, while the band belongs to the one page where it
  // began.
  if (at == page) picker_->Draw(target);
}

// The result tells the sender whether the event counts as handled, which is not the same as
// whether something was done: a left release and a left double click are acted on and still answer
// false.
bool EditInputHandler::ProcessEvent(const BLInputEvent& event) {
  const SLPointI at{event.x, event.y};
  switch (event.type) {
    case kBLInputCommand: {
      static const uint32_t paste = AtomOf("Paste");
      // Command events carry the command's atom in the button field, as key events carry the key
      // there.
      return event.button == paste && PasteObjectsFromClipboard();
    }
    case kBLInputButtonDown:
      if (event.button == kBLInputLeftButton) return OnLButtonDown(at, event.flags);
      if (event.button == kBLInputRightButton) return OnRButtonDown(at);
      return true;
    case kBLInputButtonUp:
      if (event.button == kBLInputLeftButton) {
        OnLButtonUp(at);
        return false;
      }
      if (event.button == kBLInputRightButton) {
        static const uint32_t menu = AtomOf("Edit");
        // The menu opens on release. By then the press has selected the object under the pointer
        // or cleared the selection, so the menu meets the new state.
        view_->ShowContextMenu(menu, &at, kContextMenuOperations);
      }
      return true;
    case kBLInputPointerMove:
      OnPointerMoved(at);
      return true;
    case kBLInputDoubleClick:
      if (event.button != kBLInputLeftButton) return true;
      OnLButtonDoubleClick(at);
      return false;
    case kBLInputKeyDown:
      if (event.button != kKeyEscape) return false;
      view_->ResetSelection();
      return true;
    default:
      return false;
  }
}

bool EditInputHandler::SelectObject(EditCoreObject* object, bool highlightOnly, BLInputHandler** handler) {
  const auto service = ServiceOf<EditCoreService>("EditCoreService");
  if (!service) NotInitialized("SelectObject", __LINE__);
  bool selected = false;
  // highlightOnly goes in as the service's keep argument: with true the old selection is not
  // reset, so mere hovering does not cost the user what is selected.
  service->SelectObject(view_, object, highlightOnly, handler, &selected);
  return selected;
}

bool EditInputHandler::AddObjectToSelection(EditCoreObject* object, BLInputHandler** handler) {
  const auto service = ServiceOf<EditCoreService>("EditCoreService");
  if (!service) NotInitialized("AddObjectToSelection", __LINE__);
  bool selected = false;
  service->AddObjectToSelection(view_, object, handler, &selected);
  return selected;
}

bool EditInputHandler::SelectAnnot(unsigned page, _PDAnnotRec* annot, bool highlightOnly, BLInputHandler** handler) {
  const auto service = SP::GetServiceAs<BLAnnotEditService>("BLAnnotEditService");
  // Unlike the edit service, this one may be missing: false sends the caller on to the page
  // objects. True says that the service was asked, not that it found the annotation selectable.
  if (!service) return false;
  service->Select(view_, page, annot, highlightOnly, handler);
  return true;
}

// Walks the annotations in page order and returns the first that passes the tests. If numbers 0
// and 3 both cover the point, 0 wins. An empty wrapper stands for no hit as well as for a page
// that is not ready.
BL::AnnotWrapper EditInputHandler::GetAnnotAtPos(unsigned index, const SLPointF& point) {
  if (!document_) return BL::AnnotWrapper();
  _PDPageRec* rawPage = nullptr;
  document_->GetPage(index, &rawPage);
  const ZUVI::Page page(rawPage, true);
  if (!page) return BL::AnnotWrapper();
  // Asks for the content and goes on only if it is already there, so a pointer move does not wait
  // for a slow page. Until then the page answers as if it had no annotations.
  ZUVI_READ(PDPageLoadContentAsync)(page.get());
  uint8_t loaded = 0;
  ZUVI_READ(PDPageIsContentLoaded)(page.get(), &loaded);
  if (!loaded) return BL::AnnotWrapper();
  unsigned state = 0;
  view_->GetViewState(&state);
  const bool hidden = (state & kViewStateAnnotsHidden) != 0;
  _PDOCConfigRec* rawConfig = nullptr;
  document_->GetOCConfig(&rawConfig);
  const ZUVI::_Detail::WrapperBase<_PDOCConfigRec*, ZUVI::_Detail::PDOCConfigTraits> config(rawConfig, true);
  int32_t count = 0;
  ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &count);
  for (int32_t i = 0; i < count; ++i) {
    _PDAnnotRec* raw = nullptr;
    if (ZUVI_DOC(PDPageGetAnnot)(page.get(), i, &raw) != PDResultOK) continue;
    BL::AnnotWrapper annot(raw, true);
    if (!annot) continue;
    if (config) {
      // Preset to visible: if the optional-content check gives no answer, the annotation still
      // counts as shown.
      uint8_t visible = 1;
      ZUVI_DOC(PDOCConfigIsAnnotVisible)(config.get(), annot.get(), &visible);
      if (!visible) continue;
    }
    SLRectF rect{0, 0, 0, 0};
    if (ZUVI_DOC(PDAnnotGetRect)(annot.get(), &rect) != PDResultOK) continue;
    if (!SL::RectF(rect).Contains(SL::PointF(point))) continue;
    // Hiding concerns markup annotations. Others, such as links and form fields, can still be hit.
    if (hidden) {
      uint8_t markup = 0;
      ZUVI_DOC(PDAnnotIsMarkupAnnot)(annot.get(), &markup);
      if (markup) continue;
    }
    return annot;
  }
  return BL::AnnotWrapper();
}

// Two answers: the return value says whether an annotation took the press, and handled says what
// its tool made of it. On false the caller goes on to the page objects.
bool EditInputHandler::PressAnnot(const _PageHitInfo& hit, const SLPointI& at, uint32_t button, bool* handled) {
  try {
    const BL::AnnotWrapper annot = GetAnnotAtPos(hit.page, hit.point);
    if (!annot) return false;
    BLInputHandler* raw = nullptr;
    const bool selected = SelectAnnot(hit.page, annot.get(), false, &raw);
    // Attached before the result is tested, so a tool that was handed out is released on the
    // refusal path too.
    const auto handler = Ptr<BLInputHandler>::Attach(raw);
    if (!selected) return false;
    *handled = true;
    if (handler) {
      // The new tool has not seen the press that created it. It is repeated here so that the same
      // press can begin a drag; the tool's answer may overwrite the true set above.
      const BLInputEvent press{kBLInputButtonDown, button, at.x, at.y, 0};
      handler->HandleEvent(&press, handled);
    }
    return true;
  } catch (const ServiceObjectException&) {
    // The press goes on to the page objects.
    return false;
  }
}

Ptr<BLCompositeEditObject> EditInputHandler::GetSelectedObjectsOnPage(unsigned page) {
  const auto factory = ServiceOf<BLCompositeEditObjectFactory>("BLCompositeEditObjectFactory");
  if (!factory) NotInitialized("GetSelectedObjectsOnPage", __LINE__);
  BLCompositeEditObject* raw = nullptr;
  factory->GetSelectedObjectsOnPage(view_, page, &raw);
  return Ptr<BLCompositeEditObject>::Attach(raw);
}

Ptr<EditCoreObject> EditInputHandler::ObjectAt(const _PageHitInfo& hit, const char* function) {
  const auto factory = ServiceOf<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
  // The exception carries the calling method's name but the line of this check.
  if (!factory) NotInitialized(function, __LINE__);
  EditCoreObject* raw = nullptr;
  factory->CreateEditObjectByPagePoint(view_, hit.page, &hit.point, &raw);
  return Ptr<EditCoreObject>::Attach(raw);
}

// Takes over the caller's reference to the tool, which must not be used afterwards. Without a tool
// there is nobody to ask, and the press counts as handled.
bool EditInputHandler::PassPress(BLInputHandler* handler, const SLPointI& at, uint32_t button) {
  const auto held = Ptr<BLInputHandler>::Attach(handler);
  if (!held) return true;
  const BLInputEvent press{kBLInputButtonDown, button, at.x, at.y, 0};
  bool handled = false;
  held->HandleEvent(&press, &handled);
  return handled;
}

void EditInputHandler::OnPointerMoved(const SLPointI& at) {
  _PageHitInfo hit;
  // The picker is made on the first move and not on the press, so a plain click on an empty spot
  // creates none.
  if (bandPending_) {
    // The band starts where the button went down, not where the first move was reported, so the
    // distance between the two is not lost.
    if (!_GetPageHitInfo(view_, bandStart_, &hit)) {
      bandPending_ = false;
      return;
    }
    picker_ = nullptr;
    const auto factory = ServiceOf<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
    if (!factory) NotInitialized("OnPointerMoved", __LINE__);
    EditCoreObjectPicker* raw = nullptr;
    factory->CreateEditObjectPicker(view_, hit.page, &raw);
    auto picker = Ptr<EditCoreObjectPicker>::Attach(raw);
    if (!picker) NotInitialized("OnPointerMoved", __LINE__);
    picker->Begin(&hit.point);
    // Stored only once it has begun. If a step above throws, no half-made picker is kept, and the
    // flag is still set, so the next move tries again. After success the same move also extends
    // the band below.
    picker_ = std::move(picker);
    bandPending_ = false;
  }
  if (picker_) {
    unsigned page = BL::kNoValue;
    picker_->GetPageIndex(&page);
    SLPointF point{0.0f, 0.0f};
    // Mapped to the page where the band began, even when the pointer is over another page or
    // outside them all.
    view_->MapPointToPage(page, &at, &point);
    picker_->Continue(&point);
    // A press without Command has cleared the selection, so what is found here is normally what a
    // Command press kept.
    if (const auto selected = GetSelectedObjectsOnPage(page)) picker_->SelectEqual(selected.get());
    // Makes the pages redraw, which calls DrawBand for the new extent.
    view_->Invalidate();
    return;
  }
  // The view got the press, so it also gets the moves up to the release, and hovering is
  // suspended.
  if (pressForwarded_) {
    view_->PointerMoved(&at);
    return;
  }
  BL::SetCursor(kBLCursorArrow);
  // From here on nothing is being dragged. Annotations go before page objects, in the same order
  // as for a press, so what lights up is what a click would select.
  if (_GetPageHitInfo(view_, at, &hit)) {
    try {
      const BL::AnnotWrapper annot = GetAnnotAtPos(hit.page, hit.point);
      if (annot && SelectAnnot(hit.page, annot.get(), true, nullptr)) return;
    } catch (const ServiceObjectException&) {
      // An annotation that cannot be shown leaves the page objects to hover.
    }
    const auto object = ObjectAt(hit, "OnPointerMoved");
    if (object && SelectObject(object.get(), true, nullptr)) return;
  }
  // Reached when nothing was highlighted. Without this the object hovered last would stay marked.
  view_->SetHighlight(static_cast<BLSelection*>(nullptr));
  view_->PointerMoved(&at);
}

bool EditInputHandler::OnLButtonDown(const SLPointI& at, uint32_t flags) {
  _PageHitInfo hit;
  if (_GetPageHitInfo(view_, at, &hit)) {
    view_->SetFocusPage(hit.page);
    bool handled = false;
    if (PressAnnot(hit, at, kBLInputLeftButton, &handled)) return handled;
    const auto object = ObjectAt(hit, "OnLButtonDown");
    const bool command = (flags & kBLInputFlagCommand) != 0;
    if (object) {
      BLInputHandler* handler = nullptr;
      const bool selected =
          command ? AddObjectToSelection(object.get(), &handler) : SelectObject(object.get(), false, &handler);
      if (selected) return PassPress(handler, at, kBLInputLeftButton);
      // The temporary releases a tool that was handed out although the object was not selected.
      // The press then falls through to the view.
      Ptr<BLInputHandler>::Attach(handler);
    } else {
      // With Command the selection survives, so that a band can be drawn while it stands.
      if (!command) view_->SetSelection(static_cast<BLSelection*>(nullptr));
      bandPending_ = true;
      bandStart_ = at;
      return true;
    }
  }
  // Reached for a point off the pages or an object that could not be selected. The flag makes the
  // following moves and the release go to the view as well.
  pressForwarded_ = true;
  view_->PointerPressed(&at);
  return true;
}

bool EditInputHandler::OnRButtonDown(const SLPointI& at) {
  _PageHitInfo hit;
  if (!_GetPageHitInfo(view_, at, &hit)) return false;
  view_->SetFocusPage(hit.page);
  bool handled = false;
  if (PressAnnot(hit, at, kBLInputRightButton, &handled)) return handled;
  const auto object = ObjectAt(hit, "OnRButtonDown");
  if (!object) {
    // A right press on an empty spot starts no band but does drop the selection, so the menu does
    // not open for an object elsewhere.
    view_->SetSelection(static_cast<BLSelection*>(nullptr));
    return true;
  }
  BLInputHandler* handler = nullptr;
  if (!SelectObject(object.get(), false, &handler)) {
    Ptr<BLInputHandler>::Attach(handler);
    return false;
  }
  return PassPress(handler, at, kBLInputRightButton);
}

void EditInputHandler::OnLButtonUp(const SLPointI& at) {
  if (pressForwarded_) {
    view_->PointerReleased(&at);
    pressForwarded_ = false;
  }
  // A click that never moved ends here: the band was pending, no picker exists, and the next move
  // is ordinary hovering again.
  bandPending_ = false;
  if (!picker_) return;
  bool picked = false;
  picker_->End(&picked);
  if (!picked) {
    picker_ = nullptr;
    // The picker is gone, but its last band is still on the screen until the pages are redrawn.
    view_->Invalidate();
    return;
  }
  BLCompositeEditObject* rawPicked = nullptr;
  picker_->GetSelectedObjects(&rawPicked);
  // Holds the result separately, since the picker is let go before the selection is made.
  const auto chosen = Ptr<BLCompositeEditObject>::Attach(rawPicked);
  if (!chosen) NotInitialized("OnLButtonUp", __LINE__);
  unsigned count = 0;
  chosen->GetCount(&count);
  // A single object goes through the ordinary selection and so gets the tool of its own type
  // instead of the group's.
  if (count < 2) {
    EditCoreObject* rawFirst = nullptr;
    chosen->Get(0, &rawFirst);
    const auto first = Ptr<EditCoreObject>::Attach(rawFirst);
    if (!first) NotInitialized("OnLButtonUp", __LINE__);
    // Cleared before selecting, because the selection may end this tool, and a picker left here
    // would continue the band on the next move.
    picker_ = nullptr;
    SelectObject(first.get(), false, nullptr);
    return;
  }
  unsigned page = BL::kNoValue;
  // Has to be read before the picker is dropped two lines below.
  picker_->GetPageIndex(&page);
  if (page == BL::kNoValue) NotInitialized("OnLButtonUp", __LINE__);
  picker_ = nullptr;
  auto objects = boost::make_shared<edit::EditObjects>();
  // The transformer gets a list of its own, independent of the picked composite. Copying throws if
  // the composite has no count or a missing object.
  BL::CopyFromCompositeToEditObjectStore(chosen.get(), *objects, true);
  Ptr<BLSnapData> snap = CreateSnapData();
  if (snap) {
    _PDPageRec* rawPage = nullptr;
    document_->GetPage(page, &rawPage);
    const ZUVI::Page handle(rawPage, true);
    const SLRectF box = handle.GetPageBox();
    snap->SetPageBox(&box);
  }
  edit::MultiSelectTransformerPtr transformer =
      boost::make_shared<edit::MultiSelectTransformer>(document_, page, objects, snap);
  static const uint32_t multi = AtomOf(BL::kMultiSelectType);
  // The last step on purpose: setting the new tool may terminate this one, and none of its members
  // are used after it.
  view_->SetSelectionAndTool(multi, &transformer, nullptr);
}

void EditInputHandler::OnLButtonDoubleClick(const SLPointI& at) {
  // The text-editing module serves new text blocks; without it a double
  // click does nothing.
  if (!OptionalService("EditLogicService")) return;
  _PageHitInfo hit;
  if (!_GetPageHitInfo(view_, at, &hit)) return;
  // Resetting the selection may end this tool (it is pushed again over the
  // bottom one), which lets go of its view and document.
  const Ptr<BLDocumentView> view(view_);
  const edit::Ptr<BLDocument> document = document_;
  _PDPageRec* rawPage = nullptr;
  document->GetPage(hit.page, &rawPage);
  const ZUVI::Page page(rawPage, true);
  // Checked before the selection is reset, so a page that cannot be had leaves the selection as it
  // was.
  if (!page) NotInitialized("OnLButtonDoubleClick", __LINE__);
  view->ResetSelection();
  BLFontHost* rawHost = nullptr;
  document->GetFontHost(&rawHost);
  const auto host = Ptr<BLFontHost>::Attach(rawHost);
  if (!host) NotInitialized("OnLButtonDoubleClick", __LINE__);
  NewTextBlockParams record{document, hit.page, hit.point, {}};
  // The new block starts with the font now chosen in the document's font host.
  host->GetSelectedFont(&record.font);
  static const uint32_t command = AtomOf("NewTextBlock");
  // Inserted through a document command, not by changing the page directly, so that it takes part
  // in undo.
  document->Do(command, &record, nullptr);
  // The new block is the page's last: the caret goes to the page's end.
  const ZUVI::CharIterator end = ZUVI::CharIteratorFactory::CreateEndPage(page.get());
  if (!end) NotInitialized("OnLButtonDoubleClick", __LINE__);
  const auto editing = ServiceOf<EditLogicService>("EditLogicService");
  // The service was there at the start. Its absence is an error by now, because the block is
  // already on the page.
  if (!editing) NotInitialized("OnLButtonDoubleClick", __LINE__);
  editing->CreateAndSetCaret(view.get(), end.getHandle(), false, nullptr);
}

namespace {

using XObjectRef = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;
using ElementRef = ZUVI::_Detail::WrapperBase<_PDEElementRec*, ZUVI::_Detail::PDEElementTraits>;

constexpr double kDegreesToRadians = 0.017453292519943295;

// One undo step for every command run while the scope lives.
class CommandTransactionScope {
 public:
  // Keeps its own reference to the document: selecting pasted objects may end the tool and clear
  // its member before the scope closes.
  explicit CommandTransactionScope(Ptr<BLDocument> document) : document_(std::move(document)) {
    document_->BeginCommandTransaction();
  }
  ~CommandTransactionScope() {
    try {
      // A destructor is noexcept by default, so an exception leaving it would end the program.
      document_->EndCommandTransaction();
    } catch (const ServiceObjectException&) {
      // Nothing to give back from a destructor: the stack ends the step itself.
    }
  }
  // A copy would end the same transaction twice.
  CommandTransactionScope(const CommandTransactionScope&) = delete;
  CommandTransactionScope& operator=(const CommandTransactionScope&) = delete;

 private:
  Ptr<BLDocument> document_;
};

struct CloseDocument {
  // unique_ptr calls this for a non-null document only, so no test is needed.
  void operator()(_PDDocRec* doc) const { ZUVI_DOC(PDDocClose)(doc); }
};

SL::RectF BoxOf(_PDEElementRec* element) {
  // A box that cannot be read stays empty at the origin. The value is a snapshot: after a change
  // of the matrix it has to be read again.
  SLRectF box{0, 0, 0, 0};
  ZUVI_READ(PDEElementGetBBox)(element, &box);
  return SL::RectF(box);
}

// The element's matrix followed by m.
void Append(_PDEElementRec* element, const SL::Matrix& m) {
  // Starts as the identity, so if the matrix cannot be read, m is applied alone.
  SLMatrix current{1, 0, 0, 1, 0, 0};
  ZUVI_READ(PDEElementGetMatrix)(element, &current);
  // The order matters: m comes second and so acts in the space the element is already placed in,
  // not in the element's own.
  const SL::Matrix next = SL::Matrix(current) * m;
  ZUVI_WRITE(PDEElementSetMatrix)(element, &next);
}

// The overlap of two pixel rectangles with a's corner order; (0, 0, 0, 0)
// when they only touch or lie apart.
SL::RectI Overlap(const SLRectI& a, const SLRectI& b) {
  // Each side is sorted first, since a may come with its corners swapped. For a = (0, 750, 600,
  // -50) and b = (0, 0, 400, 300), the overlap runs from 0 to 400 and from 0 to 300 and is
  // returned as (0, 300, 400, 0), upside down like a.
  const int32_t left = std::max(std::min(a.left, a.right), std::min(b.left, b.right));
  const int32_t right = std::min(std::max(a.left, a.right), std::max(b.left, b.right));
  const int32_t top = std::max(std::min(a.top, a.bottom), std::min(b.top, b.bottom));
  const int32_t bottom = std::min(std::max(a.top, a.bottom), std::max(b.top, b.bottom));
  if (left >= right || top >= bottom) return SL::RectI();
  const bool leftFirst = a.left <= a.right, topFirst = a.top <= a.bottom;
  return SL::RectI(leftFirst ? left : right, topFirst ? top : bottom, leftFirst ? right : left,
                   topFirst ? bottom : top);
}

float Width(const SL::RectF& r) { return r.Right() - r.Left(); }
// Top minus bottom, because y grows upwards in these rectangles.
float Height(const SL::RectF& r) { return r.Top() - r.Bottom(); }

}  // namespace

// True means that a known format was on the clipboard, even if nothing could be inserted from it.
// False is returned only when none of the three is there.
bool EditInputHandler::PasteObjectsFromClipboard() {
  static const uint32_t annotFormat = AtomOf("EditCoreAnnotData");
  static const uint32_t pdfFormat = AtomOf(edit::kPDFDataFormat);
  static const uint32_t bitmapFormat = AtomOf("Bitmap");
  bool annots = false, pdf = false, bitmap = false;
  std::string bytes;
  {
    // Lives for this block only, so the clipboard is let go before the paste work begins; pasting
    // a bitmap makes a Clipboard of its own.
    Clipboard clipboard;
    annots = clipboard.CanPaste(annotFormat);
    // Each test excludes the later formats, so at most one flag is set. A clipboard with both page
    // objects and a bitmap pastes the page objects.
    pdf = !annots && clipboard.CanPaste(pdfFormat);
    bitmap = !annots && !pdf && clipboard.CanPaste(bitmapFormat);
    if (pdf) bytes = clipboard.GetData(pdfFormat);
  }
  if (annots) {
    const auto service = SP::GetServiceAs<BLAnnotEditService>("BLAnnotEditService");
    if (!service) return true;
    unsigned page = BL::kNoValue;
    view_->GetFocusPage(&page);
    if (page == BL::kNoValue || !document_) return true;
    _PDAnnotRec* raw = nullptr;
    service->PasteAnnot(view_, page, &raw);
    const BL::AnnotWrapper annot(raw, true);
    if (!annot) return true;
    // A window focuses an inserted annotation, which clears the view's tools,
    // this one among them: the pasted one is selected in the view held here.
    const edit::Ptr<BLDocumentView> view(view_);
    const edit::Ptr<BLDocument> document = document_;
    static const uint32_t insert = AtomOf("Annot_Insert");
    // The record holds bare pointers. The local document and annotation keep both alive through
    // the command and the selection after it.
    AnnotCommandParams params{document.get(), page, annot.get()};
    document->Do(insert, &params, nullptr);
    service->Select(view.get(), page, annot.get(), false, nullptr);
    return true;
  }
  if (pdf) {
    PastePageObjects(bytes);
    return true;
  }
  if (bitmap) {
    if (const auto object = PasteBitmapFromClipboard()) SelectObject(object.get(), false, nullptr);
    return true;
  }
  return false;
}

// The way back from CopyToClipboard: the bytes become a file, the file a document, its page a
// form, and the form's content is inserted piece by piece as commands. The detour by a file is
// needed because the document is opened by its path.
void EditInputHandler::PastePageObjects(const std::string& bytes) {
  if (!document_) return;
  // Unique per paste and made afresh: another paste or program cannot have
  // the file open.
  const edit::UniqueTempFile file(reinterpret_cast<uintptr_t>(this), true, "PasteObjectsFromClipboard");
  if (file.path().empty()) return;
  {
    std::ofstream put(file.path().string(), std::ios::binary | std::ios::trunc);
    put.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, because buffered bytes may be written only now and a full disk would
    // show up only here.
    put.close();
    if (!put) return;
  }
  const std::wstring path = file.widePath();
  const _PDDocOpenParamsRec params{sizeof(_PDDocOpenParamsRec), nullptr, path.c_str(), nullptr, nullptr, nullptr,
                                   nullptr};
  _PDDocRec* rawOpened = nullptr;
  const int32_t opened = ZUVI_DOC(PDDocOpen)(&params, &rawOpened);
  // Owns the document before the result is looked at, so each way out closes whatever was opened.
  std::unique_ptr<_PDDocRec, CloseDocument> source(rawOpened);
  if (opened != PDResultOK || !source) return;
  _PDDocRec* target = nullptr;
  document_->GetPDDoc(&target);
  _PDEXObjectRec* rawForm = nullptr;
  // Takes page 0, the first, which is the one page that a copy writes.
  ZUVI_WRITE(PDDocImportIcon)(source.get(), target, 0, &rawForm);
  const XObjectRef form(rawForm, true);
  // The form was made for the target document, so the source is closed here instead of staying
  // open while the commands run.
  source.reset();
  unsigned page = BL::kNoValue;
  view_->GetFocusPage(&page);
  if (page == BL::kNoValue || !form) return;

  // Begun after the checks above, so a paste that stops there leaves no step to undo.
  const CommandTransactionScope transaction(document_);
  int32_t blocks = 0;
  ZUVI_READ(PDEFormXObjectGetNumTextBlocks)(form.get(), &blocks);
  static const uint32_t insertBlock = AtomOf("InsertTextBlock");
  static const uint32_t insertElement = AtomOf("InsertPageElement");
  // Text is inserted as whole blocks, ahead of the elements. The blocks are not selected
  // afterwards.
  for (int32_t i = 0; i < blocks; ++i) {
    _PDETextBlockRec* block = nullptr;
    ZUVI_READ(PDEFormXObjectGetTextBlock)(form.get(), i, &block);
    const ZUVI::_Detail::WrapperBase<_PDETextBlockRec*, ZUVI::_Detail::PDETextBlockTraits> held(block, true);
    if (!held) continue;
    InsertTextBlockParams record{document_.get(), page, held.get()};
    document_->Do(insertBlock, &record, nullptr);
  }
  _PDEContentRec* rawContent = nullptr;
  ZUVI_READ(PDEFormXObjectGetContent)(form.get(), &rawContent);
  const ZUVI::_Detail::WrapperBase<_PDEContentRec*, ZUVI::_Detail::PDEContentTraits> content(rawContent, true);
  if (!content) return;
  int32_t count = 0;
  ZUVI_READ(PDEContentGetNumElements)(content.get(), &count);
  const auto factory = ServiceOf<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
  if (!factory) NotInitialized("PasteObjectsFromClipboard", __LINE__);
  // The elements are collected before the first one is inserted, so that inserting cannot disturb
  // the walk by index through the form's content.
  std::vector<ElementRef> elements;
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* element = nullptr;
    ZUVI_READ(PDEContentGetElement)(content.get(), i, &element);
    if (element) elements.emplace_back(element, true);
  }
  bool first = true;
  for (const ElementRef& element : elements) {
    InsertPageElementParams record{document_.get(), page, element.get()};
    document_->Do(insertElement, &record, nullptr);
    EditCoreObject* raw = nullptr;
    try {
      factory->CreateEditObject(view_, page, element.get(), &raw);
    } catch (const ServiceObjectException& e) {
      // No editing module makes objects of this element's kind (text is
      // edited through its blocks): it is pasted all the same, only not
      // selected, and the elements after it are pasted too.
      if (e.GetCode() != SOResult::kNotFound) throw;
      continue;
    }
    const auto object = Ptr<EditCoreObject>::Attach(raw);
    if (!object) continue;
    // The first object that was really made replaces the old selection and the later ones join it.
    // With a text element, a path and an image, the text gives no object, the path is selected
    // alone and the image is then added to it.
    if (first)
      SelectObject(object.get(), false, nullptr);
    else
      AddObjectToSelection(object.get(), nullptr);
    first = false;
  }
}

Ptr<EditCoreObject> EditInputHandler::PasteBitmapFromClipboard() {
  static const uint32_t insertLogic = AtomOf("InsertLogicService");
  // The service is only tested for, not used: without the insert module no bitmap is pasted.
  if (!SP::GetService(insertLogic)) return nullptr;
  return PasteBitmap(Clipboard().GetBitmap());
}

// Turns, shrinks and centres the element while it is still loose and inserts it last, so undoing
// the one command removes the picture with all its placement. Null means that nothing was
// inserted.
Ptr<EditCoreObject> EditInputHandler::PasteBitmap(const Ptr<GBitmap>& bitmap) {
  unsigned index = BL::kNoValue;
  view_->GetFocusPage(&index);
  if (index == BL::kNoValue || !document_ || !bitmap) return nullptr;
  _PDEElementRec* rawElement = nullptr;
  document_->CreateImageXObjectElement(bitmap.get(), &rawElement);
  const ElementRef element(rawElement, true);
  if (!element) return nullptr;
  _PDPageRec* rawPage = nullptr;
  document_->GetPage(index, &rawPage);
  const ZUVI::Page page(rawPage, true);
  if (!page) return nullptr;

  // Upright for the page's rotation, about the picture's centre.
  SL::RectF box = BoxOf(element.get());
  float cx = box.Left() + Width(box) * 0.5f, cy = box.Bottom() + Height(box) * 0.5f;
  // A page is shown turned clockwise by its rotation, so the picture is turned counterclockwise by
  // the same angle to look upright.
  const double theta = static_cast<double>(page.GetRotate()) * kDegreesToRadians;
  const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
  // The last two numbers keep the centre in place. At 90 degrees c is 0 and s is 1; for a centre
  // of (50, 20) they are 70 and -30, and the centre maps to (-20 + 70, 50 - 30), which is (50, 20)
  // again.
  Append(element.get(), SL::Matrix(c, s, -s, c, cx * (1 - c) + cy * s, cy * (1 - c) - cx * s));

  // Shrunk to the page box, never enlarged.
  box = BoxOf(element.get());
  const SL::RectF pageBox = page.GetPageBox();
  // Uses the box read after the turn, in which a quarter turn has swapped width and height.
  const float sx = Width(pageBox) / Width(box), sy = Height(pageBox) / Height(box);
  if (sx < 1.0f || sy < 1.0f) {
    // One factor for both directions keeps the proportions. A 1200 by 400 picture on a 600 by 800
    // page gives 0.5 and 2, so it is scaled by 0.5 to 600 by 200.
    const float k = std::min(sx, sy);
    // Scales about the origin, which also shifts the picture. That does no harm, since the
    // centring below places it anew from the box read again here.
    Append(element.get(), SL::Matrix(k, 0.0f, 0.0f, k, 0.0f, 0.0f));
    box = BoxOf(element.get());
  }

  // Centred on the part of the page the view shows.
  SLSizeI size{0, 0};
  view_->GetViewSize(&size);
  SLRectI device{0, 0, 0, 0};
  const SLRectF pageRect = pageBox;
  view_->MapRectToDevice(index, &pageRect, &device);
  // Clips the page's device rectangle to the view, so that a page larger than the window gets the
  // picture where the user is looking and not at the middle of the page.
  const SL::RectI visible = Overlap(device, SL::RectI(0, 0, size.width, size.height));
  // The signed halves work for swapped corners too: from 300 to 0 the middle is 300 - 150 = 150.
  const SLPointI middle{visible.left + (visible.right - visible.left) / 2, visible.top + (visible.bottom - visible.top) / 2};
  SLPointF q{0.0f, 0.0f};
  view_->MapPointToPage(index, &middle, &q);
  cx = box.Left() + Width(box) * 0.5f;
  cy = box.Bottom() + Height(box) * 0.5f;
  // Moves the centre onto the target point. From (300, 100) to (310, 420) the shift is 10 and 320.
  Append(element.get(), SL::Matrix(1.0f, 0.0f, 0.0f, 1.0f, q.x - cx, q.y - cy));

  static const uint32_t insertElement = AtomOf("InsertPageElement");
  InsertPageElementParams record{document_.get(), index, element.get()};
  document_->Do(insertElement, &record, nullptr);
  const auto factory = ServiceOf<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
  if (!factory) NotInitialized("PasteBitmap", __LINE__);
  EditCoreObject* raw = nullptr;
  // Made after the insertion, from the element now on the page; the caller selects the object it
  // gets.
  factory->CreateEditObject(view_, index, element.get(), &raw);
  return Ptr<EditCoreObject>::Attach(raw);
}
