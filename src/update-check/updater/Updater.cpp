#include <dlfcn.h>

#include <atomic>
#include <exception>
#include <list>
#include <sstream>
#include <thread>

#include "logger/Logger.h"
#include "main-queue/MainQueue.h"
#include "program-version/ProgramVersion.h"
#include "support-proxy/conv.h"
#include "updater/UpdaterImpl.h"

namespace {

constexpr LogSeverity kErrorSeverity = 1;
constexpr const char* kHttpsScheme = "https://";

// The background checks of this module. A check that de-init ended posts
// nothing, and a completion it had already posted finds its generation gone.
struct RunningCheck {
  std::thread thread;
  std::atomic<bool> done{false};
};

// Never destroyed: a check still running when the process ends must not
// meet a destroyed list (or a joinable thread's destructor) at exit.
std::mutex& RunningMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::list<RunningCheck>& Running() {
  static auto* running = new std::list<RunningCheck>();
  return *running;
}
std::atomic<uint64_t> g_generation{0};

// Joins the threads that have finished; with the lock held.
void ReapFinished() {
  for (auto it = Running().begin(); it != Running().end();) {
    if (it->done) {
      it->thread.join();
      it = Running().erase(it);
    } else {
      ++it;
    }
  }
}

// A queued completion runs code of this module: keep the module mapped
// until the process ends, even when its host lets it go first.
void PinModule() {
  static std::once_flag once;
  std::call_once(once, [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PinModule), &info) && info.dli_fname)
      dlopen(info.dli_fname, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
  });
}

struct PostedCompletion {
  std::unique_ptr<_CompletionContext> context;
  uint64_t generation;
};

void RunPostedCompletion(void* raw) {
  std::unique_ptr<PostedCompletion> posted(static_cast<PostedCompletion*>(raw));
  if (posted->generation != g_generation.load()) return;
  try {
    const _CompletionContext& c = *posted->context;
    c.completionHandler()(c.updateInfo(), c.userContext());
  } catch (const std::exception& e) {
    ORLO_LOG(kErrorSeverity) << L"The update check's completion failed: " << conv::a2w(e.what());
  } catch (...) {
    ORLO_LOG(kErrorSeverity) << L"The update check's completion failed";
  }
}

// The running program's version components, split at every ".".
std::vector<std::string> CurrentComponents() {
  std::vector<std::string> out;
  std::stringstream in(program_version::Text());
  for (std::string part; std::getline(in, part, '.');) out.push_back(part);
  return out;
}

}  // namespace

void _CompletionContext::updateAfterCheck(bool newVersion, const std::optional<std::string>& link) {
  if (!link) return;
  auto info = std::make_unique<_UpdateInfo>();
  if (newVersion) {
    info->link = *link;
    info->info = {true, info->link.c_str(), static_cast<uint32_t>(info->link.size())};
  } else {
    info->info = {false, nullptr, 0};
  }
  updateInfo_ = std::move(info);
}

bool UpdateServiceController::IsOfferableLink(const std::string& link) {
  if (link.size() <= std::char_traits<char>::length(kHttpsScheme)) return false;
  for (size_t i = 0; kHttpsScheme[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(link[i])) != kHttpsScheme[i]) return false;
  for (unsigned char c : link)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

void UpdateServiceController::checkSyncForUpdatesWithCompletionHandler(UpdateCompletionHandler handler,
                                                                       void* userContext) {
  _CompletionContext context(handler, userContext);
  if (!handler) return;
  _checkForUpdates(context);
  _callCompletionHandler(context);
}

void UpdateServiceController::checkAsyncForUpdatesWithCompletionHandler(UpdateCompletionHandler handler,
                                                                        void* userContext) {
  auto context = std::make_unique<_CompletionContext>(handler, userContext);
  if (!handler) return;
  PinModule();
  std::lock_guard lock(RunningMutex());
  ReapFinished();
  RunningCheck& check = Running().emplace_back();
  // The generation is taken here, not on the thread: an end that comes
  // before the thread starts still drops this check.
  check.thread = std::thread([self = shared_from_this(), c = std::move(context), &check,
                              generation = g_generation.load()]() mutable {
    self->_checkUpdatesWithCompletionContext(std::move(c), generation);
    check.done = true;
  });
}

void UpdateServiceController::_checkUpdatesWithCompletionContext(std::unique_ptr<_CompletionContext> context,
                                                                  uint64_t generation) {
  _checkForUpdates(*context);
  if (generation != g_generation.load()) return;
  auto posted = std::make_unique<PostedCompletion>(PostedCompletion{std::move(context), generation});
  if (MainQueuePost(RunPostedCompletion, posted.get()) == kMainQueueOk) posted.release();
}

void UpdateServiceController::_checkForUpdates(_CompletionContext& context) {
  std::lock_guard lock(_access);
  const bool answered = _getServerProductInfo();
  _setCurrentVersion();
  _isNewer();
  // A call without an answer tells the caller nothing rather than "no newer
  // version": the user would be told he is up to date.
  if (answered) context.updateAfterCheck(_isNewVerisonAvalible, _downloadLink);
}

void UpdateServiceController::_callCompletionHandler(const _CompletionContext& context) {
  context.completionHandler()(context.updateInfo(), context.userContext());
}

bool UpdateServiceController::_getServerProductInfo() {
  _downloadLink = std::string();
  _newVersion.reset();
  auto binding = Service::NewServiceSoapBinding();
  if (!binding) return false;
  auto request = std::make_shared<Service_GetVersionInfo>();
  request->SetproductID(_productID);
  const soap::Response response = binding->GetVersionInfo(request);
  if (!response.bodyParts || response.bodyParts->empty()) return false;
  const auto* answer = response.bodyParts->front().As<Service_GetVersionInfoResponse>();
  if (!answer) return false;
  const Service_GetVersionInfoResult* result = answer->GetVersionInfoResult();
  _newVersion = result ? result->version() : std::nullopt;
  _downloadLink = result ? result->downloadLink() : std::nullopt;
  // The address comes from the network and goes to the system's opener:
  // anything but a plain https address counts as none to offer.
  if (_downloadLink && !_downloadLink->empty() && !IsOfferableLink(*_downloadLink)) _downloadLink = std::string();
  return true;
}

void UpdateServiceController::_setCurrentVersion() {
  if (!_newVersion) return;
  const std::vector<std::string> parts = CurrentComponents();
  std::map<int, std::string> current;
  for (size_t i = 0; i < _newVersion->size() && i < parts.size(); ++i) current[static_cast<int>(i)] = parts[i];
  _currentVersion = std::move(current);
}

void UpdateServiceController::_isNewer() {
  _isNewVerisonAvalible = false;
  if (_downloadLink && _downloadLink->empty()) return;
  if (!_newVersion || _newVersion->empty()) return;
  const int n = static_cast<int>(_newVersion->size());
  bool allEqual = true;
  for (int i = 0; i < n; ++i) {
    int32_t c = 0;
    if (_currentVersion) {
      if (auto it = _currentVersion->find(i); it != _currentVersion->end()) c = ReadVersionComponent(it->second);
    }
    int32_t s = 0;
    if (auto it = _newVersion->find(i); it != _newVersion->end()) s = it->second;
    if (allEqual && s < c) return;
    if (allEqual && s > c) {
      allEqual = false;
      break;
    }
  }
  if (!allEqual) _isNewVerisonAvalible = true;
}

bool UpdateServiceController::isNewVerisonAvalible() {
  std::lock_guard lock(_access);
  return _isNewVerisonAvalible;
}

int32_t UpdaterImpl::IsNewVerisonAvalible(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!controller_) return SOResult::kFailed;
  *out = controller_->isNewVerisonAvalible();
  return SOResult::kOk;
}

int32_t UpdaterImpl::CheckForUpdatesSync(UpdateCompletionHandler handler, void* userContext) {
  if (!handler) return SOResult::kInvalidArgument;
  if (!controller_) return SOResult::kFailed;
  controller_->checkSyncForUpdatesWithCompletionHandler(handler, userContext);
  return SOResult::kOk;
}

int32_t UpdaterImpl::CheckForUpdatesAsync(UpdateCompletionHandler handler, void* userContext) {
  if (!handler) return SOResult::kInvalidArgument;
  if (!controller_) return SOResult::kFailed;
  controller_->checkAsyncForUpdatesWithCompletionHandler(handler, userContext);
  return SOResult::kOk;
}

SODetails::BasicServiceObjectPtr<Updater> CreateUpdater() {
  SODetails::BasicServiceObjectPtr<Updater> out;
  out = UpdaterImpl::CreateInstance();
  return out;
}

namespace updater {
void EndRunningChecks() {
  std::list<RunningCheck> ending;
  {
    std::lock_guard lock(RunningMutex());
    ++g_generation;
    ending.splice(ending.end(), Running());
  }
  for (auto& check : ending) check.thread.join();
}
}  // namespace updater
