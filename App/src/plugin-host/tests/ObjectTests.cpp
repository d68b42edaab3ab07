// Plug-in modules step by step, the host callbacks, and the plug-in
// objects over modules made here.
#include <gtest/gtest.h>
#include <time.h>

#include <cstddef>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "PluginHostImpl.h"
#include "PluginHostService.h"
#include "service-common/ServiceProvider.h"
#include "PluginModule.h"
#include "RunTool.h"
#include "TimeText.h"
#include "fresh_process.h"
#include "support-proxy/atom_of.h"

namespace fs = std::filesystem;
using PluginHost::PluginModule;

namespace {

std::string Fixture(const std::string& name) { return std::string(ORLO_STAGE_DIR) + "/tests/fixtures/" + name + ".so"; }

// A copy of a fixture under `name` in a folder of this test.
FileDetailsPtr Staged(const std::string& fixture, const std::string& name, uint32_t written = 0) {
  const std::string dir = testenv::Folder("objects");
  const std::string path = dir + "/" + name;
  fs::copy_file(Fixture(fixture), path, fs::copy_options::overwrite_existing);
  return std::make_shared<FileDetails>(0, written, path);
}

InitAppData AppData() {
  // InitAppData keeps only a raw pointer to the product name. The string is static so that the
  // pointer stays valid after this function returns its struct by value.
  static const std::wstring product = L"Orlo PDF";
  return InitAppData{PluginApi::kInitAppDataSize, PluginApi::kHostVersion, PluginApi::kApiVersion, product.c_str()};
}

// The zone is process-wide state. tzset makes the C library take up the new TZ value, so a test
// that calls this has to put the environment back afterwards.
void SetZone(const char* zone) {
  ::setenv("TZ", zone, 1);
  ::tzset();
}

}  // namespace

TEST(PluginModuleSteps, OrderOfStepsIsEnforced) {
  PluginModule m(Staged("test-plugin-good", "steps.so"));
  EXPECT_EQ(m.GetPluginID(), SL::AtomOf("steps"));
  int32_t code = 0;
  std::wstring message;
  m.GetError(code, message);
  // A module that has been through no step yet already reports code 2, not 0. Loading clears it,
  // and unloading brings it back.
  EXPECT_EQ(code, 2);

  // Handshaking too early and loading twice raise the same code, 0x50012. Only the message tells
  // the two cases apart, so both are checked.
  auto e = testenv::Raised([&] { m.HandshakePlugin(); });
  EXPECT_EQ(e.GetCode(), 0x50012);
  EXPECT_EQ(e.GetMessage(), L"Plugin steps.so is not loaded");

  ASSERT_TRUE(m.IsPlugin());
  m.LoadPlugin(AppData());
  m.GetError(code, message);
  // LoadPlugin alone is enough to clear the error and make both version numbers readable. The
  // description is read only after the handshake.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(m.GetVersion(), 7u);
  EXPECT_EQ(m.GetApiVersion(), PluginApi::kApiVersion);
  e = testenv::Raised([&] { m.LoadPlugin(AppData()); });
  EXPECT_EQ(e.GetCode(), 0x50012);
  EXPECT_EQ(e.GetMessage(), L"Plugin steps.so is already loaded");

  // Loaded but not hand-shaken: none of the four calls is allowed.
  const std::vector<std::pair<std::function<void()>, int32_t>> calls = {
      {[&] { m.RegisterPlugin(); }, 0x50013},
      {[&] { m.UnRegisterPlugin(); }, 0x50014},
      {[&] { m.InitPlugin(); }, 0x50015},
      {[&] { m.DeInitPlugin(); }, 0x50016}};
  // Each refused call has its own code, 0x50013 to 0x50016 in table order, while the message is
  // the same for all four.
  for (const auto& [call, expected] : calls) {
    e = testenv::Raised(call);
    EXPECT_EQ(e.GetCode(), expected);
    EXPECT_EQ(e.GetMessage(), L"Plugin isn't loaded steps.so");
  }

  m.HandshakePlugin();
  EXPECT_TRUE(m.IsLoaded());
  ASSERT_NE(m.GetDescription(), nullptr);
  EXPECT_EQ(std::wstring(m.GetDescription()->name), L"Test plug-in good");
  e = testenv::Raised([&] { m.HandshakePlugin(); });
  EXPECT_EQ(e.GetMessage(), L"Plugin steps.so is already handshake");
  // The calls run as nested pairs: register, init, then deinit before unregister. Each one returns
  // 0 once the handshake is done.
  EXPECT_EQ(m.RegisterPlugin(), 0);
  EXPECT_EQ(m.InitPlugin(), 0);
  EXPECT_EQ(m.DeInitPlugin(), 0);
  EXPECT_EQ(m.UnRegisterPlugin(), 0);

  // Unloading resets the code but not the text: 42 with "kept" before the call becomes 2 with
  // "kept" after it.
  m.SetError(42, L"kept");
  m.UnloadPlugin();
  EXPECT_FALSE(m.IsLoaded());
  EXPECT_EQ(m.Library(), nullptr);
  m.GetError(code, message);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(message, L"kept");

  // From the unloaded state a new load starts with a fresh library.
  m.LoadPlugin(AppData());
  // The earlier handshake does not carry over to the new load, so it is done again, and this time
  // it is not refused as a repeat.
  m.HandshakePlugin();
  EXPECT_TRUE(m.IsLoaded());
  m.UnloadPlugin();
}

TEST(PluginModuleSteps, IdsAreTheStemOfTheFileName) {
  EXPECT_EQ(PluginModule(std::make_shared<FileDetails>(0, 0, "/p/x.so")).GetPluginID(), SL::AtomOf("x"));
  // Only the last extension is dropped, so "/p/x.bundle.so" gives "x.bundle" and cannot clash with
  // "x". The id is available without any load step.
  EXPECT_EQ(PluginModule(std::make_shared<FileDetails>(0, 0, "/p/x.bundle.so")).GetPluginID(), SL::AtomOf("x.bundle"));
  EXPECT_NE(SL::AtomOf("x"), SL::AtomOf("x.bundle"));
}

TEST(HostCallbacks, ProvidersThroughTheCallbacks) {
  const HostServiceProvider a = PluginHost::GetServiceProvider(1);
  const HostServiceProvider b = PluginHost::GetServiceProvider(2);
  // Providers asked for with different ids share the same three functions, so the function
  // pointers themselves do not tell one caller from another.
  EXPECT_EQ(a.GetServiceObject, b.GetServiceObject);
  EXPECT_EQ(a.AddService, b.AddService);
  EXPECT_EQ(a.RemoveService, b.RemoveService);

  ServiceObject* object = nullptr;
  const uint32_t brand = SL::AtomOf("Brand");
  // These values lie outside the three layers used below. All three functions must refuse them
  // with 0x10002, and a refused lookup must leave the output pointer null.
  for (SPType layer : {0u, 4u, 0xFFFFFFFFu}) {
    EXPECT_EQ(a.GetServiceObject(0, layer, brand, &object), 0x10002);
    EXPECT_EQ(a.AddService(0, layer, "S", "C", "m.so", "single", 0), 0x10002);
    EXPECT_EQ(a.RemoveService(0, layer, "S", "C", "m.so", "single"), 0x10002);
  }
  EXPECT_EQ(object, nullptr);
  for (SPType layer : {kSPTypeRoot, kSPTypeLogic, kSPTypeUI}) {
    ASSERT_EQ(a.GetServiceObject(0, layer, brand, &object), 0) << layer;
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->so_name, "Brand");
    // The caller releases the object it was handed. Clearing the pointer afterwards keeps the null
    // check of the next round from passing on the old value.
    object->so_Release(object);
    object = nullptr;
  }
  uint32_t atom = 0;
  EXPECT_EQ(PluginHost::GetAtomFromString(9, "Brand", &atom), 0);
  EXPECT_EQ(atom, brand);
}

TEST(PluginObjects, AnObjectWithoutAModuleAnswers2OnEverySlot) {
  // Creating an object over a null module succeeds. The failure shows only when one of its slots
  // is called.
  auto object = PluginHost::_CreatePluginObject(nullptr);
  ASSERT_TRUE(object);
  // The size is in bytes and follows the pointer width: 13 pointers make 104 bytes when a pointer
  // has 8.
  EXPECT_EQ(object->so_size, 13 * sizeof(void*));
  PluginObject& p = *object;
  const PluginDescription* d = nullptr;
  SLVersion v{};
  const wchar_t* w = nullptr;
  uint32_t u = 0;
  int32_t i = 0;
  SLStringWRefImpl::Holder message;
  // The name in each pair is also used to build the expected message, so it must match the
  // method's spelling exactly.
  const std::vector<std::pair<const char*, std::function<int32_t()>>> slots = {
      {"GetPluginDescription", [&] { return p.GetPluginDescription(&d); }},
      {"GetPluginProductVersion", [&] { return p.GetPluginProductVersion(&v); }},
      {"GetPluginProductVersionString", [&] { return p.GetPluginProductVersionString(&w); }},
      {"GetPluginVersion", [&] { return p.GetPluginVersion(&u); }},
      {"GetPluginApiVersion", [&] { return p.GetPluginApiVersion(&u); }},
      {"IsPluginLoaded", [&] { return p.IsPluginLoaded(&i); }},
      {"GetModulePath", [&] { return p.GetModulePath(&w); }},
      {"GetModuleModificationTime", [&] { return p.GetModuleModificationTime(&w); }},
      {"IsModuleSigned", [&] { return p.IsModuleSigned(&i); }},
      {"GetModulePublisher", [&] { return p.GetModulePublisher(&w); }},
      {"GetPluginID", [&] { return p.GetPluginID(&u); }},
      {"GetPluginType", [&] { return p.GetPluginType(&u); }},
      {"GetError", [&] { return p.GetError(&i, message.get()); }},
  };
  for (const auto& slot : slots) {
    SCOPED_TRACE(slot.first);
    // The slot's return value is dropped because the failure arrives as an exception. For
    // GetPluginID the text is "PluginObject::GetPluginID() failed, code: 2".
    const auto e = testenv::Raised([&] { slot.second(); });
    EXPECT_EQ(e.GetCode(), 2);
    EXPECT_EQ(e.GetMessage(), L"PluginObject::" + conv::a2w(slot.first) + L"() failed, code: 2");
  }
  // The failing slots must not write to their output arguments, so these still hold their starting
  // values.
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(u, 0u);
}

TEST(PluginObjects, ModificationTimeInTheLocalZone) {
  const char* saved = std::getenv("TZ");
  // The value is copied because a later setenv may invalidate the pointer from getenv. The pointer
  // itself is then used only to tell an unset TZ from an empty one.
  const std::string savedZone = saved ? saved : "";
  for (const char* zone : {"Europe/Berlin", "UTC"}) {
    SetZone(zone);
    // The two later times fall in winter and summer, so Berlin needs a different offset for each:
    // 1394183103 is 10:05:03 on 2014-03-07 (UTC+1), and 1404183103 is 04:51:43 on 2014-07-01
    // (UTC+2).
    for (uint32_t t : {0u, 1394183103u, 1404183103u}) {
      SCOPED_TRACE(std::string(zone) + " " + std::to_string(t));
      auto module = std::make_shared<PluginModule>(std::make_shared<FileDetails>(0, t, "/p/t.so"));
      auto object = PluginHost::_CreatePluginObject(module);
      const wchar_t* first = nullptr;
      const wchar_t* second = nullptr;
      ASSERT_EQ(object->GetModuleModificationTime(&first), 0);
      ASSERT_EQ(object->GetModuleModificationTime(&second), 0);
      // This compares addresses, not text: a second call must hand back the same string instead of
      // building another.
      EXPECT_EQ(first, second);
      // The system's date command serves as an independent reference. Its output ends in a
      // newline, hence the one added to the actual text below.
      const std::string expected = orlo_test::Capture("TZ=" + std::string(zone) + " date -d @" + std::to_string(t) +
                                                      " '+%F %T'");
      EXPECT_EQ(conv::w2a(first) + "\n", expected);
    }
  }
  if (saved) ::setenv("TZ", savedZone.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST(PluginObjects, DatesBefore1970) {
  namespace pt = boost::posix_time;
  // This is one second before the epoch, the closest whole second that has to be refused.
  const pt::ptime before(boost::gregorian::date(1969, 12, 31), pt::hours(23) + pt::minutes(59) + pt::seconds(59));
  try {
    Time::_LocalAdjustor<pt::ptime>::utc_to_local(before);
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Cannot convert dates prior to Jan 1, 1970");
  }
  SetZone("UTC");
  const pt::ptime epoch(boost::gregorian::date(1970, 1, 1));
  // Fractions of a second are cut off, not rounded: 999 ms after the epoch still gives the epoch.
  // With the zone set to UTC no offset hides this.
  EXPECT_EQ(Time::_LocalAdjustor<pt::ptime>::utc_to_local(epoch + pt::milliseconds(999)), epoch);
  EXPECT_EQ(Time::LocalFromEpochSeconds(0), epoch);
  ::unsetenv("TZ");
  ::tzset();
}

namespace {
constexpr std::size_t kWord = 4;
constexpr std::size_t kPtr = sizeof(void*);
// Integer division makes this round up: RoundUp(12, 8) is 19 / 8 * 8 = 16, while RoundUp(12, 4)
// stays 12. `to` must not be zero.
constexpr std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
}  // namespace

TEST(PluginRecords, NativeLayoutScalesWithThePointerWidth) {
  // Three words then the product name.
  EXPECT_EQ(sizeof(InitAppData), RoundUp(3 * kWord, kPtr) + kPtr);
  // With 8-byte pointers the 12 bytes of words are padded to 16 and the struct takes 24. With
  // 4-byte pointers there is no padding and it takes 16.
  EXPECT_EQ(offsetof(InitAppData, productName), RoundUp(3 * kWord, kPtr));
  // Four words then the handshake function.
  EXPECT_EQ(sizeof(InitPluginData), RoundUp(4 * kWord, kPtr) + kPtr);
  EXPECT_EQ(offsetof(InitPluginData, handshake), RoundUp(4 * kWord, kPtr));
  // Five words, two callbacks and the table.
  EXPECT_EQ(sizeof(HandshakeCtx), RoundUp(5 * kWord, kPtr) + 3 * kPtr);
  EXPECT_EQ(offsetof(HandshakeCtx, hostContext), 4 * kWord);
  EXPECT_EQ(offsetof(HandshakeCtx, GetServiceProvider), RoundUp(5 * kWord, kPtr));
  // With 8-byte pointers the five words end at 20, the first callback starts at 24 and the table
  // pointer sits at 40, for a total of 48.
  EXPECT_EQ(offsetof(HandshakeCtx, callbacks), RoundUp(5 * kWord, kPtr) + 2 * kPtr);
  // The size word, the description and six functions.
  EXPECT_EQ(sizeof(PluginCallbacks), RoundUp(kWord, kPtr) + 7 * kPtr);
  EXPECT_EQ(offsetof(PluginCallbacks, CleanupPlugin), RoundUp(kWord, kPtr) + 6 * kPtr);
  EXPECT_EQ(sizeof(PluginDescription), RoundUp(kWord, kPtr) + 3 * kPtr);
  // Unlike the records above, this one has no leading size word, just three function pointers.
  EXPECT_EQ(sizeof(HostServiceProvider), 3 * kPtr);
  // The size words a plug-in checks are these sizes.
  EXPECT_EQ(PluginApi::kInitAppDataSize, sizeof(InitAppData));
  EXPECT_EQ(PluginApi::kInitPluginDataSize, sizeof(InitPluginData));
  EXPECT_EQ(PluginApi::kHandshakeCtxSize, sizeof(HandshakeCtx));
  EXPECT_EQ(PluginApi::kPluginCallbacksSize, sizeof(PluginCallbacks));
  EXPECT_EQ(PluginApi::kPluginDescriptionSize, sizeof(PluginDescription));
}

TEST(PluginHostCore, PluginsThatAreServiceObjects) {
  // The environment variable passes this path to the fixture, so it is set before the plug-in is
  // started. The whole log is compared below, so text left from before would break the test.
  const std::string log = testenv::Root() + "/service-calls.log";
  ::setenv("ORLO_TEST_PLUGIN_LOG", log.c_str(), 1);
  const std::string module = std::string(ORLO_STAGE_DIR) + "/tests/fixtures/plugin-service-fixture.so";
  ASSERT_EQ(ServiceProviderRegService("TestPluginSO", "TestPluginService", module.c_str(), "single", 0), 0);
  auto& host = PluginHost::PluginHostImpl::Instance();
  host.InitPluginSO("TestPluginSO");
  host.DeInitPluginSO("TestPluginSO");
  // A name no provider knows: nothing happens.
  host.InitPluginSO("NoSuchPluginService");
  host.DeInitPluginSO("NoSuchPluginService");
  const std::string name = "plugin-service-fixture.so ";
  // The exact match fixes both the order and the number of calls, including the public name being
  // asked for twice. It also proves that the unknown name added no line.
  EXPECT_EQ(testenv::ReadFile(log), name + "PluginInit\n" + name + "GetPluginVersion\n" + name +
                                        "GetPluginPublicName\n" + name + "GetPluginPublicName\n" + name +
                                        "PluginUnload\n");
  ::unsetenv("ORLO_TEST_PLUGIN_LOG");
  // An unknown id is answered with null, whereas a bad index raises an exception. Even index 0 is
  // refused here, after the service object above has been started and stopped.
  EXPECT_EQ(PluginHost::GetPlugin(SL::AtomOf("nothing-loaded")), nullptr);
  const auto e = testenv::Raised([&] { host.GetPluginByIndex(0); });
  EXPECT_EQ(e.GetCode(), 0x50010);
  EXPECT_EQ(e.GetMessage(), L"Incorrect plugin index");
  EXPECT_EQ(e.GetFunction(), "GetPluginByIndex");
}
