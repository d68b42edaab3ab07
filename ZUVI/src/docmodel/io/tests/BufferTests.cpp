/*
 * Checks the byte writers and readers through their public calls, comparing exact text, positions
 * and failure results. The writer tests cover number formatting, the splitting of data into parts,
 * and flushing to memory, to an attached file and to a path. The reader tests cover end-of-data
 * values, saved positions and movement across parts in both directions. Part sizes are often a few
 * bytes, so that short strings already cross part boundaries. The file tests build their input
 * with the helpers of testfiles, and two of them need the Linux device /dev/full.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <locale>

#include "io/CoreFile.h"
#include "io/InputBuffer.h"
#include "io/OutputBuffer.h"
#include "util/Exception.h"
#include "util/Geometry.h"
#include "TestFiles.h"

using namespace Core;
using namespace testfiles;

TEST(OutputBuffer, RealAndIntegerText) {
  // Six decimals are the limit, so -0.0000006 rounds to -.000001 while -0.0000001 becomes plain 0.
  // Integral values from 9e18 up in magnitude gain ".0", which is why 8e18 has no point and 1e20
  // has one.
  const std::pair<double, const char*> reals[] = {
      {0, "0"},           {-0.0, "0"},         {1, "1"},           {100, "100"},
      {0.5, ".5"},        {-0.5, "-.5"},       {-12.5, "-12.5"},   {3.14159265, "3.141593"},
      {2.0000004, "2"},   {0.0000001, "0"},    {-0.0000001, "0"},  {250.75, "250.75"},
      {-0.0000006, "-.000001"}, {1e20, "100000000000000000000.0"},
 {-9.5e18, "-9500000000000000000.0"}, {8e18, "8000000000000000000"}, {-1234567.25, "-1234567.25"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"}};
  for (const auto& [v, text] : reals) {
    CMemory_Output_Buffer b;
    b.SaveReal(v);
    EXPECT_EQ(b.String(), text) << v;
  }
  // Floats: the shortest text that reads back as the same float, within six decimals.
  // exact: the text reads back as the same float (else six decimals were not enough).
  const struct {
    // Neighbouring floats near 1234567.25 lie 0.125 apart, so a text within 0.0625 reads back as
    // the same one; .2 is only 0.05 away and saves a digit.
    float value;
    const char* text;
    bool exact;
  } floats[] = {{841.89f, "841.89", true},          {-0.1f, "-.1", true},
                {595.276f, "595.276", true},        {16777216.0f, "16777216", true},
                {-1234567.25f, "-1234567.2", true}, {1e20f, "100000002004087734272.0", true},
                {0.00048828125f, ".000488", false}, {1.0e-7f, "0", false},
                {0.3333333f, ".333333", false},     {691.2f, "691.2", true},
                {124.802f, "124.802", true},        {3.14159265f, "3.141593", false},     {std::numeric_limits<float>::quiet_NaN(), "0", false},
                // Nearest decimal above the float, a tie between two texts, a
                // rounding tie, and the ends of the range the short path takes.
                {0.7f, ".7", true},                 {-0.0123f, "-.0123", true},
                {4194303.75f, "4194303.8", true},   {8388607.5f, "8388607.5", true},
                {9.9999995f, "9.999999", true},     {16777215.0f, "16777215", true},
                {0.0009765625f, ".000977", false},  {0.001f, ".001", true}};
  for (const auto& f : floats) {
    CMemory_Output_Buffer b;
    b.SaveReal(f.value);
    EXPECT_EQ(b.String(), f.text) << f.value;
    // Not-a-number equals nothing, itself included, so its row expects false just like the rows
    // that lose digits.
    EXPECT_EQ(std::strtof(f.text, nullptr) == f.value, f.exact) << f.value;
  }
  CMemory_Output_Buffer b;
  b.SaveInt32(0);
  b.Save(' ');
  b.SaveInt32(-5);
  b.Save(' ');
  b.SaveInt64(-1);
  b.Save(' ');
  // The longest 64-bit integer text: a sign and 19 digits, 20 characters in all.
  b.SaveInt64(std::numeric_limits<long long>::min());
  b.Save(' ');
  b.SaveMatrix(Math::Matrix());
  b.Save(' ');
  b.SaveMatrix(Math::Matrix(0.5f, 0, 0, -2, 10.25f, -3));
  EXPECT_EQ(b.String(), "0 -5 -1 -9223372036854775808 1 0 0 1 0 0 .5 0 0 -2 10.25 -3");
}

namespace {
// With this facet a C++ stream would print 1234.5 as "1.234,5", so any formatting that went
// through the global locale would show in the result.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};
}  // namespace

TEST(OutputBuffer, NumbersIgnoreTheProcessLocale) {
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied because later setlocale calls may overwrite the string that the returned pointer refers
  // to.
  const std::string saved = old ? old : "C";
  // A C locale with a decimal comma, where one is installed.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
    if (std::setlocale(LC_NUMERIC, name)) break;
  CMemory_Output_Buffer b;
  b.SaveReal(1234.5);
  b.Save(' ');
  b.SaveInt64(1234567);
  b.Save(' ');
  b.SaveMatrix(Math::Matrix(0.5f, 0, 0, 1, 1000, 0));
  // Both locales go back before the check, so that neither a failure message nor a later test runs
  // under the changed ones.
  std::setlocale(LC_ALL, saved.c_str());
  std::locale::global(previous);
  EXPECT_EQ(b.String(), "1234.5 1234567 .5 0 0 1 1000 0");
}

TEST(MemoryOutputBuffer, AnEarlyFlushKeepsOnlyTheBytesWritten) {
  // A writer flushed before its part is full (as a filter does at its end).
  CMemory_Output_Buffer b(8);
  b.Save("abc", 3);
  b.Flush();
  // Ten bytes against a part size of 8: the first eight fill a part that is flushed inside Save,
  // and "lm" waits for the next Flush. The held parts are then 3, 8 and 2 bytes long.
  b.Save("defghijklm", 10);
  b.Flush();
  b.Flush();  // nothing pending: no empty part
  b.Save("z", 1);
  EXPECT_EQ(b.String(), "abcdefghijklmz");
}

TEST(MemoryOutputBuffer, PartsFlushOnlyWhenFull) {
  CMemory_Output_Buffer b(4);
  // Leaves "0123" and "4567" as held parts and "89" pending; the position counts all ten bytes,
  // flushed or not.
  b.Save("0123456789", 10);
  EXPECT_EQ(b.Get_Curr_Pos(), 10);
  EXPECT_EQ(b.String(), "0123456789");
  int n = 0;
  std::unique_ptr<char[]> all(b.Get_Content(n));
  EXPECT_EQ(n, 10);

  CMemory_Output_Buffer exact(4);
  exact.Save("abcd", 4);  // flushed at once
  exact.Save('e');
  exact.Save("fgh");
  exact.Save('i');
  // Starts with one byte pending, so three bytes complete that part, two whole parts follow
  // directly, and "u" remains.
  exact.Save(std::string("jklmnopqrstu"));
  EXPECT_EQ(exact.String(), "abcdefghijklmnopqrstu");
  EXPECT_EQ(exact.Get_Curr_Pos(), 21);

  CMemory_Output_Buffer empty;
  // Starts at a value other than 0, although Get_Content overwrites it; the null result is what
  // tells that nothing was held.
  int m = 5;
  EXPECT_EQ(empty.Get_Content(m), nullptr);
  EXPECT_EQ(empty.String(), "");

  CMemory_Output_Buffer pending(8);
  pending.Save("xyz");
  // The reset drops the pending bytes but not the running position, which therefore still reads 3
  // below.
  EXPECT_EQ(pending.String(true), "xyz");
  EXPECT_EQ(pending.String(), "");
  EXPECT_EQ(pending.Get_Curr_Pos(), 3);

  CMemory_Output_Buffer other(16), into(16);
  other.Save("tail");
  into.Save("head ");
  into.Save(other);
  EXPECT_EQ(into.String(), "head tail");
}

TEST(FileOutputBuffer, AppendsAtTheEndOfTheFile) {
  const auto path = Make("append.bin", std::string(100, 'x'));
  CCore_File f;
  ASSERT_TRUE(f.Open(path, false));
  {
    CFile_Output_Buffer out(&f, 16);
    // The position starts from the file's size, so it gives offsets in the file and not in the
    // buffer.
    EXPECT_EQ(out.Get_Curr_Pos(), 100);
    out.Save("hello", 5);
    out.Flush();
    EXPECT_EQ(f.Size(), 105);
    out.Save(std::string(40, 'y'));  // two whole parts go out at once
    // 105 bytes plus two parts of 16; the other 8 bytes are still in the buffer, which is why the
    // position is already 145.
    EXPECT_EQ(f.Size(), 137);
    EXPECT_EQ(out.Get_Curr_Pos(), 145);
  }  // the rest on destruction
  EXPECT_EQ(Read("append.bin"), std::string(100, 'x') + "hello" + std::string(40, 'y'));

  // With no file attached, a flush discards the pending bytes and does not throw.
  CFile_Output_Buffer detached(nullptr);
  detached.Save("dropped");
  EXPECT_NO_THROW(detached.Flush());
  EXPECT_EQ(detached.String(), "");
}

TEST(FileOutputBuffer, AFullDiskIsAnError) {
  CCore_File full;
  // On Linux this device opens normally but answers each write with a "no space left" error, which
  // lets the open succeed and the flush fail.
  ASSERT_TRUE(full.Open(L"/dev/full", false));
  CFile_Output_Buffer out(&full, 8);
  out.Save("abc");
  try {
    out.Flush();
    FAIL() << "the flush reported success";
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetCode(), 6);
    EXPECT_EQ(e.GetMessage(), "Flush buffer. Cannot write to the file");
  }
  // A part filled by Save flushes inside Save and throws through it.
  EXPECT_THROW(out.Save("0123456789"), Exception);
  // The failed flushes emptied the part before throwing, so this byte is alone in the buffer and
  // Save itself has no reason to flush.
  out.Save("x");  // the destructor's flush fails quietly
}

TEST(OutputBuffer, FlushToPathReplacesTheFile) {
  const auto path = Make("replace.bin", std::string(50, 'o'));
  CMemory_Output_Buffer b(64);
  b.Save("new content");
  // The 11 new bytes are shorter than the 50 old ones, so the comparison also proves that the old
  // tail was cut off. A successful flush empties the part, so "made" later goes out alone.
  b.Flush(path.c_str());
  EXPECT_EQ(Read("replace.bin"), "new content");
  b.Save("made");
  b.Flush(Path("created.bin").c_str());
  EXPECT_EQ(Read("created.bin"), "made");

  b.Save("zz");
  try {
    b.Flush(Path("no/such/folder.bin").c_str());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetCode(), 6);
    EXPECT_EQ(e.GetMessage(), "Flush buffer. Cannot open file.");
  }
  // The failed open above left "zz" in the buffer, so there is still something to write here.
  EXPECT_THROW(b.Flush(L"/dev/full"), Exception);
}

TEST(InputBuffer, EndOfDataAndSavedPositions) {
  MemoryInputBuffer m("abc", 3);
  EXPECT_EQ(m.Next_Char(), 'a');
  m.Save_Pos();
  char buf[10];
  // Asks for more than is left: two bytes arrive, and the attempt to load more marks the end of
  // the data.
  EXPECT_EQ(m.Next_Chars(buf, 10), 2u);
  EXPECT_EQ(m.Next_Char(), 0);
  EXPECT_EQ(m.Test_Char(), 255);
  EXPECT_TRUE(m.Is_End());
  m.Resume_Pos();
  EXPECT_EQ(m.Next_Char(), 'b');

  for (int i = 0; i < 40; ++i) m.Save_Pos();  // the 32nd and later are ignored
  int resumed = 0;
  // Each step moves back one byte before resuming. The position returns to its old value only
  // while a saved entry is left, so the count of matches is the number of positions the stack
  // kept.
  for (int i = 0; i < 40; ++i) {
    const int64_t before = m.Get_Pos();
    m.Skip_Char(-1);
    m.Resume_Pos();
    if (m.Get_Pos() == before) ++resumed;
  }
  EXPECT_EQ(resumed, 31);

  MemoryInputBuffer empty(nullptr, 0);
  EXPECT_TRUE(empty.Is_End());
  EXPECT_EQ(empty.Next_Char(), 0);
  // Resuming must not bring an empty block to life: the restored byte count is its length, 0.
  empty.Save_Pos();
  empty.Resume_Pos();
  EXPECT_TRUE(empty.Is_End());
  EXPECT_EQ(empty.Test_Char(), 255);
}

TEST(InputBuffer, GotoNextLineSkipsOneOfEach) {
  MemoryInputBuffer spaces("  x", 3);
  EXPECT_TRUE(spaces.Goto_Next_Line());
  EXPECT_EQ(spaces.Test_Char(), ' ');
  MemoryInputBuffer eol("\r\nA", 3);
  EXPECT_TRUE(eol.Goto_Next_Line());
  EXPECT_EQ(eol.Next_Char(), 'A');
  MemoryInputBuffer two("\n\nB", 3);
  EXPECT_TRUE(two.Goto_Next_Line());
  EXPECT_EQ(two.Next_Char(), '\n');
  MemoryInputBuffer none(nullptr, 0);
  EXPECT_FALSE(none.Goto_Next_Line());
}

TEST(FileInputBuffer, ReadsPartsForwardAndBackward) {
  std::string data;
  for (int i = 0; i < 100; ++i) data += char('A' + i % 26);
  const auto path = Make("reader.bin", data);
  CCore_File f;
  ASSERT_TRUE(f.Open(path, true));
  // Parts of 8 bytes from offset 10 make the loop cross eleven full parts and end in one of 2
  // bytes.
  FileInputBuffer r(&f, 10, 8);
  EXPECT_EQ(r.Get_Pos(), 10);
  std::string got;
  while (!r.Is_End()) got += char(r.Next_Char());
  EXPECT_EQ(got, data.substr(10));
  EXPECT_EQ(r.Next_Char(), 0);
  EXPECT_EQ(r.Test_Char(), 255);

  r.Resume_Pos();  // empty stack: back to the start offset
  EXPECT_EQ(r.Get_Pos(), 10);
  EXPECT_EQ(r.Next_Char(), data[10]);

  FileInputBuffer back(&f, 20, 8);
  EXPECT_EQ(back.Prev_Char(), data[20]);
  std::string rev;
  for (int i = 0; i < 20; ++i) rev += char(back.Prev_Char());
  // Skipping 80 bytes from the back starts the expected text at data[19], the byte before the one
  // already read. Going back, the windows start at 12, 4 and 0, the last holding just 4 bytes.
  EXPECT_EQ(rev, std::string(data.rbegin() + 80, data.rend()));
  EXPECT_EQ(back.Prev_Char(), 0);

  FileInputBuffer jump(&f, 0, 8);
  // Moves the cursor far past the 8 loaded bytes without reading; the saved position is the
  // absolute 50, and the next read loads there.
  jump.Skip_Char(50);
  jump.Save_Pos();
  EXPECT_EQ(jump.Next_Char(), data[50]);
  jump.Skip_Char(-30);
  jump.Resume_Pos();
  EXPECT_EQ(jump.Get_Pos(), 50);
  EXPECT_EQ(jump.Next_Char(), data[50]);
  char buf[200];
  EXPECT_EQ(jump.Next_Chars(buf, 200), 49u);
}

TEST(FileInputBuffer, AFileThatShrinksWhileReadEndsCleanly) {
  const auto path = Make("shrink.bin", std::string(10000, 's'));
  CCore_File f;
  ASSERT_TRUE(f.Open(path, true));
  FileInputBuffer r(&f, 0, 1024);
  char buf[1500];
  EXPECT_EQ(r.Next_Chars(buf, 1500), 1500u);
  std::filesystem::resize_file(Dir() / "shrink.bin", 1800);
  // The second part was loaded before the file shrank and covers bytes 1024 to 2047. With 1500
  // bytes consumed, 2048 - 1500 = 548 can still be delivered, though the file now ends at 1800.
  EXPECT_EQ(r.Next_Chars(buf, 1500), 548u);  // what the loaded part still holds
  EXPECT_TRUE(r.Is_End());
  EXPECT_EQ(r.Next_Char(), 0);
  std::filesystem::resize_file(Dir() / "shrink.bin", 0);
  // Nothing was saved, so this returns to the start offset 0, which is now also the end of the
  // emptied file.
  r.Resume_Pos();
  EXPECT_TRUE(r.Is_End());
  EXPECT_EQ(r.Test_Char(), 255);

  // A handle that was never opened behaves like an empty file for the reader.
  CCore_File closed;
  FileInputBuffer none(&closed, 0);
  EXPECT_TRUE(none.Is_End());
  EXPECT_EQ(none.Next_Char(), 0);
}
