/*
 * Appends a line to one process-wide log for calls whose order the tests compare, and answers from
 * public fields a test sets beforehand. The stored locale is different: it is read from the real
 * user settings, so a test changes it there. A hook runs before its call's line is noted, so a
 * hook that throws leaves no line for that call.
 */
#include "StartupFakes.h"

#include <algorithm>
#include <cwchar>

#include "service-common/so_result.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/settings.h"

namespace startup_test {

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

void Note(const std::string& line) { Log().push_back(line); }

// The null check comes first because a std::wstring cannot be built from a null pointer.
std::string Narrow(const wchar_t* text) { return text ? conv::details::w2utf_conv(std::wstring(text)).str() : "(null)"; }

int32_t FakeLocaleManager::GetLocaleInfo(const char* name, const _LocaleInfo** info) {
  if (onRead) onRead();
  Note(std::string("locale:info ") + (name ? name : "(null)"));
  // A known name gets the one shared record, so "de" is answered with the record named "en". An
  // unknown name gives null while the call still returns 0, so only the pointer tells them apart.
  if (info) *info = name && known.count(name) ? &info_ : nullptr;
  return 0;
}

int32_t FakeLocaleManager::EnumLocalies(const _LocaleInfo** out, unsigned* count) {
  if (out) *out = &info_;
  // The count alone tells an empty list, as *out points at the record either way.
  if (count) *count = noLocales ? 0 : 1;
  return 0;
}

int32_t FakeLocaleManager::SetCurrentLocale(const char* name, const _LocaleInfo** info) {
  if (onSet) onSet();
  Note(std::string("locale:set ") + (name ? name : "(null)"));
  return Nothing(info);
}

int32_t FakeLocaleManager::TranslateA1(const char** out, const char* id) {
  if (out) *out = id;
  return 0;
}

int32_t FakeLocaleManager::TranslateW1(const wchar_t** out, const wchar_t* id) {
  if (out) *out = id;
  return 0;
}

// As the locale service answers: the stored name, or the size it needs.
int32_t FakeLocaleManager::LoadLocaleNameOption(wchar_t* buffer, unsigned* size) {
  if (onRead) onRead();
  Note("locale:load");
  if (!size) return SOResult::kInvalidArgument;
  std::wstring stored;
  auto root = Settings::UserSettings();
  if (root && root->IsValueExists(L"locale")) stored = root->ValueString(L"locale");
  const auto length = static_cast<unsigned>(stored.size());
  // Sizes count characters without a terminator. For "de" and *size 1 the caller gets 2 back and
  // an untouched buffer; with 8 the buffer holds "de" and six nulls, and *size stays 8. A missing
  // setting has length 0 and fits any size.
  if (*size < length) {
    *size = length;
    return SOResult::kBufferTooSmall;
  }
  std::fill(buffer, buffer + *size, L'\0');
  std::copy(stored.begin(), stored.end(), buffer);
  return 0;
}

int32_t FakeDocmodelService::ProvideHFT(void*** out) {
  Note("model:table");
  if (out) *out = table;
  return result;
}

int32_t FakeFileSystemService::GetDefaultFileSystem(SLFileSystem** out) {
  Note("file-system:default");
  return fileSystem ? Give(fileSystem, out) : Nothing(out);
}

int32_t FakeScriptService::Initialize() {
  Note("script:initialize");
  return 0;
}

int32_t FakeBLService::GetJavaScriptService(ScriptLogicService** out) {
  Note("logic:script-service");
  return script ? Give(script, out) : Nothing(out);
}

int32_t FakePluginHost::LoadPlugins(const wchar_t* path, uint32_t types) {
  // Eight hex digits and the terminator fit: 0xFFFFFFFF is logged as FFFFFFFF.
  char flags[16];
  std::snprintf(flags, sizeof flags, "%08X", types);
  Note("plugins:load " + Narrow(path) + " " + flags);
  return 0;
}

int32_t FakePluginHost::UnloadPlugins() {
  Note("plugins:unload");
  return 0;
}

int32_t FakePluginHost::InitPlugins() {
  if (onInit) onInit();
  Note("plugins:init");
  return 0;
}

int32_t FakePluginHost::DeInitPlugins() {
  if (onDeInit) onDeInit();
  Note("plugins:de-init");
  return 0;
}

int32_t FakePluginHost::GetDefaultPath(const wchar_t** out) {
  Note("plugins:folder");
  // Points into the fake's own string, so it holds only until the folder is changed or the host is
  // gone.
  if (out) *out = folder.c_str();
  return 0;
}

std::string FakeLocalizer::fromLanguageToLocalization(const std::string& code) const {
  Note("localizer:language " + code);
  return code == "de" ? "Deutsch" : "English";
}

void FakeLocalizer::setCurrentLocalization(const std::string& displayName) {
  Note("localizer:set " + displayName);
}

}  // namespace startup_test
