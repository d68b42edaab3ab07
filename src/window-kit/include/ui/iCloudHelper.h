// The process-wide objects over the cloud document store: the helper finds
// the container, keeps the user's preferences, runs the document query and
// watches downloads with a time-out; the data handler keeps the document
// list and the bookkeeping of downloads and opened files. Both tell their
// observers through notification centres (arguments at index 2: a bool, a
// std::vector<std::string> of URL strings, or a URL std::string).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/RunLoop.h"
#include "ui/CloudStore.h"
#include "ui/WindowKitApi.h"

namespace ui {
class NotificationCenter;
}  // namespace ui

namespace UI {

// iCloudHelperDelegate
inline constexpr const char* kFinishLoadUbiquityContainerIdentity = "finishLoadUbiquityContainerIdentity:";
inline constexpr const char* kMetadataQueryDidFinishGathering = "metadataQueryDidFinishGathering:";
inline constexpr const char* kMetadataQueryDidUpdate = "metadataQueryDidUpdate:";
inline constexpr const char* kFinishedDownloadItemAtURL = "finishedDownloadItemAtURL:";
inline constexpr const char* kTimerExpiredOfDownloadItemAtURL = "timerExpiredOfDownloadItemAtURL:";
inline constexpr const char* kItemHasUnresolvedConflicts = "itemHasUnresolvedConflicts:";
// iCloudDataHandlerDelegate (and the two download notices above)
inline constexpr const char* kDidFinishGatheringDocuments = "didFinishGatheringDocuments";
inline constexpr const char* kDidUpdateDocuments = "didUpdateDocuments";
inline constexpr const char* kNeedReopenFileAtURL = "needReopenFileAtURL:";

WINDOW_KIT_API const ui::Protocol* iCloudHelperDelegateProtocol();
WINDOW_KIT_API const ui::Protocol* iCloudDataHandlerDelegateProtocol();

// The keys' suffixes in the user defaults, after the bundle identifier and a dot.
inline constexpr const char* kWantToUseKeySuffix = "iCloudUserDefaultsWantToUseKey";
inline constexpr const char* kShowedMessageKeySuffix = "iCloudShowedMessageUsediCloudAtFirst";
inline constexpr const char* kIdentityTokenKeySuffix = "UbiquityIdentiutyToken";
WINDOW_KIT_API std::string CloudDefaultsKey(const char* suffix);

class WINDOW_KIT_API iCloudHelper : public ui::Object {
 public:
  static constexpr double kDownloadTimeOutSeconds = 15.0;

  static bool canUseiCloudhelper();
  static iCloudHelper* sharediCloudHelperInstance();
  static void releaseSharediCloudHelperInstance();
  static bool sharediCloudHelperInstanceIsNULL();
  static bool getUserPreferenceUsediCloud();
  static void setUserPreferenceUsediCloud(bool use);
  static bool getShowedMessageUsediCloudAtFirst();
  static void setShowedMessageUsediCloudAtFirst(bool showed);
  static bool isAppKitVersionNumberLower10_8();

  void setUserWantToUseiCloud(bool want);
  void addObserver(ui::Object* observer);
  void removeObserver(ui::Object* observer);
  // On a background thread; the observers learn the outcome on the main
  // thread.
  void loadUbiquityContainerIdentity();
  // File URL strings; empty when there is no container.
  std::string iCloudURL() const;
  std::string iCloudDocumentsURL() const;
  bool isEnabled() const;
  // Stores the token, or removes the key for null; answers whether one was given.
  bool _setCurrentiCloudContainerToUserDefaults(const std::string* token);

  void setupAndStartQuery();
  void startQuery();
  void stopQuery();

  bool moveToiCloudItem(const std::string& url);
  bool moveFromiCloudItem(const std::string& url);
  bool copyiCloudItem(const std::string& url, const std::string& copyFileName);
  bool renameiCloudItem(const std::string& url, const std::string& newFileName);
  bool deleteiCloudItem(const std::string& url);
  bool evictFile(const std::string& url);
  bool startDownload(const std::string& url);
  bool forceDownload(const std::string& url);
  bool isDownloaded(const std::string& url);
  bool synchronizeLocalItemWithiCloud(const std::string& url);

  // Run by the query's notices; answer whether a watched download finished
  // and whether an opened file was newly flagged.
  bool _checkDownloadIsFinished();
  bool _checkIsNeedReopendFile();

 protected:
  iCloudHelper();
  ~iCloudHelper() override;

 private:
  enum class Direction { kToCloud, kFromCloud };
  void _loadUbiquityContainerIdentityInBackground();
  void _setupAndStartQueryInBackground();
  void _onQueryNotice(CloudStore::QueryNotice notice, const std::vector<std::string>& urls);
  std::vector<std::string> _processFiles(const std::vector<std::string>& urls);
  void _timerExpired(const std::string& url);
  bool _moveToOrFromiCloudItem(const std::string& url, Direction direction);
  bool _copyRenameiCloudItem(const std::string& url, const std::string& newFileName, bool move);
  void Notify(const char* selector, std::any argument);

  std::shared_ptr<CloudStore> store_;
  ui::NotificationCenter* _notificationCenter = nullptr;
  mutable std::mutex state_;  // the container URL, read from any thread
  std::string _urlUbiquityContainerIdentifier;
  std::mutex queryLock_;
  bool _queryCreated = false;
  // The query's first results came: from then on only updates count.
  bool observingUpdates_ = false;
  std::atomic<bool> _userWantToUseiCloud{false};
  bool _isEnabled = false;
  double _timeOut = kDownloadTimeOutSeconds;
};

class WINDOW_KIT_API iCloudDataHandler : public ui::Object {
 public:
  static iCloudDataHandler* sharediCloudDataHandlerInstance();
  static void releaseSharediCloudDataHandlerInstance();

  // Lookups in the document list; names and prefixes are compared as
  // values, ignoring ASCII case.
  std::vector<std::string> getDocumentsForName(const std::string& name) const;
  bool isUbiquitousItemAtFileName(const std::string& name) const;
  std::vector<std::string> getFilesForContainer(const std::string& url) const;
  // Empty when nothing matches.
  std::string getFileAtName(const std::string& name) const;
  std::string getFileAtName(const std::string& name, const std::string& container) const;
  std::string docPathRelatingToiCloudDirRange(const std::string& path) const;
  // The container's path, empty without one.
  std::string getiCloudPath() const;
  bool isiCloudPath(const std::string& path) const;

  void addDownloadingItemAtURL(const std::string& url);
  void removeDownloadingItemAtURL(const std::string& url);
  void addTimeOutOfDownloadingItem(pk::Timer* timer, const std::string& url);
  void removeTimeOutOfDownloadingItemAtURL(const std::string& url);
  void addOpenedFileAtURL(const std::string& url);
  void removeOpenedFileAtURL(const std::string& url);
  bool getNeedReopen(const std::string& url) const;
  void setNeedReopen(bool flag, const std::string& url);
  void notifyObserversOnNeedReopenFileAtURL(const std::string& url);
  void freeOpenedFilesAndNeedReopen();

  const std::vector<std::string>& documents() const { return _documents; }
  const std::map<std::string, std::string>& downloadingItemsAtURL() const { return _downloadingItemsAtURL; }
  const std::map<std::string, ui::Ref<pk::Timer>>& timeOutOfDownloadingItemsAtURL() const {
    return _timeOutOfDownloadingItemsAtURL;
  }
  ui::NotificationCenter* notificationCenter() const { return _notificationCenter; }
  const std::map<std::string, std::string>& openedFileAtURL() const { return _openedFileAtURL; }
  // The container URL the list belongs to.
  const std::string& iCloudURLString() const { return _iCloudURL; }

  // iCloudHelperDelegate
  void finishLoadUbiquityContainerIdentity(bool found);
  void metadataQueryDidFinishGathering(const std::vector<std::string>& urls);
  void metadataQueryDidUpdate(const std::vector<std::string>& urls);
  void finishedDownloadItemAtURL(const std::string& url);
  void timerExpiredOfDownloadItemAtURL(const std::string& url);
  void itemHasUnresolvedConflicts(const std::string& url);

 protected:
  iCloudDataHandler();
  ~iCloudDataHandler() override;

 private:
  void Notify(const char* selector, const std::string* url);

  std::string _iCloudURL;
  std::vector<std::string> _documents;
  ui::NotificationCenter* _notificationCenter = nullptr;
  std::map<std::string, std::string> _downloadingItemsAtURL;
  std::map<std::string, ui::Ref<pk::Timer>> _timeOutOfDownloadingItemsAtURL;
  std::map<std::string, std::string> _openedFileAtURL;
  std::map<std::string, bool> _needReopen;
};

}  // namespace UI
