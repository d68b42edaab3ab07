/*
 * Checks string interning and the singleton blocks, partly on local AtomsStorage objects and
 * partly through the C exports. The exports work on process-wide state that outlives a test, so
 * atom numbers are not assumed there and tests remove the singleton entries they create. Result
 * codes are compared as plain numbers, which pins the values a C caller sees. The threaded tests
 * force the critical interleavings with stages and flags: a table growing under its readers, a
 * constructor that takes a lock, and a fetch during construction. The last test runs nm on the
 * built library and compares its exported names.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AtomTable.h"
#include "support/atom_table.h"

namespace {

TEST(AtomsStorage, EmptyStringIsAtomZeroInsertedBeforeTheFirstString) {
  AtomBase::AtomsStorage table;
  // Find never interns, so the table is still empty when the first Insert comes.
  EXPECT_EQ(table.Find("A"), AtomBase::kNoAtom);
  // The first Insert puts the empty string in as atom 0 before its own text, so "A" becomes 1.
  EXPECT_EQ(table.Insert("A"), 1u);
  EXPECT_EQ(table.Insert(""), 0u);
  EXPECT_EQ(table.Insert("A"), 1u);
  EXPECT_EQ(table.Insert("B"), 2u);
  ASSERT_NE(table.Get(0), nullptr);
  EXPECT_EQ(*table.Get(0), "");
  EXPECT_EQ(*table.Get(2), "B");
  // Three atoms were issued, 0 to 2, so 3 is the first number without a text.
  EXPECT_EQ(table.Get(3), nullptr);
  EXPECT_EQ(table.Find("B"), 2u);
}

TEST(AtomsStorage, TextsStayAtTheirAddressWhileTheTableGrows) {
  AtomBase::AtomsStorage table;
  const uint32_t first = table.Insert("first");
  const std::string* text = table.Get(first);
  // Brings the table to 5002 atoms. It doubles whenever it would be more than half full, from 256
  // slots to 16384, and the entries spread over seven chunks, the first holding 64.
  for (int i = 0; i < 5000; ++i) table.Insert("s" + std::to_string(i));
  EXPECT_EQ(table.Get(first), text);
  EXPECT_EQ(*text, "first");
}

TEST(AtomExports, NullAndEmptyStringsAndBadArguments) {
  // A value the call would not produce here, so that the written 0 can be told from an untouched
  // variable.
  uint32_t atom = 77;
  EXPECT_EQ(__AtomTable_SLGetAtomFromString(nullptr, &atom), 0);
  EXPECT_EQ(atom, 0u);
  atom = 77;
  EXPECT_EQ(__AtomTable_SLGetAtomFromString("", &atom), 0);
  EXPECT_EQ(atom, 0u);
  EXPECT_EQ(__AtomTable_SLGetAtomFromString("x", nullptr), 3);

  const char* text = "untouched";
  // The "no atom" number is answered with success and a null text, unlike other numbers that were
  // never issued.
  EXPECT_EQ(__AtomTable_SLGetStringFromAtom(0xFFFFFFFFu, &text), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(__AtomTable_SLGetStringFromAtom(0, nullptr), 3);
  EXPECT_EQ(__AtomTable_SLGetStringFromAtom(0, &text), 0);
  EXPECT_STREQ(text, "");
  // An atom never issued is refused, not read out of range.
  text = "untouched";
  EXPECT_NE(__AtomTable_SLGetStringFromAtom(0x7FFFFFF0u, &text), 0);
  EXPECT_STREQ(text, "untouched");

  // A long name must come back whole, not cut to some buffer size.
  const std::string long_name(100000, 'n');
  ASSERT_EQ(__AtomTable_SLGetAtomFromString(long_name.c_str(), &atom), 0);
  ASSERT_EQ(__AtomTable_SLGetStringFromAtom(atom, &text), 0);
  EXPECT_EQ(std::string(text), long_name);
}

TEST(AtomExports, SequenceHash) {
  uint32_t hash = 0;
  ASSERT_EQ(__AtomTable_CalculateSequenceHash("abc", 3, &hash), 0);
  // The first byte gives 0x61 + 0x9E3779B9 = 0x9E377A1A; each later byte also mixes in the hash
  // shifted left by 6 and right by 2, wrapping at 32 bits.
  EXPECT_EQ(hash, 0xFB515711u);
  // Bytes are unsigned: a high byte must not sign-extend.
  const unsigned char high[] = {0xFF};
  ASSERT_EQ(__AtomTable_CalculateSequenceHash(high, 1, &hash), 0);
  // The hash starts at 0, so one byte is simply added to the constant: 0x9E377AB8. Sign-extended,
  // 0xFF would count as -1 and give 0x9E3779B8.
  EXPECT_EQ(hash, 0xFFu + 0x9E3779B9u);
  EXPECT_EQ(__AtomTable_CalculateSequenceHash("abc", 0, &hash), 3);
  EXPECT_EQ(__AtomTable_CalculateSequenceHash(nullptr, 3, &hash), 3);
  EXPECT_EQ(__AtomTable_CalculateSequenceHash("abc", 3, nullptr), 3);
}

// Readers of known names and of atom texts run while a writer keeps
// interning, so that the hash table grows under them.
TEST(AtomsStorage, ThreadsLookingUpKnownNamesWhileTheTableGrows) {
  AtomBase::AtomsStorage table;
  // The known names and the empty string make 301 atoms in 1024 slots. The writer's 20000 more
  // take the table to 65536 slots, six replacements while the readers probe.
  constexpr int kKnown = 300, kReaders = 8, kNew = 20000;
  std::vector<uint32_t> known;
  for (int i = 0; i < kKnown; ++i) known.push_back(table.Insert("known-" + std::to_string(i)));
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kReaders; ++t)
    threads.emplace_back([&, t] {
      std::vector<std::string> names;
      for (int i = 0; i < kKnown; ++i) names.push_back("known-" + std::to_string(i));
      // At least three rounds, even if the writer is done before this reader gets going.
      for (int round = 0; !done.load() || round < 3; ++round)
        for (int i = 0; i < kKnown; ++i) {
          // 37 shares no factor with 300, so a round visits each name once, and t shifts the
          // starting point of each reader.
          const int k = (i * 37 + t) % kKnown;
          const std::string* text = table.Get(known[k]);
          // Insert of a known name must answer the old number as well, through the same lookup
          // without a lock that Find uses.
          if (table.Find(names[k]) != known[k] || table.Insert(names[k]) != known[k] || !text ||
              *text != names[k])
            ++wrong;
        }
    });
  std::thread writer([&] {
    for (int i = 0; i < kNew; ++i) table.Insert("new-" + std::to_string(i));
    done.store(true);
  });
  writer.join();
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // Every 997th new name is looked up, 21 in all, to show that entries survived the moves to
  // larger tables.
  for (int i = 0; i < kNew; i += 997) {
    const uint32_t atom = table.Find("new-" + std::to_string(i));
    ASSERT_NE(atom, AtomBase::kNoAtom) << i;
    EXPECT_EQ(*table.Get(atom), "new-" + std::to_string(i));
  }
}

TEST(AtomExports, ThreadsInterningTheSameStringsAgree) {
  constexpr int kThreads = 8, kStrings = 10000;
  std::vector<std::vector<uint32_t>> seen(kThreads, std::vector<uint32_t>(kStrings));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &seen] {
      // 7919 shares no factor with 10000, so each thread reaches every string exactly once.
      for (int i = 0; i < kStrings; ++i) {
        // Each thread walks the strings in its own order.
        const int k = (i * 7919 + t * 131) % kStrings;
        const std::string s = "thread-string-" + std::to_string(k);
        // Each thread writes only its own row, sized beforehand, so the results need no lock.
        __AtomTable_SLGetAtomFromString(s.c_str(), &seen[t][k]);
      }
    });
  for (auto& th : threads) th.join();
  std::set<uint32_t> distinct;
  for (int i = 0; i < kStrings; ++i) {
    for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t][i], seen[0][i]) << i;
    distinct.insert(seen[0][i]);
    const char* text = nullptr;
    ASSERT_EQ(__AtomTable_SLGetStringFromAtom(seen[0][i], &text), 0);
    EXPECT_EQ(std::string(text), "thread-string-" + std::to_string(i));
  }
  // Agreement between threads is not enough: two different strings must not share a number either.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kStrings));
}

// Singleton storage, through the exports.
int g_ctor_calls = 0;
bool g_block_was_zero = false;
int g_dtor_calls = 0;

// Reads 64 bytes, so an entry built with it must be at least that large. The storage hands the
// constructor a zeroed block.
void CountingCtor(void* block) {
  ++g_ctor_calls;
  const auto* p = static_cast<const unsigned char*>(block);
  g_block_was_zero = true;
  for (int i = 0; i < 64; ++i) g_block_was_zero = g_block_was_zero && p[i] == 0;
  // A mark by which a later fetch shows that it got this very block.
  static_cast<unsigned char*>(block)[0] = 0x5A;
}
void CountingDtor(void*) { ++g_dtor_calls; }

TEST(SingletonStorage, CreateGetDestroyWithTheTableCodes) {
  g_ctor_calls = g_dtor_calls = 0;
  const uint32_t id = 0x54534554;  // "TEST"
  ASSERT_EQ(__AtomTable_CreateSingletonStaticData(id, 64, CountingCtor, CountingDtor), 0);
  EXPECT_EQ(__AtomTable_CreateSingletonStaticData(id, 64, CountingCtor, CountingDtor), 12);
  EXPECT_EQ(g_ctor_calls, 1);
  EXPECT_TRUE(g_block_was_zero);

  void* block = nullptr;
  ASSERT_EQ(__AtomTable_GetSingletonStaticData(id, 64, &block), 0);
  EXPECT_EQ(static_cast<unsigned char*>(block)[0], 0x5A);
  void* other = nullptr;
  // A wrong size is reported as 6, but the block is handed out all the same.
  EXPECT_EQ(__AtomTable_GetSingletonStaticData(id, 32, &other), 6);
  EXPECT_EQ(other, block);

  // Here too the size only changes the code: the entry is destroyed, its destructor runs, and the
  // next fetch answers 8.
  EXPECT_EQ(__AtomTable_DestroySingletonStaticData(id, 32), 4);
  EXPECT_EQ(g_dtor_calls, 1);
  EXPECT_EQ(__AtomTable_GetSingletonStaticData(id, 64, &other), 8);
  EXPECT_EQ(__AtomTable_DestroySingletonStaticData(id, 64), 8);
}

TEST(SingletonStorage, BadArgumentsAreRefusedFirst) {
  void* block = nullptr;
  // Each call has one bad argument. The null destructor is not what gets the creations refused.
  EXPECT_EQ(__AtomTable_CreateSingletonStaticData(0, 4, CountingCtor, nullptr), 3);
  EXPECT_EQ(__AtomTable_CreateSingletonStaticData(1, 0, CountingCtor, nullptr), 3);
  EXPECT_EQ(__AtomTable_CreateSingletonStaticData(1, 4, nullptr, nullptr), 3);
  EXPECT_EQ(__AtomTable_GetSingletonStaticData(0, 4, &block), 3);
  EXPECT_EQ(__AtomTable_GetSingletonStaticData(1, 0, &block), 3);
  EXPECT_EQ(__AtomTable_GetSingletonStaticData(1, 4, nullptr), 3);
  EXPECT_EQ(__AtomTable_DestroySingletonStaticData(0, 4), 3);
  EXPECT_EQ(__AtomTable_DestroySingletonStaticData(1, 0), 3);
  EXPECT_EQ(__AtomTable_NotyfySingletonOnDestroyStaticData(0), 3);
  EXPECT_EQ(__AtomTable_IsSingletonStaticDataStorageAvailable(), 0);
}

void InnerCtor(void* block) { static_cast<int*>(block)[0] = 42; }
// Works because no callback runs under the storage's lock; otherwise the nested creation would
// block on the mutex its own thread holds.
void OuterCtor(void* block) {
  // A constructor may itself create and fetch other entries on its thread.
  __AtomTable_CreateSingletonStaticData(0x494E4E52, sizeof(int), InnerCtor, nullptr);
  void* inner = nullptr;
  __AtomTable_GetSingletonStaticData(0x494E4E52, sizeof(int), &inner);
  // 42 from the inner entry plus 1 gives 43; -1 would show that the nested fetch found nothing.
  static_cast<int*>(block)[0] = inner ? static_cast<int*>(inner)[0] + 1 : -1;
}

TEST(SingletonStorage, ConstructorMayCreateOtherEntriesAndThreadsSeeOneBlock) {
  constexpr uint32_t id = 0x4F555452;
  std::vector<std::thread> threads;
  std::array<void*, 8> blocks{};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &blocks] {
      __AtomTable_CreateSingletonStaticData(id, sizeof(int), OuterCtor, nullptr);
      // Only one thread's creation wins and runs the constructor. The others are told the entry
      // exists, and their fetch waits until it is finished, so all read 43.
      __AtomTable_GetSingletonStaticData(id, sizeof(int), &blocks[t]);
    });
  for (auto& th : threads) th.join();
  for (void* b : blocks) {
    ASSERT_EQ(b, blocks[0]);
    EXPECT_EQ(static_cast<int*>(b)[0], 43);
  }
  // The storage is shared by the whole process, so both entries are removed for the tests that
  // follow.
  EXPECT_EQ(__AtomTable_DestroySingletonStaticData(id, sizeof(int)), 0);
  EXPECT_EQ(__AtomTable_DestroySingletonStaticData(0x494E4E52, sizeof(int)), 0);
}

TEST(SingletonStorage, NotifyAndCleanupOnEmptyAndMissingEntries) {
  // Start from an empty storage.
  EXPECT_EQ(__AtomTable_CleanupSingletonStaticDataStorage(), 0);
  // The storage is certainly empty now, and cleaning it up still counts as success.
  EXPECT_EQ(__AtomTable_CleanupSingletonStaticDataStorage(), 0);
  // On an empty storage an unknown id answers 8; further down, with entry 5 present, the unknown
  // id 6 answers 0.
  EXPECT_EQ(__AtomTable_NotyfySingletonOnDestroyStaticData(5), 8);
  void* block = nullptr;
  EXPECT_EQ(__AtomTable_GetSingletonStaticData(5, 4, &block), 8);

  g_ctor_calls = g_dtor_calls = 0;
  ASSERT_EQ(__AtomTable_CreateSingletonStaticData(5, 64, CountingCtor, CountingDtor), 0);
  EXPECT_EQ(__AtomTable_NotyfySingletonOnDestroyStaticData(6), 0);
  EXPECT_EQ(g_dtor_calls, 0);
  EXPECT_EQ(__AtomTable_GetSingletonStaticData(5, 64, &block), 0);
  EXPECT_EQ(__AtomTable_NotyfySingletonOnDestroyStaticData(5), 0);
  EXPECT_EQ(g_dtor_calls, 1);
  EXPECT_EQ(__AtomTable_GetSingletonStaticData(5, 64, &block), 8);

  ASSERT_EQ(__AtomTable_CreateSingletonStaticData(7, 64, CountingCtor, CountingDtor), 0);
  // No destructor, so the cleanup drops this entry silently and the count rises only from 1 to 2.
  ASSERT_EQ(__AtomTable_CreateSingletonStaticData(8, 64, CountingCtor, nullptr), 0);
  EXPECT_EQ(__AtomTable_CleanupSingletonStaticDataStorage(), 0);
  EXPECT_EQ(g_dtor_calls, 2);
  EXPECT_EQ(__AtomTable_GetSingletonStaticData(7, 64, &block), 8);
  EXPECT_EQ(__AtomTable_GetSingletonStaticData(8, 64, &block), 8);
}

// A constructor that takes a lock another thread holds while it fetches an
// existing entry: the fetch must not wait for the construction. (The service
// providers' lock and a settings constructor that asks them for a service
// meet this way.)
std::mutex g_outer_lock;
// Guards g_stage alone. It is separate from g_outer_lock, which one thread holds across a stage
// change.
std::mutex g_step_mutex;
std::condition_variable g_step;
int g_stage = 0;  // 1: the constructor runs; 2: the other thread holds the lock

void AdvanceTo(int stage) {
  std::lock_guard lock(g_step_mutex);
  g_stage = stage;
  g_step.notify_all();
}
// Waits for the stage or a later one, so a thread that arrives late does not miss a step already
// taken.
void WaitFor(int stage) {
  std::unique_lock lock(g_step_mutex);
  g_step.wait(lock, [stage] { return g_stage >= stage; });
}
void LockTakingCtor(void* block) {
  AdvanceTo(1);
  // By stage 2 the other thread holds g_outer_lock, so the lock below cannot be had until that
  // thread's fetch has returned.
  WaitFor(2);
  std::lock_guard lock(g_outer_lock);
  static_cast<int*>(block)[0] = 7;
}

TEST(SingletonStorageThreads, AConstructorTakingALockDoesNotStallFetchesOfOtherEntries) {
  constexpr uint32_t kReady = 0x52444159;  // an entry built before
  constexpr uint32_t kSlow = 0x574F4C53;
  ASSERT_EQ(__AtomTable_CreateSingletonStaticData(kReady, sizeof(int), InnerCtor, nullptr), 0);
  // Reset before the builder starts, or a stage left from an earlier run would let the waits
  // through at once.
  g_stage = 0;
  std::thread builder([] { __AtomTable_CreateSingletonStaticData(kSlow, sizeof(int), LockTakingCtor, nullptr); });
  WaitFor(1);
  auto fetched = std::async(std::launch::async, [] {
    // Taken before stage 2 is announced; the other way round the constructor might get the lock
    // first and the two would never meet.
    std::lock_guard lock(g_outer_lock);
    AdvanceTo(2);
    void* block = nullptr;
    const int rc = __AtomTable_GetSingletonStaticData(kReady, sizeof(int), &block);
    return rc == 0 && block ? static_cast<int*>(block)[0] : -1;
  });
  if (fetched.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Both threads wait on each other for good: report and leave.
    std::fprintf(stderr, "deadlock: the fetch waited for another entry's constructor\n");
    // Leaves without destructors: the future's would wait for the stuck thread, and destroying the
    // unjoined builder would terminate the program.
    std::_Exit(EXIT_FAILURE);
  }
  EXPECT_EQ(fetched.get(), 42);
  builder.join();
  void* slow = nullptr;
  ASSERT_EQ(__AtomTable_GetSingletonStaticData(kSlow, sizeof(int), &slow), 0);
  EXPECT_EQ(static_cast<int*>(slow)[0], 7);
  EXPECT_EQ(__AtomTable_DestroySingletonStaticData(kSlow, sizeof(int)), 0);
  EXPECT_EQ(__AtomTable_DestroySingletonStaticData(kReady, sizeof(int)), 0);
}

// Other threads asking for an entry under construction get it only once its
// constructor has finished; the constructing thread may fetch it itself.
std::atomic<bool> g_release_ctor{false};
void SelfFetchingCtor(void* block) {
  void* self = nullptr;
  // Asks for its own entry, which is listed but not ready. The building thread is let through,
  // while waiting here would never end.
  const int rc = __AtomTable_GetSingletonStaticData(0x464C4553, sizeof(int), &self);
  while (!g_release_ctor.load()) std::this_thread::yield();
  // Written only after the release, so another thread that reads 1 or -1 knows that it was made to
  // wait.
  static_cast<int*>(block)[0] = rc == 0 && self == block ? 1 : -1;
}

TEST(SingletonStorageThreads, AnEntryUnderConstructionIsHandedOutFinished) {
  constexpr uint32_t id = 0x464C4553;
  g_release_ctor = false;
  std::thread builder([] { __AtomTable_CreateSingletonStaticData(id, sizeof(int), SelfFetchingCtor, nullptr); });
  // The constructor is let go a while after this thread starts asking, so a
  // fetch that did not wait would read the block still zero.
  std::thread releaser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    g_release_ctor = true;
  });
  // The loop below covers the time before the builder has listed the entry, when a fetch answers
  // 8. Once it is listed, the fetch itself blocks until the constructor is done.
  void* block = nullptr;
  while (__AtomTable_GetSingletonStaticData(id, sizeof(int), &block) == 8) std::this_thread::yield();
  // 0 would mean a fetch that came back too early, -1 a constructor that could not fetch its own
  // block.
  EXPECT_EQ(static_cast<int*>(block)[0], 1);
  releaser.join();
  builder.join();
  EXPECT_EQ(__AtomTable_DestroySingletonStaticData(id, sizeof(int)), 0);
}

// The library exports its nine C functions and nothing else of ours.
TEST(AtomTableLibrary, ExportsExactlyTheNineFunctions) {
  const std::string lib = std::string(ORLO_STAGE_DIR) + "/Frameworks/atom-table.so";
  // Lists the dynamic symbols the library defines, leaving out those it imports. The quotes keep a
  // path with spaces in one piece.
  const std::string cmd = "nm -D --defined-only '" + lib + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> names;
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // The name is the last field of an nm line, after the address and the type letter.
    const auto sp = s.find_last_of(' ');
    names.insert(sp == std::string::npos ? s : s.substr(sp + 1));
  }
  // A failing nm, for instance on a missing library, is reported here instead of as a set of
  // missing names.
  ASSERT_EQ(pclose(p), 0);
  const std::set<std::string> expected = {
      "__AtomTable_SLGetAtomFromString",
      "__AtomTable_SLGetStringFromAtom",
      "__AtomTable_CalculateSequenceHash",
      "__AtomTable_IsSingletonStaticDataStorageAvailable",
      "__AtomTable_CreateSingletonStaticData",
      "__AtomTable_GetSingletonStaticData",
      "__AtomTable_DestroySingletonStaticData",
      "__AtomTable_CleanupSingletonStaticDataStorage",
      "__AtomTable_NotyfySingletonOnDestroyStaticData",
  };
  // Comparing whole sets catches a missing export as well as an extra one.
  EXPECT_EQ(names, expected);
}

}  // namespace
