/*
 * Generates a SOAP service's data types and operations from two macro lists and creates the
 * bindings that call it. The type list is expanded three times, with the macros redefined in
 * between: for the type descriptions, for constructors and element readers, and for registration
 * by name. The operation list then ties each operation to its response type. The factories at the
 * end return a binding only if the deployment settings give both an endpoint and a namespace URI,
 * and they register the namespaces before creating it.
 */
#include "user-service/UserService.h"

#include <mutex>

#include "curl-lib/Transfer.h"

namespace {

constexpr const char* kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";

}  // namespace

#define US_TYPE_NAME(TYPE) "UserServiceApiSvc_" #TYPE
// Lets code that holds only a TypeSpec create the matching class. The static_cast in FromElement
// depends on it: a class's spec must make that same class.
#define US_MAKE(Name) [] { return std::unique_ptr<soap::DataType>(new UserServiceApiSvc_##Name()); }

// The field tables.
#define US_RECORD(Name)                                                  \
  static const soap::TypeSpec& Spec_##Name() {                           \
    static const soap::TypeSpec spec{US_TYPE_NAME(Name), &UserServiceApiSvcTypes, {
// One row of the field list that US_RECORD opens and US_END closes; the three macros only form a
// complete function together.
#define US_FIELD(NAME, ELEM, KIND, TYPE) {ELEM, #NAME, soap::Kind::k##KIND, US_TYPE_NAME(TYPE)},
#define US_END(Name)                                                                   \
  }                                                                                    \
  , US_MAKE(Name) };                                                                   \
  return spec;                                                                         \
  }
// An array type has no named fields, hence the empty list; it describes its single repeated item
// instead.
#define US_ARRAY(Name, LIST, ITEM, KIND, TYPE)                                                        \
  static const soap::TypeSpec& Spec_##Name() {                                                        \
    static const soap::TypeSpec spec{US_TYPE_NAME(Name), &UserServiceApiSvcTypes, {}, US_MAKE(Name), \
                                     true, ITEM, soap::Kind::k##KIND, US_TYPE_NAME(TYPE)};            \
    return spec;                                                                                      \
  }
// Each spec is a function-local static, built on the first call of its function, and stores just
// the address of the registry defined further down.
USER_SERVICE_TYPES(US_ARRAY)
#undef US_RECORD
#undef US_FIELD
#undef US_END
#undef US_ARRAY

// Constructors and readers.
#define US_RECORD(Name)                                                                                 \
  UserServiceApiSvc_##Name::UserServiceApiSvc_##Name() : soap::DataType(Spec_##Name()) {}               \
  std::unique_ptr<UserServiceApiSvc_##Name> UserServiceApiSvc_##Name::FromElement(xmlNodePtr element) { \
    return std::unique_ptr<UserServiceApiSvc_##Name>(                                                   \
        static_cast<UserServiceApiSvc_##Name*>(soap::DataType::Read(Spec_##Name(), element).release())); \
  }
#define US_FIELD(NAME, ELEM, KIND, TYPE)
#define US_END(Name)
#define US_ARRAY(Name, LIST, ITEM, KIND, TYPE) US_RECORD(Name)
USER_SERVICE_TYPES(US_ARRAY)
#undef US_RECORD

// The registry of every type by name.
namespace {
void AddTypes(soap::ServiceTypes& types) {
// US_ARRAY still expands to US_RECORD here, so this one definition registers records and arrays
// alike, while US_FIELD and US_END still expand to nothing.
#define US_RECORD(Name) types.AddType(Spec_##Name());
  USER_SERVICE_TYPES(US_ARRAY)
#undef US_RECORD
}
}  // namespace
#undef US_FIELD
#undef US_END
#undef US_ARRAY

soap::ServiceTypes UserServiceApiSvcTypes(UserServiceApiSvc::kPrefix, AddTypes);

// The response type is found by pasting the names together, so an operation needs a type in the
// list named after it with "Response" added.
#define US_OPERATION_SPEC(Op, Data, ResultKind, ResultType)                   \
  const soap::OperationSpec& UserServiceOperation_##Op() {                    \
    static const soap::OperationSpec spec{#Op, &Spec_##Op##Response()};       \
    return spec;                                                              \
  }
USER_SERVICE_OPERATIONS(US_OPERATION_SPEC)
#undef US_OPERATION_SPEC

bool UserServiceApiSvc::Register() {
  const std::string uri = curl_lib::DeploymentSetting(L"namespace_uri");
  if (uri.empty()) return false;
  Register(uri);
  return true;
}

void UserServiceApiSvc::Register(const std::string& namespace_uri) {
  static std::once_flag once;
  // The first URI wins: later calls change nothing, even with another URI. Threads that arrive
  // meanwhile wait until both namespaces are in.
  std::call_once(once, [&] {
    UserServiceApiSvcTypes.AddNamespace(kSchemaNamespace, "xsd");
    UserServiceApiSvcTypes.AddNamespace(namespace_uri, kPrefix);
  });
}

std::string UserServiceApiSvc::Endpoint() {
  std::string origin = curl_lib::DeploymentSetting(L"user_service");
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  // A setting made up only of slashes also ends up here and counts as missing.
  if (origin.empty()) return {};
  return origin + kPath;
}

std::shared_ptr<UserServiceApiSoapBinding> UserServiceApiSvc::NewUserServiceApiSoapBinding() {
  const std::string endpoint = Endpoint();
  // The endpoint is tested first, so nothing is registered without one. Callers must expect null.
  if (endpoint.empty() || !Register()) return nullptr;
  return std::make_shared<UserServiceApiSoapBinding>(endpoint);
}

std::shared_ptr<UserServiceApiSoap12Binding> UserServiceApiSvc::NewUserServiceApiSoap12Binding() {
  const std::string endpoint = Endpoint();
  // Shares the endpoint and the one-time registration with the factory above, so the two can be
  // called in either order.
  if (endpoint.empty() || !Register()) return nullptr;
  return std::make_shared<UserServiceApiSoap12Binding>(endpoint);
}
