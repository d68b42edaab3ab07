/*
 * Describes the conversion service's messages to the SOAP library and builds bindings to its
 * configured address. Function-local static specs give each message type its element name and a
 * factory; AddTypes hands them to the shared ConvertServiceTypes, and the FromElement methods read
 * with the same specs. Two macros produce the repeated code, so a new wrapper message needs an
 * entry in both lists and in AddTypes. A binding is made only when an endpoint is configured and
 * the namespace is registered, because both come from the deployment settings at run time.
 */
#include "convert-service/ConvertService.h"

#include <mutex>

#include "curl-lib/Transfer.h"

namespace {

constexpr const char* kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";

template <class T>
std::function<std::unique_ptr<soap::DataType>()> Maker() {
  return [] { return std::unique_ptr<soap::DataType>(new T()); };
}

const soap::TypeSpec& WebParameterSpec() {
  // Built on the first call and kept for the process, so pointers to it stay valid. Taking the
  // address of ConvertServiceTypes does not need that object to be constructed yet.
  static const soap::TypeSpec spec{"ConvertService_WebParameter", &ConvertServiceTypes,
                                   {{"Data", "Data", soap::Kind::kString, nullptr}},
                                   Maker<ConvertService_WebParameter>()};
  return spec;
}
const soap::TypeSpec& WebResultSpec() {
  static const soap::TypeSpec spec{"ConvertService_WebResult", &ConvertServiceTypes,
                                   {{"Data", "Data", soap::Kind::kString, nullptr}},
                                   Maker<ConvertService_WebResult>()};
  return spec;
}

// The nested type is given by name, not by pointer: ConvertStatus with WebParameter yields
// ConvertService_ConvertStatus, whose element param holds a ConvertService_WebParameter. That name
// must equal the one in the nested type's own spec.
#define CONVERT_SERVICE_SPEC(Name, ELEM, Type)                                                          \
  const soap::TypeSpec& Name##Spec() {                                                                  \
    static const soap::TypeSpec spec{"ConvertService_" #Name, &ConvertServiceTypes,                     \
                                     {{ELEM, ELEM, soap::Kind::kNested, "ConvertService_" #Type}},     \
                                     Maker<ConvertService_##Name>()};                                   \
    return spec;                                                                                        \
  }
CONVERT_SERVICE_SPEC(ConvertExtensionSettings, "param", WebParameter)
CONVERT_SERVICE_SPEC(ConvertStatus, "param", WebParameter)
CONVERT_SERVICE_SPEC(ConvertExtensionSettingsResponse, "ConvertExtensionSettingsResult", WebResult)
CONVERT_SERVICE_SPEC(ConvertStatusResponse, "ConvertStatusResult", WebResult)
#undef CONVERT_SERVICE_SPEC

void AddTypes(soap::ServiceTypes& types) {
  types.AddType(WebParameterSpec());
  types.AddType(WebResultSpec());
  types.AddType(ConvertExtensionSettingsSpec());
  types.AddType(ConvertStatusSpec());
  types.AddType(ConvertExtensionSettingsResponseSpec());
  types.AddType(ConvertStatusResponseSpec());
}

template <class T>
std::unique_ptr<T> ReadAs(const soap::TypeSpec& spec, xmlNodePtr element) {
  // The cast is unchecked; it holds because each spec is paired with the Maker of its own T. A
  // null result stays null.
  return std::unique_ptr<T>(static_cast<T*>(soap::DataType::Read(spec, element).release()));
}

}  // namespace

soap::ServiceTypes ConvertServiceTypes(ConvertService::kPrefix, AddTypes);

#define CONVERT_SERVICE_TYPE(Name, SpecFn)                                                        \
  ConvertService_##Name::ConvertService_##Name() : soap::DataType(SpecFn()) {}                   \
  std::unique_ptr<ConvertService_##Name> ConvertService_##Name::FromElement(xmlNodePtr element) { \
    return ReadAs<ConvertService_##Name>(SpecFn(), element);                                      \
  }
CONVERT_SERVICE_TYPE(WebParameter, WebParameterSpec)
CONVERT_SERVICE_TYPE(WebResult, WebResultSpec)
CONVERT_SERVICE_TYPE(ConvertExtensionSettings, ConvertExtensionSettingsSpec)
CONVERT_SERVICE_TYPE(ConvertStatus, ConvertStatusSpec)
CONVERT_SERVICE_TYPE(ConvertExtensionSettingsResponse, ConvertExtensionSettingsResponseSpec)
CONVERT_SERVICE_TYPE(ConvertStatusResponse, ConvertStatusResponseSpec)
#undef CONVERT_SERVICE_TYPE

const soap::OperationSpec& ConvertServiceOperation_ConvertExtensionSettings() {
  static const soap::OperationSpec spec{"ConvertExtensionSettings", &ConvertExtensionSettingsResponseSpec()};
  return spec;
}
const soap::OperationSpec& ConvertServiceOperation_ConvertStatus() {
  static const soap::OperationSpec spec{"ConvertStatus", &ConvertStatusResponseSpec()};
  return spec;
}

bool ConvertService::Register() {
  const std::string uri = curl_lib::DeploymentSetting(L"namespace_uri");
  // An unset namespace leaves before the once-only step, so a later call can still register.
  if (uri.empty()) return false;
  Register(uri);
  return true;
}

void ConvertService::Register(const std::string& namespace_uri) {
  static std::once_flag once;
  // Concurrent callers wait here until the first has added both namespaces.
  std::call_once(once, [&] {
    ConvertServiceTypes.AddNamespace(kSchemaNamespace, "xsd");
    ConvertServiceTypes.AddNamespace(namespace_uri, kPrefix);
  });
}

std::string ConvertService::Endpoint() {
  std::string origin = curl_lib::DeploymentSetting(L"convert_service");
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  // kPath brings its own slash, so "host//" becomes "host/app/ConvertService.asmx", and a setting
  // of slashes alone counts as not configured.
  if (origin.empty()) return {};
  return origin + kPath;
}

std::shared_ptr<ConvertServiceSoapBinding> ConvertService::NewConvertServiceSoapBinding() {
  const std::string endpoint = Endpoint();
  // The endpoint is tested first, so a missing address returns before Register() fixes the
  // namespace for the process.
  if (endpoint.empty() || !Register()) return nullptr;
  return std::make_shared<ConvertServiceSoapBinding>(endpoint);
}

std::shared_ptr<ConvertServiceSoap12Binding> ConvertService::NewConvertServiceSoap12Binding() {
  const std::string endpoint = Endpoint();
  if (endpoint.empty() || !Register()) return nullptr;
  return std::make_shared<ConvertServiceSoap12Binding>(endpoint);
}
