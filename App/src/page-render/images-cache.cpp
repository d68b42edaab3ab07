// Decoded images of one render context, kept in the process-wide bitmap
// cache so that its quota bounds their memory.
#include "pdview/PageRender.h"
#include "service-common/ServiceProviderClient.h"

#include <vector>

namespace pdview {

bool IsCancelled(const RenderMonitor* monitor) {
  return monitor && monitor->renderCancelled && monitor->renderCancelled(monitor->userData);
}

void NotifyUpdated(const RenderMonitor* monitor) {
  if (monitor && monitor->renderUpdated) monitor->renderUpdated(monitor->userData);
}

CacheHolder::CacheHolder(const Ptr<GBitmap>& bitmap) {
  cache_ = SP::GetService("BitmapCache");
  if (cache_) cache_->Put_Lock(bitmap.get(), &id_);
}

CacheHolder::~CacheHolder() {
  if (!cache_) return;
  try {
    cache_->Remove(id_);
  } catch (...) {
    // An entry the cache no longer knows is gone already; a destructor must not throw.
  }
}

Ptr<GBitmap> CacheHolder::Lock() {
  if (!cache_) return {};
  GBitmap* raw = nullptr;
  cache_->Fetch_Lock(id_, &raw);
  return Ptr<GBitmap>::Attach(raw);
}

void CacheHolder::Unlock() {
  if (cache_) cache_->Unlock(id_);
}

CacheRef::CacheRef(const Ptr<GBitmap>& bitmap) : holder_(std::make_shared<CacheHolder>(bitmap)) {}

Ptr<GBitmap> CacheRef::Lock() { return holder_ ? holder_->Lock() : Ptr<GBitmap>(); }

void CacheRef::Unlock() {
  if (holder_) holder_->Unlock();
}

void ImagesCache::PutBitmap(uint64_t key, const Ptr<GBitmap>& bitmap) {
  std::lock_guard<std::mutex> lock(mutex_);
  CacheRef ref(bitmap);
  // The replaced reference, when it was the last, removes its entry here.
  entries_[key] = Entry{ref, page_};
  ref.Unlock();
}

Ptr<GBitmap> ImagesCache::GetBitmap(uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(key);
  if (found == entries_.end()) return {};
  found->second.page = page_;
  CacheRef::ScopedLock locked(found->second.ref);
  return locked.Bitmap();
}

std::size_t ImagesCache::KeyCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

void ImagesCache::PageBegun() {
  // The references go after the lock: the last one of an entry removes it
  // from the bitmap cache, which takes that cache's own lock.
  std::vector<CacheRef> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  ++page_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    // By difference, so that the count may wrap.
    if (page_ - it->second.page >= kPagesKept) {
      dropped.push_back(std::move(it->second.ref));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace pdview
