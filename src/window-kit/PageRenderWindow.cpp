/*
 * Holds one open document together with its view, render target and subscriptions, and passes
 * calls from the user interface on to the view. Most of the state is in a shared Impl, which
 * callbacks reach through weak references so that they can't keep a closed window alive. An open
 * goes through Open, InnerOpen and EndOpen, and an asynchronous one returns before it has ended.
 * Close takes a live document down in order, and Clean releases whatever is left. Without a view,
 * queries return neutral values and commands do nothing, though zoom type and layout are kept for
 * later.
 */
#include "ui/PageRenderWindow.h"

#include "PageRenderWindowImpl.h"

namespace UI {

uint32_t _WideStringHash(const std::wstring& text) { return pk::StringHash(std::wstring_view(text)); }

namespace {
constexpr const char* kSourceFile = __FILE__;
// Callers pass __LINE__ themselves, since inside this helper it would name the helper's own line.
[[noreturn]] void Raise(int code, const char* function, uint32_t line) { RaiseIn(kSourceFile, code, function, line); }
}  // namespace

void PageRenderWindow::Impl::Unsubscribe() {
  // The responder and its controllers are kept; the next Open subscribes it again.
  if (responder) responder->UnSubscribeAndNoTrack();
}

PageRenderWindow::Impl::~Impl() { Clean(); }

// The list is kept after firing, so the same handlers hear about the next view too. A handler must
// not add another one while this loop runs, as growing the vector would invalidate the iteration.
void PageRenderWindow::Impl::FireDestroyed() {
  for (auto& fn : viewDestroyed)
    if (fn) fn();
}

// Can run repeatedly: the window's destructor calls it and ~Impl calls it again, when there is
// little left to release.
void PageRenderWindow::Impl::Clean() {
  drawing = viewInitialised = false;
  drawer.reset();
  responder.reset();
  // Subscriptions go before the view they belong to, so its events can't reach a half-cleared
  // state.
  viewSubscriptions.Cleanup();
  render = Ptr<RenderService>();
  target = Ptr<GRenderTarget>();
  background = Ptr<GBitmap>();
  // Handlers are told only if a view was still held, and only after it is dropped. After a
  // successful Close the view is already null, so they are not called a second time.
  const bool hadView = static_cast<bool>(view);
  view = Ptr<BLDocumentView>();
  if (hadView) FireDestroyed();
  animation.reset();
  ResetCaret();
  actions = Ptr<BLPDActionService>();
  viewCreated.clear();
  documentId = kNoId;
  // An open still under way is moved to Orphans() rather than destroyed here, so it can outlive
  // this window.
  if (pending) Orphans().insert(std::move(pending));
  sheet.reset();
  documentSubscriptions.Cleanup();
  watcher.Reset();
}

// The responders of an open that ended may still be on their way out on
// the thread that called them: they go on a later turn of the main loop.
void PageRenderWindow::Impl::DropPending() {
  if (!pending) return;
  // The move empties pending at once, so IsOpening() turns false even though the object itself
  // lives on.
  std::shared_ptr<PendingOpen> gone(std::move(pending));
  // The empty lambda exists only to hold a reference until the main loop runs it. If it can't be
  // posted, the reference is dropped here instead.
  if (!pk::PostToMainThread([gone] {})) gone.reset();
}

// Runs fn on the main thread with the state still alive; posted when
// called elsewhere (page renders report on the renderer's threads).
void PageRenderWindow::Impl::OnMain(void (Impl::*fn)()) {
  if (pk::IsMainThread()) {
    (this->*fn)();
    return;
  }
  // A weak reference lets the window go while the call is waiting; the call is then skipped. On
  // this path fn has not necessarily run when OnMain returns.
  std::weak_ptr<Impl> weak = self;
  pk::PostToMainThread([weak, fn] {
    if (auto s = weak.lock()) (s.get()->*fn)();
  });
}

void PageRenderWindow::Impl::UserNotification(const wchar_t* text, unsigned long length) {
  auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
  if (!gateway || !text) return;
  // The length is taken from the caller, so text need not end in a null character.
  const std::wstring message(text, length);
  UIChoice choice = kUIChoiceNone;
  try {
    // OK is the only button, so the choice is not looked at. A service failure is swallowed,
    // because a message that can't be shown must not stop the work that raised it.
    gateway->ShowMessageBox(message.c_str(), kProductName, kUIAlertWarning, kUIButtonsOK, &choice);
  } catch (const ServiceObjectException&) {
  }
}

void PageRenderWindow::Impl::Watch(const std::string& narrow) { watcher.SetObservableFile(narrow, true); }

// The window stays while its handler runs, whatever the handler closes.
void PageRenderWindow::Impl::FileGone(const std::string& gone) {
  auto s = self.lock();
  if (!s || gone.empty()) return;
  if (s->fileGone) s->fileGone(gone);
}

void PageRenderWindow::Impl::PathChanged(const wchar_t* wide) {
  // Limits the scan for the terminator: a path of 1500 characters is taken as its first 1024.
  constexpr std::size_t kMostLooked = 1024;
  if (!wide || !*wide) return;
  std::size_t n = 0;
  while (n < kMostLooked && wide[n]) ++n;
  const std::string narrow = conv::details::w2utf_conv(std::wstring(wide, n)).str();
  if (responder) responder->KeepTrackOf(std::wstring(wide, n));
  path = narrow;
  // Only a watcher already in use is moved to the new path; one that is idle stays idle.
  if (watcher.Observed() && watcher.GetObservedPath() != narrow) {
    watcher.Reset();
    Watch(narrow);
  }
}

void PageRenderWindow::Impl::AnnotChanged(PDAnnotOperation op, unsigned page, _PDAnnotRec* annot) {
  constexpr int kInserted = 0, kDeleted = 1, kChanged = 2;
  constexpr unsigned kNoPage = 0xFFFFFFFFu;
  // An annotation event without a view is treated as an error and raised, unlike the public
  // methods, which return quietly.
  if (!view) Raise(kNotInitialized, "OnAnnotChanged", __LINE__);
  if (op == kInserted || op == kChanged) {
    view->FocusAnnot(page, annot);
  } else if (op == kDeleted) {
    // Drops the focus so that the view doesn't keep pointing at an annotation that is gone.
    view->FocusAnnot(kNoPage, nullptr);
  }
}

// Returns kWrongState when there is no view or renderer, which includes a second call after a
// successful close.
int PageRenderWindow::Impl::Close() {
  if (!view || !render) return kWrongState;
  try {
    // Watching stops first, so that nothing done to the file during the close is reported as a
    // change.
    watcher.Reset();
    Ptr<BLDocument> document;
    BLDocument* raw = nullptr;
    view->GetDocument(&raw);
    document = Ptr<BLDocument>::Attach(raw);
    // The document is closed while the view and the subscriptions still exist, so listeners can
    // still react to it.
    DocManagerService()->CloseDocument(false, document.get());
    animation.reset();
    ResetCaret();
    DrawView(false);
    viewSubscriptions.Cleanup();
    render = Ptr<RenderService>();
    documentSubscriptions.Cleanup();
    target = Ptr<GRenderTarget>();
    background = Ptr<GBitmap>();
    // The view is cleared before the handlers run, so a handler that asks IsDocumenOpen() gets
    // false.
    view = Ptr<BLDocumentView>();
    viewInitialised = false;
    FireDestroyed();
    documentId = kNoId;
    path.clear();
    Unsubscribe();
    return kOk;
  } catch (const ServiceObjectException& e) {
    // A throw skips the remaining steps and may leave the view set; Clean in the window's
    // destructor then releases it.
    return e.GetCode();
  } catch (...) {
    return kWrongState;
  }
}


PageRenderWindow::PageRenderWindow() : impl_(std::make_shared<Impl>()) {
  // Lets Impl hand out weak references to itself. It is weak because a strong one would keep the
  // object alive forever.
  impl_->self = impl_;
  // The zoom type of a new view is the "Page View" setting's; the layout
  // of the "View State" setting is the document view's own start.
  const int pageView = __TypeSettingOptions::Instance()->Layout.PageView.Value();
  // A stored setting of -1 becomes 0, and one above kLargestPageViewType becomes that limit, so
  // the cast gets a value in range.
  impl_->pageViewType = static_cast<BLZoomType>(std::clamp(pageView, 0, kLargestPageViewType));
  impl_->layout = DocViewStateCommandAtom(__TypeSettingOptions::Instance()->Layout.ViewState.Value());
}

PageRenderWindow::~PageRenderWindow() {
  // The result is ignored, because Clean runs next and releases what a failed close left behind.
  if (impl_->view) impl_->Close();
  impl_->Clean();
}

Ptr<BLDocument> PageRenderWindow::GetDocumentWeak() const {
  if (!impl_->view) return Ptr<BLDocument>();
  BLDocument* raw = nullptr;
  impl_->view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

int PageRenderWindow::OpenDocumentSync(const std::string& path) { return Open(path, 0); }

// An open from the recent-documents list leaves the list as it is.
int PageRenderWindow::OpenRecentDocumentSync(const std::string& path) { return Open(path, BLDocOpen_NoRecent); }

int PageRenderWindow::OpenDocumentAsync(const std::string& path) { return Open(path, BLDocOpen_Async); }

// Shared by the three public opens, which differ only in their flags. Exceptions are turned into
// result codes, so none from the open itself reaches the caller.
int PageRenderWindow::Open(const std::string& path, uint32_t extraFlags) {
  impl_->watcher.Reset();
  impl_->lastMessage.clear();
  int result = kOk;
  try {
    if (impl_->responder) {
      // The responder learns the path and subscribes before the open starts, so it can follow the
      // open from its beginning.
      impl_->responder->KeepTrackOf(conv::details::utf2w_conv(path).str());
      if (!impl_->responder->Subscribed()) impl_->responder->Subscribe();
    }
    result = impl_->InnerOpen(path, extraFlags);
  } catch (const ServiceObjectException& e) {
    result = e.GetCode();
    impl_->lastMessage = e.GetMessage();
  } catch (...) {
    result = kUnexpected;
  }
  // The caller sees kOk, which here means started and not finished. EndOpen is left out because
  // the open has not ended; IsOpening() tells whether one is pending.
  if (result == kUnderWay) return kOk;
  impl_->EndOpen(result, path);
  return result;
}

bool PageRenderWindow::IsDocumenOpen() const { return static_cast<bool>(impl_->view); }

int PageRenderWindow::CloseDocument(bool async) {
  // Refused before anything is touched, so the document stays open.
  if (async) return kAsyncCloseUnsupported;
  return impl_->Close();
}

void PageRenderWindow::AttachDocumentLifetimeController(std::shared_ptr<IDocumentLifetimeController> controller) {
  if (!controller) return;
  if (!impl_->responder) {
    auto responder = std::make_shared<DocumentLifetimeResponder>();
    // Impl owns the responder and the responder owns these lambdas; a strong reference here would
    // close the circle and neither would be freed.
    std::weak_ptr<Impl> weak = impl_;
    responder->isOpen = [weak] {
      auto s = weak.lock();
      return s && static_cast<bool>(s->view);
    };
    responder->currentPath = [weak] {
      auto s = weak.lock();
      return s ? conv::details::utf2w_conv(s->path).str() : std::wstring();
    };
    // The callbacks are in place before the first controller is added. Nothing here subscribes the
    // responder; Open does that.
    responder->Push(std::move(controller));
    impl_->responder = std::move(responder);
    return;
  }
  impl_->responder->Push(std::move(controller));
}

unsigned PageRenderWindow::GetDocumentPageCount() const {
  unsigned count = 0;
  if (impl_->view) impl_->view->GetNumPages(&count);
  return count;
}

unsigned PageRenderWindow::GetFocusPage() const {
  unsigned page = 0;
  if (impl_->view) impl_->view->GetFocusPage(&page);
  return page;
}

std::wstring PageRenderWindow::GetFilePath() const {
  // Depends on the view and not on the stored path, so a path known before a view exists is not
  // reported.
  return impl_->view ? conv::details::utf2w_conv(impl_->path).str() : std::wstring();
}

void PageRenderWindow::InitializeViewDrawer(std::unique_ptr<ViewDrawerInitializeParams> params) {
  impl_->drawer = std::move(params);
}

// The rectangle is ignored: each call asks for the same drawing, whatever area was reported.
void PageRenderWindow::DrawView(const SLRectI&) { impl_->DrawView(true); }

void PageRenderWindow::OnViewSizeChanged(const SLSizeI& size) {
  // The target that paints now stays until its paint ended.
  if (!impl_->view || impl_->drawing) return;
  // The target and background belong to the old size and are dropped. The new size is handed on
  // before Invalidate, so that the repaint works with it.
  impl_->target = Ptr<GRenderTarget>();
  impl_->background = Ptr<GBitmap>();
  impl_->SizeUpdate(size);
  impl_->view->Invalidate();
}

void PageRenderWindow::UpdateBackground() {
  // A request during a paint is dropped, not queued.
  if (!impl_->view || impl_->drawing) return;
  impl_->target = Ptr<GRenderTarget>();
  impl_->background = Ptr<GBitmap>();
  impl_->view->Invalidate();
}

void PageRenderWindow::SetPageViewType(BLZoomType type) {
  // Stored even without a view, so the choice isn't lost.
  impl_->pageViewType = type;
  if (impl_->view) impl_->view->ZoomTo(type, 1.0f, nullptr);
}

void PageRenderWindow::SetZoom(float zoom, const SLPointI* about) {
  // NaN, infinity, zero and negative factors are ignored and the current zoom stays. A custom zoom
  // also leaves the value of PageViewType() as it was.
  if (!impl_->view || !std::isfinite(zoom) || zoom <= 0) return;
  impl_->view->ZoomTo(kBLZoomCustom, zoom, about);
}

float PageRenderWindow::ScaleFactor() const {
  float zoom = 1.0f;
  if (impl_->view) impl_->view->GetZoom(&zoom);
  return zoom;
}

BLZoomType PageRenderWindow::PageViewType() const { return impl_->pageViewType; }

void PageRenderWindow::SetViewLayout(uint32_t layout) {
  impl_->layout = layout;
  if (impl_->view) impl_->view->SetLayout(layout);
}

uint32_t PageRenderWindow::GetViewLayout() const { return impl_->layout; }

void PageRenderWindow::ExecuteAction(_PDActionRec* action) {
  // The handlers act on a view: without one there is nothing to act on.
  if (!impl_->view) return;
  // The service is fetched on the first action and then kept; Close leaves it in place and Clean
  // releases it.
  if (!impl_->actions) {
    BLPDActionService* raw = nullptr;
    Hub()->GetPDActionService(&raw);
    impl_->actions = Ptr<BLPDActionService>::Attach(raw);
  }
  if (!impl_->actions) return;
  impl_->actions->Execute(impl_->view.get(), action);
}

void PageRenderWindow::GoToDestination(_PDDestRec* destination) {
  if (impl_->view) impl_->view->GoToDestination(destination);
}

bool PageRenderWindow::IsDocumentModified() const {
  bool modified = false;
  // With no document the answer stays false, the same as for an unmodified one.
  if (auto document = GetDocumentWeak()) document->IsModified(&modified);
  return modified;
}

void PageRenderWindow::SetDocumentModified(bool modified) {
  if (auto document = GetDocumentWeak()) document->SetModified(modified);
}

Ptr<BLDocumentView> PageRenderWindow::GetDocumentViewWeak() const { return impl_->view; }
uint32_t PageRenderWindow::GetDocumentId() const { return impl_->documentId; }

Ptr<BLSelection> PageRenderWindow::GetSelection() const {
  if (!impl_->view) return Ptr<BLSelection>();
  BLSelection* raw = nullptr;
  impl_->view->GetSelection(&raw);
  return Ptr<BLSelection>::Attach(raw);
}

void PageRenderWindow::ResetSelection() {
  if (impl_->view) impl_->view->ResetSelection();
}

void PageRenderWindow::SetHighlight(BLSelection* selection) {
  if (impl_->view) impl_->view->SetHighlight(selection);
}

void PageRenderWindow::SetSelection(BLSelection* selection) {
  if (impl_->view) impl_->view->SetSelection(selection);
}

void PageRenderWindow::GoToSelection() {
  if (impl_->view) impl_->view->GoToSelection();
}

void PageRenderWindow::ProcessScrollEvent(BLScrollBarType bar, BLScrollEvent event, int position) {
  if (!impl_->view) return;
  try {
    // A ServiceObjectException ends here, so a failed scroll doesn't break the caller's event
    // handling; other exceptions pass through.
    impl_->view->ProcessScrollEvent(bar, event, position);
  } catch (const ServiceObjectException&) {
  }
}

void PageRenderWindow::DispatchEvent(const BLInputEvent& event) {
  if (!impl_->view) return;
  try {
    impl_->view->DispatchEvent(&event);
  } catch (const ServiceObjectException&) {
  }
}

bool PageRenderWindow::OfferToTools(BLInputEvent event) {
  if (!impl_->view) return false;
  // The event was taken by value, so the flag is set on a copy and the caller can still dispatch
  // the original unchanged.
  event.flags |= kBLInputFlagToolsOnly;
  try {
    // Only kOk counts as taken by a tool. Any other result, or a service exception, gives false,
    // so the caller can handle the event itself.
    return impl_->view->DispatchEvent(&event) == SOResult::kOk;
  } catch (const ServiceObjectException&) {
    return false;
  }
}

void PageRenderWindow::SetFileGoneHandler(FileGoneHandler handler) { impl_->fileGone = std::move(handler); }
void PageRenderWindow::Subscribe2OnDocumentViewCreated(std::function<void()> fn) {
  // Clean empties this list, whereas the list for destroyed views is kept.
  impl_->viewCreated.push_back(std::move(fn));
}
void PageRenderWindow::Subscribe2OnDocumentViewDestroyed(std::function<void()> fn) {
  // A handler can't be taken back here, so whatever it captures must stay valid as long as the
  // window can call it.
  impl_->viewDestroyed.push_back(std::move(fn));
}
std::wstring PageRenderWindow::LastOpenMessage() const { return impl_->lastMessage; }
bool PageRenderWindow::IsOpening() const { return static_cast<bool>(impl_->pending); }
int PageRenderWindow::LastOpenResult() const { return impl_->lastResult; }
bool PageRenderWindow::CaretShown() const { return impl_->caret; }
// An animation object may exist with nothing in it, so the count is checked as well.
bool PageRenderWindow::IsAnimating() const { return impl_->animation && impl_->animation->Count() > 0; }

}  // namespace UI
