#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator, which stands in for the heap's, counts its own
// (the compiler's runtime has it; not every compiler ships its header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "objects/ObjectPool.h"

using namespace Core;

namespace {

struct Block {
  void* p;
  size_t size;
  uint8_t mark;
};

// Every byte of a live block still holds its mark: no two live blocks share
// memory.
void ExpectIntact(const std::vector<Block>& blocks) {
  for (const Block& b : blocks) {
    const auto* bytes = static_cast<const uint8_t*>(b.p);
    for (size_t i = 0; i < b.size; ++i) ASSERT_EQ(bytes[i], b.mark) << "block of " << b.size << " bytes";
  }
}

Block Take(size_t size, size_t i) {
  Block b{ObjectPool::Allocate(size), size, uint8_t(i * 31 + size)};
  std::memset(b.p, b.mark, size);
  return b;
}

// Blocks of one size taken on a thread of their own, which has ended.
std::vector<void*> TakenOnAThread(size_t count, size_t size) {
  std::vector<void*> made;
  std::thread([&] {
    for (size_t i = 0; i < count; ++i) made.push_back(ObjectPool::Allocate(size));
  }).join();
  return made;
}

// How many of taken are not among freed.
size_t CountNotAmong(const std::vector<void*>& taken, std::vector<void*> freed) {
  std::sort(freed.begin(), freed.end());
  return size_t(std::count_if(taken.begin(), taken.end(), [&](void* p) {
    return !std::binary_search(freed.begin(), freed.end(), p);
  }));
}

// Runs first on a thread of its own, then meanwhile on another thread while
// the first one lives on, then last on the first thread.
void WhileAThreadLives(const std::function<void()>& first, const std::function<void()>& meanwhile,
                       const std::function<void()>& last) {
  std::mutex lock;
  std::condition_variable changed;
  bool firstDone = false, meanwhileDone = false;
  std::thread living([&] {
    first();
    std::unique_lock<std::mutex> hold(lock);
    firstDone = true;
    changed.notify_all();
    changed.wait(hold, [&] { return meanwhileDone; });
    last();
  });
  std::thread([&] {
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return firstDone; });
    }
    meanwhile();
  }).join();
  {
    std::lock_guard<std::mutex> hold(lock);
    meanwhileDone = true;
  }
  changed.notify_all();
  living.join();
}

}  // namespace

// Sizes across every class and beyond the largest; blocks given back and
// taken again on one thread, with more blocks than a thread keeps.
TEST(ObjectPool, LiveBlocksNeverOverlapAndFreedOnesAreReused) {
  const size_t sizes[] = {1, 8, 9, 16, 24, 40, 48, 63, 64, 65, 200, 264, 511, 512, 513, 900};
  std::vector<Block> blocks;
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < 20000; ++i) blocks.push_back(Take(sizes[i % std::size(sizes)], i));
    ExpectIntact(blocks);
    // Every other block back, then new ones into the gaps.
    std::vector<Block> kept;
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (i % 2) ObjectPool::Free(blocks[i].p, blocks[i].size);
      else kept.push_back(blocks[i]);
    }
    blocks = std::move(kept);
  }
  ExpectIntact(blocks);
  // A freed block of a class is what the next request of that class gets.
  void* p = ObjectPool::Allocate(24);
  ObjectPool::Free(p, 24);
  EXPECT_EQ(ObjectPool::Allocate(20), p);
  ObjectPool::Free(p, 20);
  for (const Block& b : blocks) ObjectPool::Free(b.p, b.size);
}

// Blocks taken on some threads are given back on others, and threads end
// holding free blocks; what they held serves the threads after them.
TEST(ObjectPool, ThreadsFreeingWhatOthersTookKeepBlocksApart) {
  constexpr int kThreads = 8;
  constexpr size_t kPerThread = 30000;
  std::vector<std::vector<Block>> made(kThreads);
  for (int round = 0; round < 2; ++round) {
    std::vector<std::thread> makers;
    for (int t = 0; t < kThreads; ++t)
      makers.emplace_back([&, t] {
        for (size_t i = 0; i < kPerThread; ++i) made[t].push_back(Take(8 + (i + t) % 521, i + t));
      });
    for (auto& th : makers) th.join();
    std::vector<Block> all;
    for (const auto& m : made) all.insert(all.end(), m.begin(), m.end());
    ExpectIntact(all);
    // Each thread frees the blocks of its neighbour.
    std::vector<std::thread> freers;
    for (int t = 0; t < kThreads; ++t)
      freers.emplace_back([&, t] {
        for (const Block& b : made[(t + 1) % kThreads]) ObjectPool::Free(b.p, b.size);
      });
    for (auto& th : freers) th.join();
    for (auto& m : made) m.clear();
  }
}

// A thread that frees far more blocks of a class than it keeps hands them
// all on: a thread after it draws its blocks from those, the last freed
// first, before it needs memory of its own.
TEST(ObjectPool, BlocksAFreeingThreadHandsOnAllServeTheNext) {
  constexpr size_t kSize = 72;
  constexpr size_t kFreed = 100000, kTakenAfter = 60000;
  const std::vector<void*> made = TakenOnAThread(kFreed, kSize);
  std::thread([&] {
    for (void* p : made) ObjectPool::Free(p, kSize);
  }).join();
  const std::vector<void*> after = TakenOnAThread(kTakenAfter, kSize);
  ASSERT_EQ(after.size(), kTakenAfter);
  EXPECT_EQ(after.front(), made.back());
  std::vector<void*> taken = after;
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end()) << "a block was handed out twice";
  EXPECT_EQ(CountNotAmong(after, made), 0u) << "blocks the freeing thread handed on were lost";
  for (void* p : after) ObjectPool::Free(p, kSize);
}

namespace {

// Bytes the general heap has handed out and not had back.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// What a new thread taking one block of every class, in a process whose
// pool has handed out nothing yet, takes of the general heap for them.
size_t HeapTakenForOneOfEach() {
  constexpr size_t kClasses = ObjectPool::kLargestBlock / 8;
  size_t taken = 0;
  std::thread([&] {
    void* blocks[kClasses];
    const size_t before = HeapInUse();
    for (size_t c = 0; c < kClasses; ++c) blocks[c] = ObjectPool::Allocate((c + 1) * 8);
    taken = HeapInUse() - before;
    for (size_t c = 0; c < kClasses; ++c) ObjectPool::Free(blocks[c], (c + 1) * 8);
  }).join();
  return taken;
}

}  // namespace

// A thread that takes a few blocks of a class holds little heap for them:
// slabs come from the general heap, often pages it had written before, and
// one thread drawing a book held a megabyte that way over the classes it
// barely used. Measured in a process of its own, where no free block of an
// earlier test serves the thread first.
TEST(ObjectPoolDeathTest, AThreadTakingOneBlockOfEveryClassHoldsLittleHeap) {
  constexpr size_t kMostPerClass = 8 * 1024;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const size_t taken = HeapTakenForOneOfEach();
        std::fprintf(stderr, "heap taken %zu bytes\n", taken);
        _exit(taken <= ObjectPool::kLargestBlock / 8 * kMostPerClass ? 0 : 1);
      },
      testing::ExitedWithCode(0), "heap taken");
}

// A thread that lives on after freeing large blocks others made (the thread
// that lets a drawn page's content go) hands nearly all of them on at once:
// the drawing thread after it takes those, not new memory, while the freeing
// thread holds its own few.
TEST(ObjectPool, ALiveThreadFreeingLargeBlocksHandsThemOn) {
  constexpr size_t kSize = 464;
  constexpr size_t kFreed = 4000, kTakenAfter = 2500;
  const std::vector<void*> made = TakenOnAThread(kFreed, kSize);
  std::vector<void*> after;
  WhileAThreadLives(
      [&] {
        for (void* p : made) ObjectPool::Free(p, kSize);
      },
      [&] {
        for (size_t i = 0; i < kTakenAfter; ++i) after.push_back(ObjectPool::Allocate(kSize));
      },
      [] {});
  EXPECT_EQ(CountNotAmong(after, made), 0u) << "the freeing thread kept blocks the next one needed";
  for (void* p : after) ObjectPool::Free(p, kSize);
}

// A drawing thread lets a page's content go and reads the next one's into
// the same blocks: up to a megabyte of a class (here 680 KB, more than twice
// what a thread keeps of it), they stay its own. Another thread taking
// blocks meanwhile gets none of them, and the drawing thread gets them all
// back.
TEST(ObjectPool, AThreadFreeingAPageOfBlocksKeepsThemForItsNext) {
  constexpr size_t kSize = 136;
  constexpr size_t kPage = 5000;
  std::vector<void*> first, again, other;
  WhileAThreadLives(
      [&] {
        for (size_t i = 0; i < kPage; ++i) first.push_back(ObjectPool::Allocate(kSize));
        for (void* p : first) ObjectPool::Free(p, kSize);
      },
      [&] {
        for (size_t i = 0; i < kPage; ++i) other.push_back(ObjectPool::Allocate(kSize));
      },
      [&] {
        for (size_t i = 0; i < kPage; ++i) again.push_back(ObjectPool::Allocate(kSize));
      });
  EXPECT_EQ(CountNotAmong(other, first), kPage) << "another thread took blocks the drawing thread let go";
  EXPECT_EQ(CountNotAmong(again, first), 0u) << "the drawing thread did not get its own blocks back";
  for (void* p : again) ObjectPool::Free(p, kSize);
  for (void* p : other) ObjectPool::Free(p, kSize);
}

namespace {

// A thread-local object made before the thread's first block, so that it is
// destroyed after the pool has handed the thread's blocks on: it takes and
// gives back blocks as a thread's last destructors do.
struct LateUser {
  size_t size = 0;
  void* freedLast = nullptr;
  bool intact = false;
  ~LateUser() {
    if (!size) return;
    Block a = Take(size, 1), b = Take(size, 2);
    intact = a.p != b.p;
    ExpectIntact({a, b});
    ObjectPool::Free(a.p, size);
    ObjectPool::Free(b.p, size);
    freedLast = b.p;
    *report = *this;
  }
  LateUser* report = nullptr;
};
thread_local LateUser t_late;

}  // namespace

// Blocks given back after the thread's own teardown go to the other threads,
// not to the lists of a thread that no longer runs.
TEST(ObjectPool, BlocksFreedByAnEndedThreadServeTheNextOne) {
  constexpr size_t kSize = ObjectPool::kLargestBlock;
  LateUser seen;
  std::thread ending([&] {
    t_late.report = &seen;
    t_late.size = kSize;
    ObjectPool::Free(ObjectPool::Allocate(kSize), kSize);
  });
  ending.join();
  ASSERT_TRUE(seen.intact);
  void* next = nullptr;
  std::thread after([&] {
    next = ObjectPool::Allocate(kSize);
    ObjectPool::Free(next, kSize);
  });
  after.join();
  EXPECT_EQ(next, seen.freedLast);
}

namespace {

// Resident pages among those the blocks lie in.
size_t ResidentPages(const std::vector<void*>& blocks, size_t size) {
  const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
  std::vector<uintptr_t> pages;
  for (void* p : blocks)
    for (uintptr_t at = uintptr_t(p) & ~(page - 1); at < uintptr_t(p) + size; at += page) pages.push_back(at);
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  size_t resident = 0;
  for (uintptr_t at : pages) {
    unsigned char in = 0;
    EXPECT_EQ(mincore(reinterpret_cast<void*>(at), page, &in), 0);
    resident += in & 1;
  }
  return resident;
}

}  // namespace

// Freed blocks, whether still in the freeing thread's lists or handed on by a
// thread that ended, give back most of their pages, though every 64th block
// stays live, and stay the pool's: taking blocks again (after any others of
// the class left free) comes back to every one of them, the blocks left
// beside the live ones too, and no two live blocks overlap.
TEST(ObjectPool, FreeBlocksGiveTheirPagesBackAndServeAgain) {
  constexpr size_t kSize = 344, kCount = 4000, kLiveEvery = 64, kTakesMost = 20 * kCount;
  for (const bool freedHere : {true, false}) {
    SCOPED_TRACE(freedHere ? "freed on the thread giving back" : "freed by an ended thread");
    const std::vector<void*> made = TakenOnAThread(kCount, kSize);
    std::vector<Block> live;
    std::vector<void*> freed;
    for (size_t i = 0; i < made.size(); ++i) {
      if (i % kLiveEvery == 0) {
        live.push_back({made[i], kSize, uint8_t(i)});
        std::memset(made[i], uint8_t(i), kSize);
      } else {
        freed.push_back(made[i]);
        std::memset(made[i], 1, kSize);
      }
    }
    std::vector<Block> again;
    size_t given = 0, residentBefore = 0, residentAfter = 0, left = 0;
    auto freeAll = [&] {
      for (void* p : freed) ObjectPool::Free(p, kSize);
    };
    std::thread([&] {
      if (freedHere) {
        freeAll();
      } else {
        std::thread(freeAll).join();
      }
      residentBefore = ResidentPages(freed, kSize);
      given = ObjectPool::GiveBackFreePages();
      residentAfter = ResidentPages(freed, kSize);
      std::vector<void*> unseen = freed;
      std::sort(unseen.begin(), unseen.end());
      for (size_t i = 0; !unseen.empty() && i < kTakesMost; ++i) {
        again.push_back(Take(kSize, i));
        auto at = std::lower_bound(unseen.begin(), unseen.end(), again.back().p);
        if (at != unseen.end() && *at == again.back().p) unseen.erase(at);
      }
      left = unseen.size();
    }).join();
    // Pages with a live block in them stay, and so do those at the ends of
    // each run of free blocks.
    EXPECT_LE(residentAfter, residentBefore / 2);
    EXPECT_GE(given, (residentBefore - residentAfter) * size_t(sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(left, 0u) << "free blocks the pool never handed out again";
    ExpectIntact(live);
    ExpectIntact(again);
    for (const Block& b : again) ObjectPool::Free(b.p, kSize);
    for (const Block& b : live) ObjectPool::Free(b.p, kSize);
  }
}

// Pages are given back while threads that come and go take, write and free
// blocks of the same classes, handing them on as they end: no live block
// loses what was written to it.
TEST(ObjectPool, GivingBackWhileOthersDrawKeepsLiveBlocks) {
  constexpr size_t kThreads = 4, kRounds = 40, kLive = 600, kClassesUsed = 60;
  std::atomic<size_t> running{kThreads};
  std::vector<std::thread> drawing;
  for (size_t t = 0; t < kThreads; ++t)
    drawing.emplace_back([&, t] {
      for (size_t round = 0; round < kRounds; ++round)
        std::thread([&] {
          std::vector<Block> live;
          for (size_t i = 0; i < kLive; ++i) live.push_back(Take(24 + 8 * ((i + t + round) % kClassesUsed), i));
          ExpectIntact(live);
          for (const Block& b : live) ObjectPool::Free(b.p, b.size);
        }).join();
      --running;
    });
  size_t given = 0;
  while (running > 0) given += ObjectPool::GiveBackFreePages();
  for (std::thread& t : drawing) t.join();
  EXPECT_GT(given, 0u) << "nothing was given back while the threads ran";
}
