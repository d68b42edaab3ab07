// The update controller: asks the update service for the newest version,
// compares it with the running program's and tells the completion callback.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "update-service/UpdateService.h"
#include "updater/Updater.h"

// The owning form of an UpdateInfo: the record and the address it points at.
struct _UpdateInfo {
  UpdateInfo info{};
  std::string link;
};

// One check's outcome, its callback and the caller's context (not owned).
class _CompletionContext {
 public:
  _CompletionContext(UpdateCompletionHandler handler, void* userContext)
      : completionHandler_(handler), userContext_(userContext) {}
  // An absent link stores nothing: the callback then gets no record.
  void updateAfterCheck(bool newVersion, const std::optional<std::string>& link);
  const UpdateInfo* updateInfo() const { return updateInfo_ ? &updateInfo_->info : nullptr; }
  UpdateCompletionHandler completionHandler() const { return completionHandler_; }
  void* userContext() const { return userContext_; }

 private:
  std::unique_ptr<_UpdateInfo> updateInfo_;
  UpdateCompletionHandler completionHandler_;
  void* userContext_;
};

class UpdateServiceController : public std::enable_shared_from_this<UpdateServiceController> {
 public:
  static constexpr int kProductID = 27;

  UpdateServiceController() = default;

  void checkSyncForUpdatesWithCompletionHandler(UpdateCompletionHandler handler, void* userContext);
  // Runs the check on a thread of its own and posts the callback to the main
  // queue; the thread holds the controller until it is done.
  void checkAsyncForUpdatesWithCompletionHandler(UpdateCompletionHandler handler, void* userContext);
  bool isNewVerisonAvalible();

  // Whether an address may be offered to the user: https only, no control
  // characters.
  static bool IsOfferableLink(const std::string& link);

 private:
  void _checkUpdatesWithCompletionContext(std::unique_ptr<_CompletionContext> context, uint64_t generation);
  void _checkForUpdates(_CompletionContext& context);
  static void _callCompletionHandler(const _CompletionContext& context);
  // False when the call brought no GetVersionInfoResponse.
  bool _getServerProductInfo();
  void _setCurrentVersion();
  void _isNewer();

  std::mutex _access;
  int _productID = kProductID;
  std::optional<std::map<int, std::string>> _currentVersion;
  std::optional<VersionTable> _newVersion;
  std::optional<std::string> _downloadLink;
  bool _isNewVerisonAvalible = false;
};
