// The user interface's texts: ui-locale.so's localizer, reached through the
// "UiLocalizer" service, answers a key's text in the interface language
// from the resources' LocalizationData.xml.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "service-common/so_declare.h"

namespace UI {

class LocalizationProtocol {
 public:
  virtual ~LocalizationProtocol() = default;
  // Language codes ("en", "de", ...) and display names ("English",
  // "Deutsch", ...); outside the table: "English", "en" and 0.
  virtual std::string fromLanguageToLocalization(const std::string& code) const = 0;
  virtual std::string fromLocalizationToLanguage(const std::string& displayName) const = 0;
  virtual int32_t getLanguageLocaleID(const std::string& code) const = 0;
  // Reads the texts of that language unless it is current already; a name
  // outside the table changes nothing.
  virtual void setCurrentLocalization(const std::string& displayName) = 0;
  // The current language's display name; none before one is set.
  virtual std::optional<std::string> localizedCurrentLocalization() const = 0;
  // None when the key has no text.
  virtual std::optional<std::u16string> localizingNameForKey(const std::string& key) const = 0;
  virtual std::u16string localizingNameForKeyOrKey(const std::string& key) const = 0;
  // Another data file (tools, tests): read at the next language change.
  virtual void useLocalizationFile(const std::string& path) = 0;
  // How many times the data file was read.
  virtual int loadCount() const = 0;
};

// Told when the process's locale changes, to read its texts again.
class LocalizeDelegate {
 public:
  virtual ~LocalizeDelegate() = default;
  virtual void localize() = 0;
};

class LocalizeListenerProtocol {
 public:
  virtual ~LocalizeListenerProtocol() = default;
  // Not held; a locale change without a delegate raises "Not initialized".
  virtual void setLocalizationDelegate(LocalizeDelegate* delegate) = 0;
};

}  // namespace UI

SO_INTERFACE_BEGIN(UiLocalizeListener)
// The service object's own listener (one per lookup), not held for the
// caller: it lives as long as the service object.
SO_METHOD(0, GetObjectiveCObjectHandle, (UI::LocalizeListenerProtocol**))
SO_INTERFACE_END(UiLocalizeListener)

SO_CHECK_METHOD_POSITION(UiLocalizeListener, GetObjectiveCObjectHandle, 0);

SO_INTERFACE_BEGIN(UiLocalizer)
// The process's localizer, not held for the caller.
SO_METHOD(0, GetObjectiveCObjectHandle, (UI::LocalizationProtocol**))
SO_INTERFACE_END(UiLocalizer)

SO_CHECK_METHOD_POSITION(UiLocalizer, GetObjectiveCObjectHandle, 0);
