// ui-locale's localizer through the "UiLocalizer" service: the language
// table, a data file's texts by language, and the window kit's texts.
#include <gtest/gtest.h>

#include "WindowKitTestSupport.h"
#include "service-common/ServiceProviderClient.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"
#include "ui/LocalizedControls.h"
#include "ui/UiLocale.h"

namespace {

UI::LocalizationProtocol* Localizer() {
  auto service = SP::GetServiceAs<UiLocalizer>("UiLocalizer");
  if (!service) return nullptr;
  UI::LocalizationProtocol* l = nullptr;
  service->GetObjectiveCObjectHandle(&l);
  return l;
}

const std::string kStagedData = std::string(ORLO_STAGE_DIR) + "/Resources/LocalizationData.xml";

// Puts the staged file and English back for the tests that follow.
struct BackToEnglish {
  explicit BackToEnglish(UI::LocalizationProtocol* l) : l(l) {}
  ~BackToEnglish() {
    l->useLocalizationFile(kStagedData);
    l->setCurrentLocalization("Deutsch");
    l->setCurrentLocalization("English");
  }
  UI::LocalizationProtocol* l;
};

TEST(UiLocalizer, TheLanguageTable) {
  UI::LocalizationProtocol* l = Localizer();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l, Localizer());
  EXPECT_EQ(l->fromLanguageToLocalization("de"), "Deutsch");
  EXPECT_EQ(l->fromLanguageToLocalization("ja"), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
  EXPECT_EQ(l->fromLanguageToLocalization("pt"), "English");
  EXPECT_EQ(l->fromLocalizationToLanguage("Italiano"), "it");
  EXPECT_EQ(l->fromLocalizationToLanguage("Klingon"), "en");
  EXPECT_EQ(l->getLanguageLocaleID("fr"), 3);
  EXPECT_EQ(l->getLanguageLocaleID("xx"), 0);
}

TEST(UiLocalizer, TextsFollowTheLanguageWithEnglishBehind) {
  UI::LocalizationProtocol* l = Localizer();
  ASSERT_NE(l, nullptr);
  BackToEnglish restore(l);
  const std::string file = wkt::WriteFile("texts.xml",
      "<?xml version=\"1.0\"?><root><group>"
      "<LocalizationElement key=\"Save\" English=\"Save\" GermanText=\"Sichern\"/>"
      "<LocalizationElement key=\"OnlyItalian\" Italian=\"Salva\"/>"
      "<LocalizationElement English=\"no key\"/>"
      "<Other key=\"NotAnElement\" English=\"x\"/>"
      "</group><LocalizationElement key=\"Save\" English=\"Save again\" German=\"Nochmals\"/></root>");
  l->useLocalizationFile(file);
  const int before = l->loadCount();
  l->setCurrentLocalization("Deutsch");
  l->setCurrentLocalization("Deutsch");
  EXPECT_EQ(l->loadCount(), before + 1);
  // A later element of the same key replaces the earlier one.
  EXPECT_EQ(l->localizingNameForKey("Save"), u"Nochmals");
  EXPECT_EQ(l->localizingNameForKey("OnlyItalian"), u"");
  EXPECT_FALSE(l->localizingNameForKey("NotAnElement"));
  EXPECT_EQ(l->localizingNameForKeyOrKey("Missing"), u"Missing");
  l->setCurrentLocalization("Fran\xC3\xA7" "ais");
  EXPECT_EQ(l->localizedCurrentLocalization(), "Fran\xC3\xA7" "ais");
  EXPECT_EQ(l->localizingNameForKey("Save"), u"Save again");
  l->setCurrentLocalization("Italiano");
  EXPECT_EQ(l->localizingNameForKey("OnlyItalian"), u"Salva");
  // A name outside the table changes nothing.
  l->setCurrentLocalization("Klingon");
  EXPECT_EQ(l->localizedCurrentLocalization(), "Italiano");
  // A damaged file leaves no texts, and the program goes on.
  l->useLocalizationFile(wkt::WriteFile("broken.xml", "<root><LocalizationElement key=\"A\" English=\"a\"/>"));
  l->setCurrentLocalization("English");
  EXPECT_FALSE(l->localizingNameForKey("A"));
}

TEST(UiLocalizer, TheWindowKitsTextsComeFromTheStagedFile) {
  UI::SetUiLocalizer(nullptr);
  EXPECT_EQ(UI::LocalizedText("ButtonOKCaption"), u"OK");
  EXPECT_EQ(UI::LocalizedText("SourceFileHasBeenDeletedMessage"),
            u"The file of this document was removed or renamed on disk.");
  EXPECT_EQ(UI::LocalizedText("NoSuchKey"), u"NoSuchKey");
}

struct CountingDelegate : UI::LocalizeDelegate {
  int calls = 0;
  void localize() override { ++calls; }
};

TEST(UiLocalizeListener, EachLookupListensAndTellsItsDelegateOfLocaleChanges) {
  auto a = SP::GetServiceAs<UiLocalizeListener>("UiLocalizeListener");
  auto b = SP::GetServiceAs<UiLocalizeListener>("UiLocalizeListener");
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(a.get(), b.get());
  UI::LocalizeListenerProtocol *la = nullptr, *lb = nullptr;
  a->GetObjectiveCObjectHandle(&la);
  b->GetObjectiveCObjectHandle(&lb);
  ASSERT_NE(la, nullptr);
  CountingDelegate da, db;
  la->setLocalizationDelegate(&da);
  lb->setLocalizationDelegate(&db);
  uint32_t atom = 0;
  ASSERT_EQ(SLGetAtomFromString("LocaleManager_Notification_Locale_Changed", &atom), 0);
  ns::Notify(atom);
  EXPECT_EQ(da.calls, 1);
  EXPECT_EQ(db.calls, 1);
  // A listener that went hears nothing more.
  b = {};
  ns::Notify(atom);
  EXPECT_EQ(da.calls, 2);
  EXPECT_EQ(db.calls, 1);
  // Without a delegate the listener refuses the change ("Not initialized");
  // the notification service keeps that from the sender.
  la->setLocalizationDelegate(nullptr);
  EXPECT_NO_THROW(ns::Notify(atom));
  EXPECT_EQ(da.calls, 2);
}

}  // namespace
