// The signal service: named notifications delivered synchronously to the
// responders attached for them.
#include <boost/format.hpp>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "logger/Logger.h"
#include "service-common/module_entry.h"
#include "signal-service/Signaler.h"

namespace {

// Entries are ordered by context alone, so a set holds at most one entry per context, whatever its
// callback. std::less gives unrelated pointers a defined order, which a plain < does not promise.
struct ResponderEntry {
  void* context;
  NSResponderCallback callback;
  bool operator<(const ResponderEntry& o) const { return std::less<void*>()(context, o.context); }
};

// The responders of one notification atom.
struct RespondersSet {
  std::recursive_mutex mutex;
  bool active = false;
  std::set<ResponderEntry> entries;

  // The callback is compared too: a context that was detached and attached again with another
  // callback no longer matches the older snapshot.
  bool StillAttached(const ResponderEntry& e) {
    std::lock_guard lock(mutex);
    auto it = entries.find(e);
    return it != entries.end() && it->callback == e.callback;
  }
};

class NSRespondersStorageImpl : public SOImpl::CppNSRespondersStorageBase<NSRespondersStorageImpl> {
 public:
  int32_t AttachResponder(uint32_t atom, void* context, NSResponderCallback callback) {
    if (atom == 0 || !callback) return SOResult::kInvalidArgument;
    auto set = GetRespondersSet(atom);
    // A null context is accepted but attaches nothing.
    if (!context) return SOResult::kOk;
    std::lock_guard lock(set->mutex);
    set->entries.insert(ResponderEntry{context, callback});  // an attached context keeps its callback
    set->active = true;
    return SOResult::kOk;
  }

  int32_t DetachResponder(uint32_t atom, void* context) {
    if (atom == 0 || !context) return SOResult::kInvalidArgument;
    auto set = GetRespondersSet(atom);
    std::lock_guard lock(set->mutex);
    if (!set->active) return SOResult::kOk;
    // A null callback is enough to find the entry, since only the context takes part in the order.
    set->entries.erase(ResponderEntry{context, nullptr});
    if (set->entries.empty()) set->active = false;
    return SOResult::kOk;
  }

  // The map is locked only for the lookup. The shared pointer keeps the set usable after that, and
  // sets stay in the map even when they become empty.
  std::shared_ptr<RespondersSet> GetRespondersSet(uint32_t atom) {
    std::lock_guard lock(mutex_);
    auto& set = sets_[atom];
    if (!set) set = std::make_shared<RespondersSet>();
    return set;
  }

  // The responders are copied under the lock and called without it, so a callback may attach or
  // detach. The result is true once the set was active, even if no callback handled the
  // notification.
  bool DoCall(const NSNotificationData& n) {
    auto set = GetRespondersSet(n.id);
    // Up to four responders are delivered without allocating.
    constexpr size_t kFixed = 5;
    ResponderEntry fixed[kFixed];
    std::vector<ResponderEntry> heap;
    ResponderEntry* snapshot = fixed;
    size_t count = 0;
    {
      std::lock_guard lock(set->mutex);
      if (!set->active) return false;
      count = set->entries.size();
      // One slot is kept for the closing null entry: 4 responders fill the 5 fixed slots, while 5
      // need 6 and go to the heap.
      if (count + 1 > kFixed) {
        heap.resize(count + 1);
        snapshot = heap.data();
      }
      size_t i = 0;
      for (const auto& e : set->entries) snapshot[i++] = e;
      snapshot[i] = ResponderEntry{nullptr, nullptr};
    }
    bool handled = false;
    // Responders run in the order of their context addresses, not in the order they were attached.
    // One that sets handled through its data ends the delivery.
    for (size_t i = 0; i < count && !handled; ++i) {
      const ResponderEntry& e = snapshot[i];
      if (!e.callback) continue;
      // A responder detached since the snapshot (perhaps destroyed by an
      // earlier responder) must not be called.
      if (!set->StillAttached(e)) continue;
      NSResponderData data{n.id, n.sender, n.data, &handled, e.context};
      // An exception stays with the responder that raised it, and the next one is still called.
      try {
        e.callback(&data);
      } catch (const ServiceObjectException& ex) {
        const ServiceObjectException& inner = ex.Innermost();
        const std::wstring text =
            (boost::wformat(L"Notification %1% processing error: %2%") % n.id % inner.GetMessage()).str();
        Log::LoggerHolder<Log::ServiceProviderGetServiceStrategy>::Instance().Write(
            text, 1, inner.GetFile().c_str(), inner.GetLine(), inner.GetFunction().c_str());
      } catch (...) {
      }
    }
    return true;
  }

 private:
  std::recursive_mutex mutex_;
  std::map<uint32_t, std::shared_ptr<RespondersSet>> sets_;
};

class NSSignalerImpl : public SOImpl::CppNSSignalerBase<NSSignalerImpl> {
 public:
  int32_t Notify(const NSNotificationData* data, bool* delivered) {
    if (!data || data->id == 0) return SOResult::kInvalidArgument;
    // This reference keeps the storage alive during the delivery, even if CleanupRespondersStorage
    // drops the signaler's own meanwhile.
    auto storage = Storage();
    if (!storage) return SOResult::kFailed;
    const bool d = Impl(storage)->DoCall(*data);
    if (delivered) *delivered = d;
    return SOResult::kOk;
  }

  int32_t GetRespondersStorage(NSRespondersStorage** out) {
    if (!out) return SOResult::kInvalidArgument;
    auto storage = Storage();
    if (!storage) return SOResult::kFailed;
    *out = storage.Detach();
    return SOResult::kOk;
  }

  int32_t CleanupRespondersStorage() {
    // Declared outside the locked block, so the reference is released only after mutex_ is free
    // again. The next use makes a new, empty storage.
    SODetails::BasicServiceObjectPtr<NSRespondersStorage> gone;
    {
      std::lock_guard lock(mutex_);
      gone = std::move(storage_);
    }
    return SOResult::kOk;
  }

 private:
  // The storage with a reference for the caller; made on first need.
  SODetails::BasicServiceObjectPtr<NSRespondersStorage> Storage() {
    std::lock_guard lock(mutex_);
    if (!storage_) {
      auto created = NSRespondersStorageImpl::CreateInstance();
      storage_ = SODetails::BasicServiceObjectPtr<NSRespondersStorage>(static_cast<NSRespondersStorage*>(created.get()));
    }
    return storage_;
  }

  // The downcast holds because storage_ is filled only in Storage(), with an
  // NSRespondersStorageImpl.
  static NSRespondersStorageImpl* Impl(const SODetails::BasicServiceObjectPtr<NSRespondersStorage>& s) {
    return static_cast<NSRespondersStorageImpl*>(s.get());
  }

  std::mutex mutex_;
  SODetails::BasicServiceObjectPtr<NSRespondersStorage> storage_;
};

}  // namespace

SO_REGISTER_CLASS(NSSignalerImpl, "NSSignaler");
