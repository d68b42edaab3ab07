// The update service: one operation, GetVersionInfo, asking for the newest
// version of a product and where to download it; its three message types
// and its two bindings (both SOAP 1.1).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "soap-client/Binding.h"
#include "soap-client/DataType.h"

extern soap::ServiceTypes UpdateServiceTypes;

// Positions of the version components in a version table.
enum VersionComponent : int { kVersionMain = 0, kVersionMinor = 1, kVersionBuild1 = 2, kVersionBuild2 = 3 };
using VersionTable = std::map<int, int32_t>;

class Service_GetVersionInfo final : public soap::DataType {
 public:
  Service_GetVersionInfo();
  static std::unique_ptr<Service_GetVersionInfo> FromElement(xmlNodePtr element);
  const std::optional<double>& productID() const { return Slot("productID").number; }
  void SetproductID(std::optional<double> value) { Slot("productID").number = value; }
};

// The answer's result: a small fixed tree read by position (see
// ReadElements), never written with content.
class Service_GetVersionInfoResult final : public soap::DataType {
 public:
  Service_GetVersionInfoResult();
  static std::unique_ptr<Service_GetVersionInfoResult> FromElement(xmlNodePtr element);
  void ReadElements(xmlNodePtr element) override;

  const std::optional<VersionTable>& version() const { return version_; }
  const std::optional<std::string>& downloadLink() const { return downloadLink_; }

 private:
  std::optional<VersionTable> version_;
  std::optional<std::string> downloadLink_;
};

class Service_GetVersionInfoResponse final : public soap::DataType {
 public:
  Service_GetVersionInfoResponse();
  static std::unique_ptr<Service_GetVersionInfoResponse> FromElement(xmlNodePtr element);
  const Service_GetVersionInfoResult* GetVersionInfoResult() const {
    return static_cast<const Service_GetVersionInfoResult*>(Slot("GetVersionInfoResult").object.get());
  }
  void SetGetVersionInfoResult(std::unique_ptr<Service_GetVersionInfoResult> value) {
    Slot("GetVersionInfoResult").object = std::move(value);
  }
};

// A component's text as a signed 32-bit number: leading white space, an
// optional sign, then digits up to the first other character; saturates at
// the 32-bit range; 0 without digits.
int32_t ReadVersionComponent(const std::string& text);

const soap::OperationSpec& ServiceOperation_GetVersionInfo();

inline constexpr soap::BindingDescription kServiceSoapBinding{"ServiceSoapBinding", &soap::kSoap11, &UpdateServiceTypes};
inline constexpr soap::BindingDescription kServiceSoap12Binding{"ServiceSoap12Binding", &soap::kSoap11,
                                                                &UpdateServiceTypes};

template <const soap::BindingDescription& D>
class ServiceBinding final : public soap::Binding {
 public:
  explicit ServiceBinding(std::string address) : soap::Binding(D, std::move(address)) {}
  soap::Response GetVersionInfo(std::shared_ptr<Service_GetVersionInfo> parameters) {
    return Call(ServiceOperation_GetVersionInfo(), std::move(parameters));
  }
};

using ServiceSoapBinding = ServiceBinding<kServiceSoapBinding>;
using ServiceSoap12Binding = ServiceBinding<kServiceSoap12Binding>;

class Service {
 public:
  static constexpr const char* kPrefix = "Service";
  static constexpr const char* kPath = "/Service.asmx";

  // Registers the service namespace from "Deployment"/"namespace_uri";
  // false when it is not set. The first registration stays.
  static bool Register();
  static void Register(const std::string& namespace_uri);

  // The endpoint ("Deployment"/"update_service" and the path), "" when the
  // service is not configured; a new binding on it, null then.
  static std::string Endpoint();
  static std::shared_ptr<ServiceSoapBinding> NewServiceSoapBinding();
  static std::shared_ptr<ServiceSoap12Binding> NewServiceSoap12Binding();
};
