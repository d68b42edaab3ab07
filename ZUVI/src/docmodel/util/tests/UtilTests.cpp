/*
 * Exercises five utilities: text conversion, page lists, file locking, progress callbacks and a
 * signal built on demand. Each test makes its own objects, so no state passes between tests and
 * they can run in any order. Inside a test the order matters, because later expectations build on
 * what earlier calls left behind. The file locking test works on real files in a temporary
 * directory, and the last test uses real threads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "util/FileLocker.h"
#include "util/LazySignal.h"
#include "util/PageRange.h"
#include "util/ProgressMonitor.h"
#include "util/TextConversion.h"

using Common::PageRange;

TEST(TextConversion, Utf16BigEndianKeepsSurrogatesAndPadsAnOddByte) {
  // The explicit length keeps the trailing zero byte, which a plain C string would lose. The
  // surrogates stay two separate units even where wchar_t could hold the whole code point.
  EXPECT_EQ(UTF16BEToWideString(std::string("\xD8\x3D\xDE\x00", 4)), std::wstring({0xD83D, 0xDE00}));
  // A lone last byte becomes the high half of a unit with a zero low half, so 0x42 gives 0x4200.
  EXPECT_EQ(UTF16BEToWideString(std::string("\x00\x41\x42", 3)), std::wstring({0x41, 0x4200}));
  EXPECT_EQ(UTF16BEToWideString(std::string()), L"");
}

TEST(TextConversion, CodePageIsUtf8AndUtfFormsUseCodeUnits) {
  const std::string utf8 = "A\xC3\xA9\xF0\x9F\x98\x80";  // A, e acute, U+1F600
  // U+1F600 less 0x10000 is 0xF600. Its top ten bits, 0x3D, give 0xD83D and its low ten, 0x200,
  // give 0xDE00.
  const std::wstring units = {L'A', 0xE9, 0xD83D, 0xDE00};
  EXPECT_EQ(Utf8ToWideChar(utf8), units);
  EXPECT_EQ(EncodingConversion::Utf8ToUtf16(utf8), units);
  EXPECT_EQ(WideCharToUtf8(units), utf8);
  EXPECT_EQ(EncodingConversion::Utf16ToUtf8(units), utf8);
  EXPECT_EQ(MultiByteToWideCharWrapper("caf\xC3\xA9"), std::wstring(L"caf\u00E9"));
  EXPECT_EQ(WideCharToMultiByteWrapper(L"caf\u00E9"), "caf\xC3\xA9");
  EXPECT_EQ(EncodingConversion::AcpToWide(""), L"");
  EXPECT_EQ(EncodingConversion::WideToAcp(L"x"), "x");
}

TEST(TextConversion, LocaleFacetWidensBytesAndNarrowsWithDefault) {
  const std::locale classic = std::locale::classic();
  EXPECT_EQ(ToWideString("abc", classic), L"abc");
  // The euro sign has no narrow form in the classic locale, so the given default stands in for it.
  EXPECT_EQ(ToMultiByteString(L"a\u20ACb", '*', classic), "a*b");
  EXPECT_EQ(ToMultiByteString(L"", '*', classic), "");
}

TEST(PageRange, AddValidAndInterrupted) {
  PageRange r;
  // An empty list is invalid even when duplicates are allowed, and it counts as interrupted.
  EXPECT_FALSE(r.Valid(true));
  EXPECT_TRUE(r.IsInterrupted());
  // Both bounds are inclusive, so 3 to 3 is one page; the reversed 4 to 3 below adds none.
  r.Add(3, 3);
  EXPECT_EQ(r.GetPageIndexes(), (std::vector<uint32_t>{3}));
  r.Add(4, 3);
  EXPECT_EQ(r.GetPageIndexes().size(), 1u);

  struct Case {
    std::vector<uint32_t> pages;
    bool interrupted, validNoDup;
  };
  // Order is irrelevant: 5, 3, 4, 4 fills 3 to 5 without a gap and fails only for its duplicate.
  // The last case spans 4294967296 pages, a count that would wrap to 0 in 32 bits.
  const Case cases[] = {{{5, 3, 4, 4}, false, false},
                        {{1, 3}, true, true},
                        {{2, 2}, false, false},
                        {{7}, false, true},
                        {{0, 4294967295u}, true, true}};
  for (const auto& c : cases) {
    PageRange p;
    for (uint32_t i : c.pages) p.Add(i);
    EXPECT_EQ(p.IsInterrupted(), c.interrupted) << c.pages.size();
    EXPECT_EQ(p.Valid(false), c.validNoDup);
    EXPECT_TRUE(p.Valid(true));
  }
}

TEST(PageRange, MinusCountsTheWholeSpan) {
  PageRange a, b;
  a.Add(1);
  a.Add(5);
  b.Add(3);
  // The left side is widened to everything from 1 to 5 before 3 is taken out, so 2 and 4 appear
  // though they were never added. InRange, in contrast, looks only at listed pages.
  EXPECT_EQ((a - b).GetPageIndexes(), (std::vector<uint32_t>{1, 2, 4, 5}));
  EXPECT_TRUE((PageRange() - b).GetPageIndexes().empty());
  EXPECT_TRUE(a.InRange(5));
  EXPECT_FALSE(a.InRange(3));
  a.Resize(4);
  EXPECT_EQ(a.GetPageIndexes(), (std::vector<uint32_t>{1, 5, 0, 0}));
  a.Clear();
  EXPECT_TRUE(a.GetPageIndexes().empty());
}

TEST(FileLocker, HoldsCreatesAndReleases) {
  // The process id keeps parallel runs out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("orlo-locker-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::wstring path = (dir / L"held.bin").wstring();
  const std::wstring missing = (dir / L"missing.bin").wstring();

  Common::FileLocker locker;
  EXPECT_FALSE(locker.LockFile(missing));
  EXPECT_FALSE(Common::FileLocker::IsLock(missing));
  EXPECT_FALSE(locker.UnLockFile(path));

  { std::ofstream(dir / "held.bin") << "content"; }
  EXPECT_TRUE(locker.CreateFile(path));  // empties it
  EXPECT_EQ(std::filesystem::file_size(dir / "held.bin"), 0u);
  EXPECT_TRUE(locker.LockFile(path));
  EXPECT_FALSE(Common::FileLocker::IsLock(path));  // writable

  { std::ofstream(dir / "ro.bin") << "keep"; }
  ::chmod((dir / "ro.bin").c_str(), 0444);
  // Root may write despite mode 0444, so the expectation holds only for other users.
  if (::geteuid() != 0) {
    EXPECT_TRUE(Common::FileLocker::IsLock((dir / L"ro.bin").wstring()));
  }
  // Asking IsLock must leave the content alone: the four bytes of "keep" are still there.
  EXPECT_EQ(std::filesystem::file_size(dir / "ro.bin"), 4u);

  EXPECT_TRUE(locker.UnLockFile(path));
  EXPECT_FALSE(locker.UnLockFile(path));
  EXPECT_TRUE(locker.LockFile(path));
  // Releasing everything also forgets the path, so unlocking it singly afterwards fails.
  locker.UnLockFiles();
  EXPECT_FALSE(locker.UnLockFile(path));
  EXPECT_FALSE(locker.CreateFile((dir / L"no-such-dir" / L"x").wstring()));
  std::filesystem::remove_all(dir);
}

namespace {
// Serves as the client data: callbacks append to calls in order, and cancel is the answer
// isCancelled gives.
struct MonitorLog {
  std::vector<std::string> calls;
  bool cancel = true;
};
MonitorLog* Log(void* d) { return static_cast<MonitorLog*>(d); }
}  // namespace

TEST(ProgressMonitor, CallsPresentCallbacksWithClientData) {
  SL::ProgressMonitor none(nullptr, nullptr);
  EXPECT_FALSE(none.IsCancelled());
  EXPECT_EQ(none.GetRange(), (std::pair<uint32_t, uint32_t>(0, 0)));
  EXPECT_EQ(none.GetCurrentValue(), 0u);
  none.BeginOperation();
  none.SetText(L"x");

  _SLProgressMonitorRec rec{};
  rec.size = sizeof rec;
  // The callbacks capture nothing, so they convert to plain function pointers and reach the log
  // only through d.
  rec.beginOperation = [](void* d) { Log(d)->calls.push_back("begin"); return 0; };
  rec.endOperation = [](void* d, int r) { Log(d)->calls.push_back("end " + std::to_string(r)); return 0; };
  rec.setRange = [](void* d, uint32_t a, uint32_t b) {
    Log(d)->calls.push_back("range " + std::to_string(a) + "-" + std::to_string(b));
    return 0;
  };
  // Answers 2 to 9, not the 0 to 10 set below, which proves that GetRange asks the callback.
  rec.getRange = [](void*, SLProgressRangeRec* r) { r->min = 2; r->max = 9; };
  rec.setCurrentValue = [](void* d, uint32_t v) { Log(d)->calls.push_back("value " + std::to_string(v)); return 0; };
  rec.setText = [](void* d, const wchar_t* t) { Log(d)->calls.push_back(t[0] == L'S' ? "text S" : "text ?"); };
  rec.isCancelled = [](void* d) { return Log(d)->cancel; };

  MonitorLog log;
  SL::ProgressMonitor m(&rec, &log);
  m.BeginOperation();
  m.SetRange(0, 10);
  m.SetCurrentValue(4);
  m.SetText(L"Saving");
  m.EndOperation(3);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "range 0-10", "value 4", "text S", "end 3"}));
  EXPECT_TRUE(m.IsCancelled());
  EXPECT_EQ(m.GetRange(), (std::pair<uint32_t, uint32_t>(2, 9)));
  EXPECT_EQ(m.GetCurrentValue(), 0u);  // no callback for it
}

TEST(LazySignal, IsMadeByTheFirstConnectionAndFiresOnlyThen) {
  Core::LazySignal<void(int)> signal;
  signal(1);
  EXPECT_FALSE(signal.IsMade());
  std::vector<int> heard;
  auto connection = signal.connect([&](int v) { heard.push_back(v); });
  EXPECT_TRUE(signal.IsMade());
  signal(2);
  connection.disconnect();
  signal(3);
  EXPECT_EQ(heard, std::vector<int>{2});
}

TEST(LazySignal, FirstConnectionsRacingFromThreadsShareOneSignal) {
  constexpr int kThreads = 8;
  // Only the first connection on a signal can race to create it, so each round needs a fresh one.
  for (int round = 0; round < 20; ++round) {
    Core::LazySignal<void()> signal;
    std::atomic<int> heard{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        signal.connect([&] { ++heard; });
      });
    go = true;
    for (auto& t : threads) t.join();
    // Fires after all joins, so every connection is in place. Had two threads made separate
    // signals, the count would fall below 8.
    signal();
    ASSERT_EQ(heard.load(), kThreads) << "round " << round;
  }
}
