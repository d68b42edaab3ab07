#include "convert-service/ConvertServerAnswers.h"

#include <cwctype>
#include <locale>
#include <map>
#include <pugixml.hpp>
#include <stdexcept>

#include "convert-service/ConvertService.h"
#include "curl-lib/Transfer.h"
#include "online-services/ErrorMessages.h"
#include "online-services/Exception.h"
#include "service-common/service_object.h"
#include "service-common/so_result.h"

namespace OnlineServicesNS {

namespace {

using online_services::ConnectionException;
using SettingsRecord = ConvertServerExtensionSettingsResponseResult;

constexpr wchar_t kReplacement = 0xFFFD;
constexpr const char* kNotInitialized = "Not initialized";

pugi::xml_node LoadServiceResult(pugi::xml_document& document, const std::string& xml) {
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed)
    throw ConnectionException(ConnectionException::Response, parsed.status, Utf8ToWide(parsed.description()),
                              __FILE__, __LINE__);
  pugi::xml_node result = document.child("ServiceResult");
  if (!result)
    throw ConnectionException(ConnectionException::Response, 0, L"Node 'ServiceResult' not found", __FILE__,
                              __LINE__);
  return result;
}

// Each reader leaves its field alone when the element is missing or empty.
void ReadFlag(pugi::xml_node parent, const char* name, bool& field) {
  const char* text = parent.child(name).text().get();
  if (*text) field = std::string(text) == "true";
}
// The standard conversion stops at the first character that is not a digit;
// a number followed by more ("1e99", "12abc") is no number here.
template <class Convert>
auto WholeNumber(const std::string& text, Convert convert) {
  size_t used = 0;
  const auto value = convert(text, &used, 10);
  if (used != text.size()) throw std::invalid_argument("not a whole number: " + text);
  return value;
}

void ReadInt(pugi::xml_node parent, const char* name, int32_t& field) {
  const char* text = parent.child(name).text().get();
  if (*text) field = WholeNumber(text, [](const std::string& t, size_t* used, int base) {
    return std::stoi(t, used, base);
  });
}
void ReadText(pugi::xml_node parent, const char* name, std::wstring& field) {
  const char* text = parent.child(name).text().get();
  if (*text) field = Utf8ToWide(text);
}

// A size is a count of bytes: a minus sign, which the standard conversion
// would wrap round to a huge limit, is no number here.
uint64_t ToSize(const std::string& text) {
  if (text.find('-') != std::string::npos) throw std::invalid_argument("negative size");
  return WholeNumber(text, [](const std::string& t, size_t* used, int base) { return std::stoull(t, used, base); });
}

ServiceObjectException NotInitialized(const char* function) {
  return ServiceObjectException(SOResult::kFailed, Utf8ToWide(kNotInitialized), function, __FILE__, __LINE__);
}

}  // namespace

std::wstring Utf8ToWide(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07, least = 0x10000;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra) && i + j < text.size(); ++j) {
      const unsigned char next = static_cast<unsigned char>(text[i + j]);
      if ((next & 0xC0) != 0x80) break;
      code = (code << 6) | (next & 0x3F);
    }
    if (j != static_cast<size_t>(extra) + 1 || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out += kReplacement;
      i += j;
      continue;
    }
    out += static_cast<wchar_t>(code);
    i += j;
  }
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    char32_t c = static_cast<char32_t>(w);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring Lower(std::wstring text) {
  const std::locale locale;
  for (wchar_t& c : text) c = std::tolower(c, locale);
  return text;
}

OnlineConvertServiceImpl::EStatus::Type OnlineConvertServiceImpl::EStatus::FromString(const std::wstring& text) {
  static const std::map<std::wstring, Type> table = {{L"None", None},         {L"InProcess", InProcess},
                                                     {L"Complete", Complete}, {L"Error", Error},
                                                     {L"Deleted", Deleted},   {L"NotStarted", NotStarted}};
  const auto found = table.find(text);
  return found == table.end() ? None : found->second;
}

ConvertServerResponseResult OnlineConvertServiceImpl::_ParseConvertServerResponseResult(const std::string& xml) {
  pugi::xml_document document;
  const pugi::xml_node root = LoadServiceResult(document, xml);
  ConvertServerResponseResult out;
  ReadFlag(root, "Result", out.result);
  ReadInt(root, "ResultCode", out.resultCode);
  ReadText(root, "ResultInfo", out.resultInfo);
  if (const pugi::xml_node info = root.child("ConvertFileInfo")) {
    ConvertFileInfo& file = out.convertFileInfo;
    ReadFlag(info, "Result", file.result);
    ReadInt(info, "ResultCode", file.resultCode);
    ReadInt(info, "ID", file.id);
    ReadText(info, "CreateDate", file.createDate);
    std::wstring status;
    ReadText(info, "Status", status);
    file.status = EStatus::FromString(status);
    ReadText(info, "ResultInfo", file.resultInfo);
    ReadText(info, "FileGuid", file.fileGuid);
    ReadText(info, "FileName", file.fileName);
    const char* url = info.child("DownloadUrl").text().get();
    if (*url) downloadUrl = url;
  }
  return out;
}

UploadServerResponse OnlineConvertServiceImpl::_ParseUploadServerResponse(const std::string& xml) {
  pugi::xml_document document;
  const pugi::xml_node root = LoadServiceResult(document, xml);
  UploadServerResponse out;
  ReadFlag(root, "Result", out.result);
  ReadInt(root, "ResultCode", out.resultCode);
  ReadText(root, "FileGuid", out.fileGuid);
  ReadText(root, "ResultInfo", out.resultInfo);
  return out;
}

SettingsRecord OnlineConvertServiceImpl::_ParseConvertServerExtensionSettingsResponseResult(
    const std::string& xml) {
  pugi::xml_document document;
  const pugi::xml_node root = LoadServiceResult(document, xml);
  SettingsRecord out;
  ReadFlag(root, "Result", out.result);
  ReadInt(root, "ResultCode", out.resultCode);
  ReadText(root, "ResultInfo", out.resultInfo);
  // The server sends the ExtensionInfo elements last, so every node after
  // the first of them is read as one more.
  for (pugi::xml_node node = root.child("ExtensionInfo"); node; node = node.next_sibling()) {
    auto info = std::make_shared<SettingsRecord::ExtensionInfo>();
    const char* to = node.attribute("To").value();
    if (*to) info->to = Lower(Utf8ToWide(to));
    for (pugi::xml_node from = node.child("From"); from; from = from.next_sibling()) {
      auto entry = std::make_shared<SettingsRecord::ExtensionInfo::From>();
      const char* size = from.attribute("MaxSize").value();
      if (*size) entry->maxSize = ToSize(size);
      const char* extension = from.child("Extension").text().get();
      if (*extension) entry->extension = Lower(Utf8ToWide(extension));
      info->from.push_back(std::move(entry));
    }
    out.extensionInfos.push_back(std::move(info));
  }
  return out;
}

void OnlineConvertServiceImpl::_GetConvertExtensionSettings() {
  constexpr const char* kFunction = "_GetConvertExtensionSettings";
  auto request = std::make_shared<ConvertService_ConvertExtensionSettings>();
  request->Setparam(std::make_unique<ConvertService_WebParameter>());
  const auto binding = ConvertService::NewConvertServiceSoapBinding();
  if (!binding) throw NotInitialized(kFunction);
  const soap::Response response = binding->ConvertExtensionSettings(request);
  if (response.error && response.error->code == curl_lib::url_error::kCannotConnectToHost)
    throw ServiceObjectException(ConvertResult::kConversionFailed, ErrorMessages::connection_failed(), kFunction,
                                 __FILE__, __LINE__);
  if (!response.bodyParts || response.bodyParts->empty()) throw NotInitialized(kFunction);
  const auto* answer = response.bodyParts->front().As<ConvertService_ConvertExtensionSettingsResponse>();
  if (!answer || !answer->ConvertExtensionSettingsResult() || !answer->ConvertExtensionSettingsResult()->Data())
    throw NotInitialized(kFunction);
  extensionSettings = std::make_shared<SettingsRecord>(
      _ParseConvertServerExtensionSettingsResponseResult(*answer->ConvertExtensionSettingsResult()->Data()));
}

void OnlineConvertServiceImpl::_LazyGetConvertExtensionSettings() {
  if (!extensionSettings) _GetConvertExtensionSettings();
  if (!extensionSettings) throw NotInitialized("_LazyGetConvertExtensionSettings");
}

void OnlineConvertServiceImpl::GetAvailableExtensions(const wchar_t** out, const wchar_t* to) {
  extensionsText.clear();
  if (!out || !to)
    throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "GetAvailableExtensions", __FILE__,
                                 __LINE__);
  *out = nullptr;
  if (!*to) return;
  const std::wstring target = Lower(to);
  _LazyGetConvertExtensionSettings();
  for (const auto& info : extensionSettings->extensionInfos) {
    if (info->to != target || info->from.empty()) continue;
    std::wstring text;
    for (const auto& from : info->from) text += L"|" + from->extension;
    extensionsText = text.substr(1);
    *out = extensionsText.c_str();
    return;
  }
}

void OnlineConvertServiceImpl::IsAvailableExtension(const wchar_t* from, const wchar_t* to, bool* out) {
  const std::wstring source = from ? from : L"";
  const std::wstring target = to ? to : L"";
  *out = false;
  if (source.empty() || target.empty()) return;
  const std::wstring lowerSource = Lower(source);
  const std::wstring lowerTarget = Lower(target);
  _LazyGetConvertExtensionSettings();
  for (const auto& info : extensionSettings->extensionInfos) {
    if (info->to != lowerTarget) continue;
    for (const auto& entry : info->from)
      if (entry->extension == lowerSource) *out = true;
  }
}

}  // namespace OnlineServicesNS
