// The data types of a SOAP web service: records of optional typed fields
// that write themselves as XML elements and read themselves back, with the
// registry of one service's types and namespace prefixes.
#pragma once

#include <libxml/tree.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace soap {

using Instant = std::chrono::system_clock::time_point;

enum class Kind { kString, kNumber, kBoolean, kDate, kEnumeration, kNested, kArray };

class DataType;
class ServiceTypes;

struct FieldSpec {
  const char* element;  // local name of the field's element
  const char* field;    // the field's name
  Kind kind;
  const char* type;  // the data type of a nested or array field
};

struct TypeSpec {
  const char* name;  // prefix, "_" and the schema type name
  ServiceTypes* service;
  std::vector<FieldSpec> fields;
  std::function<std::unique_ptr<DataType>()> make;
  // Array types: one list of items under one element name.
  bool is_array = false;
  const char* item_element = nullptr;
  Kind item_kind = Kind::kString;
  const char* item_type = nullptr;
};

// One service's prefix, its namespace registry (URI to prefix) and its data
// types by name. Filled once before the service's first call, read after.
class ServiceTypes {
 public:
  // `fill` adds the service's types, once, before the first lookup.
  ServiceTypes(std::string prefix, void (*fill)(ServiceTypes&)) : prefix_(std::move(prefix)), fill_(fill) {}
  const std::string& Prefix() const { return prefix_; }

  void AddNamespace(const std::string& uri, const std::string& prefix);
  std::optional<std::string> PrefixFor(const std::string& uri) const;
  // The URI registered for the service's own prefix ("" before registration).
  std::string ServiceNamespace() const;

  void AddType(const TypeSpec& spec);
  const TypeSpec* Find(const std::string& name) const;

 private:
  std::string prefix_;
  void (*fill_)(ServiceTypes&);
  mutable std::once_flag filled_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> namespaces_;
  std::map<std::string, const TypeSpec*> types_;
};

struct FieldValue {
  std::optional<std::string> text;
  std::optional<double> number;
  std::optional<bool> flag;
  std::optional<Instant> date;
  int32_t code = 0;
  std::unique_ptr<DataType> object;
};

class DataType {
 public:
  explicit DataType(const TypeSpec& spec);
  virtual ~DataType();
  DataType(const DataType&) = delete;
  DataType& operator=(const DataType&) = delete;

  const TypeSpec& Spec() const { return spec_; }
  const std::string& NamespacePrefix() const;

  // A new element of doc named prefix:name (the type's own prefix when
  // prefix is null or empty), not attached to a parent.
  xmlNodePtr ToElement(xmlDocPtr doc, const char* name, const char* prefix) const;
  void AddAttributes(xmlNodePtr) const {}
  void AddElements(xmlNodePtr element) const;
  std::map<std::string, std::string> Attributes() const { return {}; }
  void ReadAttributes(xmlNodePtr) {}
  // Types whose answer is a fixed tree read it themselves, in place of the
  // field-by-name reading.
  virtual void ReadElements(xmlNodePtr element);

  // Reads a new data type of that description from an element; never null.
  static std::unique_ptr<DataType> Read(const TypeSpec& spec, xmlNodePtr element);

 protected:
  const FieldValue& Slot(const char* element) const;
  FieldValue& Slot(const char* element);

  // Array types.
  const std::vector<std::string>& StringItems() const { return strings_; }
  const std::vector<std::unique_ptr<DataType>>& ObjectItems() const { return objects_; }
  void AppendString(const std::optional<std::string>& item);
  void AppendObject(std::unique_ptr<DataType> item);

 private:
  const TypeSpec& spec_;
  std::vector<FieldValue> fields_;
  std::vector<std::string> strings_;
  std::vector<std::unique_ptr<DataType>> objects_;
};

}  // namespace soap

// The state of a file in the online storage.
enum UserServiceApiSvc_Status : int32_t {
  UserServiceApiSvc_Status_none = 0,
  UserServiceApiSvc_Status_None = 1,
  UserServiceApiSvc_Status_InProcess = 2,
  UserServiceApiSvc_Status_Complete = 3,
  UserServiceApiSvc_Status_Error = 4,
  UserServiceApiSvc_Status_Deleted = 5,
  UserServiceApiSvc_Status_NotStarted = 6,
  UserServiceApiSvc_Status_AwaitingYourSignature = 7,
  UserServiceApiSvc_Status_DeclinedToSign = 8,
  UserServiceApiSvc_Status_Signed = 9,
  UserServiceApiSvc_Status_SignatureRequested = 10,
};

std::string UserServiceApiSvc_Status_stringFromEnum(UserServiceApiSvc_Status code);
UserServiceApiSvc_Status UserServiceApiSvc_Status_enumFromString(const char* text);
