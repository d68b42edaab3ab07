#include "update-service/UpdateService.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>

#include "curl-lib/Transfer.h"

namespace {

constexpr const char* kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kFakeLink = "fake";

template <class T>
std::function<std::unique_ptr<soap::DataType>()> Maker() {
  return [] { return std::unique_ptr<soap::DataType>(new T()); };
}

const soap::TypeSpec& RequestSpec() {
  static const soap::TypeSpec spec{"Service_GetVersionInfo", &UpdateServiceTypes,
                                   {{"productID", "productID", soap::Kind::kNumber, nullptr}},
                                   Maker<Service_GetVersionInfo>()};
  return spec;
}
// No fields: the result writes no children and reads its tree itself.
const soap::TypeSpec& ResultSpec() {
  static const soap::TypeSpec spec{"Service_GetVersionInfoResult", &UpdateServiceTypes, {},
                                   Maker<Service_GetVersionInfoResult>()};
  return spec;
}
const soap::TypeSpec& ResponseSpec() {
  static const soap::TypeSpec spec{
      "Service_GetVersionInfoResponse", &UpdateServiceTypes,
      {{"GetVersionInfoResult", "GetVersionInfoResult", soap::Kind::kNested, "Service_GetVersionInfoResult"}},
      Maker<Service_GetVersionInfoResponse>()};
  return spec;
}

void AddTypes(soap::ServiceTypes& types) {
  types.AddType(RequestSpec());
  types.AddType(ResultSpec());
  types.AddType(ResponseSpec());
}

template <class T>
std::unique_ptr<T> ReadAs(const soap::TypeSpec& spec, xmlNodePtr element) {
  return std::unique_ptr<T>(static_cast<T*>(soap::DataType::Read(spec, element).release()));
}

bool IsElementNamed(xmlNodePtr node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && node->name &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::string Content(xmlNodePtr node) {
  xmlChar* text = xmlNodeGetContent(node);
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return out;
}

// The text children of a node joined; none when it has no text child.
std::optional<std::string> OwnText(xmlNodePtr node) {
  std::optional<std::string> out;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE) continue;
    if (!out) out.emplace();
    if (c->content) *out += reinterpret_cast<const char*>(c->content);
  }
  return out;
}

}  // namespace

soap::ServiceTypes UpdateServiceTypes(Service::kPrefix, AddTypes);

Service_GetVersionInfo::Service_GetVersionInfo() : soap::DataType(RequestSpec()) {}
std::unique_ptr<Service_GetVersionInfo> Service_GetVersionInfo::FromElement(xmlNodePtr element) {
  return ReadAs<Service_GetVersionInfo>(RequestSpec(), element);
}
Service_GetVersionInfoResult::Service_GetVersionInfoResult() : soap::DataType(ResultSpec()) {}
std::unique_ptr<Service_GetVersionInfoResult> Service_GetVersionInfoResult::FromElement(xmlNodePtr element) {
  return ReadAs<Service_GetVersionInfoResult>(ResultSpec(), element);
}
Service_GetVersionInfoResponse::Service_GetVersionInfoResponse() : soap::DataType(ResponseSpec()) {}
std::unique_ptr<Service_GetVersionInfoResponse> Service_GetVersionInfoResponse::FromElement(xmlNodePtr element) {
  return ReadAs<Service_GetVersionInfoResponse>(ResponseSpec(), element);
}

int32_t ReadVersionComponent(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  const int64_t limit = negative ? -int64_t{INT32_MIN} : int64_t{INT32_MAX};
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > limit) value = limit;  // stays saturated for any further digits
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Moves over child nodes by position: text, white space and comments count
// as nodes, so an indented answer does not match.
void Service_GetVersionInfoResult::ReadElements(xmlNodePtr element) {
  xmlNodePtr data = element ? element->children : nullptr;
  if (!IsElementNamed(data, "Data")) return;
  downloadLink_ = std::string();
  xmlNodePtr first = data->children;
  if (!first) return;
  xmlNodePtr second = first->next;
  if (IsElementNamed(first, "Version")) {
    version_.emplace();
    xmlNodePtr cursor = first->children;
    static constexpr std::pair<const char*, int> kComponents[] = {
        {"main", kVersionMain}, {"minor", kVersionMinor}, {"build1", kVersionBuild1}, {"build2", kVersionBuild2}};
    for (const auto& [name, position] : kComponents) {
      if (!IsElementNamed(cursor, name)) continue;
      (*version_)[position] = ReadVersionComponent(Content(cursor));
      cursor = cursor->next;
    }
  }
  if (!IsElementNamed(second, "DownloadLink")) return;
  xmlNodePtr url = second->children;
  if (!IsElementNamed(url, "url")) return;
  downloadLink_ = OwnText(url);
  if (downloadLink_ && *downloadLink_ == kFakeLink) downloadLink_ = std::string();
}

const soap::OperationSpec& ServiceOperation_GetVersionInfo() {
  static const soap::OperationSpec spec{"GetVersionInfo", &ResponseSpec()};
  return spec;
}

bool Service::Register() {
  const std::string uri = curl_lib::DeploymentSetting(L"namespace_uri");
  if (uri.empty()) return false;
  Register(uri);
  return true;
}

void Service::Register(const std::string& namespace_uri) {
  static std::once_flag once;
  std::call_once(once, [&] {
    UpdateServiceTypes.AddNamespace(kSchemaNamespace, "xsd");
    UpdateServiceTypes.AddNamespace(namespace_uri, kPrefix);
  });
}

std::string Service::Endpoint() {
  std::string origin = curl_lib::DeploymentSetting(L"update_service");
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  if (origin.empty()) return {};
  return origin + kPath;
}

std::shared_ptr<ServiceSoapBinding> Service::NewServiceSoapBinding() {
  const std::string endpoint = Endpoint();
  if (endpoint.empty() || !Register()) return nullptr;
  return std::make_shared<ServiceSoapBinding>(endpoint);
}

std::shared_ptr<ServiceSoap12Binding> Service::NewServiceSoap12Binding() {
  const std::string endpoint = Endpoint();
  if (endpoint.empty() || !Register()) return nullptr;
  return std::make_shared<ServiceSoap12Binding>(endpoint);
}
