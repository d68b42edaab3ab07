// "BitmapCache": rendered bitmaps kept by id under a memory quota. Locked
// entries stay; unlocked ones leave least recently unlocked first.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "Internal.h"
#include "service-common/module_entry.h"
#include "service-common/so_declare.h"

namespace {

constexpr unsigned long kDefaultQuota = 100ul * 1024 * 1024;

int64_t BitsPerPixel(GPixelFormat format) {
  switch (format) {
    case GPixelFormat_RGB8:
      return 24;
    case GPixelFormat_A8:
    case GPixelFormat_P8:
    case GPixelFormat_L8:
      return 8;
    case GPixelFormat_A1:
    case GPixelFormat_P1:
    case GPixelFormat_L1:
      return 1;
    default:
      return 32;
  }
}

// Bytes of the pixels without the library's row padding, in 64 bits: a
// 32-bit row count overflows from 2^26 pixels of width.
uint64_t SizeOf(GBitmap* bitmap) {
  // The results of the two getters are not checked; a size left at 0 by 0 makes the bitmap count
  // as 0 bytes.
  SLSizeI size{0, 0};
  GPixelFormat format = GPixelFormat_ARGB8;
  bitmap->GetSize(&size);
  bitmap->GetPixelFormat(&format);
  // Must precede the casts, which would turn a negative size into a huge one, and keeps the
  // division below from dividing by 0.
  if (size.width <= 0 || size.height <= 0) return 0;
  // Rounds each row up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
  const uint64_t rowBytes = (static_cast<uint64_t>(BitsPerPixel(format)) * static_cast<uint64_t>(size.width) + 7) / 8;
  const uint64_t height = static_cast<uint64_t>(size.height);
  return rowBytes > UINT64_MAX / height ? UINT64_MAX : rowBytes * height;
}

}  // namespace

class GBitmapCacheImpl : public SOImpl::CppGBitmapCacheBase<GBitmapCacheImpl> {
 public:
  // One entry; its links thread it into the eviction list while it is unlocked.
  struct Node {
    Node* next = nullptr;
    Node* prev = nullptr;
    uint32_t id = 0;
    Ptr<GBitmap> bitmap;
    uint64_t size = 0;
    uint32_t lockCount = 0;
    GBitmapCacheImpl* owner = nullptr;

    // Erasing the map entry destroys the node, and this takes it out of the eviction list, so no
    // erase path has to unlink by hand.
    ~Node() {
      bitmap.reset();
      if (owner) owner->Unlink(this);
    }
  };

  GBitmapCacheImpl() = default;
  // Clears the entries here, while head and tail still exist, because each node's destructor
  // writes to them.
  ~GBitmapCacheImpl() {
    std::lock_guard<std::mutex> hold(mutex);
    entries.clear();
  }

  int32_t SetMemoryQuota(unsigned long bytes) {
    std::lock_guard<std::mutex> hold(mutex);
    quota.store(bytes);
    // Stops when nothing unlocked is left, so locked entries can keep the memory in use above the
    // new quota.
    while (inUse.load() > quota.load() && EvictOne()) {
    }
    return SOResult::kOk;
  }
  int32_t GetMemoryQuota(unsigned long* bytes) {
    if (!bytes) return SOResult::kInvalidArgument;
    *bytes = quota.load();
    return SOResult::kOk;
  }
  int32_t GetMemoryInUse(unsigned long* bytes) {
    if (!bytes) return SOResult::kInvalidArgument;
    *bytes = inUse.load();
    return SOResult::kOk;
  }
  int32_t Put_Lock(GBitmap* bitmap, uint32_t* id) {
    if (!bitmap || !id) return SOResult::kInvalidArgument;
    std::lock_guard<std::mutex> hold(mutex);
    // The first id handed out is 1.
    const uint32_t newId = ++lastId;
    auto node = std::make_shared<Node>();
    node->id = newId;
    node->bitmap = bitmap;
    node->size = SizeOf(bitmap);
    node->owner = this;
    // Makes room and also counts the new size as in use, so nothing may add it again. It runs
    // before the node is in the map.
    MakeRoom(node->size);
    entries.emplace(newId, node);
    Unlink(node.get());
    // The entry starts with one lock and outside the eviction list; it can be evicted only after a
    // matching Unlock.
    ++node->lockCount;
    *id = newId;
    return SOResult::kOk;
  }
  int32_t Fetch_Lock(uint32_t id, GBitmap** bitmap) {
    if (!bitmap) return SOResult::kInvalidArgument;
    std::lock_guard<std::mutex> hold(mutex);
    const auto it = entries.find(id);
    // An unknown or evicted id is no error: the answer is kOk with a null bitmap, so callers must
    // test the pointer.
    if (it == entries.end()) {
      *bitmap = nullptr;
      return SOResult::kOk;
    }
    Node* node = it->second.get();
    // Leaves the eviction list on the first lock; for an entry already locked this does nothing.
    // The caller then receives a reference of its own through Detach.
    Unlink(node);
    ++node->lockCount;
    *bitmap = Ptr<GBitmap>(node->bitmap).Detach();
    return SOResult::kOk;
  }
  int32_t Unlock(uint32_t id) {
    std::lock_guard<std::mutex> hold(mutex);
    const auto it = entries.find(id);
    if (it == entries.end()) return SOResult::kNotFound;
    Node* node = it->second.get();
    // An unbalanced unlock would wrap the count and list the entry twice.
    if (node->lockCount == 0) return SOResult::kInvalidArgument;
    // Only the last unlock makes the entry evictable: after two fetches on top of Put_Lock, the
    // third Unlock links it.
    if (--node->lockCount == 0) LinkFront(node);
    return SOResult::kOk;
  }
  int32_t Remove(uint32_t id) {
    std::lock_guard<std::mutex> hold(mutex);
    const auto it = entries.find(id);
    // Removes the entry even while it is locked; a later Unlock of that id answers kNotFound.
    if (it != entries.end()) Erase(it);
    return SOResult::kOk;
  }

  // For tests of the invariant: under the mutex, whether the eviction list
  // holds exactly the unlocked entries and the memory in use sums the sizes.
  bool CheckInvariant() {
    std::lock_guard<std::mutex> hold(mutex);
    uint64_t sum = 0;
    size_t unlocked = 0;
    for (const auto& [key, node] : entries) {
      sum += node->size;
      if (node->lockCount == 0) ++unlocked;
      if (node->id != key) return false;
    }
    size_t listed = 0;
    for (Node* n = head; n; n = n->next) {
      const auto it = entries.find(n->id);
      if (it == entries.end() || it->second.get() != n || n->lockCount != 0) return false;
      if (n->next && n->next->prev != n) return false;
      // Ends the walk if the links form a loop.
      if (++listed > entries.size()) return false;
    }
    return listed == unlocked && sum == inUse.load();
  }

 private:
  using Entries = std::map<uint32_t, std::shared_ptr<Node>>;

  // A lone node has no neighbours, so only the comparison with head shows that it is listed.
  bool IsLinked(const Node* node) const { return node->prev || node->next || head == node; }

  // Where a neighbour is missing, the node is at that end, and head or tail moves instead.
  // Clearing both links afterwards makes a second call harmless.
  void Unlink(Node* node) {
    if (!IsLinked(node)) return;
    (node->prev ? node->prev->next : head) = node->next;
    (node->next ? node->next->prev : tail) = node->prev;
    node->prev = node->next = nullptr;
  }

  // Unlocking A and then B leaves B at head and A at tail, so A is evicted first.
  void LinkFront(Node* node) {
    node->prev = nullptr;
    node->next = head;
    (head ? head->prev : tail) = node;
    head = node;
  }

  void Erase(Entries::iterator it) {
    // The size is read before the erase, which destroys the node.
    inUse.store(inUse.load() - it->second->size);
    entries.erase(it);
  }

  // Answers false when nothing could be evicted, which is what ends the loops of its callers.
  // Erase moves tail on through the node's destructor.
  bool EvictOne() {
    if (!tail) return false;
    const auto it = entries.find(tail->id);
    if (it == entries.end()) return false;
    Erase(it);
    return true;
  }

  void MakeRoom(uint64_t bytes) {
    // The first test guards the subtraction in the second, which would wrap if more than the quota
    // were in use. With a quota of 100 and 90 in use, 20 new bytes exceed the 10 left, so the tail
    // goes. A bitmap larger than the quota drives out every unlocked entry and is still kept.
    while ((inUse.load() > quota.load() || bytes > quota.load() - inUse.load()) && EvictOne()) {
    }
    const uint64_t used = inUse.load();
    // Stops at the largest value instead of wrapping round to a small one.
    inUse.store(bytes > UINT64_MAX - used ? UINT64_MAX : used + bytes);
  }

  std::mutex mutex;
  // Readable without the mutex; written under it.
  std::atomic<uint64_t> quota{kDefaultQuota};
  std::atomic<uint64_t> inUse{0};
  uint32_t lastId = 0;
  Entries entries;
  Node* head = nullptr;  // most recently unlocked
  Node* tail = nullptr;  // evicted first
};

SO_REGISTER_CLASS(GBitmapCacheImpl, "BitmapCache");

namespace RenderServiceModule {
// The cast is unchecked: the cache must be a GBitmapCacheImpl.
bool BitmapCacheInvariantHolds(GBitmapCache* cache) { return static_cast<GBitmapCacheImpl*>(cache)->CheckInvariant(); }
}  // namespace RenderServiceModule
