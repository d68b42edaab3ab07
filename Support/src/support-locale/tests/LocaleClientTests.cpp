// The locale client as modules use it: one shared service reference, owned
// copies of translations, and the ids themselves without a service.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "../../locale-service/tests/LocaleBundle.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/locale/Translate.h"

using locale_bundle::InChild;
using locale_bundle::RunCurrentTestInBundle;
using localization::Translate;
using localization::translate_impl::LocaleHolder;

namespace {

// Stays loaded to the end of the process, as a module of the application does.
struct Fixture {
  void* handle = dlopen(ORLO_STAGE_DIR "/tests/fixtures/locale-client-fixture.so", RTLD_NOW | RTLD_LOCAL);
  template <class F>
  F* Get(const char* name) {
    return reinterpret_cast<F*>(dlsym(handle, name));
  }
};

TEST(LocaleClient, ModulesShareOneServiceAndOwnTheirTexts) {
  if (!InChild()) return RunCurrentTestInBundle({{"de", "de", "de"}, {"fr", "fr", ""}});
  Fixture other;
  ASSERT_NE(other.handle, nullptr) << dlerror();
  auto* slot = other.Get<void*()>("LocaleClientFixtureSlot");
  auto* service = other.Get<void*()>("LocaleClientFixtureService");
  auto* translate = other.Get<void(const wchar_t*, wchar_t*, size_t)>("LocaleClientFixtureTranslate");
  ASSERT_TRUE(slot && service && translate);

  EXPECT_EQ(LocaleHolder::GetCurrentLocale(), nullptr);
  EXPECT_EQ(slot(), static_cast<void*>(LocaleHolder::Instance()));
  ASSERT_TRUE(*LocaleHolder::Instance());
  EXPECT_EQ(service(), static_cast<void*>(LocaleHolder::Instance()->get()));
  EXPECT_EQ(service(), static_cast<void*>(SP::GetServiceAs<LocaleManager>("LocaleManager").get()));
  EXPECT_EQ(sizeof(*LocaleHolder::Instance()), sizeof(void*));

  EXPECT_EQ(Translate(L"Open"), L"Open");
  ASSERT_EQ((*LocaleHolder::Instance())->SetCurrentLocale("de", nullptr), 0);
  ASSERT_NE(LocaleHolder::GetCurrentLocale(), nullptr);
  EXPECT_STREQ(LocaleHolder::GetCurrentLocale()->LangID, "de");
  const std::wstring open = Translate(L"Open");
  EXPECT_EQ(open, L"\u00d6ffnen");
  EXPECT_EQ(Translate(L"Menu", L"Open"), L"\u00d6ffnen\u2026");
  wchar_t buffer[64];
  translate(L"Open", buffer, 64);
  EXPECT_EQ(std::wstring(buffer), L"\u00d6ffnen");

  ASSERT_EQ((*LocaleHolder::Instance())->SetCurrentLocale("fr", nullptr), 0);
  EXPECT_EQ(open, L"\u00d6ffnen");
  EXPECT_EQ(Translate(L"Open"), L"Open");
}

TEST(LocaleClient, WithoutTheServiceTheIdsComeBack) {
  if (!InChild()) return RunCurrentTestInBundle({{"de", "de", "de"}}, true, {"locale-service.so"});
  EXPECT_EQ(Translate(L"Save"), L"Save");
  EXPECT_EQ(Translate(L"Menu", L"Save"), L"Save");
  EXPECT_FALSE(*LocaleHolder::Instance());
  EXPECT_EQ(LocaleHolder::GetCurrentLocale(), nullptr);

  // The slot was filled once, with nothing: later calls do not look again.
  EXPECT_EQ(Translate(L"Open"), L"Open");
  EXPECT_FALSE(*LocaleHolder::Instance());
}

}  // namespace
