#include "soap-client/DataType.h"

#include <cstring>

#include "soap-client/ValueCoding.h"

namespace soap {
namespace {

constexpr const char* kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

const char* const kStatusTexts[] = {"",         "None",    "InProcess",  "Complete",
                                    "Error",    "Deleted", "NotStarted", "AwaitingYourSignature",
                                    "DeclinedToSign", "Signed", "SignatureRequested"};
constexpr int32_t kLastStatus = UserServiceApiSvc_Status_SignatureRequested;

std::string Text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string(); }

// The data type a child names in its xsi:type attribute; nullopt when it
// names none, "" when it names something that is no type of the service.
std::optional<std::string> NamedType(const ServiceTypes& service, xmlNodePtr child) {
  xmlChar* attr = xmlGetNsProp(child, reinterpret_cast<const xmlChar*>("type"),
                               reinterpret_cast<const xmlChar*>(kSchemaInstanceNamespace));
  if (!attr) return std::nullopt;
  const std::string value = Text(attr);
  xmlFree(attr);
  const size_t colon = value.find(':');
  if (colon == std::string::npos) return value;
  const std::string prefix = value.substr(0, colon);
  std::string local = value.substr(colon + 1);
  local = local.substr(0, local.find(':'));
  xmlNsPtr ns = xmlSearchNs(child->doc, child, reinterpret_cast<const xmlChar*>(prefix.c_str()));
  if (!ns || !ns->href) return std::string();
  const auto registered = service.PrefixFor(Text(ns->href));
  if (!registered) return std::string();
  return *registered + "_" + local;
}

}  // namespace

void ServiceTypes::AddNamespace(const std::string& uri, const std::string& prefix) {
  std::lock_guard lock(mutex_);
  namespaces_.emplace(uri, prefix);
}

std::optional<std::string> ServiceTypes::PrefixFor(const std::string& uri) const {
  std::lock_guard lock(mutex_);
  const auto it = namespaces_.find(uri);
  if (it == namespaces_.end()) return std::nullopt;
  return it->second;
}

std::string ServiceTypes::ServiceNamespace() const {
  std::lock_guard lock(mutex_);
  for (const auto& [uri, prefix] : namespaces_) {
    if (prefix == prefix_) return uri;
  }
  return {};
}

void ServiceTypes::AddType(const TypeSpec& spec) {
  std::lock_guard lock(mutex_);
  types_.emplace(spec.name, &spec);
}

const TypeSpec* ServiceTypes::Find(const std::string& name) const {
  std::call_once(filled_, [this] {
    if (fill_) fill_(const_cast<ServiceTypes&>(*this));
  });
  std::lock_guard lock(mutex_);
  const auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second;
}

DataType::DataType(const TypeSpec& spec) : spec_(spec), fields_(spec.fields.size()) {}
DataType::~DataType() = default;

const std::string& DataType::NamespacePrefix() const { return spec_.service->Prefix(); }

const FieldValue& DataType::Slot(const char* element) const {
  for (size_t i = 0; i < spec_.fields.size(); ++i) {
    if (std::strcmp(spec_.fields[i].element, element) == 0) return fields_[i];
  }
  std::abort();  // the generated accessors name only fields of their own type
}

FieldValue& DataType::Slot(const char* element) {
  return const_cast<FieldValue&>(static_cast<const DataType*>(this)->Slot(element));
}

void DataType::AppendString(const std::optional<std::string>& item) {
  if (item) strings_.push_back(*item);
}

void DataType::AppendObject(std::unique_ptr<DataType> item) {
  if (item) objects_.push_back(std::move(item));
}

xmlNodePtr DataType::ToElement(xmlDocPtr doc, const char* name, const char* prefix) const {
  const std::string p = prefix && *prefix ? prefix : NamespacePrefix();
  const std::string qualified = p + ":" + name;
  xmlNodePtr element = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>(qualified.c_str()), nullptr);
  if (!element) return nullptr;
  AddAttributes(element);
  AddElements(element);
  return element;
}

void DataType::AddElements(xmlNodePtr element) const {
  xmlDocPtr doc = element->doc;
  const char* prefix = NamespacePrefix().c_str();
  if (spec_.is_array) {
    if (spec_.item_kind == Kind::kString) {
      for (const auto& s : strings_) xmlAddChild(element, WriteString(doc, s, spec_.item_element, prefix));
    } else {
      for (const auto& o : objects_) xmlAddChild(element, o->ToElement(doc, spec_.item_element, prefix));
    }
    return;
  }
  for (size_t i = 0; i < spec_.fields.size(); ++i) {
    const FieldSpec& f = spec_.fields[i];
    const FieldValue& v = fields_[i];
    xmlNodePtr child = nullptr;
    switch (f.kind) {
      case Kind::kString:
        if (v.text) child = WriteString(doc, *v.text, f.element, prefix);
        break;
      case Kind::kNumber:
        if (v.number) child = WriteNumber(doc, *v.number, f.element, prefix);
        break;
      case Kind::kBoolean:
        if (v.flag) child = WriteBoolean(doc, *v.flag, f.element, prefix);
        break;
      case Kind::kDate:
        if (v.date) child = WriteDate(doc, *v.date, f.element, prefix);
        break;
      case Kind::kEnumeration:
        if (v.code != 0)
          child = WriteString(doc, UserServiceApiSvc_Status_stringFromEnum(static_cast<UserServiceApiSvc_Status>(v.code)),
                              f.element, prefix);
        break;
      case Kind::kNested:
      case Kind::kArray:
        if (v.object) child = v.object->ToElement(doc, f.element, prefix);
        break;
    }
    if (child) xmlAddChild(element, child);
  }
}

std::unique_ptr<DataType> DataType::Read(const TypeSpec& spec, xmlNodePtr element) {
  std::unique_ptr<DataType> value = spec.make();
  value->ReadAttributes(element);
  value->ReadElements(element);
  return value;
}

namespace {

// Reads one child as a value of a field's (or an array item's) kind and type.
void ReadValue(const ServiceTypes& service, Kind kind, const char* declared, xmlNodePtr child, FieldValue& out) {
  out = FieldValue{};
  const auto named = NamedType(service, child);
  if (kind == Kind::kNested || kind == Kind::kArray) {
    // A type attribute may name only the declared type here: the data types
    // do not derive from one another, so another type has no place in the field.
    if (named && *named != declared) return;
    if (const TypeSpec* spec = service.Find(declared)) out.object = DataType::Read(*spec, child);
    return;
  }
  // A simple field with a type attribute names a schema built-in or another
  // record: no data type of the service reads into it.
  if (named) return;
  switch (kind) {
    case Kind::kString:
      out.text = ReadString(child);
      break;
    case Kind::kNumber:
      out.number = ReadNumber(child);
      break;
    case Kind::kBoolean:
      out.flag = ReadBoolean(child);
      break;
    case Kind::kDate:
      out.date = ReadDate(child);
      break;
    default:
      break;
  }
}

}  // namespace

void DataType::ReadElements(xmlNodePtr element) {
  const ServiceTypes& service = *spec_.service;
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    const std::string name = LocalName(child);
    if (spec_.is_array) {
      if (name != spec_.item_element) continue;
      FieldValue item;
      ReadValue(service, spec_.item_kind, spec_.item_type, child, item);
      if (spec_.item_kind == Kind::kString) AppendString(item.text);
      else AppendObject(std::move(item.object));
      continue;
    }
    for (size_t i = 0; i < spec_.fields.size(); ++i) {
      const FieldSpec& f = spec_.fields[i];
      if (name != f.element) continue;
      if (f.kind == Kind::kEnumeration) {
        fields_[i] = FieldValue{};
        fields_[i].code = UserServiceApiSvc_Status_enumFromString(TextContent(child).c_str());
      } else {
        ReadValue(service, f.kind, f.type, child, fields_[i]);
      }
    }
  }
}

}  // namespace soap

std::string UserServiceApiSvc_Status_stringFromEnum(UserServiceApiSvc_Status code) {
  if (code < 0 || code > soap::kLastStatus) return {};
  return soap::kStatusTexts[code];
}

UserServiceApiSvc_Status UserServiceApiSvc_Status_enumFromString(const char* text) {
  if (!text || !*text) return UserServiceApiSvc_Status_none;
  for (int32_t code = 1; code <= soap::kLastStatus; ++code) {
    if (std::strcmp(text, soap::kStatusTexts[code]) == 0) return static_cast<UserServiceApiSvc_Status>(code);
  }
  return UserServiceApiSvc_Status_none;
}
