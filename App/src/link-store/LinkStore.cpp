/*
 * Turns a link atom and a caller's value into a web address and hands it to the shell. GoToLink
 * resolves the atom to a name, MakeLink joins the gateway address, that name, the encoded product
 * name and the query arguments, and the shell opens the result. The gateway comes from the "Links"
 * settings, read again for every link, with the "Deployment" origin as fallback, which is read
 * once per process and then kept. Caller values are percent-encoded, while the link name and the
 * configured "params" text go in as they stand.
 */
#include "link-store/LinkStore.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "program-version/ProgramVersion.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/locale/Translate.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support-proxy/settings/settings.h"
#include "support/HostServices.h"

namespace redirect {

namespace {

constexpr const char* kRedirectPath = "/redirect";
constexpr const char* kPostAppPath = "/postapp";
// The leading space separates the word from the product name and ends up as "%20mac" in the path.
constexpr const char* kPlatformSuffix = " mac";
// The format string in FormatVersion names four values, so the two have to change together.
constexpr int kVersionParts = 4;

// Trailing slashes are dropped before the path is added, so an origin with or without one gives
// the same address. With no origin, or when reading it throws, the result is the bare path.
std::string DeploymentAddress(const wchar_t* key, const char* path) {
  std::string origin;
  try {
    const auto node = Settings::AppSettings()->Node(L"Deployment");
    if (node->IsValueExists(key)) origin = conv::details::w2utf_conv(node->ValueString(key)).str();
  } catch (...) {
    origin.clear();
  }
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin + path;
}

std::string LinksValue(const std::wstring& key) {
  try {
    const auto node = Settings::AppSettings()->Node(L"Links");
    if (!node->IsValueExists(key)) return {};
    return conv::details::w2utf_conv(node->ValueString(key)).str();
  } catch (...) {
    return {};
  }
}

std::string Encoded(const std::string& text) { return EncodeURLString(text.data(), text.size()); }

std::string CurrentLocale() {
  const _LocaleInfo* info = localization::translate_impl::LocaleHolder::GetCurrentLocale();
  if (!info || !info->LangID) return {};
  return info->LangID;
}

}  // namespace

const std::string& RedirectorUrl() {
  static const std::string url = DeploymentAddress(L"redirector", kRedirectPath);
  return url;
}

const std::string& PostAppUrl() {
  static const std::string url = DeploymentAddress(L"postapp", kPostAppPath);
  return url;
}

// Escapes every byte except ASCII letters and digits, so '-', '_', '.' and '~' are escaped too and
// a space becomes "%20". Null data gives an empty string whatever the length.
std::string EncodeURLString(const char* data, size_t length) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  if (!data) return out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    // The unsigned cast keeps the table index in 0 to 15 for bytes above 0x7F: 0xC3 gives kHex[12]
    // and kHex[3], so "%C3".
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

void WriteURLArg(char separator, std::ostringstream& out, const std::string& key, const std::string& value) {
  out << separator << Encoded(key) << '=' << Encoded(value);
}

void WriteURLArg(char separator, std::ostringstream& out, const std::string& key, uint32_t value) {
  try {
    WriteURLArg(separator, out, key, std::to_string(value));
  } catch (...) {
    // The argument is left out rather than failing the whole link.
  }
}

std::string GetURLArgValueFromRegistry(const std::wstring& key) { return LinksValue(key); }
std::string ReadRedirectURLFromRegistry(const std::wstring& key) { return LinksValue(key); }

int32_t RequestJoinParamsFromPostApp(const std::string&, std::string& out) {
  out.clear();
  return 0;
}

size_t _WriteToString(const char* data, size_t size, size_t count, std::string* out) {
  if (!out) return 0;
  out->append(data, size * count);
  return size * count;
}

// Splits at the full stops, fills up with "0" to four parts and ignores further ones. An empty
// part or one without leading digits counts as 0, so "6.2.1" becomes 6, 2, 1, 0 and then
// "6.2.01.0000".
std::string FormatVersion(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  while (parts.size() < kVersionParts) parts.push_back("0");
  int v[kVersionParts];
  for (int i = 0; i < kVersionParts; ++i) v[i] = std::atoi(parts[i].c_str());
  // Four ints of at most 11 characters, three full stops and the terminator need 48 bytes.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d.%d.%02d.%04d", v[0], v[1], v[2], v[3]);
  return buffer;
}

uint32_t SecondsSinceExecutableCreated() {
  struct statx info {};
  if (statx(AT_FDCWD, "/proc/self/exe", 0, STATX_BTIME | STATX_MTIME, &info) != 0) return 0;
  int64_t made = 0;
  // stx_mask tells which fields the file system filled in; not every one records a birth time.
  if (info.stx_mask & STATX_BTIME) {
    made = info.stx_btime.tv_sec;
  } else if (info.stx_mask & STATX_MTIME) {
    made = info.stx_mtime.tv_sec;
  } else {
    return 0;
  }
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(now - made));
}

std::string MakeActionRedirectURL(const std::string& name) {
  std::string base = ReadRedirectURLFromRegistry(L"redirector_link");
  if (base.empty()) base = RedirectorUrl();
  // The empty test comes first because back() needs at least one character.
  if (base.empty() || base.back() != '/') base += '/';
  base += name;
  base += '/';
  base += Encoded(conv::details::w2utf_conv(BrandProxy::GetInternalProductName()).str());
  base += Encoded(kPlatformSuffix);
  return base;
}

std::string MakeLink(const std::string& name, const std::string& value) {
  std::ostringstream out;
  out << MakeActionRedirectURL(name);
  // The first argument takes '?' and the later ones '&', so this one has to stay in front.
  WriteURLArg('?', out, "lang", CurrentLocale());
  WriteURLArg('&', out, "time", SecondsSinceExecutableCreated());
  // Digits and full stops only: written as they stand, as the web site
  // expects them.
  out << '&' << Encoded("version") << '=' << FormatVersion(program_version::Text());
  if (name == "join") {
    WriteURLArg('&', out, "upgrade", value);
    std::ostringstream query;
    WriteURLArg('?', query, "tobuy", value);
    std::string extra;
    RequestJoinParamsFromPostApp(query.str(), extra);
  } else if (name == "custom") {
    WriteURLArg('&', out, "customvalue", value);
  }
  // Written unescaped because the setting may hold several arguments with their own '&' and '=',
  // such as "x=1&y=2".
  if (const std::string params = GetURLArgValueFromRegistry(L"params"); !params.empty()) out << '&' << params;
  return out.str();
}

}  // namespace redirect

namespace {

uint32_t ShellServicesAtom() {
  static const uint32_t atom = [] {
    uint32_t a = SL::kNoAtom;
    SLGetAtomFromString("SLMacServices", &a);
    return a;
  }();
  return atom;
}

}  // namespace

int32_t LinkStoreImpl::GoToLink(uint32_t link, const char* value) {
  const char* name = nullptr;
  if (SLGetStringFromAtom(link, &name) != 0 || !name) return SOResult::kNotFound;
  const std::string address = redirect::MakeLink(name, value ? value : "");
  int result = 0;
  auto object = SP::GetService_NoThrow(ShellServicesAtom(), &result, nullptr);
  if (!object) return SOResult::kFailed;
  SODetails::BasicServiceObjectPtr<SLMacServices> services(static_cast<SLMacServices*>(object.get()));
  // Starts as null, so that a GetShell that writes nothing ends in kFailed at the check below.
  SLShell* raw = nullptr;
  services->GetShell(&raw);
  auto shell = SODetails::BasicServiceObjectPtr<SLShell>::Attach(raw);
  if (!shell) return SOResult::kFailed;
  return shell->OpenUrl(address.c_str());
}
