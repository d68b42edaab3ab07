// The plug-ins configuration file: the writer byte for byte, the reader's
// rules, saving, and the registration time text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "PluginsConfig.h"
#include "RunTool.h"
#include "TimeText.h"
#include "fresh_process.h"
#include "support-proxy/conv.h"

namespace fs = std::filesystem;
using PluginHost::PluginConfig;
using PluginHost::PluginsConfig;

namespace {

// Sets the fields directly, so the registration time is the given text. The four-argument
// constructor used in the last test takes it from the clock instead.
PluginConfig::Ptr Entry(std::wstring name, std::wstring path, int32_t api, int32_t version, std::wstring time) {
  auto e = std::make_shared<PluginConfig>();
  e->name = std::move(name);
  e->path = std::move(path);
  e->apiVersion = api;
  e->version = version;
  e->registrationTime = std::move(time);
  return e;
}

const std::wstring kOddName = L"Gr\u00FC\u00DFe \"q\" back\\slash \x01\t\x7F\U0001F600.so";

PluginConfig::List GoldenEntries() {
  return {Entry(kOddName, L"/opt/Plug Ins/Gr\u00FC\u00DFe.so", 0x01000001, 7, L"2014-03-07 09:05:03"),
          Entry(L"plain.so", L"/p/plain.so", 0, -1, L"")};
}

std::string Golden() { return testenv::ReadFile(std::string(PLUGIN_HOST_TEST_DATA) + "/golden_config.json"); }

std::string Written(const PluginConfig::List& entries) {
  std::ostringstream out;
  PluginConfig::Serialize(out, entries);
  return out.str();
}

// The code points of a text, as python prints them below.
std::string CodePoints(const std::wstring& text) {
  std::string out;
  // Holds the longest piece: a space, eight hex digits and the final null make 10 characters.
  char buf[16];
  for (wchar_t c : text) {
    // No space goes before the first code point, which matches python's " ".join.
    std::snprintf(buf, sizeof buf, "%s%X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

std::string ConfigFile(const std::string& name) { return testenv::Folder("config") + "/" + name; }

}  // namespace

TEST(PluginsConfigWriter, EqualsTheHandWrittenFileAndReadsBackInPython) {
  const std::string written = Written(GoldenEntries());
  EXPECT_EQ(written, Golden());
  // The loop variable is unsigned because a signed char of 0x80 or above would be negative and
  // pass the check.
  for (unsigned char c : written) EXPECT_LT(c, 0x80) << "the file is ASCII";

  const std::string file = ConfigFile("golden-copy.json");
  testenv::WriteFile(file, written);
  // A second JSON parser checks the escapes independently of our reader. It prints names and paths
  // as hex code points, so the comparison does not depend on python's output encoding. Python
  // joins a surrogate pair, so the emoji comes back as 1F600.
  const auto r = orlo_test::RunTool(
      "python3 -c 'import json,sys\n"
      "for e in json.load(open(sys.argv[1])):\n"
      "  print(\" \".join(\"%X\" % ord(c) for c in e[\"PLUGIN_NAME\"]))\n"
      "  print(\" \".join(\"%X\" % ord(c) for c in e[\"PLUGIN_PATH\"]))\n"
      "  print(e[\"PLUGIN_VERSION\"], e[\"PLUGIN_API_VERSION\"], e[\"PLUGIN_REGISTRATION_TIME\"])' " +
      orlo_test::Quote(file));
  ASSERT_EQ(r.status, 0) << r.output;
  std::string expected;
  // The order follows the script's last print: version, API version, time. The first entry gives
  // "7 16777217 2014-03-07 09:05:03"; the second gives "-1 0 " with a trailing space, because its
  // time is empty and print still writes the separator.
  for (const auto& e : GoldenEntries())
    expected += CodePoints(e->name) + "\n" + CodePoints(e->path) + "\n" + std::to_string(e->version) + " " +
                std::to_string(e->apiVersion) + " " + conv::w2a(e->registrationTime) + "\n";
  EXPECT_EQ(r.output, expected);

  // And our own reader gets the same values back.
  std::istringstream in(written);
  const PluginConfig::List read = PluginConfig::Deserialize(in);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]->name, kOddName);
  EXPECT_EQ(read[0]->path, GoldenEntries()[0]->path);
  EXPECT_EQ(read[1]->version, -1);
}

TEST(PluginsConfigWriter, CharactersThatAreNoCharacterBecomeTheReplacement) {
  const std::wstring lone = std::wstring(1, static_cast<wchar_t>(0xD800)) + static_cast<wchar_t>(0x110000);
  const std::string written = Written({Entry(lone, L"", 0, 0, L"")});
  EXPECT_NE(written.find("\"\\uFFFD\\uFFFD\""), std::string::npos) << written;
}

// One input text and what must come out of it. An empty names list means that nothing is read, and
// firstVersion is then not looked at.
struct ReaderCase {
  const char* what;
  std::string text;
  std::vector<std::wstring> names;  // the entries read, by name
  int32_t firstVersion = 0;
};

TEST(PluginsConfigReader, Cases) {
  // A reader that recursed once per bracket without a limit could run out of stack on this.
  std::string deep(100000, '[');
  // The first case holds 2^32 + 1, whose low 32 bits are 1. In the cases that fail the whole read,
  // a good first entry must be dropped together with the bad one.
  const std::vector<ReaderCase> cases = {
      {"a version above 32 bits keeps its low bits", R"([{"PLUGIN_NAME":"a.so","PLUGIN_VERSION":4294967297}])", {L"a.so"}, 1},
      {"a negative version", R"([{"PLUGIN_NAME":"a.so","PLUGIN_VERSION":-2}])", {L"a.so"}, -2},
      {"a string version fails the whole read", R"([{"PLUGIN_NAME":"a.so"},{"PLUGIN_VERSION":"1"}])", {}},
      {"a real version fails the whole read", R"([{"PLUGIN_NAME":"a.so","PLUGIN_VERSION":1.5}])", {}},
      {"a number name fails the whole read", R"([{"PLUGIN_NAME":5}])", {}},
      {"the later of two keys wins", R"([{"PLUGIN_NAME":"a.so","PLUGIN_NAME":"b.so"}])", {L"b.so"}},
      {"other keys are ignored", R"([{"X":{"y":[1]},"PLUGIN_NAME":"a.so","plugin_name":"c.so"}])", {L"a.so"}},
      {"no name is an empty name", R"([{"PLUGIN_PATH":"/x/a.so"}])", {L""}},
      {"an empty array", "[]", {}},
      {"an empty file", "", {}},
      {"an array with a string", R"([{"PLUGIN_NAME":"a.so"},"s"])", {}},
      {"an object at the top", R"({"PLUGIN_NAME":"a.so"})", {}},
      {"not JSON", "PLUGIN_NAME = a.so", {}},
      {"truncated", R"([{"PLUGIN_NAME":"a.so")", {}},
      {"deeply nested", deep, {}},
      {"whitespace and member order do not matter",
       " [ {\n\"PLUGIN_VERSION\" :3 ,\t\"PLUGIN_NAME\":\"a.so\"} ]\n", {L"a.so"}, 3},
  };
  const std::string file = ConfigFile("reader.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testenv::WriteFile(file, c.text);
    // The constructor reads the file. Each case needs a new object, since a failed LoadConfig
    // keeps the entries of an earlier read and would hide the empty result.
    PluginsConfig config(conv::a2w(file));
    std::vector<std::wstring> names;
    for (const auto& e : config.Entries()) names.push_back(e->name);
    EXPECT_EQ(names, c.names);
    // Guards the index below: with no names expected there may be no first entry.
    if (!c.names.empty()) {
      EXPECT_EQ(config.Entries()[0]->version, c.firstVersion);
      EXPECT_FALSE(config.Exists(L"x.so"));
    }
  }
}

TEST(PluginsConfigReader, AFailedReadKeepsTheEntriesAlreadyHeldAndExistsIsCaseSensitive) {
  const std::string file = ConfigFile("keep.json");
  testenv::WriteFile(file, R"([{"PLUGIN_NAME":"form-plugin.so"}])");
  PluginsConfig config(conv::a2w(file));
  testenv::WriteFile(file, "[{");
  // LoadConfig on the broken file leaves the old list alone, while Load further down, on the same
  // file, ends with an empty one.
  config.LoadConfig();
  ASSERT_EQ(config.Entries().size(), 1u);
  EXPECT_TRUE(config.Exists(L"form-plugin.so"));
  EXPECT_FALSE(config.Exists(L"Form-Plugin.so"));
  EXPECT_EQ(config.Find(L"Form-Plugin.so"), nullptr);
  config.Load();
  EXPECT_TRUE(config.Entries().empty());
}

TEST(PluginsConfigReader, AHugeFileIsNoConfiguration) {
  const std::string file = ConfigFile("huge.json");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "[{\"PLUGIN_NAME\":\"a.so\"}";
    const std::string pad(1 << 20, ' ');
    // With <= the loop writes one block more than the limit has whole MiB, so the file exceeds the
    // limit even if that is no multiple of 1 MiB. The padding is plain whitespace, which leaves
    // the JSON valid, so only the size can make the read fail.
    for (std::uintmax_t n = 0; n <= PluginsConfig::kMaxFileSize >> 20; ++n) out << pad;
    out << "]";
  }
  PluginsConfig config(conv::a2w(file));
  EXPECT_TRUE(config.Entries().empty());
  fs::remove(file);
}

TEST(PluginsConfigSave, ReplacesTheWholeFileAndAnEmptyListLeavesAnEmptyFile) {
  const std::string file = ConfigFile("save/sub/plugins_config.json");
  // Clears what an earlier run left, so that Save has to make both folder levels itself.
  fs::remove_all(testenv::Folder("config") + "/save");
  PluginsConfig config(conv::a2w(file));
  for (const auto& e : GoldenEntries()) config.AddPluginConfig(e);
  config.Save();  // makes the folders too
  EXPECT_EQ(testenv::ReadFile(file), Golden());

  config.RemovePluginConfig(*Entry(L"plain.so", L"/other/plain.so", 0, 0, L""));
  EXPECT_EQ(config.Entries().size(), 2u) << "name and path must both match";
  // Version, API version and time differ from the stored entry, which shows that they play no part
  // in the match.
  config.RemovePluginConfig(*Entry(L"plain.so", L"/p/plain.so", 0, 0, L""));
  config.Save();
  const std::string shorter = testenv::ReadFile(file);
  EXPECT_EQ(shorter, Written({GoldenEntries()[0]}));
  EXPECT_EQ(shorter.back(), '\n');

  config.RemovePluginConfig(*GoldenEntries()[0]);
  config.Save();
  EXPECT_TRUE(fs::exists(file));
  // No entries means zero bytes, not "[]", and the reader takes such a file as an empty
  // configuration.
  EXPECT_EQ(testenv::ReadFile(file), "");
  EXPECT_TRUE(PluginsConfig(conv::a2w(file)).Entries().empty());
}

TEST(PluginsConfigSave, AFolderThatCannotBeMadeOrNoPathSavesNothingQuietly) {
  // A regular file stands where the parent folder should be, so making the folder fails whatever
  // rights the user has.
  const std::string blocker = ConfigFile("plain-file");
  testenv::WriteFile(blocker, "not a folder");
  PluginsConfig config(conv::a2w(blocker + "/plugins_config.json"));
  EXPECT_TRUE(config.Entries().empty());
  config.AddPluginConfig(GoldenEntries()[1]);
  config.Save();
  EXPECT_EQ(testenv::ReadFile(blocker), "not a folder");

  PluginsConfig none(L"");
  none.AddPluginConfig(GoldenEntries()[1]);
  none.Save();
  // The failed save does not cost the entry held in memory.
  EXPECT_EQ(none.Entries().size(), 1u);
}

TEST(PluginsConfigTime, DefaultFormatAndTheRegistrationTime) {
  namespace pt = boost::posix_time;
  const pt::ptime t(boost::gregorian::date(2014, 3, 7), pt::hours(9) + pt::minutes(5) + pt::seconds(3));
  EXPECT_EQ(Time::TimeSerialize(t), L"2014-03-07 09:05:03");
  EXPECT_EQ(Time::Serialize(t, L"%d.%m.%Y"), L"07.03.2014");
  EXPECT_EQ(Time::TimeSerialize(pt::ptime(pt::not_a_date_time)), L"not-a-date-time");

  // The clock is read on both sides of the constructor, because a second may turn in between; the
  // entry must carry one of the two texts.
  const std::wstring before = Time::TimeSerialize(pt::second_clock::local_time());
  const PluginConfig entry(L"a.so", L"/x/a.so", 1, 2);
  const std::wstring after = Time::TimeSerialize(pt::second_clock::local_time());
  const std::wstring shape = L"0000-00-00 00:00:00";
  ASSERT_EQ(entry.registrationTime.size(), shape.size());
  // A '0' in the shape stands for any digit; every other character must match exactly.
  for (std::size_t i = 0; i < shape.size(); ++i)
    EXPECT_EQ(shape[i] == L'0' ? std::iswdigit(entry.registrationTime[i]) != 0 : entry.registrationTime[i] == shape[i],
              true)
        << i;
  EXPECT_TRUE(entry.registrationTime == before || entry.registrationTime == after);
}
