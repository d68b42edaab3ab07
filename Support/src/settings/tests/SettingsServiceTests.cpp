// The settings storage service: its calling contract, and its files across
// processes, threads, crashes and damage.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fresh_process.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/SLSettings.h"
#include "support-proxy/settings/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr SLSettingType kUser = SLSettingScope::kUser;

// EXPECT is used because ASSERT can only stand in a function that returns void. A null pointer is
// therefore reported but still handed back, and a caller that would dereference it has to check it
// again.
SODetails::BasicServiceObjectPtr<SLSettings> Service() {
  auto s = SP::GetServiceAs<SLSettings>("SLSettings");
  EXPECT_TRUE(s);
  return s;
}

std::string UserFile(const std::string& home) { return home + "/.orlopdf/settings-user.json"; }

// The error_code overload turns a folder that cannot be opened into an empty list instead of an
// exception, so a folder that does not exist yet can be polled. The names are sorted because
// directory order is unspecified.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool HasFileStartingWith(const std::string& folder, const std::string& prefix) {
  // rfind with position 0 can match only at the start of the name, so this is a prefix test that
  // does not search the rest of the name.
  for (const auto& n : FilesIn(folder))
    if (n.rfind(prefix, 0) == 0) return true;
  return false;
}

// The steps build on each other: the text "k" and the bytes "b" stored early on are what the later
// reads with wrong types run into. The Contract section is deleted first and last, so values from
// an earlier run cannot change the answers.
TEST(SLSettings, CallingContract) {
  auto s = Service();
  ASSERT_TRUE(s);
  // The size is pinned at 19 pointers, which is 152 bytes where a pointer has 8. Adding or
  // removing a member of the structure changes the layout callers rely on and shows up here.
  EXPECT_EQ(s->so_size, 19 * sizeof(void*));
  const wchar_t* sec = L"Contract\\Section";
  s->DeleteSection(kUser, L"Contract");

  // Missing sections and values: the existence tests answer 0, reads fail.
  int32_t flag = 7;
  // The flag starts at 7, so reading 0 afterwards proves that the call wrote its answer and did
  // not just leave the variable alone.
  EXPECT_EQ(s->IsKeyExists(kUser, sec, &flag), 0);
  EXPECT_EQ(flag, 0);
  flag = 7;
  EXPECT_EQ(s->IsValueExist(kUser, sec, L"k", &flag), 0);
  EXPECT_EQ(flag, 0);
  int32_t i = 99;
  // This failure arrives as an exception, which Raised catches and hands back. A buffer that is
  // too small is different: further down, that code comes back as the return value.
  const auto missing = testenv::Raised([&] { s->GetValueInt(kUser, sec, L"k", &i); });
  EXPECT_EQ(missing.GetCode(), 8);
  EXPECT_EQ(missing.GetMessage(), L"SLSettings::GetValueInt() failed, code: 8");
  // A failed read leaves the caller's variable as it was, so a default put there beforehand
  // survives.
  EXPECT_EQ(i, 99);
  int32_t type = 0;
  EXPECT_EQ(testenv::Raised([&] { s->GetValueType(kUser, sec, L"k", &type); }).GetCode(), 8);

  // A set creates its section.
  EXPECT_EQ(s->SetValueString(kUser, sec, L"k", L"hello", 5), 0);
  // Only Contract\Section was named in the set, yet its parent Contract exists now too.
  EXPECT_EQ(s->IsKeyExists(kUser, L"Contract", &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(s->GetValueType(kUser, sec, L"k", &type), 0);
  EXPECT_EQ(type, SLSettingValue::kString);

  // The two-call protocol of texts.
  int32_t length = 0;
  // A null buffer asks for the length alone. The 5 counts the characters of "hello" without a
  // terminator.
  EXPECT_EQ(s->GetValueString(kUser, sec, L"k", nullptr, &length), 0);
  EXPECT_EQ(length, 5);
  wchar_t small[4] = {L'x', L'x', L'x', L'x'};
  length = 3;
  // With room for 3 of 5 characters the call returns 10, puts the needed 5 into length and copies
  // nothing, not even a part that would fit.
  EXPECT_EQ(s->GetValueString(kUser, sec, L"k", small, &length), 10);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(small[0], L'x');
  wchar_t full[6] = {L'x', L'x', L'x', L'x', L'x', L'x'};
  // The length passed leaves out the terminator, but the terminator is written: the array is all x
  // beforehand, so the comparison holds only if full[5] became zero. A caller must allocate one
  // element more than the length it passes.
  length = 5;
  EXPECT_EQ(s->GetValueString(kUser, sec, L"k", full, &length), 0);
  EXPECT_EQ(std::wstring(full), L"hello");

  // Bytes: the same protocol.
  const uint8_t bytes[3] = {1, 2, 3};
  EXPECT_EQ(s->SetValueBinary(kUser, sec, L"b", bytes, 3), 0);
  int32_t size = 0;
  EXPECT_EQ(s->GetValueBinary(kUser, sec, L"b", nullptr, &size), 0);
  EXPECT_EQ(size, 3);
  uint8_t two[2] = {0, 0};
  size = 2;
  // Here too the needed size is reported and the buffer stays untouched.
  EXPECT_EQ(s->GetValueBinary(kUser, sec, L"b", two, &size), 10);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(two[0], 0);

  // The stored type is kept: reading it as another type fails.
  EXPECT_EQ(testenv::Raised([&] { s->GetValueInt(kUser, sec, L"k", &i); }).GetCode(), 3);
  uint32_t u = 0;
  EXPECT_EQ(testenv::Raised([&] { s->GetValueLong(kUser, sec, L"b", &u); }).GetCode(), 3);

  // Bad arguments.
  EXPECT_EQ(testenv::Raised([&] { s->SetValueInt(2, sec, L"k", 1); }).GetCode(), 3);
  EXPECT_EQ(testenv::Raised([&] { s->SetValueInt(kUser, nullptr, L"k", 1); }).GetCode(), 3);
  EXPECT_EQ(testenv::Raised([&] { s->SetValueInt(kUser, sec, nullptr, 1); }).GetCode(), 3);
  // The length is checked as well as the pointer: a negative one is refused even with a valid
  // text, and a null text is refused when a length of 4 claims there are characters.
  EXPECT_EQ(testenv::Raised([&] { s->SetValueString(kUser, sec, L"k", L"x", -1); }).GetCode(), 3);
  EXPECT_EQ(testenv::Raised([&] { s->SetValueString(kUser, sec, L"k", nullptr, 4); }).GetCode(), 3);
  EXPECT_EQ(testenv::Raised([&] { s->SetValueBinary(kUser, sec, L"b", bytes, -3); }).GetCode(), 3);
  // A null buffer is allowed only as the length query, so the length pointer itself may not be
  // null.
  EXPECT_EQ(testenv::Raised([&] { s->GetValueString(kUser, sec, L"k", nullptr, nullptr); }).GetCode(), 3);
  EXPECT_EQ(testenv::Raised([&] { s->EnumerateChildNodes(kUser, sec, nullptr); }).GetCode(), 3);
  EXPECT_EQ(testenv::Raised([&] { s->ReservedSlot6(kUser); }).GetCode(), 8);
  EXPECT_EQ(testenv::Raised([&] { s->ReservedSlot7(kUser); }).GetCode(), 8);

  // Deleting and clearing what does not exist succeeds.
  EXPECT_EQ(s->DeleteKey(kUser, L"Contract\\Nothing", L"k"), 0);
  EXPECT_EQ(s->DeleteSection(kUser, L"Contract\\Nothing"), 0);
  EXPECT_EQ(s->ClearSection(kUser, L"Contract\\Nothing"), 0);
  // The three calls above must not create the section they were asked to remove or clear.
  EXPECT_EQ(s->IsKeyExists(kUser, L"Contract\\Nothing", &flag), 0);
  EXPECT_EQ(flag, 0);
  s->DeleteSection(kUser, L"Contract");
}

// Section and key names that a file format could mangle.
const std::vector<std::wstring> kOddNames = {
    L"quote\"d", L"new\nline\ttab", L"..", L"/etc/passwd", L"%s%n%x", L"caf\u00e9 \u65e5\u672c",
    L"\U0001F600", std::wstring(1, static_cast<wchar_t>(0xD800)), std::wstring(1, static_cast<wchar_t>(0x7FFFFFFF)),
    L"{\"values\":[]}", L" ", L"",
};

// The remainder is below 0xD000, so the characters run from U+0020 to U+D01F: no nul and no
// surrogate, but many that take several bytes in UTF-8. With seed 1 the first is 0x21 and the
// second is 32 + 7920 = 0x1F10. The same arguments give the same text, so the reading process can
// rebuild it.
std::wstring Payload(size_t n, wchar_t seed) {
  std::wstring text(n, L'\0');
  for (size_t k = 0; k < n; ++k) text[k] = static_cast<wchar_t>(L' ' + (seed + k * 7919) % 0xD000);
  return text;
}

// 131 is odd, so every run of 256 bytes contains each byte value once. The first three are 7, 138
// and 13, the last being 269 modulo 256.
std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> out(n);
  for (size_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(k * 131 + 7);
  return out;
}

// The writer and the reader are separate processes, so a value can reach the second one only
// through the files. The checks between them look at the files themselves, after the writer is
// done.
TEST(SLSettingsFiles, WhatOneProcessWritesAnotherReads) {
  const std::string home = testenv::Folder("cross-process-home");
  testenv::InFreshProcess(home, [] {
    auto user = Settings::UserSettings(L"Cross");
    user->ValueInt(L"int", -7);
    user->ValueLong(L"long", -1);
    user->ValueBool(L"bool", true);
    // The length of 3 is needed: built from the literal alone, the string would end at the nul and
    // the b behind it would never be tested.
    user->ValueString(L"with nul", std::wstring(L"a\0b", 3));
    user->ValueString(L"large", Payload(4 << 20, 1));
    const auto bytes = Bytes(2 << 20);
    user->ValueBinary(L"bytes", bytes.data(), static_cast<int>(bytes.size()));
    Settings::AppSettings(L"Cross")->ValueInt(L"app", 5);
    for (size_t i = 0; i < kOddNames.size(); ++i) {
      // Each odd name serves as section name, as key and as the start of the text. The index shows
      // mix-ups: if two names fell together, the later one would overwrite the number of the
      // earlier.
      auto node = user->Node(L"Odd")->Node(kOddNames[i]);
      node->ValueString(kOddNames[i], kOddNames[i] + L"!");
      node->ValueInt(L"index", static_cast<int>(i));
    }
    // A path with empty names and a trailing backslash.
    Settings::UserSettings(L"Cross\\\\empty\\")->ValueInt(L"v", 3);
  });
  // Private to the user; no temporary file left behind.
  struct stat st {};
  ASSERT_EQ(::stat(UserFile(home).c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions, which must be read
  // and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(HasFileStartingWith(home + "/.orlopdf", ".settings-user.json.tmp"));
  EXPECT_TRUE(fs::exists(home + "/.orlopdf/settings-application.json"));

  testenv::InFreshProcess(home, [] {
    auto user = Settings::UserSettings(L"Cross");
    EXPECT_EQ(user->ValueInt(L"int"), -7);
    // The -1 written by the first process wraps to 2^32 - 1 in the unsigned 32-bit value.
    EXPECT_EQ(user->ValueLong(L"long"), 4294967295u);
    EXPECT_TRUE(user->ValueBool(L"bool"));
    EXPECT_EQ(user->ValueString(L"with nul"), std::wstring(L"a\0b", 3));
    EXPECT_TRUE(user->ValueString(L"large") == Payload(4 << 20, 1));
    const auto bytes = Bytes(2 << 20);
    // ValueBinary both writes and reads with three arguments; the const reference selects the
    // reading form.
    const Settings::ISettingsNode& reader = *user;
    int size = 0;
    // As in the raw interface, a null buffer only fetches the size, and the second call fills a
    // buffer of that size.
    reader.ValueBinary(L"bytes", nullptr, size);
    // A failed ASSERT leaves just this lambda, before the second read is given a buffer that does
    // not fit the reported size.
    ASSERT_EQ(size, static_cast<int>(bytes.size()));
    std::vector<uint8_t> back(bytes.size());
    reader.ValueBinary(L"bytes", back.data(), size);
    EXPECT_TRUE(back == bytes);
    EXPECT_EQ(Settings::AppSettings(L"Cross")->ValueInt(L"app"), 5);
    // The two scopes are kept apart: "app" was stored under the same section name, but for the
    // application.
    EXPECT_FALSE(Settings::UserSettings(L"Cross")->IsValueExists(L"app"));
    auto odd = user->Node(L"Odd");
    // Twelve names must give twelve sections; fewer would mean that two names had become one on
    // the way through the file.
    EXPECT_EQ(odd->EnumerateChildNodes()->count(), kOddNames.size());
    for (size_t i = 0; i < kOddNames.size(); ++i) {
      auto node = odd->Node(kOddNames[i]);
      EXPECT_EQ(node->ValueString(kOddNames[i]), kOddNames[i] + L"!") << i;
      EXPECT_EQ(node->ValueInt(L"index"), static_cast<int>(i));
    }
    EXPECT_EQ(Settings::UserSettings(L"Cross")->Node(L"")->Node(L"empty")->Node(L"")->ValueInt(L"v"), 3);
  });
}

TEST(SLSettingsFiles, SectionsTooDeepAreRefused) {
  auto s = Service();
  std::wstring deep = L"Deep";
  // The path ends up with 301 names, Deep and 300 times d.
  for (int i = 0; i < 300; ++i) deep += L"\\d";
  EXPECT_EQ(testenv::Raised([&] { s->SetValueInt(kUser, deep.c_str(), L"k", 1); }).GetCode(), 3);
  int32_t flag = 1;
  // The existence test answers 0 for a path that is too deep, where the set above raises an error.
  // The check of Deep after it shows that the refused set created no part of the path.
  EXPECT_EQ(s->IsKeyExists(kUser, deep.c_str(), &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(s->IsKeyExists(kUser, L"Deep", &flag), 0);
  EXPECT_EQ(flag, 0);
}

// Each value is t * 1000 + v, and since v stays below 120 no two are alike: thread 3 writes 3007
// as its value 7. The first process checks the count in memory, and the second checks all 960
// values from the file, where a save that overwrote a newer one would show.
TEST(SLSettingsFiles, EightThreadsWritingAtOnceLoseNothing) {
  const std::string home = testenv::Folder("threads-home");
  constexpr int kThreads = 8, kValues = 120;
  testenv::InFreshProcess(home, [] {
    auto node = Settings::UserSettings(L"Threads");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // An exception that leaves a thread's function ends the whole process, so it is counted
        // here and reported after the join.
        try {
          // Each thread holds a node of its own, as independent callers do.
          auto mine = Settings::UserSettings(L"Threads");
          for (int v = 0; v < kValues; ++v)
            mine->ValueInt(L"t" + std::to_wstring(t) + L"v" + std::to_wstring(v), t * 1000 + v);
        } catch (const ServiceObjectException&) {
          ++failures;
        }
      });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // This node was made before the threads started, so the count also shows that it sees what was
    // written through other nodes.
    EXPECT_EQ(node->EnumerateChildValues()->count(), static_cast<unsigned long>(kThreads * kValues));
  });
  testenv::InFreshProcess(home, [] {
    auto node = Settings::UserSettings(L"Threads");
    ASSERT_EQ(node->EnumerateChildValues()->count(), static_cast<unsigned long>(kThreads * kValues));
    for (int t = 0; t < kThreads; ++t)
      for (int v = 0; v < kValues; ++v)
        ASSERT_EQ(node->ValueInt(L"t" + std::to_wstring(t) + L"v" + std::to_wstring(v)), t * 1000 + v);
  });
}

// The payload names its own number, so a file that mixed two saves would
// show. Bytes make a large file that is quick to encode: most of a save is
// then spent writing, where a kill should find it.
std::vector<uint8_t> KillPayload(uint32_t n) {
  std::vector<uint8_t> out(512 << 10);
  // The shift binds tighter than ^, so each byte mixes a pattern of its position with the low
  // eight bits of n. Payloads whose numbers differ by 256 would be identical, but the next line
  // puts the full number into the first four bytes.
  for (size_t k = 0; k < out.size(); ++k) out[k] = static_cast<uint8_t>((k * 2654435761u) >> 13 ^ n);
  std::memcpy(out.data(), &n, sizeof n);
  return out;
}

// The high half of each byte comes first, in lower case: 0xAB becomes "ab". The result is compared
// with the file's text character by character, so it has to match the form the store writes.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

void WritePayload(Settings::ISettingsNode& node, uint32_t n) {
  const auto bytes = KillPayload(n);
  node.ValueBinary(L"payload", bytes.data(), static_cast<int>(bytes.size()));
}

TEST(SLSettingsFiles, AProcessKilledDuringASaveLeavesAWholeFile) {
  const std::string home = testenv::Folder("kill-home");
  const std::string folder = home + "/.orlopdf";
  // Payload 0 is saved undisturbed first, so there is a whole file to find even if the first round
  // is killed before its rename.
  testenv::InFreshProcess(home, [] { WritePayload(*Settings::UserSettings(L"Kill"), 0); });
  ASSERT_TRUE(fs::exists(UserFile(home)));

  // In this style the child process starts the program again and runs this test from its top until
  // it reaches its own EXPECT_EXIT. Code before and between the rounds therefore runs in the
  // children as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string saved_home = std::getenv("HOME");
  ::setenv("HOME", home.c_str(), 1);
  int interrupted = 0;  // rounds that stopped between creating and renaming the new file
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // The delays go from 0 to 1350 microseconds in steps of 150.
    const int delay_us = round * 150;
    EXPECT_EXIT(
        {
          auto node = Settings::UserSettings(L"Kill");
          // Stops the process once a save has created its new file, at a
          // different point of the writing each round.
          std::thread([folder, delay_us] {
            // The process number in the prefix keeps a file left by an earlier round's process
            // from setting off the kill before this process has begun a save.
            const std::string mine = ".settings-user.json.tmp-" + std::to_string(::getpid()) + "-";
            while (!HasFileStartingWith(folder, mine)) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            ::kill(::getpid(), SIGKILL);
          }).detach();
          for (uint32_t n = 1;; ++n) WritePayload(*node, n);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // A child on its way to a later round passes here too. It must not judge or count files that
    // the parent process is looking at.
    if (testenv::InFreshChild()) continue;
    if (HasFileStartingWith(folder, ".settings-user.json.tmp")) ++interrupted;
    // The file is read as plain JSON without the service, which would move a damaged file aside
    // and start empty.
    const std::string text = testenv::ReadFile(UserFile(home));
    nlohmann::json j;
    ASSERT_NO_THROW(j = nlohmann::json::parse(text)) << text.substr(0, 200);
    std::string payload;
    for (const auto& section : j["sections"])
      for (const auto& value : section["values"])
        if (value["key"] == "payload") payload = value["value"].get<std::string>();
    // Eight hexadecimal digits are the four bytes of the number, which the next step reads.
    ASSERT_GE(payload.size(), 8u);
    uint32_t n = 0;
    // KillPayload copied the number in memory order, low byte first on a little-endian machine, so
    // the digit pairs are taken from the fourth back to the first. For 258 the text begins
    // 02010000; the pairs 00, 00, 01, 02 give 0x0102 = 258.
    for (int k = 3; k >= 0; --k) n = n << 8 | static_cast<uint32_t>(std::stoul(payload.substr(2 * k, 2), nullptr, 16));
    // The number found in the file rebuilds the entire payload it should have, so a mixture of two
    // saves or a cut one does not match.
    EXPECT_TRUE(payload == Hex(KillPayload(n))) << "payload " << n << " is not whole";
    EXPECT_FALSE(HasFileStartingWith(folder, "settings-user.json.damaged"));
  }
  ::setenv("HOME", saved_home.c_str(), 1);
  // Most rounds stop before the rename; one that renamed first still counts.
  if (!testenv::InFreshChild()) {
    // If no round had stopped in the middle of a save, the checks above would have proved nothing
    // about interrupted writing.
    EXPECT_GT(interrupted, 0);
  }

  // The next process reads the last whole save and removes the dead
  // processes' temporary files.
  testenv::InFreshProcess(home, [] {
    const auto root = Settings::UserSettings(L"Kill");
    const Settings::ISettingsNode& node = *root;
    int size = 0;
    node.ValueBinary(L"payload", nullptr, size);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    node.ValueBinary(L"payload", bytes.data(), size);
    uint32_t n = 0;
    ASSERT_GE(bytes.size(), sizeof n);
    std::memcpy(&n, bytes.data(), sizeof n);
    EXPECT_TRUE(bytes == KillPayload(n));
  });
  EXPECT_FALSE(HasFileStartingWith(folder, ".settings-user.json.tmp"));
}

TEST(SLSettingsFiles, ADamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
  // 100000 open brackets nest deep enough to exhaust the stack of a reader that calls itself for
  // each one.
  std::string deep(100000, '[');
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"garbage", "\x01\x02 not json at all"},
      {"empty", ""},
      {"truncated", "{\"format\":\"OrloPDF settings\",\"version\":1,\"values\":[{\"key\":\"a\""},
      {"foreign", "{\"some\":\"other program\"}"},
      {"wrong-types", "{\"format\":\"OrloPDF settings\",\"version\":1,\"values\":[{\"key\":\"a\",\"type\":1,"
                      "\"value\":\"text\"}],\"sections\":[]}"},
      {"out-of-range", "{\"format\":\"OrloPDF settings\",\"version\":1,\"values\":[{\"key\":\"a\",\"type\":1,"
                       "\"value\":99999999999}],\"sections\":[]}"},
      {"deep", deep},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    const std::string home = testenv::Folder(std::string("damaged-") + name);
    const std::string folder = home + "/.orlopdf";
    fs::create_directories(folder);
    // This body can run again in a restarted process. The prefix matches the settings file and its
    // damaged copy alike, so once either exists the content is not written a second time.
    if (!HasFileStartingWith(folder, "settings-user.json")) testenv::WriteFile(UserFile(home), content);
    testenv::InFreshProcess(
        home,
        [] {
          auto node = Settings::UserSettings(L"After");
          // Damage does not make the read fail; the store answers as an empty one. The set that
          // follows then writes a new file, which is checked at the end.
          EXPECT_FALSE(node->IsValueExists(L"a"));
          node->ValueInt(L"a", 1);
        },
        "settings-user.json is damaged", {{"ORLO_LOG_LEVEL", "2"}});
    // The user's file is kept under another name, byte for byte.
    std::string aside;
    // The name of the kept file goes on after the prefix, so it has to be searched for.
    for (const auto& n : FilesIn(folder))
      if (n.rfind("settings-user.json.damaged-", 0) == 0) aside = folder + "/" + n;
    ASSERT_FALSE(aside.empty());
    EXPECT_TRUE(testenv::ReadFile(aside) == content);
    EXPECT_NE(testenv::ReadFile(UserFile(home)).find("OrloPDF settings"), std::string::npos);
  }
}

// A plain file holds the name of the folder, so neither the folder nor a settings file in it can
// be created. Reads then find an empty store, and a set raises code 2.
TEST(SLSettingsFiles, AFileWhereTheUserFolderBelongs) {
  const std::string home = testenv::Folder("file-as-folder-home");
  const std::string blocker = home + "/.orlopdf";
  if (!fs::exists(blocker)) testenv::WriteFile(blocker, "in the way");
  testenv::InFreshProcess(
      home,
      [] {
        auto node = Settings::UserSettings(L"Blocked");
        EXPECT_FALSE(node->IsValueExists(L"v"));
        EXPECT_EQ(testenv::Raised([&] { node->ValueInt(L"v", 1); }).GetCode(), 2);
        // The change stays in this process although it could not be saved.
        EXPECT_EQ(node->ValueInt(L"v"), 1);
      },
      "not saved", {{"ORLO_LOG_LEVEL", "2"}});
  EXPECT_EQ(testenv::ReadFile(blocker), "in the way");
}

TEST(SLSettingsFiles, AnUnwritableUserFolderKeepsItsFile) {
  const std::string home = testenv::Folder("unwritable-home");
  const std::string folder = home + "/.orlopdf";
  // Unconditional: a fresh process counts the tests of this kind to find its own.
  testenv::InFreshProcess(home, [] { Settings::UserSettings(L"Kept")->ValueInt(L"v", 41); });
  const std::string before = testenv::ReadFile(UserFile(home));
  ::chmod(UserFile(home).c_str(), 0644);
  ::chmod(folder.c_str(), 0555);
  testenv::InFreshProcess(
      home,
      [] {
        // Permission bits do not hold back root. The privileges are dropped before the service is
        // first used, so that its file access already runs under the restrictions.
        testenv::DropPrivileges();
        auto node = Settings::UserSettings(L"Kept");
        EXPECT_EQ(node->ValueInt(L"v"), 41);
        // A folder with mode 0555 takes no new entries, so the temporary file of a save cannot be
        // created in it, while the old file stays readable.
        EXPECT_EQ(testenv::Raised([&] { node->ValueInt(L"v", 42); }).GetCode(), 2);
      },
      "not saved", {{"ORLO_LOG_LEVEL", "2"}});
  EXPECT_EQ(testenv::ReadFile(UserFile(home)), before);
}

TEST(SLSettingsFiles, AFileThatCannotBeReadIsNeverReplaced) {
  const std::string home = testenv::Folder("unreadable-home");
  const std::string folder = home + "/.orlopdf";
  // Unconditional: a fresh process counts the tests of this kind to find its own.
  testenv::InFreshProcess(home, [] { Settings::UserSettings(L"Kept")->ValueInt(L"v", 41); });
  const std::string before = testenv::ReadFile(UserFile(home));
  // The folder lets anyone replace the file; only reading it is refused.
  ::chmod(UserFile(home).c_str(), 0600);
  ::chmod(folder.c_str(), 0777);
  testenv::InFreshProcess(
      home,
      [] {
        testenv::DropPrivileges();
        auto node = Settings::UserSettings(L"Kept");
        // The 41 is in the file but cannot be read, so the value looks missing.
        EXPECT_FALSE(node->IsValueExists(L"v"));
        // The store in memory lacks the 41, so saving it would wipe out what the file holds. The
        // set is refused with code 2, although the folder would permit the replacement.
        EXPECT_EQ(testenv::Raised([&] { node->ValueInt(L"v", 42); }).GetCode(), 2);
      },
      "Cannot read the settings file", {{"ORLO_LOG_LEVEL", "2"}});
  EXPECT_EQ(testenv::ReadFile(UserFile(home)), before);
}

}  // namespace
