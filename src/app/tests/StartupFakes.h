// Recording stand-ins for what the application's start-up reaches below its
// windows: the locale manager, the document model's table service, the file
// system, the logic layer's scripting start, the plug-in host and the
// interface localizer. Each writes one line per call into the shared log.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ZUVI/details/HFTServices.h"
#include "bl/BLService.h"
#include "plugin-host/details/PluginHostService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/locale/LocaleManager.h"
#include "support/FileSystem.h"
#include "support/ScriptServices.h"
#include "ui/UiLocale.h"

namespace startup_test {

// Every fake's calls, in order.
std::vector<std::string>& Log();
void Note(const std::string& line);
std::string Narrow(const wchar_t* text);

// Goes from the held pointer to the interface and from there to the fake, so a test can reach its
// fields. Neither cast is checked: the object must really be an Impl. The result is a plain
// pointer, to be used only while the object is held elsewhere.
template <class Impl>
Impl* ImplOf(const SP::ServiceObjectPtr& object) {
  return static_cast<Impl*>(static_cast<typename Impl::Interface*>(object.get()));
}

// Hands out a counted reference to `object` through `out`.
template <class I>
int32_t Give(const SP::ServiceObjectPtr& object, I** out) {
  // Leaves before the copy is made, as nobody could release a reference that has nowhere to go.
  if (!out) return 0;
  SP::ServiceObjectPtr copy = object;
  *out = static_cast<I*>(copy.Detach());
  return 0;
}

// Answers "no object" as a null pointer with status 0, so a caller that looks only at the status
// takes it for success.
template <class T>
int32_t Nothing(T** out) {
  if (out) *out = nullptr;
  return 0;
}

// Names are judged by `known` in GetLocaleInfo alone; SetCurrentLocale logs and accepts whatever
// it is given.
class FakeLocaleManager : public SOImpl::CppLocaleManagerBase<FakeLocaleManager> {
 public:
  int32_t GetLocaleInfo(const char* name, const _LocaleInfo** info);
  int32_t EnumLocalies(const _LocaleInfo** out, unsigned* count);
  // Stays null even after SetCurrentLocale, which keeps nothing.
  int32_t GetCurrentLocale(const _LocaleInfo** out) { return Nothing(out); }
  int32_t SetCurrentLocale(const char* name, const _LocaleInfo** info);
  int32_t TranslateA1(const char** out, const char* id);
  // The translations hand back the caller's own id pointer, so the text lives as long as the
  // caller's string. The id is the second input in the forms ending in 2 and 4 and the first in
  // those ending in 1 and 3; the other arguments are ignored.
  int32_t TranslateA2(const char** out, const char*, const char* id) { return TranslateA1(out, id); }
  int32_t TranslateA3(const char** out, const char* id, const char*, int) { return TranslateA1(out, id); }
  int32_t TranslateA4(const char** out, const char*, const char* id, const char*, int) { return TranslateA1(out, id); }
  int32_t TranslateW1(const wchar_t** out, const wchar_t* id);
  int32_t TranslateW2(const wchar_t** out, const wchar_t*, const wchar_t* id) { return TranslateW1(out, id); }
  int32_t TranslateW3(const wchar_t** out, const wchar_t* id, const wchar_t*, int) { return TranslateW1(out, id); }
  int32_t TranslateW4(const wchar_t** out, const wchar_t*, const wchar_t* id, const wchar_t*, int) {
    return TranslateW1(out, id);
  }
  // The user setting "locale", as the locale service reads it.
  int32_t LoadLocaleNameOption(wchar_t* buffer, unsigned* size);

  // EnumLocalies does not look here: it counts one locale however many names are listed.
  std::set<std::string> known = {"en", "de"};
  // Answers an empty list, as a program delivered without locales does.
  bool noLocales = false;
  // Run first by the reading calls, or by SetCurrentLocale; may throw.
  std::function<void()> onRead;
  std::function<void()> onSet;

 private:
  // GetLocaleInfo and EnumLocalies give out this record's address, so the pointers must not
  // outlive the manager.
  _LocaleInfo info_{"en", "English", L"English", "US", "United States", L"United States", "UTF-8", nullptr};
};

// Answers the table it is given (null for none) with `result`.
class FakeDocmodelService : public SOImpl::CppDocmodelHFTServiceBase<FakeDocmodelService> {
 public:
  int32_t ProvideHFT(void*** out);
  // Not owned: whoever sets it keeps the storage alive while the table is in use.
  void** table = nullptr;
  // Independent of the table, so a null table can come with status 0, as the tests' null-table
  // case has it.
  int32_t result = 0;
};

// What counts is its address: the tests compare it with the file system that reaches PDInit.
class FakeFileSystem : public SOImpl::CppSLFileSystemBase<FakeFileSystem> {
 public:
  int32_t GetFileSystemName(uint32_t* name) {
    if (name) *name = 0;
    return 0;
  }
};

class FakeFileSystemService : public SOImpl::CppSLFileSystemServiceBase<FakeFileSystemService> {
 public:
  int32_t GetDefaultFileSystem(SLFileSystem** out);
  SP::ServiceObjectPtr fileSystem;  // none when empty
};

class FakeScriptService : public SOImpl::CppScriptLogicServiceBase<FakeScriptService> {
 public:
  int32_t Initialize();
  int32_t CreateContextForDocument(JSContext** out) { return Nothing(out); }
  int32_t NewClassInstance(const wchar_t*, JSObject** out) { return Nothing(out); }
};

// Scripting is the one part that can be given an object; the other getters answer null with status
// 0 and log nothing.
class FakeBLService : public SOImpl::CppBLServiceBase<FakeBLService> {
 public:
  int32_t GetJavaScriptService(ScriptLogicService** out);
  // When this is empty, GetJavaScriptService still logs its call and returns 0, with a null
  // service. The tests expect the launch to end with "Not initialized" then.
  SP::ServiceObjectPtr script;  // none when empty

  int32_t GetCommandsManager(CommandsManager** o) { return Nothing(o); }
  int32_t GetDocManager(BLDocManager** o) { return Nothing(o); }
  int32_t GetViewService(BLViewService** o) { return Nothing(o); }
  int32_t GetInputService(BLInputService** o) { return Nothing(o); }
  int32_t GetEditService(EditCoreService** o) { return Nothing(o); }
  int32_t GetSelectionService(BLSelectionService** o) { return Nothing(o); }
  int32_t GetPDActionService(BLPDActionService** o) { return Nothing(o); }
  int32_t GetPDAnnotService(BLPDAnnotService** o) { return Nothing(o); }
  int32_t GetBLCursor(BLCursor** o) { return Nothing(o); }
  int32_t GetAnnotService(BLAnnotService** o) { return Nothing(o); }
  int32_t GetAnnotEditService(BLAnnotEditService** o) { return Nothing(o); }
  int32_t GetFormService(BLFormService** o) { return Nothing(o); }
  int32_t GetDrawingService(BLDrawingService** o) { return Nothing(o); }
  int32_t GetTextSelectionService(BLTextSelectionService** o) { return Nothing(o); }
  int32_t GetSignService(SigningLogicService** o) { return Nothing(o); }
  int32_t GetOCRService(BLOCRService** o) { return Nothing(o); }
  int32_t GetOCRServiceController(BLOCRServiceController** o) { return Nothing(o); }
  int32_t GetScanService(BLScanService** o) { return Nothing(o); }
  int32_t GetJSService(JSService** o) { return Nothing(o); }
  int32_t GetFileStorageService(BLFileStorageService** o) { return Nothing(o); }
  int32_t GetEditModuleService(EditLogicService** o) { return Nothing(o); }
  int32_t InitSharedEditModules() { return 0; }
  int32_t DoneSharedEditModules() { return 0; }
};

// Touches no files: loading, starting, stopping and unloading are only logged, and no state links
// them, so a wrong order shows in the log and not as an error.
class FakePluginHost : public SOImpl::CppPluginHostServiceBase<FakePluginHost> {
 public:
  int32_t LoadPlugins(const wchar_t* folder, uint32_t types);
  int32_t UnloadPlugins();
  int32_t InitPlugins();
  int32_t DeInitPlugins();
  // The counts stay 0 and the lookups null even after LoadPlugins, so a loop over the plug-ins
  // runs zero times.
  int32_t GetPluginsCount(uint32_t* n) { return Zero(n); }
  int32_t GetCorruptedPluginsCount(uint32_t* n) { return Zero(n); }
  int32_t GetPluginByIndex(uint32_t, PluginObject** o) { return Nothing(o); }
  int32_t GetCorruptedPluginByIndex(uint32_t, PluginObject** o) { return Nothing(o); }
  int32_t GetPluginByID(uint32_t, PluginObject** o) { return Nothing(o); }
  int32_t GetPluginByName(uint32_t, PluginObject** o) { return Nothing(o); }
  int32_t GetDefaultPath(const wchar_t** out);

  // An empty folder is answered as an empty string, not as null. The tests expect no load or init
  // call after it.
  std::wstring folder;
  // Run first by InitPlugins and DeInitPlugins; may throw.
  std::function<void()> onInit;
  std::function<void()> onDeInit;

 private:
  static int32_t Zero(uint32_t* n) {
    if (n) *n = 0;
    return 0;
  }
};

// Logs what it is asked; "de" is "Deutsch", everything else "English".
class FakeLocalizer : public UI::LocalizationProtocol {
 public:
  std::string fromLanguageToLocalization(const std::string& code) const override;
  // Not the inverse of fromLanguageToLocalization: "Deutsch" gives "en" as well.
  std::string fromLocalizationToLanguage(const std::string&) const override { return "en"; }
  int32_t getLanguageLocaleID(const std::string&) const override { return 0; }
  void setCurrentLocalization(const std::string& displayName) override;
  std::optional<std::string> localizedCurrentLocalization() const override { return std::nullopt; }
  std::optional<std::u16string> localizingNameForKey(const std::string&) const override { return std::nullopt; }
  // Widens the key byte by byte, so "Open" becomes the same four letters in UTF-16. This holds for
  // ASCII keys.
  std::u16string localizingNameForKeyOrKey(const std::string& key) const override {
    return std::u16string(key.begin(), key.end());
  }
  // The file is ignored, which is why loadCount stays 0.
  void useLocalizationFile(const std::string&) override {}
  int loadCount() const override { return 0; }
};

// Lends the address of its own member and counts no reference, so the localizer is usable only
// while this service lives.
class FakeUiLocalizer : public SOImpl::CppUiLocalizerBase<FakeUiLocalizer> {
 public:
  int32_t GetObjectiveCObjectHandle(UI::LocalizationProtocol** out) {
    if (out) *out = &localizer;
    return 0;
  }
  FakeLocalizer localizer;
};

}  // namespace startup_test
