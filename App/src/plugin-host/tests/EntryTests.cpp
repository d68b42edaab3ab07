// The entry code every plug-in carries, entered as the host enters it: the
// codes of PluginMain, the handshake and the callbacks, the object that
// InitInstance and DeInitInstance make and destroy, the module-wide
// description and its translation.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../../../Support/src/locale-service/tests/LocaleBundle.h"
#include "plugin-host/PluginApi.h"
#include "support-proxy/locale/Translate.h"
#include "support-proxy/settings/brand_proxy.h"

namespace {

constexpr const char* kFixture = ORLO_STAGE_DIR "/tests/fixtures/entry-plugin.so";
constexpr uint32_t kEntryPluginType = 1;
constexpr uint32_t kPluginVersion = 0x01000001;
constexpr int32_t kInnerCode = 0x50013;
constexpr int32_t kFailed = 2;
constexpr uint32_t kProbeAtom = 77;
// Passed to the fixture as plain ints; each value picks what its next InitPlugin and DeInitPlugin
// calls do.
enum Behaviour : int { kAnswer = 0, kThrowNested = 1, kThrowStandard = 2, kThrowOther = 3 };

// Rounds n up to a multiple of `to`: RoundUp(12, 8) is 19 / 8 * 8 = 16, and RoundUp(16, 8) stays
// 16.
constexpr std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// The record sizes in terms of the pointer width: fixed 32-bit words, then
// pointers at their natural alignment.
TEST(PluginEntry, RecordSizesFollowThePointerWidth) {
  // With 8-byte pointers the sums are 16 + 8 = 24, 16 + 8 = 24, 8 + 24 = 32, 24 + 24 = 48 and 64.
  // In the last record the size member takes up a full pointer slot.
  EXPECT_EQ(sizeof(InitAppData), RoundUp(3 * sizeof(uint32_t), sizeof(void*)) + sizeof(void*));
  EXPECT_EQ(sizeof(InitPluginData), RoundUp(4 * sizeof(uint32_t), sizeof(void*)) + sizeof(void*));
  EXPECT_EQ(sizeof(PluginDescription), RoundUp(sizeof(uint32_t), sizeof(void*)) + 3 * sizeof(void*));
  EXPECT_EQ(sizeof(HandshakeCtx), RoundUp(5 * sizeof(uint32_t), sizeof(void*)) + 3 * sizeof(void*));
  EXPECT_EQ(sizeof(PluginCallbacks), 8 * sizeof(void*));
}

// Owns one load of the fixture library. Each pointer obtained through Get, and each callback or
// string the plug-in hands out, is usable only while this object lives.
struct Fixture {
  void* handle = dlopen(kFixture, RTLD_NOW | RTLD_LOCAL);
  ~Fixture() {
    if (handle) dlclose(handle);
  }
  template <class F>
  F* Get(const char* name) const {
    // Check the handle before calling this: with glibc a null handle means RTLD_DEFAULT, and dlsym
    // would search the whole process instead.
    return reinterpret_cast<F*>(dlsym(handle, name));
  }
};

// The host's side of the handshake: a provider whose lookups are noted.
struct FakeHost {
  // The state is static because the plug-in calls back through plain function pointers that carry
  // no object. It therefore lasts from one call to the next until a test changes it.
  static inline uint32_t seenLayer = 0;
  static inline uint32_t seenAtom = 0;
  static inline bool atomKnown = true;
  static int32_t GetServiceObject(uint32_t, SPType layer, uint32_t atom, ServiceObject** out) {
    seenLayer = layer;
    seenAtom = atom;
    *out = nullptr;
    // Each lookup fails with a null object; the tests care only about which layer and atom
    // arrived.
    return 0x10005;
  }
  static int32_t AddService(uint32_t, SPType, const char*, const char*, const char*, const char*, int) { return 0; }
  static int32_t RemoveService(uint32_t, SPType, const char*, const char*, const char*, const char*) { return 0; }
  static HostServiceProvider Provider(uint32_t) { return {&GetServiceObject, &AddService, &RemoveService}; }
  static int32_t Atom(uint32_t, const char*, uint32_t* atom) {
    // On failure the out value is left untouched, so the plug-in has to supply the invalid atom
    // itself.
    if (!atomKnown) return kFailed;
    *atom = kProbeAtom;
    return 0;
  }
};

InitAppData App() { return {PluginApi::kInitAppDataSize, PluginApi::kHostVersion, PluginApi::kApiVersion, L"Host"}; }

// Stores the table's address and does not copy it, so the table must outlive the context.
HandshakeCtx Context(PluginCallbacks* table) {
  return {PluginApi::kHandshakeCtxSize, PluginApi::kApiVersion, PluginApi::kInitPluginDataSize, PluginApi::kApiVersion,
          5, &FakeHost::Provider, &FakeHost::Atom, table};
}

TEST(PluginEntry, CodesOfTheEntryHandshakeAndCallbacks) {
  Fixture f;
  ASSERT_NE(f.handle, nullptr) << dlerror();
  auto* main = f.Get<int32_t(const InitAppData*, InitPluginData*)>("PluginMain");
  auto* behave = f.Get<void(int, int)>("EntryFixtureBehave");
  auto* refuse = f.Get<void(int)>("EntryFixtureRefuseObject");
  auto* alive = f.Get<int()>("EntryFixtureObjectsAlive");
  auto* moduleRecord = f.Get<const PluginDescription*()>("EntryFixtureModuleRecord");
  ASSERT_TRUE(main && behave && refuse && alive && moduleRecord);
  EXPECT_STREQ(f.Get<const char*()>("EntryFixtureDescriptionError")(), "");

  // Each row breaks one thing in an otherwise good call, so the expected code can be tied to that
  // one cause.
  struct MainCase {
    const char* what;
    bool app, out;
    uint32_t size, api;
    bool refuseObject;
    int32_t code;
  };
  const MainCase mains[] = {
      {"no application record", false, true, PluginApi::kInitAppDataSize, PluginApi::kApiVersion, false, 3},
      {"no out record", true, false, PluginApi::kInitAppDataSize, PluginApi::kApiVersion, false, 6},
      {"application record of another size", true, true, PluginApi::kInitAppDataSize + 4, PluginApi::kApiVersion,
       false, 6},
      {"no object can be made", true, true, PluginApi::kInitAppDataSize, PluginApi::kApiVersion, true, 2},
      {"another API version", true, true, PluginApi::kInitAppDataSize, PluginApi::kApiVersion + 1, false, 5},
      {"accepted", true, true, PluginApi::kInitAppDataSize, PluginApi::kApiVersion, false, 0},
  };
  for (const MainCase& c : mains) {
    SCOPED_TRACE(c.what);
    // Set anew for each row, so that a refusal does not carry over into the next one.
    refuse(c.refuseObject);
    InitAppData app = App();
    app.size = c.size;
    app.apiVersion = c.api;
    InitPluginData data{};
    EXPECT_EQ(main(c.app ? &app : nullptr, c.out ? &data : nullptr), c.code);
  }
  refuse(false);

  // A second PluginMain replaces the object: one stays alive.
  InitAppData app = App();
  InitPluginData data{};
  // The "accepted" row has already made an object, so this call is the one that must replace it.
  ASSERT_EQ(main(&app, &data), 0);
  EXPECT_EQ(alive(), 1);
  EXPECT_EQ(data.size, PluginApi::kInitPluginDataSize);
  EXPECT_EQ(data.type, kEntryPluginType);
  EXPECT_EQ(data.version, kPluginVersion);
  EXPECT_EQ(data.apiVersion, PluginApi::kApiVersion);
  ASSERT_NE(data.handshake, nullptr);

  // The host fills in only the size; the handshake writes the callbacks and the description
  // pointer.
  PluginCallbacks table{};
  table.size = PluginApi::kPluginCallbacksSize;
  HandshakeCtx ctx = Context(&table);
  EXPECT_EQ(data.handshake(nullptr), 3);
  HandshakeCtx wrongSize = ctx;
  wrongSize.size -= 4;
  EXPECT_EQ(data.handshake(&wrongSize), 6);
  ASSERT_EQ(data.handshake(&ctx), 0);
  ASSERT_TRUE(table.InitPlugin && table.DeInitPlugin && table.CleanupPlugin && table.RegisterPlugin);

  // The object's record points at the module-wide strings.
  ASSERT_NE(table.description, nullptr);
  const PluginDescription* wide = moduleRecord();
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(table.description->size, sizeof(PluginDescription));
  // These compare addresses, not text: the object's record must share the module-wide strings.
  EXPECT_EQ(table.description->name, wide->name);
  EXPECT_EQ(table.description->description, wide->description);
  EXPECT_EQ(table.description->legalNotice, wide->legalNotice);
  EXPECT_STREQ(table.description->name, L"Entry Plugin");

  struct CallCase {
    const char* what;
    int behaviour, answer;
    int32_t init, deinit;
  };
  // A returned answer passes through unchanged. A ServiceObjectException gives its own code, here
  // that of the nested one, and any other exception becomes 2, so nothing thrown crosses the
  // callback boundary.
  const CallCase calls[] = {
      {"answers 0", kAnswer, 0, 0, 0},
      {"answers 1", kAnswer, 1, 1, 1},
      {"nested ServiceObjectException", kThrowNested, 0, kInnerCode, kInnerCode},
      {"standard exception", kThrowStandard, 0, kFailed, kFailed},
      {"anything else thrown", kThrowOther, 0, kFailed, kFailed},
  };
  for (const CallCase& c : calls) {
    SCOPED_TRACE(c.what);
    behave(c.behaviour, c.answer);
    EXPECT_EQ(table.InitPlugin(), c.init);
    EXPECT_EQ(table.DeInitPlugin(), c.deinit);
  }
  // Back to answering 0, since the last row left the fixture throwing.
  behave(kAnswer, 0);
  EXPECT_EQ(table.RegisterPlugin(), 0);
  EXPECT_EQ(table.UnRegisterPlugin(), 0);
  EXPECT_EQ(table.HibernatePlugin(), 0);

  // The lookup through the host: the host's atom, then its provider; an
  // unknown name asks for the invalid atom.
  auto* lookup = f.Get<int(uint32_t, const char*)>("EntryFixtureLookup");
  ASSERT_NE(lookup, nullptr);
  // FakeHost never gives an object, so 0 is expected either way; the proof is in the layer and
  // atom it noted.
  EXPECT_EQ(lookup(kSPTypeLogic, "Anything"), 0);
  EXPECT_EQ(FakeHost::seenLayer, kSPTypeLogic);
  EXPECT_EQ(FakeHost::seenAtom, kProbeAtom);
  FakeHost::atomKnown = false;
  EXPECT_EQ(lookup(kSPTypeRoot, "Anything"), 0);
  EXPECT_EQ(FakeHost::seenAtom, 0xFFFFFFFFu);
  // The flag is static, so it is put back for whatever runs later in this process.
  FakeHost::atomKnown = true;

  // Clean-up destroys the object; every callback then answers 2, and so
  // does a second clean-up and a handshake.
  EXPECT_EQ(table.CleanupPlugin(), 0);
  EXPECT_EQ(alive(), 0);
  // The table still holds the pointers after clean-up, and they may be called because the library
  // stays loaded until the Fixture goes.
  for (PluginCallProc call : {table.RegisterPlugin, table.UnRegisterPlugin, table.InitPlugin, table.DeInitPlugin,
                              table.HibernatePlugin, table.CleanupPlugin})
    EXPECT_EQ(call(), 2);
  EXPECT_EQ(data.handshake(&ctx), 2);
}

using locale_bundle::InChild;
using locale_bundle::RunCurrentTestInBundle;

// Holds copies of the texts, as the plug-in's own strings go away with its library. A main of -1
// means that PluginMain was not reached.
struct Texts {
  std::wstring name, description, legal;
  std::string error;
  int32_t main = -1;
};

// Loads the fixture as the host would, in the current locale.
Texts LoadAndDescribe() {
  Texts t;
  Fixture f;
  if (!f.handle) {
    t.error = dlerror();
    return t;
  }
  // Read before PluginMain, so the reason is known even when the object is refused afterwards.
  t.error = f.Get<const char*()>("EntryFixtureDescriptionError")();
  InitAppData app = App();
  InitPluginData data{};
  t.main = f.Get<int32_t(const InitAppData*, InitPluginData*)>("PluginMain")(&app, &data);
  if (t.main != 0) return t;
  PluginCallbacks table{};
  table.size = PluginApi::kPluginCallbacksSize;
  HandshakeCtx ctx = Context(&table);
  if (data.handshake(&ctx) != 0 || !table.description) return t;
  // Copied before CleanupPlugin destroys the object and before the Fixture closes the library at
  // return.
  t.name = table.description->name;
  t.description = table.description->description;
  t.legal = table.description->legalNotice;
  table.CleanupPlugin();
  return t;
}

TEST(PluginEntry, TheDescriptionIsTranslatedTheNameIsNot) {
  // The parent process only starts this same test again in a child that runs inside a bundle, and
  // returns. The lines below run in the child.
  if (!InChild()) return RunCurrentTestInBundle({{"de", "de", "de"}});
  auto& service = *localization::translate_impl::LocaleHolder::Instance();
  ASSERT_TRUE(service);
  // The locale has to be chosen before the library is loaded, for the description is taken in the
  // locale current at that time.
  ASSERT_EQ(service->SetCurrentLocale("de", nullptr), 0);
  const Texts t = LoadAndDescribe();
  ASSERT_EQ(t.main, 0) << t.error;
  EXPECT_EQ(t.name, L"Entry Plugin");
  EXPECT_EQ(t.description, L"Das Eintrags-Plugin l\u00e4sst die Tests seinen Eintrag lesen.");
  const std::wstring& brand = BrandProxy::GetLegalCopyright();
  ASSERT_FALSE(brand.empty());
  EXPECT_EQ(t.legal, L"Dieses Plugin geh\u00f6rt zur Anwendung. " + brand);
}

TEST(PluginEntry, WithoutACatalogueTheTextsStayAsWritten) {
  if (!InChild()) return RunCurrentTestInBundle({{"de", "de", "(empty)"}});
  auto& service = *localization::translate_impl::LocaleHolder::Instance();
  ASSERT_TRUE(service);
  // The result is not asserted, as the catalogue is empty; what counts is that the texts fall back
  // to the source language.
  service->SetCurrentLocale("de", nullptr);
  const Texts t = LoadAndDescribe();
  ASSERT_EQ(t.main, 0) << t.error;
  EXPECT_EQ(t.description, L"Entry plugin lets the tests read its entry.");
  EXPECT_EQ(t.legal, L"This plug-in is a part of the application. " + BrandProxy::GetLegalCopyright());
}

TEST(PluginEntry, WithoutTheLocaleServiceTheTextsStayAsWritten) {
  // The last argument names the module the bundle goes without.
  if (!InChild()) return RunCurrentTestInBundle({{"de", "de", "de"}}, true, {"locale-service.so"});
  const Texts t = LoadAndDescribe();
  ASSERT_EQ(t.main, 0) << t.error;
  EXPECT_EQ(t.description, L"Entry plugin lets the tests read its entry.");
}

// Without the atom table there is no shared locale holder: the module loads,
// but refuses to make its object.
TEST(PluginEntry, WithoutTheLocaleHolderTheModuleRefuses) {
  if (!InChild()) return RunCurrentTestInBundle({{"de", "de", "de"}}, true, {"atom-table.so"});
  const Texts t = LoadAndDescribe();
  // The library did open, or main would still be -1; it is PluginMain that answers 2.
  EXPECT_EQ(t.main, 2);
  // rfind with position 0 tests for a prefix, so text after the message does not matter.
  EXPECT_EQ(t.error.rfind("Fail to get atom singleton instance!", 0), 0u) << t.error;
}

}  // namespace
