/*
 * Runs the text markup, comment visibility, pop-up text and review panel commands against the
 * current document view. A markup command follows selection, caret and lock notices to decide
 * whether it is enabled; when run, it turns the selection's quads into a new annotation and
 * inserts it through a document command. If comments were hidden, it then runs the show/hide
 * command by atom so that the new markup can be seen. The review panel command watches zoom and
 * side-bar changes and queues one close-and-reopen of the open note on the main thread. Class
 * objects are built on first use, and start-up registers them before commands are looked up by
 * name.
 */
#include "ReviewCommands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ReviewPanel.h"
#include "ZUVI/Wrappers.h"
#include "bl/AnnotCommands.h"
#include "pk/Foundation.h"
#include "pk/RunLoop.h"
#include "pk/Window.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "ui/WindowKitSupport.h"
#include "ui/AnnotCommandContext.h"
#include "ui/MainWindowController.h"
#include "ui/ModuleKeepers.h"

namespace UI {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr double kColorScale = 255.0;
constexpr unsigned kAlphaShift = 24, kRedShift = 16, kGreenShift = 8;
constexpr uint32_t kByte = 0xFFu;
constexpr BLPermReqObj kAnnotationsObject = 4;
constexpr BLPermReqOp kAddAnnotationOperation = 1;
// Characters whose top and bottom move by less than this share a line.
constexpr float kLineTolerance = 1.0f;

// Clamping comes before the cast, so a component outside 0..1 cannot spill into a neighbouring
// byte. The cast truncates: 0.5 gives 127.5, stored as 127 (0x7F).
uint32_t Component(double value) {
  return static_cast<uint32_t>(std::clamp(value, 0.0, 1.0) * kColorScale) & kByte;
}

}  // namespace

namespace {

const uint32_t kAnnotInsertAtom = SL::AtomOf("Annot_Insert");
const uint32_t kTextCopyAtom = SL::AtomOf("TextCopy");
const uint32_t kTextEditAtom = SL::AtomOf("TextEdit");
const uint32_t kTextMarkupAtom = SL::AtomOf("TextMarkup");
const uint32_t kShowHideAnnotationsAtom = SL::AtomOf("CommandShowHideAnnotations");
// These three atoms are the markup subtypes: the subclasses store them as their type, and the
// creation call receives them as `subtype`.
const uint32_t kHighlightAtom = SL::AtomOf("Highlight");
const uint32_t kUnderlineAtom = SL::AtomOf("Underline");
const uint32_t kStrikeOutAtom = SL::AtomOf("StrikeOut");
const uint32_t kPopupAnnotationChangeAtom = SL::AtomOf("PopupAnnotationChange");
const uint32_t kNavigateToAnnotationAtom = SL::AtomOf("CommandNavigateToAnnotation");

// Upright characters that follow each other on one line become one quad,
// as the selection draws them; a rotated or skewed character keeps its own.
std::vector<SLQuad> MergeLineRuns(const std::vector<SLQuad>& chars) {
  // The result is non-empty whenever the input is, because the first quad is pushed in either
  // branch. CreateTextMarkupAnnotation relies on this when it reads quads[0].
  std::vector<SLQuad> runs;
  bool open = false;
  for (const SLQuad& q : chars) {
    // The corner order follows from this test: p1 and p2 share one horizontal edge, p3 and p4 the
    // other, p1 and p3 the left side, p2 and p4 the right. The comparison is exact, so the
    // slightest tilt keeps a character on its own.
    const bool upright = q.p1.y == q.p2.y && q.p3.y == q.p4.y && q.p1.x == q.p3.x && q.p2.x == q.p4.x;
    if (!upright) {
      runs.push_back(q);
      // Closing the run stops the next upright character from stretching the rotated quad just
      // pushed.
      open = false;
      continue;
    }
    if (open) {
      SLQuad& run = runs.back();
      // Heights are compared with the run's first character, not the previous one, so small steps
      // cannot add up and carry a run onto another line. A difference of exactly 1.0 already ends
      // the run.
      const bool sameLine = std::fabs(run.p1.y - q.p1.y) < kLineTolerance && std::fabs(run.p3.y - q.p3.y) < kLineTolerance;
      // Both edges must move to the right. With a run spanning x 10 to 20, a character at 20 to 28
      // extends it to 10 to 28, while one starting at 10 again begins a new run.
      if (sameLine && q.p1.x > run.p1.x && q.p2.x > run.p2.x) {
        // The right corners alone move; the left edge and both heights stay those of the run's
        // first character.
        run.p2.x = q.p2.x;
        run.p4.x = q.p4.x;
        continue;
      }
    }
    runs.push_back(q);
    open = true;
  }
  return runs;
}

}  // namespace

// NaN is caught first because it passes through the clamp unchanged, and converting it to an
// integer is undefined. Opaque red 1, green 0.5, blue 0 packs to 0xFFFF7F00.
uint32_t getPDColorValue(const pk::Color& c) {
  if (std::isnan(c.red) || std::isnan(c.green) || std::isnan(c.blue) || std::isnan(c.alpha)) return kNoColorValue;
  return Component(c.alpha) << kAlphaShift | Component(c.red) << kRedShift | Component(c.green) << kGreenShift |
         Component(c.blue);
}

// The result is filled in the order red, green, blue, alpha although alpha is the top byte of the
// value. 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255, about 0.502.
pk::Color colorWithPDColorValue(uint32_t value) {
  return {((value >> kRedShift) & kByte) / kColorScale, ((value >> kGreenShift) & kByte) / kColorScale,
          (value & kByte) / kColorScale, ((value >> kAlphaShift) & kByte) / kColorScale};
}

// ---- creating a markup ----

int32_t CreateTextMarkupAnnotation(BLDocumentView* view, uint32_t pageIndex, uint32_t subtype, uint32_t color,
                                   _PDAnnotRec** out) {
  // A base command that never got a subtype still holds kNoMarkupType and is turned away here,
  // before the view is asked for anything.
  if (!view || subtype == kNoMarkupType || pageIndex == kNoPage || !out) return kMarkupBadArgument;
  BLDocument* rawDocument = nullptr;
  view->GetDocument(&rawDocument);
  const auto document = Ptr<BLDocument>::Attach(rawDocument);
  _PDDocRec* doc = nullptr;
  if (document) document->GetPDDoc(&doc);
  if (!doc) return kMarkupNoDocument;
  BLSelection* rawSelection = nullptr;
  view->GetSelection(&rawSelection);
  const auto selection = Ptr<BLSelection>::Attach(rawSelection);
  // From here on, having nothing to mark up counts as success: the result is kMarkupCreated and
  // *out is left untouched. Callers must therefore set *out to null beforehand and test the
  // handle, not the code.
  if (!selection) return kMarkupCreated;
  unsigned type = 0;
  selection->GetType(&type);
  // This accepts three kinds of text selection, more than the commands' own enabled test, which
  // asks for TextCopy.
  if (type != kTextEditAtom && type != kTextCopyAtom && type != kTextMarkupAtom) return kMarkupCreated;
  // The quads a selection gives are those of the page it drew or hit
  // tested last; asking about the target page first makes them that
  // page's, so a markup never lands on another page's words.
  const SLPointF origin{0, 0};
  bool hit = false;
  selection->HitTest(pageIndex, &origin, &hit);
  unsigned long count = 0;
  selection->GetNumQuads(&count);
  if (count == 0) return kMarkupCreated;
  std::vector<SLQuad> chars(count);
  selection->GetQuadPoints(chars.data());
  const std::vector<SLQuad> quads = MergeLineRuns(chars);
  // The box starts at a real corner rather than at zero, which would pull the origin into it. All
  // four corners of each quad are then taken in, because a rotated quad can have its extreme at
  // any of them.
  SLRectF rect{quads[0].p1.x, quads[0].p1.y, quads[0].p1.x, quads[0].p1.y};
  for (const SLQuad& q : quads)
    for (const SLPointF& p : {q.p1, q.p2, q.p3, q.p4}) {
      rect.x1 = std::min(rect.x1, p.x);
      rect.y1 = std::min(rect.y1, p.y);
      rect.x2 = std::max(rect.x2, p.x);
      rect.y2 = std::max(rect.y2, p.y);
    }
  // The name is UTF-8 text, converted as a path is.
  const std::wstring author = conv::PathToWide(pk::FullUserName());
  // The record borrows its pointers: `quads` and `author` are locals that must outlive the
  // creation call, so neither may be turned into a temporary.
  TextMarkupCreationParams record{};
  record.rect = rect;
  record.quads = quads.data();
  record.quadCount = static_cast<uint32_t>(quads.size());
  record.color = color;
  record.author = author.c_str();
  return ZUVI_DOC(PDAnnotCreate)(doc, subtype, &record, out);
}

// ---- the text-markup commands ----

const ui::Class* _CmdATMA_OnSelChanged_Param::ParamClass() {
  // Built on the first call and shared by every notice after that.
  static const ui::Class* const cls = new ui::Class("_CmdATMA_OnSelChanged_Param", ui::Object::RootClass(), {});
  return cls;
}

// The classes are named to the class registry only by the module's
// start-up (RegisterReviewCommandTypes): a process that loads the module
// without a bridge record keeps its names free.
#define REVIEW_COMMAND_CLASS(Type, Base)                                          \
  const ui::Class* Type##Class() {                                                \
    static const ui::Class* const cls = new ui::Class(#Type, Base::BaseClass(), {}); \
    return cls;                                                                   \
  }

// Each line defines a function that builds its class object on first use. The constructor argument
// calls Base::BaseClass(), so a superclass exists before its subclass whichever is asked for
// first.
REVIEW_COMMAND_CLASS(CommandAddTextMarkupAnnotation, CommandBaseRespondToController)
REVIEW_COMMAND_CLASS(CommandAddTextMarkupHighlight, CommandAddTextMarkupAnnotation)
REVIEW_COMMAND_CLASS(CommandAddTextMarkupUnderline, CommandAddTextMarkupAnnotation)
REVIEW_COMMAND_CLASS(CommandAddTextMarkupStrikeOut, CommandAddTextMarkupAnnotation)
REVIEW_COMMAND_CLASS(CommandShowHideAnnotations, CommandOnOffBaseMac)
REVIEW_COMMAND_CLASS(CommandPopupAnnotationChange, CommandBaseRespondToController)
REVIEW_COMMAND_CLASS(CommandShowHideReviewPanel, CommandShowHideSideBarPanel)

void RegisterReviewCommandTypes() {
  // The static's initialiser runs once per process, so later calls register nothing again.
  static const bool done = [] {
    RegisterCommandType<CommandAddTextMarkupAnnotation>(CommandAddTextMarkupAnnotationClass());
    RegisterCommandType<CommandAddTextMarkupHighlight>(CommandAddTextMarkupHighlightClass());
    RegisterCommandType<CommandAddTextMarkupUnderline>(CommandAddTextMarkupUnderlineClass());
    RegisterCommandType<CommandAddTextMarkupStrikeOut>(CommandAddTextMarkupStrikeOutClass());
    RegisterCommandType<CommandShowHideAnnotations>(CommandShowHideAnnotationsClass());
    RegisterCommandType<CommandPopupAnnotationChange>(CommandPopupAnnotationChangeClass());
    RegisterCommandType<CommandShowHideReviewPanel>(CommandShowHideReviewPanelClass());
    return true;
  }();
  (void)done;
}

// These return the type's own class object, not its parent's. The class macro calls them on the
// base type to obtain the superclass.
const ui::Class* CommandAddTextMarkupAnnotation::BaseClass() { return CommandAddTextMarkupAnnotationClass(); }
const ui::Class* CommandAddTextMarkupHighlight::BaseClass() { return CommandAddTextMarkupHighlightClass(); }
const ui::Class* CommandAddTextMarkupUnderline::BaseClass() { return CommandAddTextMarkupUnderlineClass(); }
const ui::Class* CommandAddTextMarkupStrikeOut::BaseClass() { return CommandAddTextMarkupStrikeOutClass(); }
const ui::Class* CommandShowHideAnnotations::BaseClass() { return CommandShowHideAnnotationsClass(); }
const ui::Class* CommandPopupAnnotationChange::BaseClass() { return CommandPopupAnnotationChangeClass(); }
const ui::Class* CommandShowHideReviewPanel::BaseClass() { return CommandShowHideReviewPanelClass(); }

void CommandAddTextMarkupHighlight::setMarkupType(uint32_t) { storeMarkupType(kHighlightAtom); }
void CommandAddTextMarkupUnderline::setMarkupType(uint32_t) { storeMarkupType(kUnderlineAtom); }
void CommandAddTextMarkupStrikeOut::setMarkupType(uint32_t) { storeMarkupType(kStrikeOutAtom); }

void CommandAddTextMarkupAnnotation::InitializeWithContext(const CommandInitializeContext* context,
                                                           CommandManagerMac* parent) {
  CommandBaseRespondToController::InitializeWithContext(context, parent);
  // A virtual call: the base command takes kNoMarkupType, while the highlight, underline and
  // strike-out commands ignore the argument and store their own atom. Without it they would have
  // no subtype.
  setMarkupType(kNoMarkupType);
  // The base version is named outright so that subscribers get no state notice during set-up.
  CommandBaseRespondToController::SetIsEnabled(false);
  unlocked_ = false;
  commentsHidden_ = false;
}

// Subtype and colour are carried over. The lock state, subscriptions and alive token are not,
// since the callbacks behind them are bound to this object.
void CommandAddTextMarkupAnnotation::CopyInto(CommandBaseMac& copy) const {
  CommandBaseRespondToController::CopyInto(copy);
  if (auto* c = dynamic_cast<CommandAddTextMarkupAnnotation*>(&copy)) {
    c->markupType_ = markupType_;
    c->color_ = color_;
  }
}

// Worked out from the live selection at each call. It needs an unlocked document and a non-empty
// TextCopy selection; a TextEdit selection does not enable the command.
bool CommandAddTextMarkupAnnotation::_IsEnabled() const {
  if (!unlocked_) return false;
  const auto selection = _getSelection();
  if (!selection) return false;
  unsigned type = 0;
  selection->GetType(&type);
  return type == kTextCopyAtom && !_selectionIsEmpty(selection);
}

// The flag stored by SetIsEnabled is not read here, so calling SetIsEnabled(true) does not by
// itself make this return true.
bool CommandAddTextMarkupAnnotation::IsEnabled() const { return _IsEnabled(); }

// Subscribers are told at each call, even when the value has not changed. The notice carries the
// subtype, so one listener can tell the three markups apart.
void CommandAddTextMarkupAnnotation::SetIsEnabled(bool enabled) {
  CommandBaseRespondToController::SetIsEnabled(enabled);
  auto param = ui::Ref<_CmdATMA_OnSelChanged_Param>::Adopt(new _CmdATMA_OnSelChanged_Param(markupType_, enabled));
  NotifySubscribersOnStateChange(param.get());
}

void CommandAddTextMarkupAnnotation::onSelectionChanged(const Ptr<BLSelection>& selection) {
  if (!unlocked_ || !selection) {
    // Dropping the subscription stops caret moves in the old selection from raising further state
    // notices.
    caretSubscription_.reset();
    SetIsEnabled(false);
    return;
  }
  unsigned type = 0;
  selection->GetType(&type);
  SetIsEnabled(type == kTextCopyAtom && !_selectionIsEmpty(selection));
  std::weak_ptr<bool> alive = alive_;
  // Assigning the new subscription releases the one held for the previous selection.
  caretSubscription_ = selection->SubscribeEvent_OnCaretPositionChanged([this, alive](const BLTextCaretPosition* at) {
    // The position is copied because the main-thread step may run after the notice has returned,
    // when `at` need no longer be valid. `present` carries the null case across, as the copy alone
    // could not.
    const BLTextCaretPosition copy = at ? *at : BLTextCaretPosition{kNoPage, {0, 0}, {0, 0}};
    const bool present = at != nullptr;
    _runOnMain([this, alive, copy, present] {
      // The token is a member of the command, so the weak pointer expires with it and a step still
      // queued then does nothing.
      if (alive.lock()) _OnCaretPositionChanged(present ? &copy : nullptr);
    });
  });
}

// A null position means there is no caret and disables the command; otherwise the selection is
// examined afresh.
void CommandAddTextMarkupAnnotation::_OnCaretPositionChanged(const BLTextCaretPosition* position) {
  SetIsEnabled(unlocked_ && position && _IsEnabled());
}

// Bit 0 set means locked: state 2 unlocks, state 3 locks. This is the one place that sets
// `unlocked_` to true, so the command stays disabled until a lock notice arrives.
void CommandAddTextMarkupAnnotation::OnLockedState(unsigned state) { unlocked_ = (state & 1u) == 0; }

void CommandAddTextMarkupAnnotation::onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) {
  CommandBaseRespondToController::onDocumentOpened(document);
  // The notice names the document before the controller hands it out.
  Ptr<BLDocument> strong;
  // The temporary from Lock() lasts to the end of the statement, which keeps the raw pointer valid
  // while `strong` is built from it.
  if (document && document->IsAlive()) strong = Ptr<BLDocument>(static_cast<BLDocument*>(document->Lock().get()));
  if (!strong) strong = _getDocumentPtr();
  if (!strong) return;
  std::weak_ptr<bool> alive = alive_;
  lockedSubscription_ = strong->SubscribeEvent_OnLockedStateChanged([this, alive](unsigned state) {
    _runOnMain([this, alive, state] {
      if (alive.lock()) OnLockedState(state);
    });
  });
}

void CommandAddTextMarkupAnnotation::onDocumentClosed() {
  SetIsEnabled(false);
  // Cleared so that the next document starts as locked until it reports its own state.
  unlocked_ = false;
  lockedSubscription_.reset();
  caretSubscription_.reset();
  commentsHidden_ = false;
  CommandBaseRespondToController::onDocumentClosed();
}

void CommandAddTextMarkupAnnotation::OnViewStateChanged(uint32_t state) {
  commentsHidden_ = (state & kCommentsHiddenBit) != 0;
}

ui::Ref<ui::Object> CommandAddTextMarkupAnnotation::ExecuteCommandWithParam(void*) {
  // All the early exits return null, as success does, so the caller cannot tell from the result
  // whether a markup was made.
  if (_isBLDocLock()) return {};
  _PDAnnotRec* raw = nullptr;
  try {
    const auto view = _getDocumentViewPtr();
    const auto document = _getDocumentPtr();
    if (!view || !document) return {};
    BLSelection* rawSelection = nullptr;
    view->GetSelection(&rawSelection);
    const auto selection = Ptr<BLSelection>::Attach(rawSelection);
    if (!selection) return {};
    // Starts as kNoPage so that a selection that reports no destination is recognised below.
    unsigned page = kNoPage;
    SLRectF where{};
    selection->GetDestination(&page, &where);
    if (page == kNoPage) return {};
    const SLPointF origin{0, 0};
    bool hit = false;
    selection->HitTest(page, &origin, &hit);
    unsigned long count = 0;
    selection->GetNumQuads(&count);
    // Tested before the permission request, so a selection without quads does not trigger one.
    if (count == 0) return {};
    // The document may refuse annotation changes; the view says why.
    bool granted = false;
    view->RequestPermissions(kAnnotationsObject, kAddAnnotationOperation, true, &granted);
    if (!granted) return {};
    // The result code is not needed: `raw` starts null and stays so when nothing was made, and the
    // test of `annot` below covers that.
    CreateTextMarkupAnnotation(view.get(), page, markupType_, color_, &raw);
    const AnnotWrapper annot(raw, true);
    if (annot) {
      AnnotCommandParams record{document.get(), page, annot.get()};
      document->Do(kAnnotInsertAtom, &record, nullptr);
      // Reached after the insert has returned. If it throws, the selection is kept and the
      // comments' visibility does not change.
      _clearSelection();
      // The show/hide command is a toggle, so it may run here just when comments are hidden;
      // otherwise it would hide the markup just added.
      if (commentsHidden_)
        if (CommandManagerMac* manager = GetParentCommandManager())
          manager->ExecuteCommandByClassName(kShowHideAnnotationsAtom, nullptr);
    }
  } catch (const ServiceObjectException&) {
    // Ends the command quietly: nothing was inserted or the insert undid
    // itself.
  }
  return {};
}

// ---- show and hide comments ----

void CommandShowHideAnnotations::Initialize() {
  CommandOnOffBaseMac::Initialize();
  // On means comments are shown, the state assumed until a view is there to ask.
  SetIsOnState(true);
}

void CommandShowHideAnnotations::CopyInto(CommandBaseMac& copy) const {
  CommandOnOffBaseMac::CopyInto(copy);
  if (auto* c = dynamic_cast<CommandShowHideAnnotations*>(&copy)) c->synchronized_ = synchronized_;
}

bool CommandShowHideAnnotations::_getHideCommentsState() const {
  const auto view = _getDocumentViewPtr();
  if (!view) return false;
  unsigned state = 0;
  view->GetViewState(&state);
  return (state & kCommentsHiddenBit) != 0;
}

void CommandShowHideAnnotations::_setStateAndnotifySubscribersOnStateChange(bool on) {
  SetIsOnState(on);
  NotifySubscribersOnStateChange(nullptr);
}

void CommandShowHideAnnotations::_synchronizeState() {
  // The flag is set at the end, past the loaded check, so a call that comes too early leaves the
  // work to a later one.
  if (synchronized_) return;
  PDFDocumentViewController* controller = pdfViewControllerProtocol();
  if (!controller || !controller->isDocumentLoaded()) return;
  // Corrects an Off state when the view in fact shows its comments.
  if (!IsOnState() && !_getHideCommentsState()) _setStateAndnotifySubscribersOnStateChange(true);
  synchronized_ = true;
}

void CommandShowHideAnnotations::OnDocumentViewCreated() {
  CommandOnOffBaseMac::OnDocumentViewCreated();
  _synchronizeState();
}

ui::Ref<ui::Object> CommandShowHideAnnotations::ExecuteCommandWithParam(void*) {
  const auto view = _getDocumentViewPtr();
  if (!view) return {};
  // Read before the view state changes, because it picks the branch and also becomes the new On
  // state: comments that were hidden are now shown, so hidden == true yields On.
  const bool hidden = _getHideCommentsState();
  if (hidden) {
    // The first argument names the bits to set, the second the bits to clear; the hiding branch
    // passes them the other way round.
    view->SetViewState(0, kCommentsHiddenBit);
  } else {
    view->SetViewState(kCommentsHiddenBit, 0);
    // Selection, highlight and focus are dropped so that none of them stays on a comment that is
    // no longer drawn.
    view->ResetSelection();
    view->SetHighlight(nullptr);
    view->FocusAnnot(kNoPage, nullptr);
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    pk::Window* window = controller && controller->getPDFDocumentView() ? controller->getPDFDocumentView()->GetWindow()
                                                                        : nullptr;
    if (window) {
      window->MakeKeyAndOrderFront();
      auto* owner = dynamic_cast<MainWindowController*>(window->NextResponder());
      SideTabBar* left = owner ? owner->getLeftSideTabBar() : nullptr;
      // The comments list drops its selection when it can.
      pk::View* list = left ? left->GetSideBarForId(kCommentsListSideBarId) : nullptr;
      const ui::Selector reset("resetSelection");
      // The list is reached by selector, without knowing its type; asking first skips a view that
      // does not handle the action.
      if (list && list->RespondsToAction(reset)) list->TryToPerform(reset, this);
    }
  }
  view->Invalidate();
  _setStateAndnotifySubscribersOnStateChange(hidden);
  return {};
}

void CommandShowHideAnnotations::onDocumentClosed() {
  CommandOnOffBaseMac::onDocumentClosed();
  SetIsOnState(true);
}

// ---- the pop-up change ----

ui::Ref<ui::Object> CommandPopupAnnotationChange::ExecuteCommandWithParam(void* param) {
  // A failed change put nothing on the document's undo stack, so there is
  // no entry of its own to take back: the last one is the user's edit.
  return _doWithParam(static_cast<const PopupAnnotationChangeParam*>(param)), ui::Ref<ui::Object>();
}

ui::Ref<ui::Object> CommandPopupAnnotationChange::_doWithParam(const PopupAnnotationChangeParam* param) {
  // Absent contents mean there is nothing to apply. An empty string is a real edit that clears the
  // note.
  if (!param || !param->contents) return {};
  try {
    std::wstring text = WindowKitWide(*param->contents);
    if (!param->context) return {};
    const wchar_t* current = nullptr;
    param->context->GetContent(&current);
    // Unchanged text ends here, before the context is touched. The comparison precedes the padding
    // below, so an empty edit of an empty note also stops here.
    if (current && std::wstring(current) == text) return {};
    // Clearing is passed on as a single NUL character with length 1, not as a zero-length text.
    if (text.empty()) text.assign(1, L'\0');
    if (param->context->SetContent(text.data(), static_cast<unsigned>(text.size())) != 0) return {};
    bool pending = false;
    // The document command runs only if the context reports a change to commit.
    if (param->context->HasPendingChanges(&pending) != 0 || !pending) return {};
    const auto document = _getDocumentPtr();
    if (!document) return {};
    document->Do(kPopupAnnotationChangeAtom, param->context.get(), nullptr);
    // Returning the command itself is the sign that the document command ran; each earlier exit
    // gives null.
    return ui::Ref<ui::Object>(this);
  } catch (const ServiceObjectException&) {
    return {};
  }
}

// ---- show and hide the review panel ----

void CommandShowHideReviewPanel::InitializeWithContext(const CommandInitializeContext* context,
                                                       CommandManagerMac* parent) {
  CommandShowHideSideBarPanel::InitializeWithContext(context, parent);
  setSubViewId(kReviewSideBar);
  setSideTabBarPanel();
  setSelectedSideBarId(_getID());
}

void CommandShowHideReviewPanel::Initialize() {
  CommandShowHideSideBarPanel::Initialize();
  SetIsEnabled(true);
}

void CommandShowHideReviewPanel::_setPanelEnabledAllComponents(bool enabled) {
  SideTabBar* bar = getBaseSideTabBarPanel();
  // A missing bar, a missing side bar or one of another type all give null, and the call then does
  // nothing.
  if (auto* panel = dynamic_cast<CommentsReviewPanel*>(bar ? bar->GetSideBarForId(_getID()) : nullptr))
    panel->setEnabledAllComponents(enabled);
}

void CommandShowHideReviewPanel::OnZoomChanged(int32_t type, float value) {
  // Type and factor must both match for a report to be ignored: 1.25 twice with one type acts
  // once, and a move to 1.5 acts again. Updating or clearing the content forgets the last zoom, so
  // the next report counts.
  if (lastZoom_ && lastZoom_->type == type && lastZoom_->value == value) return;
  lastZoom_ = Zoom{type, value};
  _asyncReOpenAnnotPopup();
}

void CommandShowHideReviewPanel::OnCommandExecutingFinished(CommandMac* finished) {
  bool sidePanel = false;
  // Walks up the superclasses by name, so any command derived from the side-bar command counts,
  // this one included. A null command ends the loop at once.
  for (const ui::Class* c = finished ? finished->GetClass() : nullptr; c && !sidePanel; c = c->Superclass())
    sidePanel = c->Name() == "CommandShowHideSideBarPanel";
  if (sidePanel) _asyncReOpenAnnotPopup();
  CommandShowHideSideBarPanel::OnCommandExecutingFinished(finished);
}

void CommandShowHideReviewPanel::SetViewStateMode(int32_t mode) {
  if (mode != 0) {
    CommandShowHideSideBarPanel::SetViewStateMode(mode);
    return;
  }
  // Mode 0 is not stored: the base is given its present mode again and the panel's controls are
  // disabled. With mode 2 current, a call with 0 leaves 2 in place.
  CommandShowHideSideBarPanel::SetViewStateMode(GetViewStateMode());
  _setPanelEnabledAllComponents(false);
}

AnnotationPopUpManager* CommandShowHideReviewPanel::_popUpManager() const {
  SideTabBar* bar = getBaseSideTabBarPanel();
  auto* panel = dynamic_cast<CommentsReviewPanel*>(bar ? bar->GetSideBarForId(_getID()) : nullptr);
  ReviewManager* manager = panel ? panel->reviewManager() : nullptr;
  return manager ? manager->popUpManager() : nullptr;
}

void CommandShowHideReviewPanel::_reOpenAnnotPopup() {
  SideTabBar* bar = getBaseSideTabBarPanel();
  auto* panel = dynamic_cast<CommentsReviewPanel*>(bar ? bar->GetSideBarForId(_getID()) : nullptr);
  ReviewManager* manager = panel ? panel->reviewManager() : nullptr;
  AnnotationPopUpManager* popups = manager ? manager->popUpManager() : nullptr;
  AnnotsManager* annots = manager ? manager->annotsManager() : nullptr;
  if (!popups || !annots) return;
  // Both are read before the note is closed, since they describe the note that is open now.
  // kNoPage also serves as the "no index" value.
  const uint32_t index = popups->getCurrentAnnotIndex(), page = popups->getCurrentPage();
  if (index == kNoPage || page == kNoPage) return;
  popups->onClosePress();
  AnnotCommandContext context;
  context.pageIndex = page;
  // The annotation is looked up again by page and index; the navigate command then opens its note
  // at the new place.
  context.annot = annots->getAnnot(page, index);
  if (CommandManagerMac* parent = GetParentCommandManager())
    parent->ExecuteCommandByClassName(kNavigateToAnnotationAtom, &context);
}

void CommandShowHideReviewPanel::_asyncReOpenAnnotPopup() {
  // The main queue runs it after the side bar has laid itself out; the
  // command stays alive until then.
  if (reOpenQueued_) return;
  AnnotationPopUpManager* popups = _popUpManager();
  AnnotationPopUpPanelController* note = popups ? popups->controller() : nullptr;
  if (!note || !note->popUpIsOpend()) return;
  // Set after the early returns; set sooner, it would stay true with nothing queued and block
  // every later request.
  reOpenQueued_ = true;
  // A snapshot of the note's change count. If it is 6 here and the user closes the note before the
  // queued step runs, the count differs and the step leaves the note alone.
  const uint64_t asked = note->shownChanges();
  ui::Ref<CommandShowHideReviewPanel> self(this);
  pk::PostToMainThread([self, asked] {
    // Cleared first, so that whichever way the step ends, the next zoom or side-bar change can
    // queue another.
    self->reOpenQueued_ = false;
    // Opened or closed by hand since: a note opened now already stands
    // where the new layout puts it, and closing it would undo the click.
    AnnotationPopUpManager* now = self->_popUpManager();
    AnnotationPopUpPanelController* shown = now ? now->controller() : nullptr;
    if (!shown || shown->shownChanges() != asked) return;
    self->_reOpenAnnotPopup();
  });
}

}  // namespace UI
