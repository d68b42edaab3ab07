// Display names follow the language of the moment, each in a bundle of its
// own: locale discovery runs once per process.
#include <gtest/gtest.h>

#include "../../../../Support/src/locale-service/tests/LocaleBundle.h"
#include "BLFeaturesStore.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/locale/Translate.h"

namespace {

using locale_bundle::InChild;
using locale_bundle::RunCurrentTestInBundle;

IBLFeatures::Item::Ptr Secure(const std::shared_ptr<ModulesStore>& modules) {
  return BLFeaturesStore::GetModuleItemById(6, modules);
}

TEST(FeaturesDisplayNames, TheSameFunctionAnswersTheLanguageOfTheMoment) {
  if (!InChild()) return RunCurrentTestInBundle({{"en", "en", ""}, {"de", "de", "de"}});
  auto& service = *localization::translate_impl::LocaleHolder::Instance();
  ASSERT_TRUE(service);
  auto modules = BLFeaturesStore::GenerateModulesStore();
  auto plugins = BLFeaturesStore::GeneratePluginsStore();
  const auto secure = Secure(modules)->m_DisplayName;
  const auto diff = BLFeaturesStore::GetPluginItemByAtom(SL::AtomOf("Diff Plugin"), plugins)->m_DisplayName;
  ASSERT_EQ(service->SetCurrentLocale("de", nullptr), 0);
  EXPECT_EQ(secure(), L"Sichern und Signieren");
  EXPECT_EQ(diff(), L"Vergleichs-Plugin");
  // The context keeps plug-in and module texts apart.
  EXPECT_EQ(BLFeaturesStore::GetModuleItemById(0, modules)->m_DisplayName(), L"Main");
  ASSERT_EQ(service->SetCurrentLocale("en", nullptr), 0);
  EXPECT_EQ(secure(), L"Secure and Sign");
  EXPECT_EQ(diff(), L"Diff Plugin");
}

TEST(FeaturesDisplayNames, WithoutTheLocaleServiceTheEnglishTextAnswers) {
  if (!InChild()) return RunCurrentTestInBundle({{"de", "de", "de"}}, true, {"locale-service.so"});
  EXPECT_FALSE(*localization::translate_impl::LocaleHolder::Instance());
  EXPECT_EQ(Secure(BLFeaturesStore::GenerateModulesStore())->m_DisplayName(), L"Secure and Sign");
}

}  // namespace
