// The process's one recent-documents manager: it follows the document
// manager's recent list, keeps a snapshot of it with scaled previews, rebuilds
// the File menu's open-recent submenu from that snapshot, tells the panels
// when the snapshot changed, and opens or clears recent documents.
#pragma once

#include <boost/signals2/signal.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "RecentStore.h"
#include "bl/RecentDocumentList.h"
#include "pk/Menu.h"
#include "signal-service/Notifications.h"
#include "ui/CommandManagerMac.h"
#include "ui/UiBridge.h"

namespace UI {

inline constexpr unsigned kRecentCapacity = 10;
// Previews are scaled so that their longer side is at most this.
inline constexpr uint32_t kPreviewMaxSide = 185;
inline constexpr const char* kOpenRecentKey = "MenuFileOpenRecentCaption";
inline constexpr const char* kClearRecentKey = "MenuFileOpenRecentClearRecentDocumentsCaption";
inline constexpr const char* kOpenByPathCommand = "CommandAppOpenDocumentByPath";
inline constexpr const char* kComicBookCommand = "CommandCreatePDFFromComicBookFile";

struct PreviewSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const PreviewSize&, const PreviewSize&) = default;
};
// The size a thumbnail of w x h pixels is drawn at in the store.
PreviewSize ScaledPreviewSize(uint32_t w, uint32_t h);
// The item's thumbnail decoded and scaled; null without bytes or for bytes
// that are no image.
ui::Ref<pk::Image> PreviewOfRecentItem(const _RecentItem& item);
// The command that opens a path: comic-book archives become a PDF first.
uint32_t CommandForDocumentExtension(const std::string& path);

// The first item of the menu whose title is the text of the localisation
// key: the menu's classes live in menu-bar.so, so their key itself cannot be
// asked here, and an item titled from a key shows that key's text.
int IndexOfItemWithLocalizedKey(const pk::Menu* menu, const std::string& key);
pk::MenuItem* FindItemWithLocalizedKey(pk::Menu* menu, const std::string& key);

// An entry of the open-recent submenu: titled with the file name, it keeps
// the whole path.
class RecentDocumentsMenuItem : public pk::MenuItem {
 public:
  // Null for a null path.
  static ui::Ref<RecentDocumentsMenuItem> initWithPath(const std::string* path, const ui::Selector& action);
  const std::string& path() const { return path_; }
  void setPath(const std::string& path) { path_ = path; }

 protected:
  RecentDocumentsMenuItem() = default;
  ~RecentDocumentsMenuItem() override = default;

 private:
  std::string path_;
};

class UIRecentDocumentsManager {
 public:
  using Signal = boost::signals2::signal<void()>;
  using SOList = SODetails::BasicServiceObjectPtr<BLRecentDocumentList>;

  // What the manager reaches outside itself; tests give their own.
  struct Environment {
    // Read once, by the constructor: the record may go before the manager.
    IUiBridge* bridge = nullptr;
    // Makes the document manager's list; called once, by the constructor:
    // the document manager refuses (throws) a second time.
    std::function<void()> initRecentList;
    // The document manager's list (capacity not yet set); throws
    // ServiceObjectException when it is missing.
    std::function<SOList()> recentList;
    // Runs a rebuild off the caller's thread.
    std::function<void(std::function<void()>)> background;
    // Runs menu work on the main thread, later.
    std::function<void(std::function<void()>)> mainThread;
    // Null when there is none.
    std::function<CommandManagerMac*()> globalCommands;
  };
  // The logic layer's list, the global queue, the main queue and the command
  // set's global manager.
  static Environment DefaultEnvironment();

  static void createSharedInstance();
  static void createSharedInstance(Environment environment);
  static void releaseSharedInstance();
  // Throws ServiceObjectException code 2 "Not initialized" without one.
  static UIRecentDocumentsManager& recentDocumentManagerSharedInstance();
  static bool hasSharedInstance();

  // Subscribes to the list's change notice and sets its capacity, which
  // queues the first rebuild. Throws ServiceObjectException code 2 without
  // a bridge or a list.
  explicit UIRecentDocumentsManager(Environment environment);
  ~UIRecentDocumentsManager();
  UIRecentDocumentsManager(const UIRecentDocumentsManager&) = delete;
  UIRecentDocumentsManager& operator=(const UIRecentDocumentsManager&) = delete;

  // A copy of the current snapshot for the caller.
  std::unique_ptr<IRecentDocumentStore> _getStore() const;
  // The function runs while the manager holds its store lock: it must not
  // take the lock again nor wait for the main thread.
  boost::signals2::connection subscribe2OnRecentDocumentsDictCreated(const std::function<void()>& fn);
  void openRecentDocument(const std::string& path);
  // Clears the list; the store follows through the change notice.
  void clearRecentDocuments();
  // The submenu's clear item: waits for a running rebuild, clears, and
  // rebuilds the submenu.
  void _clearRecentDocuments();
  void _selectRecentDocuments(pk::MenuItem* item);

  // One rebuild, as the change notice queues it.
  void _createRecentDocumentsDict(BLRecentDocumentList* list);
  bool _checkIsRefreshRecentDocumentList(BLRecentDocumentList* list) const;
  // Returns once the rebuilds queued so far have run.
  void waitForQueuedRebuilds();
  // Builds the open-recent submenu from the store given (main thread).
  void rebuildRecentMenu(const RecentDocumentStore& store);

 private:
  class MenuTarget;
  void QueueRebuild(SOList list);
  void _refreshRecentDocumentsMenu();
  // False, with the store unchanged, when the list refused an item.
  bool _createStoreFromRecentList(BLRecentDocumentList* list, uint32_t count);
  void _updateImagesFromRecentList(BLRecentDocumentList* list);
  void _executeGlobalCommandByClassName(uint32_t atom, const std::string& path);

  Environment env_;
  // A copy of the application's record, taken when the manager is made.
  IUiBridge bridge_{};
  // Rebuilds one at a time.
  std::recursive_mutex objectLock_;
  // Guards the store and the rebuild flag; clearing waits on the condition.
  mutable std::mutex accessLock_;
  std::condition_variable accessCondition_;
  bool _isCreateRecentDocumentsDictInProgress = false;
  RecentDocumentStore store_;
  Signal signal_;
  ui::Ref<ui::Object> menuTarget_;
  // Rebuilds queued and not yet run; the manager outlives them.
  std::mutex pendingLock_;
  std::condition_variable pendingDone_;
  int pending_ = 0;
  // Last: unsubscribed first when the manager goes.
  std::unique_ptr<ns::RespondersHolder<>> _recentChangeResponder;
};

}  // namespace UI
