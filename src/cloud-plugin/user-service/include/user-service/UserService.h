// The user service: its data types (account, sign-in, online files, user
// profile), its service class and its two bindings with the 15 operations.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "soap-client/Binding.h"
#include "soap-client/DataType.h"
#include "user-service/UserServiceTable.h"

// The service's types and namespace registry.
extern soap::ServiceTypes UserServiceApiSvcTypes;

// The accessor macros turn one field row into a getter and a setter over the slot of its element
// name. The slot is found by the schema's text, not by the C++ name: the row ID_ with "ID" gives
// ID_() and SetID_() over the slot "ID". The getter returns a reference into the slot, so an unset
// text stays distinct from an empty one, and a later Set shows through a reference taken earlier.
#define US_ACCESS_String(NAME, ELEM, TYPE)                                        \
  const std::optional<std::string>& NAME() const { return Slot(ELEM).text; }      \
  void Set##NAME(std::optional<std::string> value) { Slot(ELEM).text = std::move(value); }
// Numbers are doubles whether the row means an id, a size or a code. Whole values are exact up to
// 2 to the power 53, so a storage size of 5368709120 bytes is held without loss.
#define US_ACCESS_Number(NAME, ELEM, TYPE)                                   \
  const std::optional<double>& NAME() const { return Slot(ELEM).number; }    \
  void Set##NAME(std::optional<double> value) { Slot(ELEM).number = value; }
// Three states: unset, false and true. A bare test such as if (r->Result()) asks whether a value
// is present, so a set false passes it; compare with true or false instead.
#define US_ACCESS_Boolean(NAME, ELEM, TYPE)                               \
  const std::optional<bool>& NAME() const { return Slot(ELEM).flag; }     \
  void Set##NAME(std::optional<bool> value) { Slot(ELEM).flag = value; }
#define US_ACCESS_Date(NAME, ELEM, TYPE)                                          \
  const std::optional<soap::Instant>& NAME() const { return Slot(ELEM).date; }    \
  void Set##NAME(std::optional<soap::Instant> value) { Slot(ELEM).date = value; }
// Unlike the other scalar kinds this one has no unset state: the getter casts whatever code the
// slot holds, and a number outside the enumeration's names comes back as it is.
#define US_ACCESS_Enumeration(NAME, ELEM, TYPE)                                                       \
  UserServiceApiSvc_Status NAME() const { return static_cast<UserServiceApiSvc_Status>(Slot(ELEM).code); } \
  void Set##NAME(UserServiceApiSvc_Status value) { Slot(ELEM).code = value; }
// The record owns the nested object, and the getters lend a plain pointer that is null when
// nothing is set and dangles once the field is set again or the record goes. The downcast is
// unchecked, so what fills the slot has to be of the row's type; the typed setter ensures that at
// compile time.
#define US_ACCESS_Nested(NAME, ELEM, TYPE)                                                   \
  const UserServiceApiSvc_##TYPE* NAME() const {                                              \
    return static_cast<const UserServiceApiSvc_##TYPE*>(Slot(ELEM).object.get());             \
  }                                                                                           \
  UserServiceApiSvc_##TYPE* NAME() { return static_cast<UserServiceApiSvc_##TYPE*>(Slot(ELEM).object.get()); } \
  void Set##NAME(std::unique_ptr<UserServiceApiSvc_##TYPE> value) { Slot(ELEM).object = std::move(value); }
// An array is a data type with a class of its own, so a field that holds one is a nested object:
// PageUrls() gives an ArrayOfString pointer, and string() on it gives the texts.
#define US_ACCESS_Array US_ACCESS_Nested

// Leaves the class body open, so that the field rows that follow add their accessors inside it
// until US_END closes it.
#define US_RECORD(Name)                                                      \
  class UserServiceApiSvc_##Name final : public soap::DataType {            \
   public:                                                                   \
    UserServiceApiSvc_##Name();                                              \
    static std::unique_ptr<UserServiceApiSvc_##Name> FromElement(xmlNodePtr element);
// Pastes the row's kind to pick the accessor: FIELD(OptIn, "OptIn", Boolean, _) becomes
// US_ACCESS_Boolean and yields OptIn() and SetOptIn(). A kind without such a macro does not
// compile.
#define US_FIELD(NAME, ELEM, KIND, TYPE) US_ACCESS_##KIND(NAME, ELEM, TYPE)
#define US_END(Name) \
  }                  \
  ;

// The list getter takes its name from the row, hence the method string() on ArrayOfString. Add
// also accepts an empty optional, which it hands on to AppendString unchanged.
#define US_ARRAY_String(Name, LIST, ITEM, TYPE)                          \
  const std::vector<std::string>& LIST() const { return StringItems(); } \
  void Add(const std::optional<std::string>& item) { AppendString(item); }
// Builds a new vector on each call, filled with pointers that the array object still owns. Keep
// the result in a variable when looping, and do not use the pointers after the array object is
// gone. Add takes ownership of its item.
#define US_ARRAY_Nested(Name, LIST, ITEM, TYPE)                                          \
  std::vector<const UserServiceApiSvc_##TYPE*> LIST() const {                            \
    std::vector<const UserServiceApiSvc_##TYPE*> items;                                  \
    for (const auto& o : ObjectItems()) items.push_back(static_cast<const UserServiceApiSvc_##TYPE*>(o.get())); \
    return items;                                                                         \
  }                                                                                       \
  void Add(std::unique_ptr<UserServiceApiSvc_##TYPE> item) { AppendObject(std::move(item)); }

// One row makes a complete class here, since an array has one repeated item and no field rows to
// wait for.
#define US_ARRAY(Name, LIST, ITEM, KIND, TYPE)                                 \
  class UserServiceApiSvc_##Name final : public soap::DataType {              \
   public:                                                                     \
    UserServiceApiSvc_##Name();                                                \
    static std::unique_ptr<UserServiceApiSvc_##Name> FromElement(xmlNodePtr element); \
    US_ARRAY_##KIND(Name, LIST, ITEM, TYPE)                                    \
  };

// Expands the whole table into classes. US_RECORD, US_FIELD and US_END must be defined by now
// because USER_SERVICE_TYPES names them itself, while the array macro is passed in. The table's
// order matters: the static_cast in a nested accessor needs the complete class of the nested type.
USER_SERVICE_TYPES(US_ARRAY)

// The operations' element names and response types.
#define US_OPERATION_SPEC(Op, Data, ResultKind, ResultType) const soap::OperationSpec& UserServiceOperation_##Op();
USER_SERVICE_OPERATIONS(US_OPERATION_SPEC)
#undef US_OPERATION_SPEC

#undef US_ARRAY
#undef US_RECORD
#undef US_FIELD
#undef US_END

inline constexpr soap::BindingDescription kUserServiceApiSoapBinding{"UserServiceApiSoapBinding", &soap::kSoap11,
                                                                     &UserServiceApiSvcTypes};
// Uses the same SOAP 1.1 form as the binding above. What differs is the name, which shows in the
// error domains.
inline constexpr soap::BindingDescription kUserServiceApiSoap12Binding{"UserServiceApiSoap12Binding", &soap::kSoap11,
                                                                       &UserServiceApiSvcTypes};

// Both binding classes of the service, over one description each. Made
// through std::make_shared (a call keeps its binding alive).
template <const soap::BindingDescription& D>
class UserServiceApiBinding final : public soap::Binding {
 public:
  // D names one of the constexpr descriptions above, whose static storage outlasts the binding.
  // Two descriptions make two unrelated class types, so a pointer to one binding does not convert
  // to the other.
  explicit UserServiceApiBinding(std::string address) : soap::Binding(D, std::move(address)) {}

// Makes a blocking method and an Async one per operation; IsUniqueStruct(request) becomes
// Call(UserServiceOperation_IsUniqueStruct(), request). A null request is passed on as it is. The
// delegate is a plain pointer, so its owner has to keep it alive until the call has reported.
#define US_OPERATION_CALLS(Op, Data, ResultKind, ResultType)                                    \
  soap::Response Op(std::shared_ptr<UserServiceApiSvc_##Op> parameters) {                       \
    return Call(UserServiceOperation_##Op(), std::move(parameters));                            \
  }                                                                                             \
  void Op##Async(std::shared_ptr<UserServiceApiSvc_##Op> parameters, soap::ResponseDelegate* delegate) { \
    CallAsync(UserServiceOperation_##Op(), std::move(parameters), delegate);                    \
  }
  // ResultKind and ResultType play no part in the calls: the answer is a general soap::Response,
  // and the caller reaches the typed result with As on a body part.
  USER_SERVICE_OPERATIONS(US_OPERATION_CALLS)
#undef US_OPERATION_CALLS
};

using UserServiceApiSoapBinding = UserServiceApiBinding<kUserServiceApiSoapBinding>;
using UserServiceApiSoap12Binding = UserServiceApiBinding<kUserServiceApiSoap12Binding>;
using UserServiceApiSoapBindingResponse = soap::Response;
using UserServiceApiSoap12BindingResponse = soap::Response;
using UserServiceApiSoapBindingResponseDelegate = soap::ResponseDelegate;
using UserServiceApiSoap12BindingResponseDelegate = soap::ResponseDelegate;

// Leads from the settings to a ready binding and holds no state of its own. The factories need the
// namespace as well as the address: with "user_service" set and no "namespace_uri" they still
// return null.
class UserServiceApiSvc {
 public:
  // The prefix of the request's elements in the envelope, as in UserServiceApiSvc:Login.
  static constexpr const char* kPrefix = "UserServiceApiSvc";
  // Begins with a slash; joined to a configured base that ends in one, the address has a single
  // slash between them.
  static constexpr const char* kPath = "/app/userserviceapi.asmx";

  // Puts the schema namespace and the service namespace into the registry;
  // the first registration stays. The first form reads the namespace from
  // the settings node "Deployment" and answers false when it is not set.
  static bool Register();
  // Needs no settings. As the first registration stays, a second call with another URI does not
  // switch the namespace.
  static void Register(const std::string& namespace_uri);

  // A new binding on the endpoint that "Deployment" names ("user_service"
  // and the service's path); null when the service is not configured.
  static std::shared_ptr<UserServiceApiSoapBinding> NewUserServiceApiSoapBinding();
  static std::shared_ptr<UserServiceApiSoap12Binding> NewUserServiceApiSoap12Binding();
  // The endpoint address, "" when not configured.
  static std::string Endpoint();
};
