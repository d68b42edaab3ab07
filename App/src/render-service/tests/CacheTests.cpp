// The bitmap cache: ids, eviction order, locks, quota and sizes.
#include <random>
#include <thread>

#include "RenderServiceTestSupport.h"

using namespace rs_test;

namespace {

// Leaves the new entry locked, so it can't be evicted until the caller unlocks the returned id.
uint32_t Put(GBitmapCache* cache, GBitmap* bitmap) {
  uint32_t id = 0;
  EXPECT_EQ(cache->Put_Lock(bitmap, &id), 0);
  return id;
}

// The out pointer starts as a junk address, so a miss passes only if Fetch_Lock writes null over
// it; Attach then takes over the reference that a hit hands out. A hit also leaves the entry
// locked, and dropping the returned Ptr doesn't unlock it.
Ptr<GBitmap> Fetch(GBitmapCache* cache, uint32_t id) {
  GBitmap* b = reinterpret_cast<GBitmap*>(0x1);
  EXPECT_EQ(cache->Fetch_Lock(id, &b), 0);
  return Ptr<GBitmap>::Attach(b);
}

unsigned long InUse(GBitmapCache* cache) {
  unsigned long n = 0;
  EXPECT_EQ(cache->GetMemoryInUse(&n), 0);
  return n;
}

struct Fixture : testing::Test {
  Ptr<RenderService> service = NewService();
  Ptr<GBitmapCache> cache = NewCache();
};

using RenderServiceCache = Fixture;

}  // namespace

TEST_F(RenderServiceCache, IdsCountFromOneAndTheQuotaStartsAt100MiB) {
  unsigned long quota = 0;
  EXPECT_EQ(cache->GetMemoryQuota(&quota), 0);
  EXPECT_EQ(quota, 104857600ul);
  auto b = NewBitmap(service.get(), 2, 2);
  EXPECT_EQ(Put(cache.get(), b.get()), 1u);
  EXPECT_EQ(Put(cache.get(), b.get()), 2u);
  // Each 2 x 2 entry counts 2 * 2 * 4 = 16 bytes.
  EXPECT_EQ(InUse(cache.get()), 32ul);  // the same bitmap twice, counted in full
  EXPECT_TRUE(RenderServiceModule::BitmapCacheInvariantHolds(cache.get()));
}

// One bitmap is 2000 * 2000 * 4 = 16,000,000 bytes. Six make 96,000,000 and fit the starting quota
// of 104,857,600; the seventh would make 112,000,000. With unlocked entries the first one goes and
// the total falls back to 96,000,000; with locked ones nothing can go and the total stays over the
// quota.
TEST_F(RenderServiceCache, TheSeventhBigPutEvictsTheFirstUnlockedEntry) {
  for (const bool unlock : {true, false}) {
    SCOPED_TRACE(unlock ? "unlocked" : "locked");
    auto c = NewCache();
    std::vector<uint32_t> ids;
    for (int i = 0; i < 7; ++i) {
      auto b = NewBitmap(service.get(), 2000, 2000, GPixelFormat_ARGB8);
      ids.push_back(Put(c.get(), b.get()));
      if (unlock) {
        EXPECT_EQ(c->Unlock(ids.back()), 0);
      }
    }
    EXPECT_EQ(InUse(c.get()), unlock ? 96000000ul : 112000000ul);
    EXPECT_EQ(static_cast<bool>(Fetch(c.get(), ids[0])), !unlock);
    EXPECT_TRUE(Fetch(c.get(), ids[1]));
    EXPECT_TRUE(RenderServiceModule::BitmapCacheInvariantHolds(c.get()));
  }
}

TEST_F(RenderServiceCache, UnlockOrderFetchAndRemoveDecideWhatGoes) {
  auto b = NewBitmap(service.get(), 10, 10, GPixelFormat_ARGB8);  // 400 bytes
  const uint32_t a = Put(cache.get(), b.get()), bb = Put(cache.get(), b.get()), c = Put(cache.get(), b.get());
  // The unlock order B, A, C differs from the id order A, B, C, so the evictions below show which
  // of the two counts.
  cache->Unlock(bb);
  cache->Unlock(a);
  cache->Unlock(c);
  EXPECT_EQ(cache->SetMemoryQuota(800), 0);  // one eviction: B
  EXPECT_FALSE(Fetch(cache.get(), bb));
  EXPECT_EQ(InUse(cache.get()), 800ul);

  // A fetched entry leaves eviction; unlocked again it is the newest.
  EXPECT_TRUE(Fetch(cache.get(), a));
  // Puts A behind C in the eviction order, so the next cut from 800 to 400 bytes takes C.
  cache->Unlock(a);
  EXPECT_EQ(cache->SetMemoryQuota(400), 0);
  EXPECT_FALSE(Fetch(cache.get(), c));
  EXPECT_TRUE(Fetch(cache.get(), a));

  // Remove drops a locked entry; later calls on its id answer as for any unknown id.
  EXPECT_EQ(cache->Remove(a), 0);
  EXPECT_EQ(InUse(cache.get()), 0ul);
  // Raw hands back the code of the failed call, and the message is then read from the cache's last
  // error.
  EXPECT_EQ(Raw(cache.get(), cache->_Unlock, a), 8);
  EXPECT_EQ(LastErrorOf(cache.get()).message, L"GBitmapCache::Unlock() failed, code: 8");
  EXPECT_FALSE(Fetch(cache.get(), a));
  // Removing an unknown id succeeds, unlike unlocking one.
  EXPECT_EQ(cache->Remove(999), 0);
  EXPECT_TRUE(RenderServiceModule::BitmapCacheInvariantHolds(cache.get()));
}

TEST_F(RenderServiceCache, QuotaZeroKeepsOnlyLockedEntriesAndASecondUnlockChangesNothing) {
  auto b = NewBitmap(service.get(), 4, 4, GPixelFormat_ARGB8);
  const uint32_t kept = Put(cache.get(), b.get());
  const uint32_t gone = Put(cache.get(), b.get());
  EXPECT_EQ(cache->Unlock(gone), 0);
  // An entry that is present but already unlocked answers 3, not the 8 of an unknown id.
  EXPECT_EQ(Raw(cache.get(), cache->_Unlock, gone), 3);
  EXPECT_TRUE(RenderServiceModule::BitmapCacheInvariantHolds(cache.get()));
  EXPECT_EQ(cache->SetMemoryQuota(0), 0);
  EXPECT_TRUE(Fetch(cache.get(), kept));
  EXPECT_FALSE(Fetch(cache.get(), gone));
  EXPECT_EQ(InUse(cache.get()), 64ul);
  // Every entry locked: puts still succeed over the quota.
  EXPECT_NE(Put(cache.get(), b.get()), 0u);
  EXPECT_EQ(InUse(cache.get()), 128ul);
}

// Rows are rounded up to whole bytes and no further. Nine one-bit pixels take 2 bytes, so two rows
// give 4; three RGB8 pixels take 9 bytes, so three rows give 27, where rows padded to 12 would
// give 36.
TEST_F(RenderServiceCache, SizesCountPixelsWithoutRowPadding) {
  struct Row {
    int w, h;
    GPixelFormat format;
    unsigned long bytes;
  };
  for (const Row& r : std::vector<Row>{{9, 2, GPixelFormat_P1, 4}, {3, 3, GPixelFormat_RGB8, 27}, {5, 1, GPixelFormat_A8, 5},
                                       {3, 2, GPixelFormat_XRGB8, 24}, {17, 1, GPixelFormat_L1, 3}, {0, 5, GPixelFormat_ARGB8, 0}}) {
    auto c = NewCache();
    auto b = NewBitmap(service.get(), r.w, r.h, r.format);
    Put(c.get(), b.get());
    EXPECT_EQ(InUse(c.get()), r.bytes) << r.w << "x" << r.h << " format " << r.format;
  }
  EXPECT_EQ(Raw(cache.get(), cache->_Put_Lock, (GBitmap*)nullptr, (uint32_t*)nullptr), 3);
  EXPECT_EQ(Raw(cache.get(), cache->_Fetch_Lock, 1u, (GBitmap**)nullptr), 3);
}

TEST_F(RenderServiceCache, ThreadsPuttingFetchingUnlockingAndRemovingKeepTheInvariant) {
  cache->SetMemoryQuota(64 * 1024);
  std::vector<Ptr<GBitmap>> bitmaps;
  // The bitmaps take 1 to 8 KiB each, so a few dozen puts pass the 64 KiB quota and evictions mix
  // with the other calls.
  for (int i = 1; i <= 8; ++i) bitmaps.push_back(NewBitmap(service.get(), 16 * i, 16, GPixelFormat_ARGB8));
  std::atomic<bool> broken{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Seeding with the thread's number repeats each thread's choices on every run; only the
      // interleaving varies.
      std::mt19937 random(t);
      std::vector<uint32_t> mine;
      for (int i = 0; i < 1500; ++i) {
        switch (random() % 5) {
          case 0:
          case 1: {
            uint32_t id = 0;
            cache->Put_Lock(bitmaps[random() % bitmaps.size()].get(), &id);
            mine.push_back(id);
            break;
          }
          case 2:
            if (!mine.empty()) {
              GBitmap* b = nullptr;
              const uint32_t id = mine[random() % mine.size()];
              cache->Fetch_Lock(id, &b);
              // Null here means that the entry was evicted or removed earlier.
              if (b) {
                b->so_Release(b);
                cache->_Unlock.slot(cache.get(), id);
              }
            }
            break;
          case 3:
            if (!mine.empty()) {
              // The id may already have been removed, so the answer is ignored.
              cache->_Unlock.slot(cache.get(), mine.back());
              mine.pop_back();
            }
            break;
          default:
            // The removed id stays in the list on purpose of later steps, which then also meet ids
            // the cache no longer knows.
            if (!mine.empty()) cache->Remove(mine[random() % mine.size()]);
        }
        unsigned long used = 0;
        cache->GetMemoryInUse(&used);  // without the mutex, as callers may
        if (i % 100 == 0 && !RenderServiceModule::BitmapCacheInvariantHolds(cache.get())) broken = true;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(broken);
  EXPECT_TRUE(RenderServiceModule::BitmapCacheInvariantHolds(cache.get()));
}
