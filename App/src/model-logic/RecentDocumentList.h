// The recent-documents list object: entries kept in the user settings tree
// across runs, fed by the document manager's open and save notifications,
// each with a picture of its document's first page.
#pragma once

#include <boost/circular_buffer.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bl/DocManager.h"
#include "bl/DocManagerNotifications.h"
#include "bl/RecentDocumentList.h"
#include "signal-service/Notifications.h"
#include "support-proxy/settings/settings.h"

namespace model_logic {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

namespace Const {
inline constexpr const wchar_t* RecentOptionsNodeName = L"RecentDocuments";
inline constexpr const wchar_t* RecentCapacityValueName = L"Capacity";
inline constexpr const wchar_t* RecentListNodeName = L"List";
inline constexpr const wchar_t* RecentDocumentPathValueName = L"Path";
inline constexpr const wchar_t* RecentDocumentFileSizeValueName = L"FileSize";
inline constexpr const wchar_t* RecentDocumentAuthorValueName = L"Author";
inline constexpr const wchar_t* RecentDocumentCreatorValueName = L"Creator";
inline constexpr const wchar_t* RecentDocumentProducerValueName = L"Producer";
inline constexpr const wchar_t* RecentDocumentTitleValueName = L"Title";
inline constexpr const wchar_t* RecentDocumentSubjectValueName = L"Subject";
inline constexpr const wchar_t* RecentDocumentKeywordsValueName = L"Keywords";
inline constexpr const wchar_t* RecentDocumentDateCreatedValueName = L"DateCreated";
inline constexpr const wchar_t* RecentDocumentDateModifiedValueName = L"DateModified";
inline constexpr const wchar_t* RecentDocumentThumbnailValueName = L"Thumbnail";
inline constexpr const wchar_t* RecentDocumentThumbnailDimensions = L"ThumbnailDimensions";
inline constexpr const wchar_t* RecentDocumentOwnerValueName = L"Owner";
}  // namespace Const

// The name of the entry node at a position: "000", "001", ..., "1000".
std::wstring RecentEntryNodeName(uint32_t position);

// A date record of a file's modification time: its UTC fields, offset 0.
bool FileTimeDate(const std::wstring& path, SLDateTime* out);

class RecentDocumentListInternalImpl {
 public:
  // One entry. A change never edits a record that readers may hold: it makes
  // a new record and puts it in the old one's place.
  struct Item {
    std::wstring path, author, creator, producer, title, subject, keywords;
    SLDateTime dateCreated{};
    SLDateTime dateModified{};
    std::shared_ptr<const std::vector<uint8_t>> thumbnail;
    uint32_t thumbnailSize = 0;
    int32_t thumbnailWidth = 0;
    int32_t thumbnailHeight = 0;
    uint64_t fileSize = 0;
    std::wstring owner;
    // The entry's identity across its records, for the thumbnail task.
    std::shared_ptr<const int> identity = std::make_shared<const int>(0);

    Item() = default;
    // From a stored entry node; raises when the entry is not usable.
    explicit Item(const Settings::ISettingsNode& node) { Load(node); }
    void Load(const Settings::ISettingsNode& node);
    // Writes the entry into the node; false when it is not stored.
    bool Save(Settings::ISettingsNode& node) const;
    void UpdateDocInfo(BLDocument* document);
    void FillRecentItemEntry(_RecentItem* out) const;
  };
  using ItemPtr = std::shared_ptr<const Item>;
  static constexpr uint32_t kDefaultCapacity = 10;

  // Reads the stored list.
  RecentDocumentListInternalImpl();

  // Adds the path at the front, or moves its entry there. With a document the
  // entry's picture is asked for through `requestThumbnail`.
  void Push(const std::wstring& path, BLDocument* document,
            const std::function<void(const ItemPtr&, BLDocument*)>& requestThumbnail = {});
  uint32_t GetSize() const;
  ItemPtr GetByIndex(uint32_t index) const;
  bool RemoveByIndex(uint32_t index);
  void Clear();
  void SetCapacity(uint32_t capacity);
  uint32_t GetCapacity() const;
  void WatchForChanges(std::function<void()> callback);
  // Calls the watchers, the most recent first. They run after the list lock
  // is released, so a watcher that waits for a thread reading the list does
  // not deadlock.
  void NotifyAboutChanged();
  void Load();
  // Rewrites the stored list; under the list lock.
  void UpdateSettings();
  // Gives the entry its picture when it is still in the list; stores and
  // announces. False when the entry is gone.
  bool UpdateThumbnail(const std::weak_ptr<const int>& identity, std::vector<uint8_t> png, int32_t width,
                       int32_t height);

 private:
  void SetCapacityLocked(uint32_t capacity);

  boost::circular_buffer<ItemPtr> entries_;
  boost::shared_ptr<Settings::ISettingsNode> node_;
  std::list<std::function<void()>> watchers_;
  mutable std::recursive_mutex lock_;
};

class BLRecentDocumentListImpl : public SOImpl::CppBLRecentDocumentListBase<BLRecentDocumentListImpl> {
 public:
  BLRecentDocumentListImpl();
  ~BLRecentDocumentListImpl();

  int32_t GetCount(uint32_t* count);
  int32_t SetCapacity(uint32_t capacity);
  int32_t AddItem(const wchar_t* path, BLDocument* document);
  int32_t GetItem(uint32_t index, _RecentItem* item);
  int32_t RemoveItem(uint32_t index);
  int32_t Clear();
  int32_t OpenRecentDocumentByIndex(uint32_t index);

  // Registers the change announcement and sends the first one.
  void FinalConstruct();
  RecentDocumentListInternalImpl& Store() { return store_; }

 private:
  void _OnDocumentOpen(BLDocManagerNotification* payload);
  void _OnDocumentSave(BLDocManagerNotification* payload);
  void _ProcessDoc(BLDocManagerNotification* payload);
  void _NotifyAboutChanges();
  void _RequestThumbnail(const RecentDocumentListInternalImpl::ItemPtr& item, BLDocument* document);

  RecentDocumentListInternalImpl store_;
  ns::RespondersHolder<> responders_;
};

Ptr<BLRecentDocumentList> CreateRecentDocumentList();
RecentDocumentListInternalImpl& RecentStoreOf(BLRecentDocumentList* list);

// The thumbnail task's body: renders the document's first page, stores the
// picture in the entry. True when it stored one.
bool MakeRecentThumbnail(const SODetails::ServiceObjectWeakReference& list, const std::weak_ptr<const int>& entry,
                         const std::wstring& path, const SODetails::ServiceObjectWeakReference& document);

}  // namespace model_logic
