// ui-locale's localizer through the "UiLocalizer" service: the language
// table, a data file's texts by language, and the window kit's texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "WindowKitTestSupport.h"
#include "service-common/ServiceProviderClient.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"
#include "ui/LocalizedControls.h"
#include "ui/UiLocale.h"

namespace {

// Looks the service up anew at each call and returns a raw pointer, while the service reference
// taken here ends with the function. Null comes back when the service is absent, and also when the
// handle call leaves l untouched, so the tests assert on the result before using it.
UI::LocalizationProtocol* Localizer() {
  auto service = SP::GetServiceAs<UiLocalizer>("UiLocalizer");
  if (!service) return nullptr;
  UI::LocalizationProtocol* l = nullptr;
  service->GetObjectiveCObjectHandle(&l);
  return l;
}

// Used in two ways: the localizer loads it, and the key test below reads it as plain text.
const std::string kStagedData = std::string(ORLO_STAGE_DIR) + "/Resources/LocalizationData.xml";

// Puts the staged file and English back for the tests that follow.
struct BackToEnglish {
  // l must not be null, because the destructor calls through it. The tests assert on the localizer
  // first and build this guard afterwards.
  explicit BackToEnglish(UI::LocalizationProtocol* l) : l(l) {}
  // Being a destructor, this also runs when a failed ASSERT leaves the test early.
  ~BackToEnglish() {
    l->useLocalizationFile(kStagedData);
    // The step through Deutsch forces a load. Setting the language that is already current reads
    // nothing, so with English current a lone switch to English would keep the texts of the test's
    // own file.
    l->setCurrentLocalization("Deutsch");
    l->setCurrentLocalization("English");
  }
  UI::LocalizationProtocol* l;
};

TEST(UiLocalizer, TheLanguageTable) {
  UI::LocalizationProtocol* l = Localizer();
  ASSERT_NE(l, nullptr);
  // Both lookups give the same object, so the chosen file and language are shared by the tests in
  // this program and have to be put back after a change.
  EXPECT_EQ(l, Localizer());
  EXPECT_EQ(l->fromLanguageToLocalization("de"), "Deutsch");
  EXPECT_EQ(l->fromLanguageToLocalization("ja"), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
  // A code outside the table falls back to English, and the reverse lookup below likewise gives
  // "en" for an unknown name.
  EXPECT_EQ(l->fromLanguageToLocalization("pt"), "English");
  EXPECT_EQ(l->fromLocalizationToLanguage("Italiano"), "it");
  EXPECT_EQ(l->fromLocalizationToLanguage("Klingon"), "en");
  EXPECT_EQ(l->getLanguageLocaleID("fr"), 3);
  // An unknown code gives 0 and no error.
  EXPECT_EQ(l->getLanguageLocaleID("xx"), 0);
}

TEST(UiLocalizer, TextsFollowTheLanguageWithEnglishBehind) {
  UI::LocalizationProtocol* l = Localizer();
  ASSERT_NE(l, nullptr);
  BackToEnglish restore(l);
  // "Save" stands at two depths, inside and outside the group. Its first element has GermanText,
  // which is a different attribute from German. The rest cover a text in one language, an element
  // without a key and an element of another name.
  const std::string file = wkt::WriteFile("texts.xml",
      "<?xml version=\"1.0\"?><root><group>"
      "<LocalizationElement key=\"Save\" English=\"Save\" GermanText=\"Sichern\"/>"
      "<LocalizationElement key=\"OnlyItalian\" Italian=\"Salva\"/>"
      "<LocalizationElement English=\"no key\"/>"
      "<Other key=\"NotAnElement\" English=\"x\"/>"
      "</group><LocalizationElement key=\"Save\" English=\"Save again\" German=\"Nochmals\"/></root>");
  l->useLocalizationFile(file);
  // Taken after the file is chosen, so that the difference below counts the loads made by the two
  // language changes alone.
  const int before = l->loadCount();
  l->setCurrentLocalization("Deutsch");
  l->setCurrentLocalization("Deutsch");
  // Two calls with the same name make one load, because the second finds Deutsch already current.
  EXPECT_EQ(l->loadCount(), before + 1);
  // A later element of the same key replaces the earlier one.
  EXPECT_EQ(l->localizingNameForKey("Save"), u"Nochmals");
  // The key is known but has neither German nor English text, so the result is an empty string.
  // The next check shows the other case: an element of another name adds no key, and the result
  // holds no value at all.
  EXPECT_EQ(l->localizingNameForKey("OnlyItalian"), u"");
  EXPECT_FALSE(l->localizingNameForKey("NotAnElement"));
  // This variant hands back the key itself, so a caller has something to show even for an unknown
  // key.
  EXPECT_EQ(l->localizingNameForKeyOrKey("Missing"), u"Missing");
  // The literal is split because a hex escape takes in every hex digit that follows it. Unsplit,
  // the "a" of "ais" would become part of the escape.
  l->setCurrentLocalization("Fran\xC3\xA7" "ais");
  EXPECT_EQ(l->localizedCurrentLocalization(), "Fran\xC3\xA7" "ais");
  // The file has no French text, so the English one is used, and it is that of the later "Save"
  // element.
  EXPECT_EQ(l->localizingNameForKey("Save"), u"Save again");
  l->setCurrentLocalization("Italiano");
  EXPECT_EQ(l->localizingNameForKey("OnlyItalian"), u"Salva");
  // A name outside the table changes nothing.
  l->setCurrentLocalization("Klingon");
  EXPECT_EQ(l->localizedCurrentLocalization(), "Italiano");
  // A damaged file leaves no texts, and the program goes on.
  l->useLocalizationFile(wkt::WriteFile("broken.xml", "<root><LocalizationElement key=\"A\" English=\"a\"/>"));
  // Italiano is still current here, so this is a real change and makes the localizer read the
  // damaged file, whose root element is never closed.
  l->setCurrentLocalization("English");
  // Key A stands complete before the point where the file breaks off, yet it is not kept either.
  EXPECT_FALSE(l->localizingNameForKey("A"));
}

TEST(UiLocalizer, TheWindowKitsTextsComeFromTheStagedFile) {
  // Takes away any localizer a test has set. The texts below still arrive, so null means the
  // default source and not an absence of texts. The English wording also relies on the earlier
  // tests having restored language and file.
  UI::SetUiLocalizer(nullptr);
  EXPECT_EQ(UI::LocalizedText("ButtonOKCaption"), u"OK");
  EXPECT_EQ(UI::LocalizedText("SourceFileHasBeenDeletedMessage"),
            u"The file of this document was removed or renamed on disk.");
  EXPECT_EQ(UI::LocalizedText("NoSuchKey"), u"NoSuchKey");
}

// Counts the calls, so that a test can tell which listener was told and how often.
struct CountingDelegate : UI::LocalizeDelegate {
  int calls = 0;
  void localize() override { ++calls; }
};

TEST(UiLocalizeListener, EachLookupListensAndTellsItsDelegateOfLocaleChanges) {
  auto a = SP::GetServiceAs<UiLocalizeListener>("UiLocalizeListener");
  auto b = SP::GetServiceAs<UiLocalizeListener>("UiLocalizeListener");
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  // Unlike the localizer, each lookup gives an object of its own, so two listeners can have
  // different delegates.
  EXPECT_NE(a.get(), b.get());
  UI::LocalizeListenerProtocol *la = nullptr, *lb = nullptr;
  a->GetObjectiveCObjectHandle(&la);
  b->GetObjectiveCObjectHandle(&lb);
  ASSERT_NE(la, nullptr);
  // Declared after a and b and so destroyed before them. By the end of the test b is released and
  // la's delegate is null again, so no listener is left with a pointer to either.
  CountingDelegate da, db;
  la->setLocalizationDelegate(&da);
  lb->setLocalizationDelegate(&db);
  uint32_t atom = 0;
  ASSERT_EQ(SLGetAtomFromString("LocaleManager_Notification_Locale_Changed", &atom), 0);
  // The counts are checked straight after this call without running a loop, so the delivery has to
  // happen inside Notify.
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


// The keys the product's code hands the localizer: string literals named
// like keys in every source outside the tests.
bool LooksLikeKey(const std::string& word) {
  // The range test admits ASCII capitals alone, so "save" and an empty literal drop out here.
  if (word.empty() || word[0] < 'A' || word[0] > 'Z') return false;
  // Command class names are no keys, whatever they end in.
  if (word.starts_with("Command")) return false;
  // Nor is the text box's window interface name (ui/Dialogs.h), which ends like one.
  if (word == "CustomMessageBoxWithTextField") return false;
  // Rules out sentences, paths and format strings: one blank, dot or percent sign is enough. The
  // cast matters because isalnum is undefined for negative values, which bytes of UTF-8 text can
  // have as plain char.
  for (char c : word)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  // A key names what it labels before its ending: a bare "TextField" is a
  // control's kind (the form plug-in's menu factories), not a text.
  for (const std::string ending : {"Caption", "Message", "Tooltip", "Informative", "TextField", "MessageText", "Label"})
    if (word.size() > ending.size() && word.ends_with(ending)) return true;
  // Example: "ButtonOKCaption" is longer than "Caption" and ends in it, so it counts as a key. The
  // bare word "Caption" fails the length test and ends here.
  return false;
}

// A file that can't be opened gives an empty string and no error, so callers see it as a file
// without content.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text between `name="` and the next quote inside [from, to).
std::optional<std::string> Attribute(const std::string& all, std::size_t from, std::size_t to, const std::string& name) {
  // The leading blank keeps a longer name with the same ending from matching, and the =" directly
  // behind keeps German from matching GermanText.
  const std::size_t at = all.find(" " + name + "=\"", from);
  // find searches to the end of the whole text, so a hit at or past the limit belongs to a later
  // element and counts as absent here.
  if (at == std::string::npos || at >= to) return std::nullopt;
  // The 3 covers the blank, the equals sign and the quote. For key the match is 3 + 3 = 6
  // characters long, and the value starts right behind it.
  const std::size_t start = at + name.size() + 3;
  const std::size_t end = all.find('"', start);
  if (end == std::string::npos || end > to) return std::nullopt;
  return all.substr(start, end - start);
}

// Gathers the keys by scanning the source text, so a new literal named like a key comes under the
// check below without being listed anywhere. The set keeps a key once, however often it is used.
std::set<std::string> KeysInTheCode() {
  std::set<std::string> keys;
  for (const char* root : {"/src", "/App/src"}) {
    // The iterator throws when the folder doesn't exist, so a wrong source folder fails the test
    // and does not shrink the set.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(ORLO_SOURCE_DIR) + root)) {
      const std::string path = entry.path().string();
      // Keys made up by tests need no text in the staged file.
      if (!entry.is_regular_file() || path.find("/tests/") != std::string::npos) continue;
      if (!path.ends_with(".cpp") && !path.ends_with(".h")) continue;
      const std::string all = ReadAll(path);
      for (std::size_t open = all.find('"'); open != std::string::npos;) {
        const std::size_t close = all.find('"', open + 1);
        if (close == std::string::npos) break;
        const std::string word = all.substr(open + 1, close - open - 1);
        if (LooksLikeKey(word)) keys.insert(word);
        // The next search starts behind the closing quote. In f("A", "B") the words are A and B,
        // and the comma and blank between them are not taken for a literal.
        open = all.find('"', close + 1);
      }
    }
  }
  return keys;
}

TEST(UiLocalizer, EveryKeyOfTheCodeHasEnglishAndGermanTextInTheStagedFile) {
  const std::set<std::string> keys = KeysInTheCode();
  // An empty set would let the loops below pass without checking a thing, so two known keys have
  // to turn up first.
  ASSERT_TRUE(keys.count("ButtonCancelCaption")) << "the scan finds the gateway's keys";
  ASSERT_TRUE(keys.count("SourceFileHasBeenDeletedMessage"));
  UI::LocalizationProtocol* l = Localizer();
  ASSERT_NE(l, nullptr);
  BackToEnglish restore(l);
  l->useLocalizationFile(kStagedData);
  // Each element's own attributes, read apart from the localizer.
  const std::string all = ReadAll(kStagedData);
  // An element is entered when both texts are there and not empty. The file is read directly
  // because the localizer puts English in place of a missing German text, which would hide the
  // gap.
  std::map<std::string, std::string> german;
  for (std::size_t at = all.find("<LocalizationElement"); at != std::string::npos;
       at = all.find("<LocalizationElement", at + 1)) {
    // Bounds the attribute search to this element, which is expected to close itself with "/>".
    const std::size_t end = all.find("/>", at);
    const auto key = Attribute(all, at, end, "key");
    const auto en = Attribute(all, at, end, "English");
    const auto de = Attribute(all, at, end, "German");
    if (key && en && de && !en->empty() && !de->empty()) german[*key] = *de;
  }
  // The second half of the check: the localizer itself must also deliver each key, first in German
  // and then in English.
  l->setCurrentLocalization("Deutsch");
  for (const std::string& key : keys) {
    ASSERT_TRUE(german.count(key)) << key << " has no element with English and German text";
    const auto text = l->localizingNameForKey(key);
    ASSERT_TRUE(text.has_value()) << key;
    EXPECT_FALSE(text->empty()) << key;
  }
  l->setCurrentLocalization("English");
  for (const std::string& key : keys) {
    const auto text = l->localizingNameForKey(key);
    ASSERT_TRUE(text.has_value()) << key;
    EXPECT_FALSE(text->empty()) << key;
  }
  EXPECT_EQ(l->localizingNameForKey("ButtonCancelCaption"), u"Cancel");
  // The change of language must show in the same key at once, "Cancel" before and "Abbrechen" now.
  l->setCurrentLocalization("Deutsch");
  EXPECT_EQ(l->localizingNameForKey("ButtonCancelCaption"), u"Abbrechen");
  EXPECT_EQ(l->localizingNameForKey("MenuFilePrintCaption"), u"Drucken \u2026");
}


TEST(UiLocalizer, LargeAndHostileFilesNeitherCrashNorExpandWithoutBound) {
  UI::LocalizationProtocol* l = Localizer();
  ASSERT_NE(l, nullptr);
  BackToEnglish restore(l);
  constexpr int kElements = 100000;
  std::string many = "<?xml version=\"1.0\"?><r>";
  for (int i = 0; i < kElements; ++i)
    many += "<LocalizationElement key=\"K" + std::to_string(i) + "\" English=\"e" + std::to_string(i) + "\"/>";
  // 1 << 20 is 1,048,576 characters in a single attribute value.
  const std::string huge(1 << 20, 'x');
  many += "<LocalizationElement key=\"Huge\" English=\"" + huge + "\"/>";
  many += "<LocalizationElement English=\"without a key\"/></r>";
  l->useLocalizationFile(wkt::WriteFile("many.xml", many));
  // The elements have English text alone, so each lookup below also goes through the fallback. The
  // switch from English is what makes the file load.
  l->setCurrentLocalization("Deutsch");
  EXPECT_EQ(l->localizingNameForKey("K0"), u"e0");
  EXPECT_EQ(l->localizingNameForKey("K99999"), u"e99999");
  EXPECT_EQ(l->localizingNameForKey("Huge")->size(), huge.size());
  EXPECT_EQ(l->localizingNameForKeyOrKey("without a key"), u"without a key");

  // Nested entities that would expand to gigabytes, and an external one.
  std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
  // prev trails c by one letter, so each entity refers ten times to the one before. a has 10
  // characters, b 100, and j, the tenth, would have 10 to the power of 10.
  char prev = 'a';
  for (char c = 'b'; c <= 'j'; ++c, ++prev) {
    doc += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) doc += std::string("&") + prev + ";";
    doc += "\">";
  }
  doc += "<!ENTITY ext SYSTEM \"file:///etc/passwd\">]><r>"
         "<LocalizationElement key=\"Bomb\" English=\"&j;\"/>"
         "<LocalizationElement key=\"Ext\" English=\"&ext;\"/></r>";
  l->useLocalizationFile(wkt::WriteFile("bomb.xml", doc));
  // Deutsch was current, so this change loads the new file.
  l->setCurrentLocalization("English");
  const auto bomb = l->localizingNameForKey("Bomb");
  // Two outcomes pass: no text for the key, or one that stays below 1,048,576 characters.
  EXPECT_TRUE(!bomb || bomb->size() < (1u << 20)) << "entities expanded without bound";
  // Here too a missing text is accepted. What may not appear is content of the local file that the
  // entity names.
  const auto ext = l->localizingNameForKey("Ext");
  EXPECT_TRUE(!ext || ext->find(u"root:") == std::u16string::npos) << "an external entity was read";
}

}  // namespace
