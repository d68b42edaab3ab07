/*
 * Opens, shows and closes a document by joining a render window to a scroll view. initialize must
 * run first: it makes the render window, hands it to the scroll view and becomes the target of
 * both scrollers; until then, opening returns kNoOpenOperation. Wheel steps arrive in
 * OnWheelScrolled and scroller actions in onScrollerSelector, and both scroll through the render
 * window's ProcessScrollEvent. Document observers are wrapped in
 * DocumentLifetimeObserverController, which calls them by selector. _PDViewStateStore passes its
 * mode on to the commands.
 */
#include "ui/DocumentViewController.h"

#include <Graphics/SystemPreferences.h>

#include <algorithm>
#include <array>

#include "pk/NotificationCenter.h"
#include "pk/Value.h"
#include "support-proxy/atoms.h"
#include "ui/ModuleKeepers.h"

namespace UI {

namespace {

using Atoms = std::vector<uint32_t>;

// Sorted by atom value, as the commands are given the mode in that order.
Atoms SortedAtoms(std::initializer_list<const char*> names) {
  Atoms atoms;
  for (const char* name : names) {
    uint32_t atom = 0;
    // A name that yields no atom is left out, so the result can be shorter than the list of names.
    if (SLGetAtomFromString(name, &atom) == 0) atoms.push_back(atom);
  }
  std::sort(atoms.begin(), atoms.end());
  return atoms;
}

const Atoms& GlobalSet() {
  // Looked up on the first call and kept from then on, so a name that had no atom at that moment
  // stays out.
  static const Atoms atoms = SortedAtoms({"CommandOnlineServicesShowSaveWnd"});
  return atoms;
}

const Atoms& WindowSet() {
  static const Atoms atoms =
      SortedAtoms({"CommandSaveAsDocument", "CommandShowHideReviewPanel", "CommandShowHideSearchPanel"});
  return atoms;
}

void Apply(CommandManagerMac* manager, const Atoms& atoms, ViewStateMode mode) {
  for (uint32_t atom : atoms)
    if (CommandMac* command = manager->CommandByClassName(atom)) command->SetViewStateMode(mode);
}

}  // namespace

DocumentLifetimeObserverController::DocumentLifetimeObserverController(ui::Object* observer) : observer_(observer) {
  if (!observer_) return;
  const std::pair<uint32_t, const char*> notices[] = {
      {kErrorBit, kOnDocumentError},       {kPrepareToOpenBit, kOnDocumentPrepareToOpen},
      {kOpenedBit, kOnDocumentOpened},     {kPrepareToCloseBit, kOnPrepareToClose},
      {kClosedBit, kOnDocumentClosed},     {kSavedBit, kOnDocumentSaved}};
  // What the observer answers to is asked once, here. One that answers just to kOnDocumentOpened
  // gets a mask of kOpenedBit, and Send then drops the other notices at its first test.
  for (const auto& [bit, message] : notices)
    if (observer_->RespondsToSelector(ui::Selector(message))) mask_ |= bit;
}

// Keeps the hash and not the path, so two paths with the same hash can't be told apart by ItI.
void DocumentLifetimeObserverController::KeepTrackOf(const std::wstring& path) { tracked_ = _WideStringHash(path); }
void DocumentLifetimeObserverController::NoTrack() { tracked_ = kNoTrack; }
// A path whose hash is all ones can never be tracked.
bool DocumentLifetimeObserverController::ItI(uint32_t hash) { return tracked_ != kNoTrack && tracked_ == hash; }

void DocumentLifetimeObserverController::Send(uint32_t bit, const char* message, std::any argument) {
  if (!(mask_ & bit)) return;
  auto invocation = ui::Invocation::WithTarget(observer_, ui::Selector(message));
  if (!invocation) return;
  // Arguments 0 and 1 of an invocation are the target and the selector, so the notice's own
  // argument is number 2. A method that declares none is called without it.
  if (argument.has_value() && invocation->Signature().NumberOfArguments() > 2)
    invocation->SetArgument(std::move(argument), 2);
  invocation->Invoke();
}

void DocumentLifetimeObserverController::OnError(const ServiceObjectErrorInfo& error) {
  Send(kErrorBit, kOnDocumentError, &error);
}
void DocumentLifetimeObserverController::OnPrepareToOpen() { Send(kPrepareToOpenBit, kOnDocumentPrepareToOpen); }
void DocumentLifetimeObserverController::OnOpend(SODetails::BasicServiceObjectPtr<BLDocument> document) {
  // The observer receives a pointer to this local, which ends with the call, so it must copy the
  // reference if it wants to keep it.
  const SODetails::ServiceObjectWeakReference weak(document.get());
  Send(kOpenedBit, kOnDocumentOpened, &weak);
}
void DocumentLifetimeObserverController::OnPrepareToClose() { Send(kPrepareToCloseBit, kOnPrepareToClose); }
void DocumentLifetimeObserverController::OnClosed() { Send(kClosedBit, kOnDocumentClosed); }
void DocumentLifetimeObserverController::OnSaved() { Send(kSavedBit, kOnDocumentSaved); }

void _PDViewStateStore::Update(CommandManagerMac* manager) const {
  CommandManagerMac* global = GetGlobalCommandManager();
  if (global) Apply(global, GlobalSet(), mode_);
  // When the manager passed in is the global one, it gets the global set alone and the window
  // commands are left as they are.
  if (manager && manager != global) Apply(manager, WindowSet(), mode_);
}

ui::Ref<PDFDocumentViewController> PDFDocumentViewController::Create(pk::Rect frame) {
  return ui::Ref<PDFDocumentViewController>::Adopt(new PDFDocumentViewController(frame));
}

PDFDocumentViewController::PDFDocumentViewController(pk::Rect frame)
    : scroll_(ui::Ref<PDFDocumentScrollView>::Adopt(new PDFDocumentScrollView(frame))) {}

PDFDocumentViewController::~PDFDocumentViewController() {
  // The scroll view is reference counted and may outlive the controller. Its controller pointer
  // and the scrollers' targets are cleared so that later events don't call into a destroyed
  // object.
  if (scroll_) {
    scroll_->setController(nullptr);
    for (PDFScroller* s : {scroll_->verticalScroller(), scroll_->horizontalScroller()}) s->SetTarget(nullptr);
  }
}

void PDFDocumentViewController::initialize() {
  scroll_->setController(this);
  render_ = std::make_shared<PageRenderWindow>();
  std::weak_ptr<bool> alive = alive_;
  render_->Subscribe2OnDocumentViewCreated([this, alive] {
    if (alive.lock()) viewCreated_();
  });
  scroll_->SetRenderWindow(render_);
  // Has to follow SetRenderWindow, because the scroll view throws if it has no window to subscribe
  // to.
  scroll_->initialize();
  for (PDFScroller* s : {scroll_->verticalScroller(), scroll_->horizontalScroller()}) {
    s->SetTarget(this);
    s->SetAction(ui::Selector(kScrollerAction));
  }
  // Stays hidden until a document opens successfully.
  scroll_->SetHidden(true);
}

void PDFDocumentViewController::deinitialize() {
  // The document is closed while the scroll view is still subscribed, so it hears that its
  // document view is gone and resets its bars.
  if (isDocumentLoaded()) closeDocumentSync();
  scroll_->deinitialize();
}

int PDFDocumentViewController::openDocumentSync(const std::string& path) {
  return render_ ? Opened(render_->OpenDocumentSync(path)) : kNoOpenOperation;
}

int PDFDocumentViewController::openRecentDocumentSync(const std::string& path) {
  return render_ ? Opened(render_->OpenRecentDocumentSync(path)) : kNoOpenOperation;
}

int PDFDocumentViewController::Opened(int result) {
  // A failed open changes nothing on screen: a view that was hidden stays hidden.
  if (result != 0) return result;
  // The bars follow what the document view reported while it opened: a
  // page that fits shows none.
  scroll_->SetHidden(false);
  scroll_->ShowReportedScrollers();
  return result;
}

int PDFDocumentViewController::closeDocumentSync() {
  const int result = render_ ? render_->CloseDocument(false) : kNoOpenOperation;
  // From here on the result no longer matters: the view is hidden and the mode reset even if
  // closing reported an error.
  scroll_->HideScrollers();
  scroll_->SetHidden(true);
  viewState_.SetMode(kViewStateNormal);
  return result;
}

void PDFDocumentViewController::dispatchEvent(const BLInputEvent& event) {
  if (render_) render_->DispatchEvent(event);
}

void PDFDocumentViewController::attachDocumentLifetimeController(ui::Object* observer) {
  if (!render_ || !observer) return;
  auto controller = std::make_shared<DocumentLifetimeObserverController>(observer);
  // The wrapper is shared between this list and the render window. The list is what lets a later
  // detach find it by its observer.
  observers_.push_back(controller);
  render_->AttachDocumentLifetimeController(controller);
}

void PDFDocumentViewController::detachDocumentLifetimeController(ui::Object* observer) {
  // The render window keeps its entry, which now tells nobody.
  std::erase_if(observers_, [observer](const std::shared_ptr<DocumentLifetimeObserverController>& c) {
    if (c->Observer() != observer) return false;
    // Must come before the entry is dropped, since the render window's share keeps the wrapper
    // alive and would go on notifying the observer. An observer attached twice loses both entries.
    c->Forget();
    return true;
  });
}

boost::signals2::connection PDFDocumentViewController::subscribe2OnDocumentViewCreated(std::function<void()> fn) {
  // Dropping the returned connection doesn't disconnect it; the caller has to do that explicitly.
  return viewCreated_.connect(std::move(fn));
}

SODetails::BasicServiceObjectPtr<BLDocument> PDFDocumentViewController::getDocumentWeak() const {
  return render_ ? render_->GetDocumentWeak() : SODetails::BasicServiceObjectPtr<BLDocument>();
}

SODetails::BasicServiceObjectPtr<BLDocumentView> PDFDocumentViewController::getDocumentViewWeak() const {
  return render_ ? render_->GetDocumentViewWeak() : SODetails::BasicServiceObjectPtr<BLDocumentView>();
}

void PDFDocumentViewController::setPageViewType(int type) {
  // Checked before the cast, so the render window gets no zoom type outside the range from
  // kBLZoomCustom to kBLZoomFitHeight.
  if (!render_ || type < kBLZoomCustom || type > kBLZoomFitHeight) return;
  render_->SetPageViewType(static_cast<BLZoomType>(type));
}

void PDFDocumentViewController::executeAction(_PDActionRec* action) {
  if (!render_) return;
  try {
    render_->ExecuteAction(action);
  } catch (const ServiceObjectException&) {
  }
}

void PDFDocumentViewController::goToDestination(_PDDestRec* destination) {
  if (!render_) return;
  try {
    render_->GoToDestination(destination);
  } catch (const ServiceObjectException&) {
  }
}

void PDFDocumentViewController::OnWheelScrolled(int dx, int dy) {
  if (!isDocumentLoaded()) return;
  PDFScroller* vertical = scroll_->verticalScroller();
  PDFScroller* horizontal = scroll_->horizontalScroller();
  // One bar moves per event and the vertical one goes first: with both bars shown, dx 5 and dy 3
  // scroll by 3 vertically. The horizontal bar gets its turn when dy is 0 or the vertical bar is
  // hidden.
  if (dy != 0 && !vertical->IsHidden()) {
    ScrollBarBy(vertical, dy);
    return;
  }
  if (dx != 0 && !horizontal->IsHidden()) ScrollBarBy(horizontal, dx);
}

void PDFDocumentViewController::ScrollBarBy(PDFScroller* scroller, int delta) {
  // A positive delta moves toward the start: position 100 and delta 30 ask for 70. At 990 of a
  // range of 1000, delta -30 gives 1020 and no scroll is asked for. The sum is made in 64 bits
  // because the subtraction could overflow an int.
  const int64_t next = static_cast<int64_t>(scroller->position()) - delta;
  // Below the start the document view clamps; beyond the range nothing is
  // asked.
  if (next <= scroller->range()) render_->ProcessScrollEvent(scroller->barType(), kBLScrollThumbPosition,
                                                             static_cast<int>(std::max<int64_t>(next, INT32_MIN)));
  const bool horizontal = scroller->barType() == kBLScrollBarHorizontal;
  // Posted even when no scroll was asked for. The position is read after the scroll event, so it
  // is the scroller's value at that moment and not the one requested.
  auto info = pk::Dictionary::Create();
  info->Set("deltaX", static_cast<double>(horizontal ? delta : 0));
  info->Set("deltaY", static_cast<double>(horizontal ? 0 : delta));
  info->Set("position", static_cast<double>(scroller->position()));
  pk::NotificationCenter::Default().Post(kPDFViewOnWheelScrolled, nullptr, info.get());
}

void PDFDocumentViewController::onScrollerSelector(ui::Object* sender) {
  auto* scroller = dynamic_cast<PDFScroller*>(sender);
  if (!scroller || !render_) return;
  const int p = scroller->position();
  const BLScrollBarType bar = scroller->barType();
  const bool jump = Graphics::SystemPreferences::Scroll::GetPagingBehavior();
  switch (static_cast<pk::ScrollerPart>(scroller->part())) {
    case pk::ScrollerPart::Knob:
      render_->ProcessScrollEvent(bar, kBLScrollThumbPosition, p);
      break;
    case pk::ScrollerPart::IncrementPage:
    case pk::ScrollerPart::DecrementPage: {
      // Horizontal paging, and vertical paging when the system setting says to jump, go to the
      // scroller's own position. Otherwise a vertical click asks for a page forward or back and
      // the document view works out where that is.
      if (bar == kBLScrollBarHorizontal || jump) {
        if (bar == kBLScrollBarHorizontal || bar == kBLScrollBarVertical)
          render_->ProcessScrollEvent(bar, kBLScrollThumbPosition, p);
      } else if (bar == kBLScrollBarVertical) {
        const bool forward = static_cast<pk::ScrollerPart>(scroller->part()) == pk::ScrollerPart::IncrementPage;
        render_->ProcessScrollEvent(bar, forward ? kBLScrollPageForward : kBLScrollPageBack, 0);
      }
      break;
    }
    default:
      break;
  }
}

bool PDFDocumentViewController::RespondsToAction(const ui::Selector& action) const {
  // Must name the same action that TryToPerform handles, or the scrollers' target would refuse an
  // action it can carry out.
  return action.Name() == kScrollerAction || pk::Responder::RespondsToAction(action);
}

bool PDFDocumentViewController::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action.Name() == kScrollerAction) {
    onScrollerSelector(sender);
    // The action counts as performed even if onScrollerSelector ignored the sender, so it isn't
    // passed further along.
    return true;
  }
  return pk::Responder::TryToPerform(action, sender);
}

}  // namespace UI
