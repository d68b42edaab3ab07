// The user's answers to sending files to a conversion server, kept in the
// user settings as one line per server: "+address" for yes, "-address" for
// no. A server's address is its scheme, host and port, so that another
// server is asked again whatever path it serves.
#include <exception>
#include <sstream>

#include "convert-service/ConvertServerAnswers.h"
#include "support-proxy/settings/settings.h"

namespace OnlineServicesNS::SendConsent {

namespace {

constexpr const wchar_t* kNode = L"OnlineServices";
constexpr const wchar_t* kKey = L"ConvertSendAnswers";
constexpr wchar_t kYes = L'+';
constexpr wchar_t kNo = L'-';

std::wstring Stored() {
  try {
    const auto node = Settings::UserSettings()->Node(kNode);
    return node->IsValueExists(kKey) ? node->ValueString(kKey) : std::wstring();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::wstring ServerOf(const std::wstring& url) {
  const size_t scheme = url.find(L"://");
  if (scheme == std::wstring::npos) return {};
  const size_t end = url.find_first_of(L"/?#", scheme + 3);
  std::wstring server = Lower(url.substr(0, end));
  // Credentials in the address are no part of the server's name.
  const size_t at = server.rfind(L'@');
  if (at != std::wstring::npos && at > scheme) server.erase(scheme + 3, at - scheme - 2);
  return server.size() > scheme + 3 ? server : std::wstring();
}

Answer Kept(const std::wstring& server) {
  if (server.empty()) return Answer::None;
  std::wistringstream lines(Stored());
  for (std::wstring line; std::getline(lines, line);) {
    if (line.size() < 2 || line.compare(1, std::wstring::npos, server) != 0) continue;
    return line.front() == kYes ? Answer::Yes : Answer::No;
  }
  return Answer::None;
}

void Keep(const std::wstring& server, bool yes) {
  if (server.empty() || server.find_first_of(L"\r\n") != std::wstring::npos) return;
  std::wistringstream lines(Stored());
  std::wstring kept;
  for (std::wstring line; std::getline(lines, line);)
    if (line.size() >= 2 && line.compare(1, std::wstring::npos, server) != 0) kept += line + L"\n";
  kept += (yes ? kYes : kNo) + server + L"\n";
  try {
    Settings::UserSettings()->Node(kNode)->ValueString(kKey, kept);
  } catch (const std::exception&) {
    // An answer that cannot be kept is asked again next time.
  }
}

}  // namespace OnlineServicesNS::SendConsent
