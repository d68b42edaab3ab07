// "UiLocalizer": one localizer per process; "UiLocalizeListener": a
// listener per lookup, telling its delegate of locale changes. Its texts come from
// LocalizationData.xml in the resources folder beside the program's: every
// "LocalizationElement" start tag gives its "key" the text of the first
// attribute whose name holds the current language's English name, else
// the first holding "English", else the empty text.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "pk/Alert.h"
#include "pk/XmlParser.h"
#include "service-common/service_object.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"
#include "service-common/module_entry.h"
#include "service-common/so_result.h"
#include "ui/UiLocale.h"

namespace {

// The two names have different jobs: displayName is what callers pass in and get back, while
// englishName is kept as the current language and searched for in the data file's attribute names.
struct Language {
  const char* code;
  const char* displayName;
  const char* englishName;
  int32_t localeId;
};

constexpr Language kLanguages[] = {
    {"en", "English", "English", 0},          {"de", "Deutsch", "German", 1},
    {"es", "Espan\xC3\xB5l", "Spanish", 2},  {"fr", "Fran\xC3\xA7" "ais", "French", 3},
    {"it", "Italiano", "Italian", 4},        {"ja", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "Japanese", 5},
};
constexpr const char* kDefaultLocalization = "English";
constexpr const char* kDefaultCode = "en";
constexpr int32_t kDefaultLocaleId = 0;
constexpr const char* kElementName = "LocalizationElement";
constexpr const char* kKeyAttributeName = "key";
constexpr const char* kDataFile = "LocalizationData.xml";
constexpr const char* kCancelCaptionKey = "ButtonCancelCaption";

// Decodes UTF-8 by the lead byte, which gives the sequence length: C3 A7 becomes (3 << 6) | 27 hex
// = U+00E7. A byte that starts no sequence, or one whose sequence runs past the end, yields U+FFFD
// and advances by one, so the loop always moves on.
std::u16string Utf16(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
      cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F), n = 2;
    } else if ((c >> 4) == 0xE && i + 2 < s.size()) {
      cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), n = 3;
    } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
      cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F), n = 4;
    }
    i += n;
    if (cp >= 0x10000) {
      // Beyond 16 bits a surrogate pair is needed: U+1F600 less 10000 hex is F600, whose upper
      // bits give D83D and whose low ten bits give DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// The resources folder of the staged layout: bin/../Resources.
std::string DefaultDataPath() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the string below is built from the returned length. On failure
  // the bare file name is used, relative to the working directory. A program at /opt/app/bin/tool
  // gets /opt/app/bin/../Resources/LocalizationData.xml.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return kDataFile;
  std::string exe(buffer, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : exe.substr(0, slash);
  return folder + "/../Resources/" + kDataFile;
}

// Holds the texts of one language at a time. It is also the parser's delegate: a load fills the
// table through DidStartElement, which reads the current language while the file is parsed. Until
// a language is set the table is empty and lookups find nothing.
class LocalizingObject : public UI::LocalizationProtocol, public pk::XmlParserDelegate {
 public:
  LocalizingObject() : path_(DefaultDataPath()) {}

  std::string fromLanguageToLocalization(const std::string& code) const override {
    for (const Language& l : kLanguages)
      if (code == l.code) return l.displayName;
    return kDefaultLocalization;
  }
  std::string fromLocalizationToLanguage(const std::string& name) const override {
    for (const Language& l : kLanguages)
      if (name == l.displayName) return l.code;
    return kDefaultCode;
  }
  int32_t getLanguageLocaleID(const std::string& code) const override {
    for (const Language& l : kLanguages)
      if (code == l.code) return l.localeId;
    return kDefaultLocaleId;
  }
  void setCurrentLocalization(const std::string& displayName) override {
    const Language* language = nullptr;
    for (const Language& l : kLanguages)
      if (displayName == l.displayName) language = &l;
    // An unknown name keeps the present language and texts; naming the current language again
    // doesn't parse the file a second time.
    if (!language || current_ == language->englishName) return;
    // Must come before the load, because DidStartElement chooses each text by this value.
    current_ = language->englishName;
    texts_.clear();
    loadLocalizationDataFromXML();
    // Escape picks an alert's button by this title, so it follows the
    // interface language.
    if (auto cancel = localizingNameForKey(kCancelCaptionKey)) pk::Alert::SetCancelButtonTitle(*cancel);
  }
  std::optional<std::string> localizedCurrentLocalization() const override {
    for (const Language& l : kLanguages)
      if (current_ == l.englishName) return std::string(l.displayName);
    return std::nullopt;
  }
  // No value means the key isn't in the table; a key whose element had no fitting attribute gives
  // an empty text instead.
  std::optional<std::u16string> localizingNameForKey(const std::string& key) const override {
    const auto it = texts_.find(key);
    if (it == texts_.end()) return std::nullopt;
    return it->second;
  }
  std::u16string localizingNameForKeyOrKey(const std::string& key) const override {
    if (auto text = localizingNameForKey(key)) return *text;
    return Utf16(key);
  }
  // Only stores the path: texts already loaded stay until a change of language reads the new file.
  void useLocalizationFile(const std::string& path) override { path_ = path; }
  int loadCount() const override { return loads_; }

  void DidStartElement(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& attributes) override {
    if (name != kElementName) return;
    const std::string* key = nullptr;
    for (const auto& [attribute, value] : attributes)
      if (attribute == kKeyAttributeName) key = &value;
    // An element without a key names nothing.
    if (!key) return;
    auto pick = [&](const std::string& language) -> const std::string* {
      // An empty name would be found in every attribute name and so pick the first text of any
      // language.
      if (language.empty()) return nullptr;
      for (const auto& [attribute, value] : attributes)
        if (attribute != kKeyAttributeName && attribute.find(language) != std::string::npos) return &value;
      return nullptr;
    };
    const std::string* text = pick(current_);
    if (!text) text = pick(kDefaultLocalization);
    // With German current, an attribute named TextGerman wins over TextEnglish wherever each
    // stands. When a key occurs twice in the file, the later element replaces the earlier.
    texts_[*key] = text ? Utf16(*text) : std::u16string();
  }

 private:
  // A damaged file leaves the interface with no texts (its keys show)
  // rather than ending the program.
  void loadLocalizationDataFromXML() {
    ++loads_;
    pk::XmlParser parser(this);
    if (!parser.ParseFile(path_)) {
      std::fprintf(stderr, "ui-locale: %s: %s\n", path_.c_str(), parser.Error().c_str());
      // Elements met before the error have already been stored, so they are dropped to avoid a
      // half-filled table.
      texts_.clear();
    }
  }

  std::string path_;
  // An englishName from the language table, not a display name; empty until the first successful
  // setCurrentLocalization.
  std::string current_;
  std::unordered_map<std::string, std::u16string> texts_;
  int loads_ = 0;
};

class UILocalizerImpl : public SOImpl::CppUiLocalizerBase<UILocalizerImpl> {
 public:
  // Hands out a pointer to a member, so it is good only as long as this service object; the caller
  // must hold the object while using it.
  int32_t GetObjectiveCObjectHandle(UI::LocalizationProtocol** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = &localizer_;
    return SOResult::kOk;
  }

 private:
  LocalizingObject localizer_;
};

SO_REGISTER_CLASS(UILocalizerImpl, "UiLocalizer");

constexpr const char* kLocaleChanged = "LocaleManager_Notification_Locale_Changed";
constexpr int kNotInitialized = 2;

// Subscribed from creation to its end; each locale change asks the
// delegate to localize again.
class LocalizeListener : public UI::LocalizeListenerProtocol {
 public:
  LocalizeListener() { _subscribe(); }
  ~LocalizeListener() override { _unsubscribe(); }
  void setLocalizationDelegate(UI::LocalizeDelegate* delegate) override { delegate_ = delegate; }

 private:
  void _subscribe() {
    uint32_t atom = 0;
    // Without the atom there is nothing to subscribe to: the listener still exists but its
    // delegate is never told.
    if (SLGetAtomFromString(kLocaleChanged, &atom) != 0) return;
    // The callback captures this, so the subscription must not outlive the listener; the
    // destructor clears it first, while the other members still exist.
    subscription_.Push(atom, [this](SODetails::BasicServiceObjectPtr<ServiceObject>, void*, bool*) { _onLocalize(); });
  }
  void _onLocalize() {
    // A locale change that arrives while no delegate is set raises an exception rather than being
    // ignored.
    if (!delegate_)
      throw ServiceObjectException(kNotInitialized, L"Not initialized", "-[LocalizeListener _onLocalize]", __FILE__,
                                   __LINE__);
    delegate_->localize();
  }
  void _unsubscribe() { subscription_.Clear(); }

  ns::RespondersHolder<> subscription_;
  // Not owned: whoever set it must set null before the delegate goes, as UiLocalizeListenerProxy
  // does in its destructor.
  UI::LocalizeDelegate* delegate_ = nullptr;
};

class UILocalizeListenerImpl : public SOImpl::CppUiLocalizeListenerBase<UILocalizeListenerImpl> {
 public:
  int32_t GetObjectiveCObjectHandle(UI::LocalizeListenerProtocol** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = &listener_;
    return SOResult::kOk;
  }

 private:
  // Held by value, so each service object has a listener and a delegate of its own, and the
  // subscription ends with the object.
  LocalizeListener listener_;
};

SO_REGISTER_CLASS(UILocalizeListenerImpl, "UiLocalizeListener");

}  // namespace
