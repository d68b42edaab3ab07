// The recent-documents list object: entries in memory, fed by the document
// manager's open and save notifications.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "bl/DocManager.h"
#include "bl/DocManagerNotifications.h"
#include "bl/RecentDocumentList.h"
#include "signal-service/Notifications.h"

namespace model_logic {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

class RecentDocumentListInternalImpl {
 public:
  struct Item {
    std::wstring path, author, creator, producer, title, subject, keywords;
    SLDateTime dateCreated{};
    SLDateTime dateModified{};
    uint64_t fileSize = 0;
    std::wstring owner;
    void UpdateDocInfo(BLDocument* document);
    void FillRecentItemEntry(_RecentItem* out) const;
  };
  static constexpr uint32_t kDefaultCapacity = 10;

  // Adds the path at the front, or moves its entry there.
  void Push(const std::wstring& path, BLDocument* document);
  uint32_t GetSize() const;
  std::shared_ptr<const Item> GetByIndex(uint32_t index) const;
  bool RemoveByIndex(uint32_t index);
  void Clear();
  void SetCapacity(uint32_t capacity);
  void WatchForChanges(std::function<void()> callback);
  // Calls the watchers, the most recent first. They run after the list lock
  // is released, so a watcher that waits for a thread reading the list does
  // not deadlock.
  void NotifyAboutChanged();
  // Runs `f` under the list lock (tests and readers that need several calls).
  template <class F>
  auto Locked(F&& f) const {
    std::lock_guard lock(lock_);
    return f();
  }

 private:
  std::deque<std::shared_ptr<Item>> entries_;
  uint32_t capacity_ = kDefaultCapacity;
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

 private:
  void _OnDocumentOpen(BLDocManagerNotification* payload);
  void _OnDocumentSave(BLDocManagerNotification* payload);
  void _ProcessDoc(BLDocManagerNotification* payload);
  void _NotifyAboutChanges();

  RecentDocumentListInternalImpl store_;
  bool openingFromList_ = false;
  uint32_t openingIndex_ = 0xFFFFFFFFu;
  ns::RespondersHolder<> responders_;
};

Ptr<BLRecentDocumentList> CreateRecentDocumentList();

}  // namespace model_logic
