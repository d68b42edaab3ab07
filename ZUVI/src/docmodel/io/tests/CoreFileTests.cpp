/*
 * Exercises CCore_File, and the functions of Core that name and make temporary files and folders,
 * against real files, a fifo, /dev/full and /proc. A test usually lays down its input with Make,
 * works on it through a handle, then checks the handle's own answers or reads the file back by
 * name through Read, which opens a separate stream. The tests share the one folder of Dir(), so
 * each uses file names of its own; a reused name could bring back a file that another test expects
 * to be absent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include "io/CoreFile.h"
#include "TestFiles.h"

using Core::CCore_File;
using namespace testfiles;

TEST(CoreFile, CreateKeepsContentAndOpenReadOnlyNeverCreates) {
  // The file starts longer than what is written, so a Create that truncated would show: 10 new
  // bytes plus 990 old ones must remain.
  const auto path = Make("keep.bin", std::string(1000, 'a'));
  CCore_File f;
  ASSERT_TRUE(f.Create(path));
  ASSERT_TRUE(f.Set_File_Pos(0));
  EXPECT_TRUE(f.Write("0123456789", 10));
  f.Close();
  EXPECT_FALSE(f.Valid());
  EXPECT_EQ(f.GetFilePath(), path);
  EXPECT_EQ(Read("keep.bin"), "0123456789" + std::string(990, 'a'));

  CCore_File missing;
  EXPECT_FALSE(missing.Open(Path("missing.bin"), true));
  EXPECT_FALSE(missing.Valid());
  EXPECT_FALSE(std::filesystem::exists(Dir() / "missing.bin"));
  EXPECT_EQ(missing.Size(), 0);
  EXPECT_FALSE(CCore_File::Delete(Path("missing.bin")));

  CCore_File fresh;
  EXPECT_FALSE(fresh.Re_Open(true));  // no path yet
  ASSERT_TRUE(fresh.Open(Path("new.bin"), false));
  // A wide string is written as its raw characters without a terminator, so two characters take 2
  // * sizeof(wchar_t) bytes.
  EXPECT_TRUE(fresh.Write(std::wstring(L"AB")));
  EXPECT_EQ(fresh.Size(), int64_t(2 * sizeof(wchar_t)));
  ASSERT_TRUE(fresh.Re_Open(true));
  EXPECT_FALSE(fresh.Write("x", 1));  // read-only now
  wchar_t back[2] = {};
  // Finding B in the second slot needs both characters, so Re_Open must have put the position back
  // at the start.
  EXPECT_TRUE(fresh.Read(back, sizeof back));
  EXPECT_EQ(back[1], L'B');
  EXPECT_TRUE(CCore_File::Delete(Path("new.bin")));
}

TEST(CoreFile, CopiesShareTheDescriptorAndSwapExchangesIt) {
  const auto a = Make("a.txt", "alpha");
  const auto b = Make("b.txt", "beta");
  CCore_File fa, fb;
  ASSERT_TRUE(fa.Open(a, true));
  ASSERT_TRUE(fb.Open(b, true));
  CCore_File copy = fa;
  char c;
  uint64_t n = 0;
  // The copy takes the first byte of "alpha", so the next read through fa gets the second one,
  // 'l'.
  ASSERT_TRUE(copy.Read(&c, 1, n));
  ASSERT_TRUE(fa.Read(&c, 1, n));
  EXPECT_EQ(c, 'l');  // shared position
  fa.Swap(fb);
  EXPECT_EQ(fa.GetFilePath(), b);
  EXPECT_EQ(fb.GetFilePath(), a);
  // After the swap fb holds what fa and copy shared, so closing copy must invalidate fb as well.
  copy.Close();
  EXPECT_FALSE(fb.Valid());
}

TEST(CoreFile, ReadsToTheEndAndReportsShortCounts) {
  const auto path = Make("short.bin", "0123456789");
  CCore_File f;
  ASSERT_TRUE(f.Open(path, true));
  char buf[32] = {};
  uint64_t n = 0;
  // Only 6 of the 32 bytes asked for lie between offset 4 and the end at 10; a short count is
  // still a success.
  ASSERT_TRUE(f.Read_From(buf, 32, 4, n));
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::string(buf, n), "456789");
  // A positioned read leaves the position where it was.
  ASSERT_TRUE(f.Read(buf, 3, n));
  EXPECT_EQ(std::string(buf, n), "012");
  // Placed between two sequential reads: the next one must go on at 3, where the first stopped,
  // not at 10.
  ASSERT_TRUE(f.Read_From(buf, 2, 8, n));
  ASSERT_TRUE(f.Read(buf, 32, n));
  EXPECT_EQ(std::string(buf, n), "3456789");
  EXPECT_FALSE(f.Read_From(buf, 4, -1, n));
  CCore_File closed;
  EXPECT_FALSE(closed.Read(buf, 4, n));
}

TEST(CoreFile, ReadsAPipeThatDeliversInPieces) {
  const std::string fifo = (Dir() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a fifo blocks until its other end is opened too, so the writing end needs its own
  // thread.
  std::thread writer([&] {
    int w = ::open(fifo.c_str(), O_WRONLY);
    for (int i = 0; i < 4; ++i) {
      ::write(w, "abc", 3);
      // The pause lets the reader find the pipe drained between pieces; one read call could then
      // return 3 bytes, and Read has to go on until it has all 12.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(w);
  });
  CCore_File f;
  ASSERT_TRUE(f.Open((Dir() / "fifo").wstring(), true));
  char buf[12];
  uint64_t n = 0;
  EXPECT_TRUE(f.Read(buf, 12, n));
  EXPECT_EQ(n, 12u);
  EXPECT_EQ(std::string(buf, n), "abcabcabcabc");
  writer.join();
}

TEST(CoreFile, WriteFailuresAreReported) {
  CCore_File full;
  // The device opens normally and refuses each write for lack of space, so the failures below come
  // from writing, not from opening or from the source.
  ASSERT_TRUE(full.Open(L"/dev/full", false));
  uint64_t n = 99;
  EXPECT_FALSE(full.Write("abc", 3, n));
  EXPECT_FALSE(full.Write("abc", 3));
  const auto src = Make("src.bin", "payload");
  CCore_File s;
  ASSERT_TRUE(s.Open(src, true));
  EXPECT_FALSE(full.Write(0, s, 0, 7));
  EXPECT_FALSE(full.CopyFrom(s));
}

TEST(CoreFile, RangeCopyAndWholeCopy) {
  std::string big(10000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
  const auto src = Make("range-src.bin", big);
  const auto dst = Make("range-dst.bin", std::string(20, '-'));
  CCore_File s, d;
  ASSERT_TRUE(s.Open(src, true));
  ASSERT_TRUE(d.Open(dst, false));
  // The arguments are the target offset, the source, and the source range with its end excluded:
  // 9000 - 100 = 8900 bytes land after the first 5 dashes, and the file grows from 20 to 8905
  // bytes.
  EXPECT_TRUE(d.Write(5, s, 100, 9000));
  EXPECT_EQ(Read("range-dst.bin"), std::string(5, '-') + big.substr(100, 8900));
  // An empty range is a success.
  EXPECT_TRUE(d.Write(0, s, 3, 3));
  EXPECT_FALSE(d.Write(0, s, 9990, 10010));  // the source ends before the range

  const auto small = Make("copy-src.bin", "0123456789");
  const auto target = Make("copy-dst.bin", std::string(50, 'x'));
  CCore_File cs, cd;
  ASSERT_TRUE(cs.Open(small, true));
  ASSERT_TRUE(cd.Open(target, false));
  // CopyFrom must take the source from its beginning whatever its position, and cut the 50-byte
  // target down to the 10 bytes copied.
  ASSERT_TRUE(cs.Set_File_Pos(4));
  EXPECT_TRUE(cd.CopyFrom(cs));
  EXPECT_EQ(Read("copy-dst.bin"), "0123456789");
  EXPECT_EQ(cd.Size(), 10);

  const auto empty = Make("empty.bin", "");
  CCore_File ce;
  ASSERT_TRUE(ce.Open(empty, true));
  EXPECT_TRUE(cd.CopyFrom(ce));
  EXPECT_EQ(cd.Size(), 0);
}

TEST(CoreFile, CopyShrinkAndDates) {
  const auto path = Make("copy-me.bin", "hello world");
  CCore_File f;
  ASSERT_TRUE(f.Open(path, false));
  // Copying a file onto its own path succeeds although the target exists, and must leave the
  // content whole, as the copy to copied.bin then shows.
  EXPECT_TRUE(f.Copy(path));
  EXPECT_TRUE(f.Copy(Path("copy-me.bin")));
  EXPECT_TRUE(f.Copy(Path("copied.bin")));
  EXPECT_EQ(Read("copied.bin"), "hello world");
  EXPECT_FALSE(f.Copy(Path("copied.bin")));  // exists
  EXPECT_FALSE(f.Copy(Path("no/such/dir.bin")));

  // Shrink_File cuts at the current position, here from 11 bytes to 5.
  ASSERT_TRUE(f.Set_File_Pos(5));
  EXPECT_TRUE(f.Shrink_File());
  EXPECT_EQ(f.Size(), 5);

  const tm created = f.GetCreationDate();
  const tm modified = f.GetModificationDate();
  // tm_year counts from 1900, so 120 stands for 2020.
  EXPECT_GE(created.tm_year, 120);
  EXPECT_GE(modified.tm_year, 120);
  CCore_File gone;
  // This open is meant to fail; a handle without a file gives an all-zero tm, whose day 0 no real
  // date has.
  gone.Open(Path("gone.bin"), true);
  const tm zero = gone.GetModificationDate();
  EXPECT_EQ(zero.tm_year, 0);
  EXPECT_EQ(zero.tm_mday, 0);
  EXPECT_EQ(gone.GetCreationDate().tm_mday, 0);
}

TEST(CoreFile, UniqueTempPaths) {
  const std::wstring p1 = CCore_File::GetUniqueTempFilePath(L"pdf", L"");
  const std::wstring p2 = CCore_File::GetUniqueTempFilePath(L"pdf", L"");
  EXPECT_NE(p1, p2);
  const std::wstring folder = Core::GetLibraryTempFolder();
  ASSERT_EQ(p1.compare(0, folder.size(), folder), 0);
  // separator, 8-4-4-4-12 lower-case hexadecimal digits, ".pdf"
  const std::wstring name = p1.substr(folder.size() - (folder.back() == L'/'));
  ASSERT_EQ(name.size(), 1u + 36 + 4);
  EXPECT_EQ(name[0], L'/');
  for (size_t i = 1; i <= 36; ++i) {
    // Index 0 is the separator, so groups of 8, 4, 4, 4 and 12 digits put the dashes at 9, 14, 19
    // and 24.
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    const wchar_t c = name[i];
    EXPECT_TRUE(dash ? c == L'-' : ((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) << i;
  }
  EXPECT_EQ(name.substr(37), L".pdf");
  // Only a path is handed out; no file is created for it.
  EXPECT_FALSE(std::filesystem::exists(p1));

  const std::wstring in = CCore_File::GetUniqueTempFilePath(L"tmp", Dir().wstring());
  EXPECT_EQ(in.compare(0, Dir().wstring().size(), Dir().wstring()), 0);
  EXPECT_EQ(in.substr(in.size() - 4), L".tmp");
}

TEST(CoreFile, ThreadsReadAtOffsetsWhileOneReadsInOrder) {
  std::string data(64 * 1024, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  const auto path = Make("shared.bin", data);
  CCore_File f;
  ASSERT_TRUE(f.Open(path, true));
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      char buf[256];
      for (int i = 0; i < 500; ++i) {
        // The block number stays below 250, so the last read ends at 250 * 256 = 64000, inside the
        // 65536 bytes, and each must return a full 256.
        const int64_t off = ((i * 37 + t * 1001) % 250) * 256;
        uint64_t n = 0;
        if (!f.Read_From(buf, 256, off, n) || n != 256 || std::memcmp(buf, data.data() + off, 256))
          ++mismatches;
      }
    });
  // The shared position moves only with this reader's own reads.
  std::atomic<int> outOfOrder{0};
  threads.emplace_back([&] {
    char buf[100];
    for (int pass = 0; pass < 20; ++pass) {
      if (!f.Set_File_Pos(0)) ++outOfOrder;
      for (size_t at = 0; at < data.size();) {
        uint64_t n = 0;
        // A count of 0 before the end is a failure too; without that test the loop would never
        // advance. The last read of a pass is short: 65536 leaves 36 after 655 reads of 100.
        if (!f.Read(buf, sizeof buf, n) || n == 0 || std::memcmp(buf, data.data() + at, n)) {
          ++outOfOrder;
          break;
        }
        at += n;
      }
    }
  });
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(outOfOrder.load(), 0);
}

TEST(CoreFile, OpeningAnOpenHandleReleasesTheOldDescriptor) {
  auto openDescriptors = [] {
    size_t n = 0;
    // The iterator's own descriptor is counted in both calls, so it cancels out in the comparison.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += !e.path().empty();
    return n;
  };
  const auto path = Make("reopen.bin", "x");
  CCore_File f;
  // Taken while f is still closed, hence the allowance of one descriptor after 40 opens.
  const size_t before = openDescriptors();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(f.Open(path, i % 2 == 0));
    ASSERT_TRUE(f.Create(path));
  }
  EXPECT_LE(openDescriptors(), before + 1);
}

// The library's temporary folder: made for the user alone where nothing is,
// used where it is the user's own or the system's shared one, refused where
// a link, a file or another user's folder stands at its name.
TEST(CoreFile, TempFoldersAreMadePrivateAndOnlyTheUsersOwnOrTheSystemsAreUsed) {
  namespace fs = std::filesystem;
  const fs::path root = Dir() / "temp-folders";
  fs::create_directories(root / "own");
  // The link leads to a folder that is itself usable, so a refusal can only be due to the link.
  fs::create_directory_symlink(root / "own", root / "link");
  Make("temp-folders/file", "x");
  // A folder of another user's: root hands one over; anyone else meets /usr.
  fs::path others = "/usr";
  if (geteuid() == 0) {
    others = root / "others";
    fs::create_directory(others);
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
  }
  // With no mask, the mode checked below is the one MakeTempFolder asks for. The mask belongs to
  // the whole process, so it is put back after the loop, which uses EXPECT and so does not return
  // early.
  const mode_t oldMask = umask(0);
  const struct {
    fs::path folder;
    bool usable;
  } rows[] = {
      {root / "new", true},          {root / "missing/parent/new", true},
      {root / "own", true},          {fs::temp_directory_path(), true},
      {root / "link", false},        {root / "file", false},
      {root / "file/below", false},  {others, false},
      {fs::path(), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.folder.string());
    EXPECT_EQ(Core::MakeTempFolder(row.folder.wstring()), row.usable);
  }
  umask(oldMask);
  for (const fs::path& made : {root / "new", root / "missing/parent/new"}) {
    struct stat st {};
    ASSERT_EQ(lstat(made.c_str(), &st), 0) << made;
    // Comparing all of 07777 also rules out the set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(S_IRWXU)) << made;
  }
  // The link's target is left as it was, nothing made through the link.
  EXPECT_TRUE(fs::is_symlink(root / "link"));
}
