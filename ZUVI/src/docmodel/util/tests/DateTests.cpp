/*
 * Tests PDF dates, Roman numerals and the file date functions. The date tests that depend on the
 * time zone set TZ through ZoneScope, which changes it for the whole process and puts it back at
 * the end of the block. The file tests make real files in the temporary directory and remove them
 * at the end, and the second one takes its expected times from the stat command.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "util/FileDates.h"
#include "util/PDFDate.h"

using Core::PDFDate;

namespace {
// Sets the process time zone for the scope of a test.
struct ZoneScope {
  explicit ZoneScope(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // Copied at once, because the setenv below may invalidate the storage getenv points to.
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneScope() {
    // A TZ that was not set is removed again, since setting it to an empty value would not select
    // the system's default zone.
    if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  bool had_ = false;
  std::string old_;
};

// One vector lets a single EXPECT_EQ compare all seven fields and print both sides on failure.
std::vector<int> Fields(const PDFDate& d) {
  return {d.year, d.month, d.day, d.hour, d.minute, d.second, d.offset};
}
}  // namespace

TEST(PDFDate, ReadsAndWritesDateStrings) {
  struct Case {
    const char* in;
    std::vector<int> fields;
    const char* out;
  };
  // The last four rows show that positions are fixed: without the D: the year starts at the third
  // character, so 2023011510 reads as 2301, 15, 10, and an unreadable year does not stop the month
  // and day from being read.
  const Case cases[] = {
      {"D:20230115103045+05'00'", {2023, 1, 15, 10, 30, 45, 5}, "D:20230115103045+05'00'"},
      {"D:20230115103045Z", {2023, 1, 15, 10, 30, 45, 0}, "D:20230115103045Z"},
      {"D:20230115103045", {2023, 1, 15, 10, 30, 45, 0}, "D:20230115103045Z"},
      {"D:20230115103045-08'00'", {2023, 1, 15, 10, 30, 45, -8}, "D:20230115103045-08'00'"},
      {"D:20230115103045+05'30'", {2023, 1, 15, 10, 30, 45, 5}, "D:20230115103045+05'00'"},
      {"D:2023", {2023, 0, 0, 0, 0, 0, 0}, "D:20230000000000Z"},
      {"2023011510", {2301, 15, 10, 0, 0, 0, 0}, "D:23011510000000Z"},
      {"D:xx230115", {0, 1, 15, 0, 0, 0, 0}, "D:00000115000000Z"},
      {"", {0, 0, 0, 0, 0, 0, 0}, "D:00000000000000Z"},
  };
  for (const auto& c : cases) {
    PDFDate d{std::string(c.in)};
    EXPECT_EQ(Fields(d), c.fields) << c.in;
    EXPECT_EQ(d.ToPDString(), c.out) << c.in;
  }
}

TEST(PDFDate, SetKeepsFieldsThatAreMissingButResetsTheOffset) {
  PDFDate d{std::string("D:19991231235958+03'00'")};
  // The text ends after the year, so month to second stay from the first date, while the offset
  // falls from 3 to 0.
  d.Set("D:2023");
  EXPECT_EQ(Fields(d), (std::vector<int>{2023, 12, 31, 23, 59, 58, 0}));
  d.offset = 4;
  // Empty text returns before the offset is cleared, so the 4 survives.
  d.Set("");
  EXPECT_EQ(d.offset, 4);
}

TEST(PDFDate, SafeAtoi) {
  struct Case {
    const char* text;
    size_t pos, len;
    int expect;
  };
  // A row that expects 77 shows that out was not written: no digits, a position past the end, an
  // empty piece at the very end, and a number too large for int. The row with 42 skips a leading
  // space and stops at the x.
  const Case cases[] = {{"D:2023", 2, 4, 2023}, {"ab 42x", 2, 4, 42},   {"-08'", 0, 3, -8},
                        {"+05", 0, 3, 5},       {"Z", 0, 3, 77},        {"12", 5, 2, 77},
                        {"12", 2, 2, 77},       {"99999999999", 0, 11, 77}};
  for (const auto& c : cases) {
    int out = 77;
    Core::safe_atoi(c.text, c.pos, c.len, out);
    EXPECT_EQ(out, c.expect) << c.text << " at " << c.pos;
  }
}

TEST(PDFDate, DisplayForms) {
  PDFDate d{std::string("D:20230105070809-05'00'")};
  EXPECT_EQ(d.FormatDateGMT(), "2023.01.05 07:08:09 -05");
  d.offset = 2;
  EXPECT_EQ(d.FormatDateGMT(), "2023.01.05 07:08:09 +02");
  d.offset = 0;
  // A year below 1000 is padded with a space in the display form, not with a zero as in the PDF
  // string.
  d.year = 812;
  EXPECT_EQ(d.FormatDateGMT(), " 812.01.05 07:08:09");

  ZoneScope east("UTC-2");  // POSIX form: two hours east of UTC
  // 23:00 UTC is 01:00 two hours east, which carries the date into the next year.
  EXPECT_EQ(PDFDate(std::string("D:20231231230000Z")).FormatDate(), "2024.01.01 01:00");
  // 00:30 at +03 is 21:30 UTC of the day before, and so 23:30 two hours east.
  EXPECT_EQ(PDFDate(std::string("D:20240101003000+03'00'")).FormatDate(), "2023.12.31 23:30");
}

TEST(PDFDate, CurrentTimeCarriesTheLocalOffset) {
  {
    ZoneScope zone("UTC-2");
    EXPECT_EQ(PDFDate().offset, 2);
  }
  {
    ZoneScope zone("UTC+5");
    const PDFDate now;
    EXPECT_EQ(now.offset, -5);
    // Moving the moment back five hours and splitting it as UTC gives the zone's wall clock
    // without using the zone itself.
    const time_t t = time(nullptr) - 5 * 3600;
    tm utcMinus5{};
    gmtime_r(&t, &utcMinus5);
    EXPECT_EQ(now.year, utcMinus5.tm_year + 1900);
    EXPECT_GE(now.month, 1);
  }
  {
    ZoneScope zone("<-0330>3:30");  // minutes of an offset are dropped
    EXPECT_EQ(PDFDate().offset, -3);
  }
}

TEST(Roman, Numerals) {
  // Beyond 3999 there is no larger symbol, so M repeats a fourth time.
  const std::pair<int, const char*> cases[] = {
      {1, "I"},     {4, "IV"},   {9, "IX"},         {14, "XIV"},         {40, "XL"}, {90, "XC"},
      {400, "CD"},  {1994, "MCMXCIV"}, {3999, "MMMCMXCIX"}, {4000, "MMMM"}, {0, ""},  {-5, ""}};
  for (const auto& [n, text] : cases) EXPECT_EQ(Tools::ConvertArabicNumberToRoman(n), text) << n;
}

TEST(FileDates, ReadStatusOrReport) {
  // The process id keeps test runs that overlap from sharing a file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("orlo-dates-probe-" + std::to_string(::getpid()) + ".txt");
  { std::ofstream(path) << "x"; }
  tm created{};
  created.tm_year = -1;
  ASSERT_TRUE(_GetFileCreationDate(path.string(), created));
  // tm_year counts from 1900, so 120 is 2020; the -1 set above would fail here if the call left it
  // in place.
  EXPECT_GE(created.tm_year, 120);
  tm modified{};
  ASSERT_TRUE(_GetFileModificationDate(path.string(), modified));
  const time_t now = time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  EXPECT_EQ(modified.tm_year, utc.tm_year);
  std::filesystem::remove(path);

  // The removed file now serves as the missing one: the creation date answers false and leaves its
  // output alone, while the modification date throws.
  tm untouched{};
  untouched.tm_mday = 17;
  EXPECT_FALSE(_GetFileCreationDate(path.string(), untouched));
  EXPECT_EQ(untouched.tm_mday, 17);
  EXPECT_THROW(_GetFileModificationDate(path.string(), untouched), std::filesystem::filesystem_error);
}

namespace {
// What stat(1) reports: the birth time, or the modification time where the
// file system keeps none (%W prints 0 then).
time_t StatCreationTime(const std::string& path) {
  // Runs stat with one format and reads back one number; a pipe that does not open or output that
  // is not a number gives -1.
  auto run = [&](const char* format) -> long long {
    const std::string cmd = std::string("stat -c ") + format + " '" + path + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    long long v = -1;
    if (std::fscanf(p, "%lld", &v) != 1) v = -1;
    pclose(p);
    return v;
  };
  const long long birth = run("%W");
  return time_t(birth > 0 ? birth : run("%Y"));
}
}  // namespace

TEST(FileDates, NarrowAndWideCreationDatesAgreeWithStat) {
  const std::string tmp = std::filesystem::temp_directory_path().string();  // ASCII here
  // The bytes C3 A9 are the UTF-8 form of U+00E9, which the wide path below spells as one element,
  // so both paths name the same file.
  const std::filesystem::path dir = tmp + "/orlo-dates-\xC3\xA9t\xC3\xA9";
  std::filesystem::create_directories(dir);
  const std::string narrow = (dir / "caf\xC3\xA9.txt").string();
  { std::ofstream(narrow) << "x"; }
  const time_t expected = StatCreationTime(narrow);
  ASSERT_GT(expected, 0) << "stat(1) is needed";

  tm from_narrow{}, from_wide{};
  ASSERT_TRUE(_GetFileCreationDate(narrow, from_narrow));
  ASSERT_TRUE(_GetFileCreationDate(std::wstring(tmp.begin(), tmp.end()) + L"/orlo-dates-\u00E9t\u00E9/caf\u00E9.txt", from_wide));
  // mktime takes the fields as local time, so matching stat's seconds needs the creation date to
  // be given in local time.
  EXPECT_EQ(mktime(&from_narrow), expected);
  EXPECT_EQ(mktime(&from_wide), expected);

  // A name that is not UTF-8 is reached by its bytes in the narrow form.
  const std::string raw = (dir / "bad\xFF.txt").string();
  { std::ofstream(raw) << "x"; }
  tm from_raw{};
  ASSERT_TRUE(_GetFileCreationDate(raw, from_raw));
  EXPECT_EQ(mktime(&from_raw), StatCreationTime(raw));

  // Missing files leave the result untouched in both forms; so does a wide
  // path that cannot name a file (a lone surrogate).
  tm untouched{};
  untouched.tm_mday = 17;
  EXPECT_FALSE(_GetFileCreationDate(std::wstring(L"/no/such/dir/file.pdf"), untouched));
  EXPECT_FALSE(_GetFileCreationDate(std::wstring(L"/tmp/x\xD800y"), untouched));
  EXPECT_FALSE(_GetFileCreationDate(std::wstring(), untouched));
  EXPECT_EQ(untouched.tm_mday, 17);
  std::filesystem::remove_all(dir);
}
