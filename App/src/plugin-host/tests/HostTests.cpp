// The plug-in host through its "PluginHostService" service, as the
// application and other modules reach it, over folders of test plug-ins;
// and orlo-plugin-check over such a folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunTool.h"
#include "fresh_process.h"
#include "plugin-host/details/PluginHostService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/path_helper.h"
#include "support-proxy/typed-settings/Options.h"

namespace fs = std::filesystem;

namespace {

using HostPtr = SODetails::BasicServiceObjectPtr<PluginHostService>;
using ObjectPtr = SODetails::BasicServiceObjectPtr<PluginObject>;
using Lines = std::vector<std::string>;

// Shares a bit with any plug-in type other than 0, so no such plug-in is dropped for its type.
constexpr uint32_t kAllTypes = 0xFFFFFFFFu;
constexpr int32_t kPathError = 0x50011;

const std::string kLog = testenv::Root() + "/calls.log";
// Runs during static initialization, so the variable is set before the first test loads a plug-in.
// It must stay below kLog, which it reads.
const bool kLogSet = ::setenv("ORLO_TEST_PLUGIN_LOG", kLog.c_str(), 1) == 0;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Callers therefore
// assert the pointer again before they use it.
HostPtr Host() {
  HostPtr host = SP::GetServiceAs<PluginHostService>("PluginHostService");
  EXPECT_TRUE(host);
  return host;
}

std::string Fixture(const std::string& name) { return std::string(ORLO_STAGE_DIR) + "/tests/fixtures/" + name + ".so"; }

// A folder of plug-ins for one test: fixtures copied under the names given.
struct PluginFolder {
  // Starts from an empty folder, so files of an earlier run cannot load along. Nothing is removed
  // at the end.
  explicit PluginFolder(const std::string& name) : path(testenv::Folder("plugins/" + name)) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  std::string Add(const std::string& fixture, const std::string& name) const {
    fs::copy_file(Fixture(fixture), path + "/" + name, fs::copy_options::overwrite_existing);
    return path + "/" + name;
  }
  std::wstring W() const { return conv::a2w(path); }
  std::string path;
};

// Returns the lines written since the last call and empties the file, so each check sees only the
// calls made after the previous one. A log that does not exist yet counts as empty.
Lines TakeLog() {
  Lines lines;
  std::ifstream in(kLog);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  std::ofstream(kLog, std::ios::trunc);
  return lines;
}

// The lines of `log` that name `call`.
Lines Calls(const Lines& log, const std::string& call) {
  // Matches the call as a whole last word, with the space before it: "b.so DeInit" is not taken
  // for "Init". The size check keeps the subtraction from wrapping on short lines. What comes back
  // is the file names, in log order.
  Lines out;
  for (const auto& l : log)
    if (l.size() > call.size() && l.compare(l.size() - call.size() - 1, std::string::npos, " " + call) == 0)
      out.push_back(l.substr(0, l.size() - call.size() - 1));
  return out;
}

// Tells whether a library is still in this process: the lines of /proc/self/maps end with the path
// of the mapped file. The full path is needed, because a bare file name would match the same name
// in any folder.
bool Mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), std::string::npos, path) == 0) return true;
  return false;
}

struct Seen {
  std::string file;  // file name of the module
  int32_t code = 0;
  std::wstring message;
  bool loaded = false;
};

// Copies all values out of the object, so the result stays usable after the object is released and
// its module is unloaded.
Seen Describe(PluginObject& p) {
  Seen s;
  const wchar_t* path = nullptr;
  p.GetModulePath(&path);
  s.file = fs::path(conv::w2a(path)).filename().string();
  SLStringWRefImpl::Holder message;
  p.GetError(&s.code, message.get());
  s.message = message.Text();
  int32_t loaded = 0;
  p.IsPluginLoaded(&loaded);
  s.loaded = loaded != 0;
  return s;
}

// Reads one of the host's two lists in order. Count and lookups are separate calls, so no other
// thread may load or unload plug-ins meanwhile.
std::vector<Seen> List(PluginHostService& host, bool corrupted) {
  std::vector<Seen> out;
  uint32_t n = 0;
  corrupted ? host.GetCorruptedPluginsCount(&n) : host.GetPluginsCount(&n);
  for (uint32_t i = 0; i < n; ++i) {
    PluginObject* raw = nullptr;
    corrupted ? host.GetCorruptedPluginByIndex(i, &raw) : host.GetPluginByIndex(i, &raw);
    // The lookup hands over a reference; Attach takes it without adding one, and it is released at
    // the end of each round.
    ObjectPtr object = ObjectPtr::Attach(raw);
    out.push_back(Describe(*object));
  }
  return out;
}

Lines Files(const std::vector<Seen>& seen) {
  Lines files;
  for (const auto& s : seen) files.push_back(s.file);
  return files;
}

std::string ConfigText() { return testenv::ReadFile(conv::w2a(PathHelper::GetPluginsConfigPath())); }
bool Recorded(const std::string& name) {
  // The spaces around the colon are part of the writer's format, so a change there breaks this
  // search. The closing quote keeps "a.so" from matching a longer name.
  return ConfigText().find("\"PLUGIN_NAME\" : \"" + name + "\"") != std::string::npos;
}

// The host is shared by the tests of this process, so each one that loads plug-ins ends with this.
// DeInit comes before unloading, while the libraries are still there, and the log is emptied for
// the next test.
void ShutDown(PluginHostService& host) {
  host.DeInitPlugins();
  host.UnloadPlugins();
  TakeLog();
}

}  // namespace

TEST(PluginHostLoad, OrderIgnoredEntriesAndTheCallsOfTwoRuns) {
  auto host = Host();
  ASSERT_TRUE(host);
  TakeLog();
  PluginFolder dir("order");
  // Copies of one fixture, so only the names differ. Sorting goes by character value, which puts
  // "B.so" (0x42) before "a.so" (0x61); "x.SO" is passed over because the extension is compared
  // with its case.
  for (const char* name : {"b.so", "a.so", "B.so", "x.SO"}) dir.Add("test-plugin-good", name);
  // A folder and a symbolic link with fitting names: neither may be loaded, and the link would
  // otherwise bring in a.so a second time.
  fs::create_directories(dir.path + "/x.so");
  fs::create_symlink(dir.path + "/a.so", dir.path + "/link.so");
  const std::string nomain = dir.Add("raw-plugin-nomain", "nomain.so");
  testenv::WriteFile(dir.path + "/notelf.so", "#!/bin/sh\necho not a library\n");
  const std::string good = testenv::ReadFile(Fixture("test-plugin-good"));
  // Keeps the ELF header but loses the rest, so it gets past a look at the first bytes and fails
  // only when it is opened.
  testenv::WriteFile(dir.path + "/truncated.so", good.substr(0, good.size() / 3));

  // Loading goes in two passes, as the log below shows: first every candidate library is opened,
  // then each plug-in goes through PluginMain, handshake and registration before the next one
  // starts.
  ASSERT_EQ(host->LoadPlugins(dir.W().c_str(), kAllTypes), 0);
  EXPECT_EQ(Files(List(*host, false)), (Lines{"B.so", "a.so", "b.so"}));
  EXPECT_TRUE(List(*host, true).empty());
  // The libraries' own start-up code runs when the host opens them; those
  // that are no plug-ins are closed again.
  EXPECT_EQ(TakeLog(), (Lines{"B.so Load", "a.so Load", "b.so Load", "nomain.so Load", "B.so Main", "B.so Handshake",
                              "B.so Register", "a.so Main", "a.so Handshake", "a.so Register", "b.so Main",
                              "b.so Handshake", "b.so Register"}));
  // Files that are no plug-ins must leave neither a mapped library nor an entry in the corrupted
  // list.
  EXPECT_FALSE(Mapped(nomain));
  EXPECT_FALSE(Mapped(dir.path + "/notelf.so"));
  EXPECT_FALSE(Mapped(dir.path + "/truncated.so"));
  EXPECT_TRUE(Mapped(dir.path + "/a.so"));
  for (const char* name : {"B.so", "a.so", "b.so"}) EXPECT_TRUE(Recorded(name)) << name;
  EXPECT_FALSE(Recorded("x.SO"));

  host->InitPlugins();
  EXPECT_EQ(Calls(TakeLog(), "Init"), (Lines{"B.so", "a.so", "b.so"}));
  host->DeInitPlugins();
  EXPECT_EQ(Calls(TakeLog(), "DeInit"), (Lines{"B.so", "a.so", "b.so"}));
  host->UnloadPlugins();
  EXPECT_EQ(Calls(TakeLog(), "Cleanup"), (Lines{"B.so", "a.so", "b.so"}));
  // Starts at 1 so that the 0 has to come from the call.
  uint32_t n = 1;
  host->GetPluginsCount(&n);
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(Mapped(dir.path + "/a.so"));

  // A second run: recorded plug-ins are not registered again.
  host->LoadPlugins(dir.W().c_str(), kAllTypes);
  // The names recorded by the first run are what suppresses Register here, while Init runs again
  // in every run.
  host->InitPlugins();
  const Lines second = TakeLog();
  EXPECT_TRUE(Calls(second, "Register").empty());
  EXPECT_EQ(Calls(second, "Init"), (Lines{"B.so", "a.so", "b.so"}));
  ShutDown(*host);
}

TEST(PluginHostLoad, FailuresLandInTheCorruptedListWithTheirCodes) {
  auto host = Host();
  ASSERT_TRUE(host);
  TakeLog();
  PluginFolder dir("failures");
  const std::string full = dir.path + "/";
  // One fixture per way to fail, next to a good one. The "f-" names keep the records of this test
  // apart from those of the others, as they all share one configuration file.
  for (const auto& [fixture, name] : std::vector<std::pair<std::string, std::string>>{
           {"test-plugin-good", "f-good.so"}, {"test-plugin-api", "f-api.so"}, {"raw-plugin-size0", "f-size0.so"},
           {"raw-plugin-garbage", "f-garbage.so"}, {"test-plugin-nodesc", "f-nodesc.so"},
           {"test-plugin-handshake", "f-handshake.so"}, {"test-plugin-init", "f-init.so"},
           {"test-plugin-type2", "f-type2.so"}})
    dir.Add(fixture, name);

  // Mask 1 lets the good plug-ins of type 1 in and leaves f-type2.so out.
  host->LoadPlugins(dir.W().c_str(), 1);
  // f-init.so still counts as good here, because its fault shows only when InitPlugins calls it.
  EXPECT_EQ(Files(List(*host, false)), (Lines{"f-good.so", "f-init.so"}));
  struct Expected {
    std::string file;
    int32_t code;
    std::wstring message;
    bool loaded;
  };
  // Sorted by file name, the order in which the host goes through the folder. The size mismatches
  // carry only the file name in their message, the others the full path.
  const std::vector<Expected> expected = {
      {"f-api.so", 5, L"Load plugin " + conv::a2w(full) + L"f-api.so failed", false},
      {"f-garbage.so", 6, L"Plugin f-garbage.so init data size mismatch", false},
      {"f-handshake.so", 7, L"Handshake plugin " + conv::a2w(full) + L"f-handshake.so failed", false},
      {"f-nodesc.so", 6, L"Plugin f-nodesc.so description size mismatch", false},
      {"f-size0.so", 6, L"Plugin f-size0.so init data size mismatch", false},
  };
  std::vector<Seen> corrupted = List(*host, true);
  // Must hold before the loop, which indexes both lists by the same number.
  ASSERT_EQ(corrupted.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].file);
    EXPECT_EQ(corrupted[i].file, expected[i].file);
    EXPECT_EQ(corrupted[i].code, expected[i].code);
    EXPECT_EQ(corrupted[i].message, expected[i].message);
    EXPECT_EQ(corrupted[i].loaded, expected[i].loaded);
  }
  // A module whose handshake failed after its PluginMain keeps its library.
  EXPECT_TRUE(Mapped(full + "f-nodesc.so"));
  // Outside the mask: dropped after its PluginMain, in neither list, closed, not recorded.
  const Lines log = TakeLog();
  // All eight files reach PluginMain, including those that are refused or dropped afterwards.
  EXPECT_EQ(Calls(log, "Main").size(), 8u);
  EXPECT_FALSE(Mapped(full + "f-type2.so"));
  EXPECT_FALSE(Recorded("f-type2.so"));
  // Register follows a successful handshake, so f-init.so is registered although its Init fails
  // later.
  EXPECT_EQ(Calls(log, "Register"), (Lines{"f-good.so", "f-init.so"}));
  for (const char* name : {"f-api.so", "f-handshake.so", "f-nodesc.so", "f-size0.so"}) EXPECT_FALSE(Recorded(name));

  // The failing plug-in moves from the good list to the end of the corrupted one.
  host->InitPlugins();
  EXPECT_EQ(Files(List(*host, false)), (Lines{"f-good.so"}));
  corrupted = List(*host, true);
  ASSERT_EQ(corrupted.size(), expected.size() + 1);
  EXPECT_EQ(corrupted.back().file, "f-init.so");
  EXPECT_EQ(corrupted.back().code, 2);
  EXPECT_EQ(corrupted.back().message, L"Init plugin " + conv::a2w(full) + L"f-init.so failed");
  // The failed Init is followed by Cleanup at once, and the library is closed without waiting for
  // UnloadPlugins.
  EXPECT_EQ(TakeLog(), (Lines{"f-good.so Init", "f-init.so Init", "f-init.so Cleanup"}));
  EXPECT_FALSE(Mapped(full + "f-init.so"));

  // By id both lists are searched; by name only the plug-ins list.
  PluginObject* raw = nullptr;
  ASSERT_EQ(host->GetPluginByID(SL::AtomOf("f-init"), &raw), 0);
  EXPECT_EQ(Describe(*ObjectPtr::Attach(raw)).file, "f-init.so");
  raw = nullptr;
  // The plug-in just found by its id is not found by its name, because it is in the corrupted list
  // now. The raised error leaves raw as it was.
  auto e = testenv::Raised([&] { host->GetPluginByName(SL::AtomOf("Test plug-in init"), &raw); });
  EXPECT_EQ(e.GetCode(), 0x50017);
  EXPECT_EQ(e.GetMessage(), L"Plugin 'Test plug-in init' not found");
  EXPECT_EQ(raw, nullptr);
  ASSERT_EQ(host->GetPluginByName(SL::AtomOf("Test plug-in good"), &raw), 0);
  EXPECT_EQ(Describe(*ObjectPtr::Attach(raw)).file, "f-good.so");

  ShutDown(*host);
  // The library kept after its failed handshake goes at the latest with UnloadPlugins, which also
  // empties the corrupted list.
  EXPECT_FALSE(Mapped(full + "f-nodesc.so"));
  uint32_t n = 1;
  host->GetCorruptedPluginsCount(&n);
  EXPECT_EQ(n, 0u);
}

TEST(PluginHostLoad, WithoutUnsignedPluginsEveryPluginIsRefused) {
  auto host = Host();
  ASSERT_TRUE(host);
  TakeLog();
  PluginFolder dir("unsigned");
  dir.Add("test-plugin-good", "u1.so");
  dir.Add("test-plugin-good", "u2.so");
  const std::string before = ConfigText();
  // A reference to the process-wide option, so the change takes effect in the host too.
  auto& allow = __TypeSettingOptions::Instance()->General.AllowLoadUnsignedPlugins;
  allow.Value(false);
  host->LoadPlugins(dir.W().c_str(), kAllTypes);
  // Switched back before any check, as later tests in this process need unsigned plug-ins to load.
  allow.Value(true);
  EXPECT_TRUE(List(*host, false).empty());
  const std::vector<Seen> corrupted = List(*host, true);
  ASSERT_EQ(Files(corrupted), (Lines{"u1.so", "u2.so"}));
  for (const auto& c : corrupted) {
    EXPECT_EQ(c.code, 0x50018);
    EXPECT_EQ(c.message, L"Fail to load the " + conv::a2w(c.file) + L" module. The module is not signed.");
  }
  // Only the libraries' own start-up code ran: the refusal comes after opening and before
  // PluginMain, so nothing was registered or recorded.
  EXPECT_EQ(TakeLog(), (Lines{"u1.so Load", "u2.so Load"}));
  EXPECT_EQ(ConfigText(), before);
  ShutDown(*host);
}

TEST(PluginHostLoad, EmptyOrMissingFoldersChangeNothing) {
  auto host = Host();
  ASSERT_TRUE(host);
  PluginFolder dir("kept");
  dir.Add("test-plugin-good", "kept.so");
  // Gives the host something to lose: after each failed load below, the plug-in and the
  // configuration must be as they were.
  host->LoadPlugins(dir.W().c_str(), kAllTypes);
  const std::string config = ConfigText();
  for (const std::wstring& path : {std::wstring(), std::wstring(L"/nonexistent/orlo-plugins")}) {
    const auto e = testenv::Raised([&] { host->LoadPlugins(path.c_str(), kAllTypes); });
    EXPECT_EQ(e.GetCode(), kPathError);
    // For the empty path the message has two spaces in a row, because nothing stands between the
    // fixed parts.
    EXPECT_EQ(e.GetMessage(), L"Path " + path + L" is not found");
    EXPECT_EQ(Files(List(*host, false)), (Lines{"kept.so"}));
    EXPECT_EQ(ConfigText(), config);
  }
  ShutDown(*host);

  // An empty folder still saves the configuration.
  const std::string file = conv::w2a(PathHelper::GetPluginsConfigPath());
  fs::remove(file);
  PluginFolder empty("empty");
  host->LoadPlugins(empty.W().c_str(), kAllTypes);
  EXPECT_TRUE(List(*host, false).empty());
  EXPECT_TRUE(List(*host, true).empty());
  // The file was deleted, so its text can only come from the records the host holds in memory.
  EXPECT_EQ(ConfigText(), config);
}

TEST(PluginHostLoad, APluginAddsARootServiceAndCallsTheHostFromItsInit) {
  auto host = Host();
  ASSERT_TRUE(host);
  TakeLog();
  PluginFolder dir("service");
  dir.Add("test-plugin-service", "svc.so");
  host->LoadPlugins(dir.W().c_str(), kAllTypes);
  // Loading alone does not add the service; the plug-in does that from its Init.
  EXPECT_THROW(SP::GetService("PluginAddedService"), ServiceObjectException);
  host->InitPlugins();
  EXPECT_EQ(Calls(TakeLog(), "CalledBack"), (Lines{"svc.so"}));
  auto added = SP::GetService("PluginAddedService");
  ASSERT_TRUE(added);
  EXPECT_STREQ(added->so_name, "Brand");
  // The reference is given up before DeInitPlugins takes the service away, so that this test does
  // not keep the object alive past its plug-in.
  added.reset();
  host->DeInitPlugins();
  EXPECT_THROW(SP::GetService("PluginAddedService"), ServiceObjectException);
  ShutDown(*host);
}

TEST(PluginHostService, SlotsOfTheServiceAndOfPluginObjects) {
  auto host = Host();
  ASSERT_TRUE(host);
  // The size counts the table's slots in pointers. Modules built apart from each other rely on
  // this layout, so a slot added or removed must show up here.
  EXPECT_EQ(host->so_size, 11 * sizeof(void*));
  PluginObject* raw = nullptr;
  uint32_t n = 1;
  ASSERT_EQ(host->GetPluginsCount(&n), 0);
  ASSERT_EQ(n, 0u);
  // With empty lists even index 0 is out of range, and the error names the method that was called.
  for (bool corrupted : {false, true}) {
    const auto e = testenv::Raised(
        [&] { corrupted ? host->GetCorruptedPluginByIndex(0, &raw) : host->GetPluginByIndex(0, &raw); });
    EXPECT_EQ(e.GetCode(), 0x50010);
    EXPECT_EQ(e.GetMessage(), L"Index is out of range");
    EXPECT_EQ(e.GetFunction(), corrupted ? "GetCorruptedPluginByIndex" : "GetPluginByIndex");
    EXPECT_EQ(raw, nullptr);
  }
  const wchar_t* folder = nullptr;
  ASSERT_EQ(host->GetDefaultPath(&folder), 0);
  // Compared as paths, so a doubled separator makes no difference.
  EXPECT_EQ(fs::path(conv::w2a(folder)), fs::path(ORLO_STAGE_DIR) / "PlugIns");
  auto e = testenv::Raised([&] { host->GetPluginsCount(nullptr); });
  EXPECT_EQ(e.GetCode(), 3);
  EXPECT_EQ(e.GetMessage(), L"PluginHostService::GetPluginsCount() failed, code: 3");

  e = testenv::Raised([&] { host->LoadPlugins(nullptr, kAllTypes); });
  EXPECT_EQ(e.GetCode(), 3);

  PluginFolder dir("slots");
  const std::string path = dir.Add("test-plugin-good", "slot.so");
  // '.' (0x2E) sorts before '2' (0x32), so slot.so has index 0 and slot2.so index 1. slot-bad.so
  // is counted only in the corrupted list.
  dir.Add("test-plugin-good", "slot2.so");
  dir.Add("test-plugin-handshake", "slot-bad.so");
  const time_t written = 1394183103;
  // A fixed modification time, so that the text can be compared with what the date command gives
  // for the same second.
  const utimbuf times{written, written};
  ::utime(path.c_str(), &times);
  host->LoadPlugins(dir.W().c_str(), kAllTypes);
  ASSERT_EQ(host->GetPluginsCount(&n), 0);
  ASSERT_EQ(n, 2u);
  // n is one past the last index; n - 1 right after it is the last good one.
  e = testenv::Raised([&] { host->GetPluginByIndex(n, &raw); });
  EXPECT_EQ(e.GetCode(), 0x50010);
  ASSERT_EQ(host->GetPluginByIndex(n - 1, &raw), 0);
  EXPECT_EQ(Describe(*ObjectPtr::Attach(raw)).file, "slot2.so");

  ASSERT_EQ(host->GetPluginByIndex(0, &raw), 0);
  ObjectPtr object = ObjectPtr::Attach(raw);
  EXPECT_EQ(object->so_size, 13 * sizeof(void*));
  const PluginDescription* d = nullptr;
  ASSERT_EQ(object->GetPluginDescription(&d), 0);
  EXPECT_EQ(std::wstring(d->name), L"Test plug-in good");
  EXPECT_EQ(std::wstring(d->description), L"A plug-in the host tests load");
  // Filled with ones so that the call has to write all four parts; the OR below is 0 only if each
  // of them is 0.
  SLVersion v{{1, 1, 1, 1}};
  EXPECT_EQ(object->GetPluginProductVersion(&v), 0);
  EXPECT_EQ(v.v[0] | v.v[1] | v.v[2] | v.v[3], 0u);
  const wchar_t* text = nullptr;
  EXPECT_EQ(object->GetPluginProductVersionString(&text), 0);
  EXPECT_EQ(std::wstring(text), L"");
  uint32_t u = 0;
  object->GetPluginVersion(&u);
  EXPECT_EQ(u, 7u);
  object->GetPluginApiVersion(&u);
  EXPECT_EQ(u, 0x01000001u);
  object->GetPluginID(&u);
  EXPECT_EQ(u, SL::AtomOf("slot"));
  object->GetPluginType(&u);
  EXPECT_EQ(u, 1u);
  int32_t i = -1;
  object->IsPluginLoaded(&i);
  EXPECT_EQ(i, 1);
  object->IsModuleSigned(&i);
  EXPECT_EQ(i, 0);
  object->GetModulePublisher(&text);
  EXPECT_EQ(std::wstring(text), L"");
  const wchar_t* p1 = nullptr;
  const wchar_t* p2 = nullptr;
  object->GetModulePath(&p1);
  object->GetModulePath(&p2);
  EXPECT_EQ(conv::w2a(p1), path);
  // The same pointer twice: the object keeps the text itself, so a caller may hold the pointer
  // while the object lives. The modification time below follows the same rule.
  EXPECT_EQ(p1, p2);
  object->GetModuleModificationTime(&p1);
  object->GetModuleModificationTime(&p2);
  EXPECT_EQ(p1, p2);
  // The date command prints local time, as the host does, and ends its output with a newline,
  // hence the one added on the left.
  EXPECT_EQ(conv::w2a(p1) + "\n", orlo_test::Capture("date -d @" + std::to_string(written) + " '+%F %T'"));
  i = -1;
  // The message may be left out, but the code may not: a null there raises code 3, as the next
  // call shows.
  EXPECT_EQ(object->GetError(&i, nullptr), 0);
  EXPECT_EQ(i, 0);
  e = testenv::Raised([&] { object->GetError(nullptr, nullptr); });
  EXPECT_EQ(e.GetCode(), 3);
  EXPECT_EQ(e.GetMessage(), L"PluginObject::GetError() failed, code: 3");
  e = testenv::Raised([&] { object->GetPluginVersion(nullptr); });
  EXPECT_EQ(e.GetCode(), 3);

  // Each lookup is a new object; one outlives the other's release.
  PluginObject* first = nullptr;
  PluginObject* second = nullptr;
  ASSERT_EQ(host->GetPluginByName(SL::AtomOf("Test plug-in good"), &first), 0);
  ASSERT_EQ(host->GetPluginByName(SL::AtomOf("Test plug-in good"), &second), 0);
  EXPECT_NE(first, second);
  // The caller holds the only reference, so the release below ends the first object while the
  // second must go on working.
  EXPECT_EQ(first->so_RefCount(first), 1);
  first->so_Release(first);
  EXPECT_EQ(Describe(*ObjectPtr::Attach(second)).file, "slot.so");

  ASSERT_EQ(host->GetCorruptedPluginByIndex(0, &raw), 0);
  const Seen bad = Describe(*ObjectPtr::Attach(raw));
  EXPECT_EQ(bad.code, 7);
  EXPECT_EQ(bad.message, L"Handshake plugin " + conv::a2w(dir.path) + L"/slot-bad.so failed");
  e = testenv::Raised([&] { host->GetPluginByID(SL::AtomOf("no-such-plugin"), &raw); });
  EXPECT_EQ(e.GetCode(), 0x50017);
  EXPECT_EQ(e.GetMessage(), L"Plugin 'no-such-plugin' not found");
  EXPECT_EQ(e.GetFunction(), "GetPluginByID");

  // An object keeps its module after the host let it go.
  ShutDown(*host);
  // The values copied into the object survive the unloading, but it now reports itself as not
  // loaded, with code 2.
  object->GetPluginVersion(&u);
  EXPECT_EQ(u, 7u);
  object->IsPluginLoaded(&i);
  EXPECT_EQ(i, 0);
  object->GetError(&i, nullptr);
  EXPECT_EQ(i, 2);
  // The description lived in the library, which is closed now.
  EXPECT_EQ(object->GetPluginDescription(&d), 0);
  // d still held the old address from above; the call must overwrite it with null, so that nobody
  // reads memory of a closed library.
  EXPECT_EQ(d, nullptr);
}

TEST(PluginHostService, IdsAreTheStemsOfTheFileNames) {
  auto host = Host();
  ASSERT_TRUE(host);
  PluginFolder dir("ids");
  dir.Add("test-plugin-good", "x.so");
  // Only the last extension is cut off, so the id is "x.bundle" and does not clash with "x".
  dir.Add("test-plugin-good", "x.bundle.so");
  // A name that is not UTF-8 loads too, under its raw bytes.
  dir.Add("test-plugin-good", "\xff\xfe.so");
  // The odd name is expected first: it sorts by its converted text, where '?' (0x3F) comes before
  // 'x', while the raw byte 0xFF would come last.
  host->LoadPlugins(dir.W().c_str(), kAllTypes);
  // Its texts show '?' for each byte that is no character.
  EXPECT_EQ(Files(List(*host, false)), (Lines{"??.so", "x.bundle.so", "x.so"}));
  // The library is opened under its real name on disk; the '?' form appears only in texts and in
  // the configuration.
  EXPECT_TRUE(Mapped(dir.path + "/\xff\xfe.so"));
  EXPECT_TRUE(List(*host, true).empty());
  EXPECT_TRUE(Recorded("??.so"));
  PluginObject* raw = nullptr;
  ASSERT_EQ(host->GetPluginByID(SL::AtomOf("x"), &raw), 0);
  EXPECT_EQ(Describe(*ObjectPtr::Attach(raw)).file, "x.so");
  ASSERT_EQ(host->GetPluginByID(SL::AtomOf("x.bundle"), &raw), 0);
  EXPECT_EQ(Describe(*ObjectPtr::Attach(raw)).file, "x.bundle.so");
  ShutDown(*host);
}

TEST(PluginHostThreads, LookupsByIdWhileTheMainThreadLoads) {
  auto host = Host();
  ASSERT_TRUE(host);
  PluginFolder dir("threads");
  for (const char* name : {"t1.so", "t2.so", "t3.so"}) dir.Add("test-plugin-good", name);
  // Computed once before the threads start, so they exercise only the lookup.
  const uint32_t id = SL::AtomOf("t2");
  std::atomic<bool> stop{false};
  // The threads count what goes wrong instead of asserting, and the main thread checks the sum
  // after joining them.
  std::atomic<int> unexpected{0};
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        PluginObject* raw = nullptr;
        try {
          if (host->GetPluginByID(id, &raw) != 0) ++unexpected;
          ObjectPtr object = ObjectPtr::Attach(raw);
          uint32_t version = 0;
          if (object) object->GetPluginVersion(&version);
          // An object that was found must give its version even if the host unloads the plug-in at
          // that very moment.
          if (object && version != 7) ++unexpected;
          if (object) ++found;
        } catch (const ServiceObjectException& e) {
          // Not found is the normal answer between two rounds; any other code counts as wrong.
          if (e.GetCode() != 0x50017) ++unexpected;
        }
      }
    });
  }
  // Loading and unloading stay on this thread; only lookups run beside them.
  for (int round = 0; round < 5; ++round) {
    host->LoadPlugins(dir.W().c_str(), kAllTypes);
    host->InitPlugins();
    host->DeInitPlugins();
    host->UnloadPlugins();
  }
  // Loaded once more until every thread had the chance to find it.
  host->LoadPlugins(dir.W().c_str(), kAllTypes);
  while (found.load() < 64) std::this_thread::yield();
  // Reached once there are 64 finds over all threads together, those made during the rounds
  // included. The threads must be joined before the counters are read and before the locals they
  // refer to go away.
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(unexpected.load(), 0);
  ShutDown(*host);
}

namespace {

struct CheckRun {
  int status = -1;
  nlohmann::json out;
};

// Runs the tool as a user whose home is `home`, with its own log. `args` goes into the shell
// command as it stands, so callers must quote paths themselves.
CheckRun RunCheck(const std::string& home, const std::string& args, const std::string& log) {
  const std::string tool = std::string(ORLO_STAGE_DIR) + "/bin/orlo-plugin-check";
  // Standard output goes to a file, which keeps the JSON apart from other output of the command.
  // The file is overwritten by each run.
  const std::string out = testenv::Root() + "/check.out";
  const auto r = orlo_test::RunTool("HOME=" + orlo_test::Quote(home) + " ORLO_TEST_PLUGIN_LOG=" + orlo_test::Quote(log) +
                                    " " + orlo_test::Quote(tool) + " " + args + " >" + orlo_test::Quote(out));
  CheckRun run;
  run.status = r.status;
  // With exceptions off, bad JSON gives a discarded value, and the check below can then print what
  // the tool wrote.
  run.out = nlohmann::json::parse(testenv::ReadFile(out), nullptr, false);
  EXPECT_FALSE(run.out.is_discarded()) << testenv::ReadFile(out) << r.output;
  return run;
}

}  // namespace

TEST(PluginCheckTool, PrintsBothListsAndRegistersOncePerUser) {
  const std::string home = testenv::Folder("check-home");
  fs::remove_all(home + "/.orlopdf");
  fs::create_directories(home + "/.orlopdf");
  // An unreadable configuration counts as one without records, so both plug-ins must register and
  // the file must be replaced.
  testenv::WriteFile(home + "/.orlopdf/plugins_config.json", "this is not JSON");
  const std::string log = testenv::Root() + "/check.log";
  PluginFolder dir("check");
  dir.Add("test-plugin-good", "chk.so");
  dir.Add("test-plugin-init", "chk-init.so");
  const std::string args = "--folder " + orlo_test::Quote(dir.path);

  // The tool loads and initializes, so chk-init.so lands in the corrupted list. That alone does
  // not make the run fail: the status is still 0.
  CheckRun run = RunCheck(home, args, log);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out["folder"], dir.path);
  EXPECT_EQ(run.out["config"], home + "/.orlopdf/plugins_config.json");
  ASSERT_EQ(run.out["plugins"].size(), 1u);
  const auto& good = run.out["plugins"][0];
  EXPECT_EQ(good["id"], "chk");
  EXPECT_EQ(good["file"], dir.path + "/chk.so");
  EXPECT_EQ(good["name"], "Test plug-in good");
  EXPECT_EQ(good["description"], "A plug-in the host tests load");
  EXPECT_EQ(good["type"], 1);
  EXPECT_EQ(good["version"], 7);
  EXPECT_EQ(good["apiVersion"], 0x01000001);
  EXPECT_EQ(good["loaded"], true);
  EXPECT_EQ(good["error"], (nlohmann::json{{"code", 0}, {"message", ""}}));
  ASSERT_EQ(run.out["corrupted"].size(), 1u);
  const auto& bad = run.out["corrupted"][0];
  EXPECT_EQ(bad["id"], "chk-init");
  EXPECT_EQ(bad["loaded"], false);
  EXPECT_EQ(bad["error"], (nlohmann::json{{"code", 2}, {"message", "Init plugin " + dir.path + "/chk-init.so failed"}}));
  EXPECT_TRUE(run.out["needsUserInterface"].empty());
  const std::string config = testenv::ReadFile(home + "/.orlopdf/plugins_config.json");
  EXPECT_NE(config.find("\"PLUGIN_NAME\" : \"chk.so\""), std::string::npos) << config;
  // Recorded as well, because registration is part of loading and comes before the Init that
  // fails.
  EXPECT_NE(config.find("\"PLUGIN_NAME\" : \"chk-init.so\""), std::string::npos);
  std::ifstream first(log);
  Lines lines;
  for (std::string l; std::getline(first, l);) lines.push_back(l);
  // '-' (0x2D) sorts before '.' (0x2E), so chk-init.so comes first.
  EXPECT_EQ(Calls(lines, "Register"), (Lines{"chk-init.so", "chk.so"}));
  EXPECT_EQ(Calls(lines, "Cleanup"), (Lines{"chk-init.so", "chk.so"}));
  // Removed so that the log read next holds only the second run.
  fs::remove(log);

  // The next run of the same user registers nothing and keeps the file.
  run = RunCheck(home, args, log);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out["plugins"].size(), 1u);
  std::ifstream again(log);
  lines.clear();
  for (std::string l; std::getline(again, l);) lines.push_back(l);
  EXPECT_TRUE(Calls(lines, "Register").empty());
  // Init is tried again for both, including the one that failed last time.
  EXPECT_EQ(Calls(lines, "Init"), (Lines{"chk-init.so", "chk.so"}));
  EXPECT_EQ(testenv::ReadFile(home + "/.orlopdf/plugins_config.json"), config);

  // A mask that no plug-in shares: both dropped.
  run = RunCheck(home, args + " --mask 0x80", log);
  // The plug-ins have type 1, and 1 & 0x80 is 0. A dropped plug-in is no error, so the corrupted
  // list is empty too.
  EXPECT_TRUE(run.out["plugins"].empty());
  EXPECT_TRUE(run.out["corrupted"].empty());
}

// The check runs without the user interface: a plug-in that asks for its
// bridge in the handshake and refuses without one is listed apart, with
// the code and message the host recorded; refusals with the same code from
// plug-ins that never ask for the bridge, and other refusals (one that asks
// for it among them), stay corrupted.
TEST(PluginCheckTool, APluginThatAsksForTheBridgeNeedsTheUserInterface) {
  const std::string home = testenv::Folder("check-bridge");
  fs::remove_all(home + "/.orlopdf");
  PluginFolder dir("bridge");
  dir.Add("test-plugin-bridge", "ui.so");
  // refuse.so gives the same code 2 as ui.so, so the code alone cannot tell the two apart.
  dir.Add("test-plugin-refuse", "refuse.so");
  dir.Add("test-plugin-handshake", "seven.so");
  dir.Add("test-plugin-bridgeapi", "ui-api.so");
  dir.Add("test-plugin-good", "good.so");
  const CheckRun run = RunCheck(home, "--folder " + orlo_test::Quote(dir.path), testenv::Root() + "/bridge.log");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.out["plugins"].size(), 1u);
  EXPECT_EQ(run.out["plugins"][0]["id"], "good");
  ASSERT_EQ(run.out["needsUserInterface"].size(), 1u) << run.out.dump(2);
  const auto& ui = run.out["needsUserInterface"][0];
  EXPECT_EQ(ui["id"], "ui");
  EXPECT_EQ(ui["loaded"], false);
  EXPECT_EQ(ui["error"], (nlohmann::json{{"code", 2}, {"message", "Handshake plugin " + dir.path + "/ui.so failed"}}));
  // Collected into a map by id, so the check does not depend on the order of the list.
  std::map<std::string, int> corrupted;
  for (const auto& p : run.out["corrupted"]) corrupted[p["id"].get<std::string>()] = p["error"]["code"].get<int>();
  EXPECT_EQ(corrupted, (std::map<std::string, int>{{"refuse", 2}, {"seven", 7}, {"ui-api", 5}})) << run.out.dump(2);
}

TEST(PluginCheckTool, DefaultFolderMissingFoldersAndAUserFolderThatCannotBeMade) {
  const std::string home = testenv::Folder("check-blocked");
  fs::remove_all(home + "/.orlopdf");
  // With a plain file in the place of the data folder, the configuration can be neither read nor
  // saved.
  testenv::WriteFile(home + "/.orlopdf", "a file where the folder would be");
  const std::string log = testenv::Root() + "/blocked.log";
  // Without --folder the tool takes the PlugIns folder of the stage directory.
  CheckRun run = RunCheck(home, "", log);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(fs::path(run.out["folder"].get<std::string>()), fs::path(ORLO_STAGE_DIR) / "PlugIns");

  PluginFolder dir("blocked");
  dir.Add("test-plugin-good", "blk.so");
  run = RunCheck(home, "--folder " + orlo_test::Quote(dir.path), log);
  // The configuration cannot be written, yet the plug-in loads and the status stays 0; the
  // blocking file is left as it was.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out["plugins"].size(), 1u);
  EXPECT_EQ(testenv::ReadFile(home + "/.orlopdf"), "a file where the folder would be");

  run = RunCheck(home, "--folder /nonexistent/orlo", log);
  // A failed load gives status 1 and still prints JSON, with the error under "loadError".
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out["loadError"]["code"], kPathError);
  EXPECT_EQ(run.out["loadError"]["message"], "Path /nonexistent/orlo is not found");
  // Wrong arguments give status 2. This does not go through RunCheck, which expects JSON on the
  // output.
  EXPECT_EQ(orlo_test::RunTool(std::string(ORLO_STAGE_DIR) + "/bin/orlo-plugin-check --mask nope").status, 2);
}

TEST(PluginHostLoad, AConfigurationWhoseStatusCannotBeReadStopsTheHost) {
  // The user may not look into the data folder: the host cannot be made,
  // and every operation of the service says so.
  const std::string home = testenv::Folder("closed-home");
  fs::remove_all(home + "/.orlopdf");
  fs::create_directories(home + "/.orlopdf");
  ::chmod((home + "/.orlopdf").c_str(), 0);
  // A process of its own is needed: this one may already have made its host, and rights once
  // dropped would be missing in the tests that follow.
  testenv::InFreshProcess(home, [] {
    auto host = Host();  // the modules load before the process gives up its rights
    ASSERT_TRUE(host);
    // The superuser may enter a folder with mode 0, so without this step the status could be read
    // and nothing would fail.
    testenv::DropPrivileges();
    const wchar_t* path = nullptr;
    // Asked twice, because a first failure must not leave behind a half-made host that answers the
    // second call.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const auto e = testenv::Raised([&] { host->GetDefaultPath(&path); });
      EXPECT_EQ(e.GetCode(), 2);
      EXPECT_NE(e.GetMessage().find(L"Permission denied"), std::wstring::npos) << conv::w2a(e.GetMessage());
    }
    EXPECT_EQ(path, nullptr);
  });
  ::chmod((home + "/.orlopdf").c_str(), 0755);
}
