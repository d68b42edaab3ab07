#include "support-proxy/typed-settings/TypedSettings.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "support-proxy/settings/credential_store.h"

namespace ISetting {
void _for_each(const Functions& list) {
  for (const auto& f : list)
    if (f) f();
}
}  // namespace ISetting

namespace TypedSettings {

std::wstring FormatReal(float value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (ec != std::errc()) return std::wstring();
  return std::wstring(buffer, end);
}

std::optional<float> ParseReal(const std::wstring& text) {
  // A number is ASCII: the text is cut at the first other character.
  std::string narrow;
  for (wchar_t c : text) {
    if (c <= 0 || c > 0x7F) break;
    narrow.push_back(static_cast<char>(c));
  }
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (!c_locale) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const float value = strtof_l(narrow.c_str(), &end, c_locale);
  if (end == narrow.c_str() || errno == ERANGE) return std::nullopt;
  return value;
}

std::wstring CredentialName(const NodePtr& node, const std::wstring& key) {
  using Node = Settings::SettingsNode<Settings::SettingsRoot>;
  if (const auto* n = dynamic_cast<const Node*>(node.get())) return n->Path() + L"\\" + key;
  return key;
}

std::optional<std::wstring> Secret::Read(const Settings::ISettingsNode& n, const std::wstring& k, const NodePtr& node) {
  if (auto stored = Credentials::ProcessStore().Read(CredentialName(node, k))) return stored;
  // A plain value written by an earlier version; the next save moves it.
  if (n.IsValueExists(k)) return n.ValueString(k);
  return std::nullopt;
}

void Secret::Write(Settings::ISettingsNode& n, const std::wstring& k, const std::wstring& v, const NodePtr& node) {
  // A store that refuses (a locked keyring) has logged it; the value is then
  // kept nowhere, and a plain value of an earlier version stays, as the only
  // copy there is.
  if (!Credentials::ProcessStore().Store(CredentialName(node, k), v)) return;
  if (n.IsValueExists(k)) n.DeleteValue(k);
}

void ThrowNoInstance(const wchar_t* name_in_messages, uint32_t line) {
  throw ServiceObjectException(SOResult::kFailed,
                               std::wstring(L"Fail to get ") + name_in_messages + L" singleton instance!", "Instance",
                               "Support/include/support-proxy/typed-settings/TypedSettings.h", line);
}

}  // namespace TypedSettings
