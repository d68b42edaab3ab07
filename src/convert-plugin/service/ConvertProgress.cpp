/*
 * Turns notices of the task executer into calls on progress windows. Each notice arrives in a
 * subscribed function object, crosses to the main thread through _invokeSyncInUI and lands in one
 * of the _on handlers. The handlers find their window in m_Windows by the atom of the source path,
 * which they read from the task's user data, so tasks on the same path share one key. The map has
 * no lock of its own and relies on the handlers running on the main thread; g_sharedLock covers
 * only making and releasing the shared manager.
 */
#include "ConvertProgress.h"

#include "pk/RunLoop.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/settings/brand_proxy.h"
#include "task/TaskController.h"
#include "task/TaskExecuter.h"
#include "ui/BLUIGateway.h"

namespace converter {

namespace {

// Preset before an atom is asked for, so a call that writes nothing still leaves a defined value.
constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
constexpr int32_t kNotInitialized = 2;

std::mutex g_sharedLock;
UIOnlineConvertServiceManager* g_shared = nullptr;

using SL::AtomOf;

// Atoms compare as plain integers. The handlers need this test before they touch the user data,
// because only a conversion task's record is known to start with a path.
bool IsConversionTask(Task* task) {
  if (!task) return false;
  unsigned int name = kNoAtom;
  task->GetTaskName(&name);
  return name == AtomOf("OnlineServicesConvertFileTask");
}

// The source path: the first word of the task's user-data record.
const wchar_t* SourcePath(Task* task) {
  if (!task) return nullptr;
  unsigned long record = 0;
  task->GetTaskUserData(&record);
  // The plain tasks' "no user data" is all bits set.
  if (record == 0 || record == TaskImpl::kNoUserData) return nullptr;
  // The user data is an address carried in an integer. The string it leads to stays with the
  // task's record and is not copied here.
  return *reinterpret_cast<const wchar_t* const*>(record);
}

// Writes the key only when it returns true; a task without a path leaves the caller's value as it
// was.
bool SourceKey(Task* task, uint32_t* key) {
  const wchar_t* path = SourcePath(task);
  if (!path) return false;
  uint32_t atom = kNoAtom;
  SLGetAtomFromStringW(path, &atom);
  *key = atom;
  return true;
}

// Trailing slashes are dropped first and the search starts before them. "/a/b.pdf" has end 8 and
// slash 2, so five characters from index 3 give "b.pdf"; "/a/b/" shrinks to end 4 and gives "b". A
// lone "/" and an empty path both give an empty name.
std::wstring LastPathComponent(const std::wstring& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == L'/') --end;
  const size_t slash = path.rfind(L'/', end == 0 ? 0 : end - 1);
  return slash == std::wstring::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}

// The box used when the creator passes none. It answers 0 without a gateway, and a missing product
// name becomes an empty title.
int32_t GatewayBox(const std::wstring& text, int32_t icon, int32_t buttons) {
  try {
    auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
    if (!gateway) return 0;
    const wchar_t* product = BrandProxy::Raw::GetProductName();
    UIChoice choice = kUIChoiceNone;
    gateway->ShowMessageBox(text.c_str(), product ? product : L"", static_cast<UIAlertIcon>(icon),
                            static_cast<UIAlertButtons>(buttons), &choice);
    return choice;
  } catch (const ServiceObjectException&) {
    // No desktop or a refused text: the user sees nothing, as without a
    // gateway.
    return 0;
  }
}

}  // namespace

bool UIOnlineConvertServiceManager::createSharedUIOnlineConvertServiceManager(WindowFactory windows, MessageBox box) {
  std::lock_guard lock(g_sharedLock);
  // A second call keeps the existing manager and ignores its own arguments. When Create fails,
  // g_shared stays null and a later call may try again.
  if (!g_shared) g_shared = Create(std::move(windows), std::move(box)).release();
  return g_shared != nullptr;
}

void UIOnlineConvertServiceManager::releaseSharedUIOnlineConvertServiceManager() {
  std::lock_guard lock(g_sharedLock);
  // The destructor runs with the lock held, and the mutex is not recursive: nothing it triggers
  // may call create or release on the same thread.
  delete g_shared;
  g_shared = nullptr;
}

// The caller does not own the result, which is null before creation and after release.
UIOnlineConvertServiceManager* UIOnlineConvertServiceManager::getSharedInstance() { return g_shared; }

std::unique_ptr<UIOnlineConvertServiceManager> UIOnlineConvertServiceManager::Create(WindowFactory windows,
                                                                                     MessageBox box) {
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<UIOnlineConvertServiceManager> made(
      new UIOnlineConvertServiceManager(std::move(windows), std::move(box)));
  // When the second subscription throws, leaving the function destroys the manager, and its
  // destructor takes back the first one.
  try {
    made->_subscribe2PExecuteNotification();
    made->_subscribe2ProgressNotification();
  } catch (const ServiceObjectException&) {
    return nullptr;
  }
  return made;
}

UIOnlineConvertServiceManager::UIOnlineConvertServiceManager(WindowFactory windows, MessageBox box)
    : m_WindowFactory(std::move(windows)),
      m_MessageBox(box ? std::move(box) : MessageBox(&GatewayBox)),
      m_Self(std::make_shared<UIOnlineConvertServiceManager*>(this)) {}

// Destroy the manager on the main thread: a handler that has locked m_Self keeps only the pointer
// cell alive, not the manager behind it.
UIOnlineConvertServiceManager::~UIOnlineConvertServiceManager() {
  // Released without a close request.
  m_Windows.clear();
  m_SubscriptionsOnProgressNotification.Cleanup();
  m_SubscriptionsOnExecuteNotification.Cleanup();
  m_Self.reset();
}

void UIOnlineConvertServiceManager::_invokeSyncInUI(const std::weak_ptr<UIOnlineConvertServiceManager*>& self,
                                                    const std::function<void(UIOnlineConvertServiceManager&)>& call) {
  // Capturing by reference works only because this function does not return before the call ran.
  // Made asynchronous, it would leave these references, and the task and text pointers inside the
  // calls, dangling.
  auto run = [&self, &call] {
    if (auto alive = self.lock()) call(**alive);
  };
  // On the main thread the call runs directly, since waiting there for the main thread would never
  // end.
  if (pk::IsMainThread())
    run();
  else
    pk::RunOnMainThread(run);
}

void UIOnlineConvertServiceManager::_subscribe2PExecuteNotification() {
  auto executer = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
  if (!executer) throw ServiceObjectException(kNotInitialized, L"Not initialized", __func__, __FILE__, __LINE__);
  ExecuteNotification* raw = nullptr;
  executer->GetExecuteNotification(&raw);
  // Attach takes over the reference the getter handed out, so it is released on every way out,
  // including the throw below.
  auto notices = SODetails::BasicServiceObjectPtr<ExecuteNotification>::Attach(raw);
  if (!notices) throw ServiceObjectException(kNotInitialized, L"Not initialized", __func__, __FILE__, __LINE__);
  // The function objects reach the manager only on the main thread, and
  // only while it lives: a notice on its way while the manager goes finds
  // none.
  std::weak_ptr<UIOnlineConvertServiceManager*> self = m_Self;
  // The subscriptions gather in one set per notification object, which the destructor ends as a
  // whole.
  m_SubscriptionsOnExecuteNotification += notices->SubscribeEvent_OnTaskBegin([self](Task* t, Future* f, bool a) {
    _invokeSyncInUI(self, [=](UIOnlineConvertServiceManager& m) { m._onTaskBegin(t, f, a); });
  });
  m_SubscriptionsOnExecuteNotification += notices->SubscribeEvent_OnTaskEnd([self](Task* t, bool a) {
    _invokeSyncInUI(self, [=](UIOnlineConvertServiceManager& m) { m._onTaskEnd(t, a); });
  });
  m_SubscriptionsOnExecuteNotification +=
      notices->SubscribeEvent_OnTaskFail([self](Task* t, bool a, int code, const wchar_t* text) {
        // The text stays the notifier's: it waits until the call ran.
        _invokeSyncInUI(self, [=](UIOnlineConvertServiceManager& m) { m._onTaskFail(t, a, code, text); });
      });
}

void UIOnlineConvertServiceManager::_subscribe2ProgressNotification() {
  auto executer = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
  if (!executer) throw ServiceObjectException(kNotInitialized, L"Not initialized", __func__, __FILE__, __LINE__);
  ProgressNotification* raw = nullptr;
  executer->GetProgressNotification(&raw);
  auto notices = SODetails::BasicServiceObjectPtr<ProgressNotification>::Attach(raw);
  if (!notices) throw ServiceObjectException(kNotInitialized, L"Not initialized", __func__, __FILE__, __LINE__);
  std::weak_ptr<UIOnlineConvertServiceManager*> self = m_Self;
  m_SubscriptionsOnProgressNotification += notices->SubscribeEvent_OnProgressChanged([self](Task* t, float v) {
    _invokeSyncInUI(self, [=](UIOnlineConvertServiceManager& m) { m._onProgressChanged(t, v); });
  });
  m_SubscriptionsOnProgressNotification +=
      notices->SubscribeEvent_OnProgressActionChanged([self](Task* t, const wchar_t* json) {
        _invokeSyncInUI(self, [=](UIOnlineConvertServiceManager& m) { m._onProgressActionChanged(t, json); });
      });
  m_SubscriptionsOnProgressNotification +=
      notices->SubscribeEvent_OnProgressStateChanged([self](Task* t, unsigned int state, bool on) {
        _invokeSyncInUI(self, [=](UIOnlineConvertServiceManager& m) { m._onProgressStateChanged(t, state, on); });
      });
  m_SubscriptionsOnProgressNotification +=
      notices->SubscribeEvent_OnProgressTextChanged([self](Task* t, const wchar_t* text) {
        _invokeSyncInUI(self, [=](UIOnlineConvertServiceManager& m) { m._onProgressTextChanged(t, text); });
      });
}

void UIOnlineConvertServiceManager::showErrMessageBoxW(const wchar_t* text) { _showMessageW(text, kErrorIcon, kOkButton); }

// A null text still shows a box, with an empty message. At the limit of 10240 the text is cut to
// 10239 characters; one of 10239 passes unchanged.
int32_t UIOnlineConvertServiceManager::_showMessageW(const wchar_t* text, int32_t icon, int32_t buttons) {
  std::wstring shown = text ? text : L"";
  // The box refuses longer texts; each wide character is a whole
  // character here, so the cut never splits one.
  if (shown.size() >= kMessageLimit) shown.resize(kMessageLimit - 1);
  return m_MessageBox(shown, icon, buttons);
}

void UIOnlineConvertServiceManager::_onTaskBegin(Task* task, Future*, bool) {
  if (!IsConversionTask(task)) return;
  // A conversion task without a path runs on without a window.
  if (const wchar_t* path = SourcePath(task)) _createOnlineConvertWindowController(path, task);
}

void UIOnlineConvertServiceManager::_createOnlineConvertWindowController(const wchar_t* path, Task* task) {
  uint32_t key = kNoAtom;
  SLGetAtomFromStringW(path, &key);
  if (m_Windows.count(key)) {
    // A second conversion of the same file is refused as it begins.
    if (task) task->Cancel();
    return;
  }
  // With no factory, or one that makes nothing, the conversion goes on unseen and later notices
  // find no window.
  std::unique_ptr<ConvertProgressWindow> window = m_WindowFactory ? m_WindowFactory() : nullptr;
  if (!window) return;
  // Set before the window enters the map, because removal compares this task with the one that
  // ended.
  window->setTask(task);
  // Taken before the move, which leaves the unique pointer null.
  ConvertProgressWindow& shown = *window;
  m_Windows.emplace(key, std::move(window));
  shown.setConvertingFileName(LastPathComponent(path));
  shown.showWindow();
}

// The match is by source file, not by task. The map keeps ownership, so the pointer holds only
// until the window is removed.
ConvertProgressWindow* UIOnlineConvertServiceManager::_getOnlineConvertWindowController(Task* task) const {
  uint32_t key = kNoAtom;
  if (!IsConversionTask(task) || !SourceKey(task, &key)) return nullptr;
  const auto found = m_Windows.find(key);
  return found == m_Windows.end() ? nullptr : found->second.get();
}

void UIOnlineConvertServiceManager::_onTaskEnd(Task* task, bool) { _removeOnlineConvertWindowController(task, true); }

void UIOnlineConvertServiceManager::_onTaskFail(Task* task, bool, int32_t code, const wchar_t* description) {
  // Checked here rather than in the removal, as the message below must also stay away for other
  // kinds of task.
  if (!IsConversionTask(task)) return;
  // The window goes first, so it is no longer up while the message box waits for the user.
  _removeOnlineConvertWindowController(task, false);
  if (code != kCancelledCode) showErrMessageBoxW(description);
}

void UIOnlineConvertServiceManager::_removeOnlineConvertWindowController(Task* task, bool needCheck) {
  if (needCheck && !IsConversionTask(task)) return;
  uint32_t key = kNoAtom;
  if (!task || !SourceKey(task, &key)) return;
  const auto found = m_Windows.find(key);
  if (found == m_Windows.end()) return;
  // A refused second conversion of the file ends while the first runs on:
  // the window stays with the task it shows.
  if (found->second->task() != task) return;
  // The answer is not consulted: the task is over, and the window is erased either way.
  if (found->second->isShow()) found->second->windowShouldClose();
  m_Windows.erase(found);
}

void UIOnlineConvertServiceManager::_onProgressChanged(Task* task, float progress) {
  // The value is passed on as reported, with no scaling or clamping.
  if (ConvertProgressWindow* window = _getOnlineConvertWindowController(task)) window->setProgress(double(progress));
}

void UIOnlineConvertServiceManager::_onProgressTextChanged(Task* task, const wchar_t* text) {
  if (ConvertProgressWindow* window = _getOnlineConvertWindowController(task))
    window->setCurrentStatusText(text ? text : L"");
}

void UIOnlineConvertServiceManager::_onProgressStateChanged(Task* task, uint32_t state, bool value) {
  // Only entering a state counts. Uploading on, uploading off, converting on gives the window 128
  // and then 256; the notice between them changes nothing.
  if (!value) return;
  if (ConvertProgressWindow* window = _getOnlineConvertWindowController(task)) window->setProgressStatus(state);
}

void UIOnlineConvertServiceManager::_onProgressActionChanged(Task*, const wchar_t*) {}

}  // namespace converter
