// The conversion service: its six data types, each carrying one XML
// document as text, and its two bindings (both SOAP 1.2).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "soap-client/Binding.h"
#include "soap-client/DataType.h"

// Shared by all six types and both bindings. It is a global defined in ConvertService.cpp, so
// static initialisers in other source files cannot count on it being constructed.
extern soap::ServiceTypes ConvertServiceTypes;

// The XML document that one request or answer carries.
class ConvertService_WebParameter final : public soap::DataType {
 public:
  ConvertService_WebParameter();
  static std::unique_ptr<ConvertService_WebParameter> FromElement(xmlNodePtr element);
  // The slot name must match the field name in the type's spec. An empty optional means that no
  // document is present, which differs from a document with empty text.
  const std::optional<std::string>& Data() const { return Slot("Data").text; }
  void SetData(std::optional<std::string> value) { Slot("Data").text = std::move(value); }
};

class ConvertService_WebResult final : public soap::DataType {
 public:
  ConvertService_WebResult();
  static std::unique_ptr<ConvertService_WebResult> FromElement(xmlNodePtr element);
  const std::optional<std::string>& Data() const { return Slot("Data").text; }
  void SetData(std::optional<std::string> value) { Slot("Data").text = std::move(value); }
};

// Each wrapper owns one nested object in the slot ELEM. Field() lends a pointer that is null while
// the slot is empty and ends with the object or the next setter call. The static_cast relies on
// the spec in ConvertService.cpp naming the same Type for the same ELEM: ConvertStatus uses
// "param" with WebParameter in both places.
#define CONVERT_SERVICE_WRAPPER(Name, Field, ELEM, Type)                                              \
  class ConvertService_##Name final : public soap::DataType {                                         \
   public:                                                                                            \
    ConvertService_##Name();                                                                          \
    static std::unique_ptr<ConvertService_##Name> FromElement(xmlNodePtr element);                    \
    const ConvertService_##Type* Field() const {                                                      \
      return static_cast<const ConvertService_##Type*>(Slot(ELEM).object.get());                      \
    }                                                                                                 \
    void Set##Field(std::unique_ptr<ConvertService_##Type> value) { Slot(ELEM).object = std::move(value); } \
  };
CONVERT_SERVICE_WRAPPER(ConvertExtensionSettings, param, "param", WebParameter)
CONVERT_SERVICE_WRAPPER(ConvertStatus, param, "param", WebParameter)
CONVERT_SERVICE_WRAPPER(ConvertExtensionSettingsResponse, ConvertExtensionSettingsResult,
                        "ConvertExtensionSettingsResult", WebResult)
CONVERT_SERVICE_WRAPPER(ConvertStatusResponse, ConvertStatusResult, "ConvertStatusResult", WebResult)
#undef CONVERT_SERVICE_WRAPPER

const soap::OperationSpec& ConvertServiceOperation_ConvertExtensionSettings();
const soap::OperationSpec& ConvertServiceOperation_ConvertStatus();

// Both descriptions select SOAP 1.2 and the same types, so the two bindings differ just in name.
inline constexpr soap::BindingDescription kConvertServiceSoapBinding{"ConvertServiceSoapBinding", &soap::kSoap12,
                                                                     &ConvertServiceTypes};
inline constexpr soap::BindingDescription kConvertServiceSoap12Binding{"ConvertServiceSoap12Binding",
                                                                       &soap::kSoap12, &ConvertServiceTypes};

// The description is a reference template argument, which needs an object with static storage. Two
// descriptions therefore give two distinct C++ types, whose shared pointers do not convert into
// each other.
template <const soap::BindingDescription& D>
class ConvertServiceBinding final : public soap::Binding {
 public:
  explicit ConvertServiceBinding(std::string address) : soap::Binding(D, std::move(address)) {}
  // The operation's spec supplies the request name and the type expected in the answer; the
  // request itself is moved on into Call.
  soap::Response ConvertExtensionSettings(std::shared_ptr<ConvertService_ConvertExtensionSettings> parameters) {
    return Call(ConvertServiceOperation_ConvertExtensionSettings(), std::move(parameters));
  }
  soap::Response ConvertStatus(std::shared_ptr<ConvertService_ConvertStatus> parameters) {
    return Call(ConvertServiceOperation_ConvertStatus(), std::move(parameters));
  }
};

using ConvertServiceSoapBinding = ConvertServiceBinding<kConvertServiceSoapBinding>;
using ConvertServiceSoap12Binding = ConvertServiceBinding<kConvertServiceSoap12Binding>;

class ConvertService {
 public:
  static constexpr const char* kPrefix = "ConvertService";
  // Starts with a slash because Endpoint() strips trailing slashes from the configured address
  // before appending it.
  static constexpr const char* kPath = "/app/ConvertService.asmx";

  // Registers the service namespace from "Deployment"/"namespace_uri";
  // false when it is not set. The first registration stays.
  static bool Register();
  static void Register(const std::string& namespace_uri);

  // The endpoint ("Deployment"/"convert_service" and the path), "" when the
  // service is not configured; a new binding on it, null then.
  static std::string Endpoint();
  // Callers must test for null, which comes back when either the address or the namespace is
  // unset.
  static std::shared_ptr<ConvertServiceSoapBinding> NewConvertServiceSoapBinding();
  static std::shared_ptr<ConvertServiceSoap12Binding> NewConvertServiceSoap12Binding();
};
