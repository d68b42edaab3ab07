/*
 * Keeps shared caches in a map by token under one recursive mutex, so a thread between LockCaches
 * and UnlockCaches can still set, get or release them.
 */
#include <Graphics/Runtime.h>

#include <atomic>

namespace Graphics {

CacheBase::~CacheBase() = default;

CacheHolder::CacheHolder() = default;
CacheHolder::~CacheHolder() = default;

void CacheHolder::SetCache(uint32_t token, std::shared_ptr<CacheBase> cache) {
    // Declared before the lock, so the replaced cache is let go after this call's hold on the
    // mutex ends.
    std::shared_ptr<CacheBase> previous;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto& slot = m_caches[token];
    previous = std::move(slot);
    slot = std::move(cache);
}

std::shared_ptr<CacheBase> CacheHolder::GetCache(uint32_t token) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_caches.find(token);
    return it == m_caches.end() ? nullptr : it->second;
}

void CacheHolder::ReleaseAllCaches() {
    // Outlives the lock too: cache destructors started here find the map already emptied.
    std::map<uint32_t, std::shared_ptr<CacheBase>> released;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    released.swap(m_caches);
}

void CacheHolder::LockCaches() const { m_mutex.lock(); }

void CacheHolder::UnlockCaches() const { m_mutex.unlock(); }

uint32_t CacheHolder::GenerateUniqueToken() {
    // One counter for all holders: 0, 1, 2, repeating only after 2^32 calls.
    static std::atomic<uint32_t> counter{0};
    return counter.fetch_add(1);
}

}  // namespace Graphics
