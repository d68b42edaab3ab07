#include "PageRenderWindowImpl.h"

namespace UI {

void PageRenderWindow::Impl::GiveBackOrphan(const std::shared_ptr<PendingOpen>& p) {
  Orphans().erase(p);
  // Its listeners may still be on their way out on the pool's thread.
  pk::PostToMainThread([p] {});
  const Ptr<BLDocManagerNotification> n = p->notice;
  if (!n) return;
  try {
    bool have = false;
    n->HaveDocument(&have);
    BLDocument* raw = nullptr;
    if (have) n->GetDocument(&raw);
    const auto document = Ptr<BLDocument>::Attach(raw);
    if (document) DocManagerService()->CloseDocument(false, document.get());
  } catch (const ServiceObjectException&) {
  }
}

int PageRenderWindow::Impl::CreateView(BLDocument* document) {
  auto views = ViewService();
  auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
  BLDocumentView* raw = nullptr;
  views->CreateDocumentView(gateway.get(), document, &raw);
  view = Ptr<BLDocumentView>::Attach(raw);
  if (!view) return kWrongState;
  for (auto& fn : viewCreated)
    if (fn) fn();
  PrepareToDraw();
  return kOk;
}

// The prompt of the document that opens; at most three per open, all
// through the sheet the first one made.
void PageRenderWindow::Impl::PasswordRequested(Ptr<ServiceObject> sender, void* data, bool* handled) {
  // The sheet is the main thread's; a request on another thread belongs
  // to an asynchronous open, whose own prompt brings it here.
  if (!data || !handled || !pk::IsMainThread()) return;
  Ptr<BLDocumentPassword> password;
  password = std::move(sender);
  if (!password) return;
  if (!sheet) {
    const std::wstring wide(static_cast<const wchar_t*>(data));
    sheet = PasswordSheet::initWithDocumentPath(conv::details::w2utf_conv(wide).str());
  }
  // Without the sheet's texts nobody can be asked: the open fails as a
  // refused password would.
  if (!sheet) return;
  std::optional<std::wstring> answer = sheet->queryPassword();
  if (!answer) {
    *handled = true;
    return;
  }
  if (!answer->empty()) {
    password->SetPassword(answer->c_str());
    *handled = true;
  }
  answer->assign(answer->size(), L'\0');
}

// A document that came back from the manager but that the window cannot
// show is closed again, so that the window stays able to open.
void PageRenderWindow::Impl::GiveBack(const Ptr<BLDocument>& document) {
  viewSubscriptions.Cleanup();
  render = Ptr<RenderService>();
  animation.reset();
  const bool hadView = static_cast<bool>(view);
  view = Ptr<BLDocumentView>();
  if (hadView) FireDestroyed();
  viewInitialised = false;
  if (document) {
    try {
      DocManagerService()->CloseDocument(false, document.get());
    } catch (const ServiceObjectException&) {
    }
  }
  documentId = kNoId;
}

int PageRenderWindow::Impl::InnerOpen(const std::string& narrow, uint32_t extraFlags) {
  if (view || documentId != kNoId) return kWrongState;
  std::weak_ptr<Impl> weak = self;
  ns::DirectResponder<> prompt(AtomOf(kShowPasswordDialogEvent),
                               [weak](Ptr<ServiceObject> sender, void* data, bool* handled) {
                                 if (auto s = weak.lock()) s->PasswordRequested(std::move(sender), data, handled);
                               });
  const std::wstring path = conv::details::utf2w_conv(narrow).str();
  const std::wstring title = conv::details::utf2w_conv(FileStem(narrow)).str();
  const bool async = (extraFlags & BLDocOpen_Async) != 0;
  if (async) StartPending(narrow, path);
  BLDocument* raw = nullptr;
  const uint32_t remembered = documentId;
  const _BLDocManagerOpenDocumentExCtx ctx{path.c_str(), title.c_str(), kOpenFlags | extraFlags, nullptr, nullptr, &raw,
                                           &documentId};
  try {
    DocManagerService()->OpenDocumentEx(&ctx);
  } catch (const ServiceObjectException&) {
    documentId = remembered;
    DropPending();
    throw;
  }
  const auto document = Ptr<BLDocument>::Attach(raw);
  // The task pool runs the open: the document comes with the manager's
  // notice, and the task's end finishes the open (FinishPending).
  if (async && documentId != kNoId && !document) {
    pending->id = documentId;
    return kUnderWay;
  }
  DropPending();
  if (documentId == kNoId || !document) {
    GiveBack(document);
    return kWrongState;
  }
  return PostOpen(document);
}

// The document the manager opened gets its view; one the window cannot
// show goes back to the manager.
int PageRenderWindow::Impl::PostOpen(const Ptr<BLDocument>& document) {
  int result = kOk;
  try {
    if (render || view) {
      result = kWrongState;
    } else {
      document->LockDocument(kLockForView);
      viewInitialised = false;
      result = CreateView(document.get());
    }
  } catch (const ServiceObjectException& e) {
    result = e.GetCode() == kCancelled ? kOk : e.GetCode();
    if (result != kOk) lastMessage = e.GetMessage();
  }
  if (result != kOk) {
    GiveBack(document);
    return result;
  }
  std::weak_ptr<Impl> weak = self;
  documentSubscriptions += document->SubscribeEvent_OnPathChanged([weak](const wchar_t* p) {
    // A save task moves the path on its own thread: the file watcher is
    // the main thread's.
    if (pk::IsMainThread()) {
      if (auto s = weak.lock()) s->PathChanged(p);
      return;
    }
    constexpr std::size_t kMostLooked = 1024;
    std::wstring copy;
    for (std::size_t n = 0; p && n < kMostLooked && p[n]; ++n) copy.push_back(p[n]);
    pk::PostToMainThread([weak, copy] {
      if (auto s = weak.lock()) s->PathChanged(copy.c_str());
    });
  });
  documentSubscriptions +=
      document->SubscribeEvent_OnAnnotChanged([weak](PDAnnotOperation op, unsigned page, _PDAnnotRec* annot) {
        if (auto s = weak.lock()) s->AnnotChanged(op, page, annot);
      });
  return kOk;
}

// The end of every open road: what a failure undoes and a success
// starts.
void PageRenderWindow::Impl::EndOpen(int result, const std::string& narrow) {
  lastResult = result;
  if (result != kOk) Unsubscribe();
  if (result == kWrongPassword) PasswordSheet::wrongPasswordAlert();
  sheet.reset();
  if (result == kOk) {
    path = narrow;
    Watch(narrow);
  }
}

// Listens, before the open is handed over, for what the task pool will
// say of it. Everything is taken to the main thread, in the order the
// pool's thread said it: the open notice before the task's end.
void PageRenderWindow::Impl::StartPending(const std::string& narrow, const std::wstring& wide) {
  pending = std::make_shared<PendingOpen>();
  pending->path = narrow;
  std::weak_ptr<Impl> weak = self;
  std::weak_ptr<PendingOpen> mine = pending;
  pending->prompt = std::make_unique<ns::DirectResponder<>>(
      AtomOf(kShowPasswordDialogEvent), [weak, mine, wide](Ptr<ServiceObject> sender, void* data, bool* handled) {
        // Another document's request is not this open's.
        if (!data || !handled || wide != static_cast<const wchar_t*>(data)) return;
        // The opening thread waits for the user's answer.
        pk::RunOnMainThread([&] {
          auto s = weak.lock();
          if (s && s->pending && s->pending == mine.lock()) s->PasswordRequested(sender, data, handled);
        });
      });
  pending->opened = std::make_unique<ns::DirectResponder<>>(
      AtomOf(kDocumentOpenNotification), [weak, mine](Ptr<ServiceObject> sender, void*, bool*) {
        Ptr<BLDocManagerNotification> n;
        n = std::move(sender);
        if (!n) return;
        pk::PostToMainThread([weak, mine, n] {
          uint32_t id = kNoId;
          n->GetDocumentID(&id);
          auto p = mine.lock();
          if (!p || id != p->id) return;
          p->notice = n;
          if (p->endsWithNotice) Ended(weak, p);
        });
      });
  auto executer = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
  if (!executer) return;
  ExecuteNotification* rawNotice = nullptr;
  executer->GetExecuteNotification(&rawNotice);
  const auto notice = Ptr<ExecuteNotification>::Attach(rawNotice);
  if (!notice) return;
  const uint32_t openTask = AtomOf(kOpenTaskName);
  auto ended = [weak, mine, openTask](Task* task) {
    unsigned name = 0;
    unsigned long id = 0;
    if (!task) return;
    task->GetTaskName(&name);
    if (name != openTask) return;
    task->GetTaskUserData(&id);
    pk::PostToMainThread([weak, mine, id] {
      auto p = mine.lock();
      if (p && p->id == static_cast<uint32_t>(id)) Ended(weak, p);
    });
  };
  pending->taskEvents += notice->SubscribeEvent_OnTaskEnd([ended](Task* task, bool) { ended(task); });
  pending->taskEvents +=
      notice->SubscribeEvent_OnTaskFail([ended](Task* task, bool, int, const wchar_t*) { ended(task); });
  pending->endsWithNotice = false;
}

// The open p ended: its window finishes it, or, when the window went, a
// document that came goes back.
void PageRenderWindow::Impl::Ended(const std::weak_ptr<Impl>& weak, const std::shared_ptr<PendingOpen>& p) {
  auto s = weak.lock();
  if (s && s->pending == p) {
    s->FinishPending();
  } else if (Orphans().count(p)) {
    GiveBackOrphan(p);
  }
}

// The task of the window's asynchronous open ended. A failed, cancelled
// or refused open leaves the window empty and able to open again.
void PageRenderWindow::Impl::FinishPending() {
  if (!pending) return;
  const Ptr<BLDocManagerNotification> n = pending->notice;
  const std::string narrow = pending->path;
  DropPending();
  // A task that ended without a notice was cancelled before it ran.
  int result = kCancelled;
  Ptr<BLDocument> document;
  if (n) {
    try {
      bool error = false;
      n->HaveError(&error);
      if (error) {
        ServiceObjectErrorInfo info{};
        n->GetError(&info);
        result = info.code != kOk ? info.code : kWrongState;
        if (info.message) lastMessage = info.message;
      } else {
        bool have = false;
        n->HaveDocument(&have);
        BLDocument* raw = nullptr;
        if (have) n->GetDocument(&raw);
        document = Ptr<BLDocument>::Attach(raw);
        result = document ? kOk : kWrongState;
      }
    } catch (const ServiceObjectException& e) {
      result = e.GetCode();
    }
  }
  if (document) {
    result = PostOpen(document);
  } else {
    documentId = kNoId;
  }
  EndOpen(result, narrow);
}

}  // namespace UI
