/*
 * Gives typed access to a hierarchical settings store kept by the SLSettings service. A node
 * combines a scope, a backslash-separated path and a reference to the service; its value methods
 * add the key and forward to a Value object, which checks the service and the stored type before
 * each read or write. Operations on nodes themselves go straight to the service. A missing service
 * is not reported when a node is made, but raises ServiceObjectException on first use. Listings
 * are copied into a NodesList, so they do not change with the store afterwards.
 */
#include <algorithm>

#include "service-common/ServiceProviderClient.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support-proxy/settings/settings.h"

namespace Settings {

namespace {

uint32_t ResolveSettingsAtom() {
  // Stays kNoAtom if the lookup writes nothing, which the node constructor takes as a sign to
  // resolve again.
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString("SLSettings", &atom);
  return atom;
}

// Typed access reports a missing service with one of these two codes, while node operations and
// CheckValueType use 2.
constexpr int32_t kReadNotLoaded = 0x5000D;
constexpr int32_t kWriteNotLoaded = 0x5000E;
constexpr const wchar_t* kNotLoaded = L"SLSettings service not loaded";

[[noreturn]] void Raise(int32_t code, const wchar_t* message, const char* function, uint32_t line) {
  throw ServiceObjectException(code, message, function, __FILE__, line);
}

// The cast is unchecked, so object must come from a lookup of SLSettings. A null result is carried
// along and caught by the service_ tests later.
SODetails::BasicServiceObjectPtr<SLSettings> AsSettings(SP::ServiceObjectPtr object) {
  return SODetails::BasicServiceObjectPtr<SLSettings>(static_cast<SLSettings*>(object.get()));
}

}  // namespace

// Resolved during static initialisation. Node construction resolves the name again while this is
// kNoAtom, but does not write the result back here.
uint32_t atom_SLSettings = ResolveSettingsAtom();

// ---- typed access ----

Value::Value() : service_(AsSettings(SP::GetService("SLSettings"))) {}

Value::Value(SODetails::BasicServiceObjectPtr<SLSettings> service) : service_(std::move(service)) {}

// Guards against reading or overwriting a value as a different type: with a string stored under
// the key, GetInt and SetInt both throw code 3. An absent value passes, which lets a first write
// create it with any type.
void Value::CheckValueType(SLSettingType scope, const std::wstring& section, const std::wstring& key,
                           SLSettingValueType type) const {
  if (!service_) Raise(2, kNotLoaded, "CheckValueType", __LINE__);
  int32_t stored = 0;
  try {
    int32_t exists = 0;
    service_->IsValueExist(scope, section.c_str(), key.c_str(), &exists);
    if (!exists) return;
    service_->GetValueType(scope, section.c_str(), key.c_str(), &stored);
  } catch (const ServiceObjectException&) {
    // If the service throws while being asked, the type is unknown and the check passes, leaving
    // the actual read or write to report the trouble.
    return;
  }
  // Kept outside the try block, as the handler above catches the same exception type and would
  // swallow the mismatch.
  if (stored != type) Raise(3, L"Type mismatch", "CheckValueType", __LINE__);
}

// The common gate of the typed getters and setters. It tests the service first so that the
// caller's own code is raised, not the 2 that CheckValueType would give.
SLSettings* Value::Checked(int32_t code, SLSettingType scope, const std::wstring& section, const std::wstring& key,
                           SLSettingValueType type) const {
  if (!service_) Raise(code, kNotLoaded, "_Value", __LINE__);
  CheckValueType(scope, section, key, type);
  return service_.get();
}

int32_t Value::GetInt(SLSettingType scope, const std::wstring& section, const std::wstring& key) const {
  // Remains 0 if the service writes nothing, so an absent value can read as 0.
  int32_t value = 0;
  Checked(kReadNotLoaded, scope, section, key, SLSettingValue::kInt)
      ->GetValueInt(scope, section.c_str(), key.c_str(), &value);
  return value;
}

void Value::SetInt(SLSettingType scope, const std::wstring& section, const std::wstring& key, int32_t value) {
  Checked(kWriteNotLoaded, scope, section, key, SLSettingValue::kInt)
      ->SetValueInt(scope, section.c_str(), key.c_str(), value);
}

// Booleans are stored as integers and share their type check, so a value written by SetInt as 5
// reads as true here.
bool Value::GetBool(SLSettingType scope, const std::wstring& section, const std::wstring& key) const {
  return GetInt(scope, section, key) != 0;
}

void Value::SetBool(SLSettingType scope, const std::wstring& section, const std::wstring& key, bool value) {
  SetInt(scope, section, key, value ? 1 : 0);
}

uint32_t Value::GetLong(SLSettingType scope, const std::wstring& section, const std::wstring& key) const {
  uint32_t value = 0;
  Checked(kReadNotLoaded, scope, section, key, SLSettingValue::kLong)
      ->GetValueLong(scope, section.c_str(), key.c_str(), &value);
  return value;
}

void Value::SetLong(SLSettingType scope, const std::wstring& section, const std::wstring& key, uint32_t value) {
  Checked(kWriteNotLoaded, scope, section, key, SLSettingValue::kLong)
      ->SetValueLong(scope, section.c_str(), key.c_str(), value);
}

std::wstring Value::GetString(SLSettingType scope, const std::wstring& section, const std::wstring& key) const {
  SLSettings* s = Checked(kReadNotLoaded, scope, section, key, SLSettingValue::kString);
  int32_t length = 0;
  // With no buffer this call only asks for the length.
  s->GetValueString(scope, section.c_str(), key.c_str(), nullptr, &length);
  // Another thread may change the value between the two calls: a longer
  // value asks again, a shorter one is cut to what was copied.
  for (int attempt = 0;; ++attempt) {
    // A negative length is treated as 0, since the cast to size_t would otherwise request an
    // enormous string.
    std::wstring text(static_cast<size_t>(std::max(length, 0)), L'\0');
    int32_t copied = length;
    const int32_t rc = s->GetValueString(scope, section.c_str(), key.c_str(), text.data(), &copied);
    // If length was 5 and the value has grown to 9, the service reports 9 and the loop retries
    // with room for 9. Eight retries are allowed, so a value that keeps growing cannot hold the
    // caller here forever.
    if (rc == SOResult::kBufferTooSmall && copied > length && attempt < 8) {
      length = copied;
      continue;
    }
    // If the value shrank from 5 to 3 characters, the string is cut to 3 so no padding nulls
    // remain at the end.
    if (copied >= 0 && copied < length) text.resize(static_cast<size_t>(copied));
    return text;
  }
}

void Value::SetString(SLSettingType scope, const std::wstring& section, const std::wstring& key,
                      const std::wstring& value) {
  Checked(kWriteNotLoaded, scope, section, key, SLSettingValue::kString)
      ->SetValueString(scope, section.c_str(), key.c_str(), value.c_str(), static_cast<int32_t>(value.size()));
}

// The size is the buffer's capacity on entry and whatever the service reports on return. It is
// left unchanged if a check throws.
void Value::GetBinary(SLSettingType scope, const std::wstring& section, const std::wstring& key, uint8_t* buffer,
                      int& size) const {
  int32_t in_out = size;
  Checked(kWriteNotLoaded, scope, section, key, SLSettingValue::kBinary)
      ->GetValueBinary(scope, section.c_str(), key.c_str(), buffer, &in_out);
  size = in_out;
}

void Value::SetBinary(SLSettingType scope, const std::wstring& section, const std::wstring& key, const uint8_t* data,
                      int size) {
  Checked(kWriteNotLoaded, scope, section, key, SLSettingValue::kBinary)
      ->SetValueBinary(scope, section.c_str(), key.c_str(), data, size);
}

// ---- nodes ----

// A node and its typed reads share one reference to the service.
template <class Base>
SettingsNode<Base>::SettingsNode(SLSettingType scope, std::wstring path)
    : service_(AsSettings(SP::GetService(atom_SLSettings != SL::kNoAtom ? atom_SLSettings : ResolveSettingsAtom()))),
      value_(new Value(service_)),
      path_(std::move(path)),
      scope_(scope) {}

// The service is one object for the whole process: a settings set's groups,
// made one node below another at its start, each asked the provider for it
// again (twice, by atom and by name) where the parent already holds it.
template <class Base>
SettingsNode<Base>::SettingsNode(const SettingsNode& parent, std::wstring path)
    : service_(parent.service_), value_(parent.value_), path_(std::move(path)), scope_(parent.scope_) {}

// Used by operations that bypass Value. The function name is passed in so that the exception names
// the public method that was called.
template <class Base>
SLSettings* SettingsNode<Base>::Service(const char* function) const {
  if (!service_) Raise(2, kNotLoaded, function, __LINE__);
  return service_.get();
}

template <class Base>
int32_t SettingsNode<Base>::ValueInt(const std::wstring& key) const {
  return value_->GetInt(scope_, path_, key);
}
// Readers and writers share a name and differ by their arguments: with a second argument the call
// stores.
template <class Base>
void SettingsNode<Base>::ValueInt(const std::wstring& key, int value) {
  value_->SetInt(scope_, path_, key, value);
}
template <class Base>
uint32_t SettingsNode<Base>::ValueLong(const std::wstring& key) const {
  return value_->GetLong(scope_, path_, key);
}
template <class Base>
void SettingsNode<Base>::ValueLong(const std::wstring& key, int value) {
  // The parameter is signed but the store is unsigned, so -1 is saved as 4294967295 and ValueLong
  // reads it back as that.
  value_->SetLong(scope_, path_, key, static_cast<uint32_t>(value));
}
template <class Base>
bool SettingsNode<Base>::ValueBool(const std::wstring& key) const {
  return value_->GetBool(scope_, path_, key);
}
template <class Base>
void SettingsNode<Base>::ValueBool(const std::wstring& key, bool value) {
  value_->SetBool(scope_, path_, key, value);
}
template <class Base>
std::wstring SettingsNode<Base>::ValueString(const std::wstring& key) const {
  return value_->GetString(scope_, path_, key);
}
template <class Base>
void SettingsNode<Base>::ValueString(const std::wstring& key, const std::wstring& value) {
  value_->SetString(scope_, path_, key, value);
}
template <class Base>
void SettingsNode<Base>::ValueBinary(const std::wstring& key, uint8_t* buffer, int& size) const {
  value_->GetBinary(scope_, path_, key, buffer, size);
}
template <class Base>
void SettingsNode<Base>::ValueBinary(const std::wstring& key, const uint8_t* data, int size) {
  value_->SetBinary(scope_, path_, key, data, size);
}

template <class Base>
bool SettingsNode<Base>::IsValueExists(const std::wstring& key) const {
  // An answer the service does not fill in counts as "does not exist".
  int32_t exists = 0;
  Service("IsValueExists")->IsValueExist(scope_, path_.c_str(), key.c_str(), &exists);
  return exists != 0;
}

template <class Base>
void SettingsNode<Base>::DeleteValue(const std::wstring& key) {
  Service("DeleteValue")->DeleteKey(scope_, path_.c_str(), key.c_str());
}

template <class Base>
void SettingsNode<Base>::DeleteChildNode(const std::wstring& name) {
  SLSettings* s = Service("DeleteChildNode");
  // Without this, an empty name would address the node's own path with a trailing backslash. The
  // service is checked first, so a missing one throws even for an empty name.
  if (name.empty()) return;
  // A backslash would reach past the direct children, so "A\B" is refused with code 3.
  if (name.find(L'\\') != std::wstring::npos) Raise(3, L"Bad param", "DeleteChildNode", __LINE__);
  const std::wstring child = path_ + L"\\" + name;
  s->DeleteSection(scope_, child.c_str());
}

template <class Base>
boost::shared_ptr<ISettingsNode> SettingsNode<Base>::Node(const std::wstring& name) const {
  // Only builds an object for the path and creates nothing in the store; IsNodeExists tells
  // whether the section is there and CreateNode makes it. Unlike DeleteChildNode, this accepts a
  // name containing backslashes, which leads several levels down.
  std::wstring path = path_ + L"\\" + name;
  // A node made before the service was there asks for it again.
  if (!service_) return boost::shared_ptr<ISettingsNode>(new SettingsNode<Base>(scope_, std::move(path)));
  return boost::shared_ptr<ISettingsNode>(new SettingsNode<Base>(*this, std::move(path)));
}

namespace {
// Shared by both enumerations: call fills in a raw list and the names are copied out of it. If
// call leaves it null, the result is an empty list, not a null pointer.
template <class Call>
boost::shared_ptr<INodesList> ListFrom(Call call) {
  SLNodesList* raw = nullptr;
  call(&raw);
  // Must stay alive until the NodesList constructor has finished, because that reads each name
  // through the raw pointer.
  auto held = SODetails::BasicServiceObjectPtr<SLNodesList>::Attach(raw);
  return boost::shared_ptr<INodesList>(new NodesList(held.get()));
}
}  // namespace

template <class Base>
boost::shared_ptr<INodesList> SettingsNode<Base>::EnumerateChildNodes() const {
  SLSettings* s = Service("EnumerateChildNodes");
  return ListFrom([&](SLNodesList** out) { s->EnumerateChildNodes(scope_, path_.c_str(), out); });
}

template <class Base>
boost::shared_ptr<INodesList> SettingsNode<Base>::EnumerateChildValues() const {
  SLSettings* s = Service("EnumerateChildValues");
  return ListFrom([&](SLNodesList** out) { s->EnumerateChildValues(scope_, path_.c_str(), out); });
}

template <class Base>
bool SettingsNode<Base>::IsNodeExists() const {
  int32_t exists = 0;
  Service("IsNodeExists")->IsKeyExists(scope_, path_.c_str(), &exists);
  return exists != 0;
}

template <class Base>
void SettingsNode<Base>::DeleteNode() {
  Service("DeleteNode")->DeleteSection(scope_, path_.c_str());
}

template <class Base>
void SettingsNode<Base>::CreateNode() {
  SLSettings* s = Service("CreateNode");
  // An existing section is left as it is, with its contents.
  if (IsNodeExists()) return;
  s->CreateSection(scope_, path_.c_str());
}

template <class Base>
void SettingsNode<Base>::ClearNode() {
  Service("ClearNode")->ClearSection(scope_, path_.c_str());
}

// The member templates are defined only in this source file, so this instantiation provides them
// to other users of the class. Another Base would need its own line here.
template class SettingsNode<SettingsRoot>;

// ---- named roots ----

boost::shared_ptr<ISettingsNode> SettingsRoot::Links() const { return Node(L"Links"); }
// These roots are fixed child names below the node's path. Changing a string points the program at
// a different section, and settings already stored under the old name are no longer found.
boost::shared_ptr<ISettingsNode> SettingsRoot::PluginsSettings() const { return Node(L"Plugins Settings"); }
boost::shared_ptr<ISettingsNode> SettingsRoot::PreviewersSettings() const { return Node(L"Previewers Settings"); }
boost::shared_ptr<ISettingsNode> SettingsRoot::AnnotationSettings() const { return Node(L"Annotation Settings"); }
boost::shared_ptr<ISettingsNode> SettingsRoot::PDFPrinter() const { return Node(L"PDF Printer"); }
boost::shared_ptr<ISettingsNode> SettingsRoot::StartDialog() const { return Node(L"Start Dialog State"); }
boost::shared_ptr<ISettingsNode> SettingsRoot::PreviousSettings() const { return Node(L"Previous settings"); }
boost::shared_ptr<ISettingsNode> SettingsRoot::Options() const { return Node(L"Options"); }
boost::shared_ptr<ISettingsNode> SettingsRoot::OptimizedSave() const { return Node(L"Optimized save settings"); }
boost::shared_ptr<ISettingsNode> SettingsRoot::RecoveryPoint() const { return Node(L"Recovery Point Application"); }

// ---- lists ----

NodesList::NodesList(SLNodesList* list) {
  // A null list simply gives no names.
  if (!list) return;
  uint32_t count = 0;
  list->GetCount(&count);
  names_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const wchar_t* name = nullptr;
    list->GetNodeName(i, &name);
    // A null name becomes an empty entry instead of being skipped, so indexes keep matching those
    // of the service.
    names_.emplace_back(name ? name : L"");
  }
}

unsigned long NodesList::count() const { return names_.size(); }

const std::wstring& NodesList::name(unsigned long index) const {
  // Valid indexes run from 0 to count() - 1: with three names, index 3 throws code 9. The returned
  // reference lasts as long as the list.
  if (index >= names_.size()) Raise(9, L"out of range", "name", __LINE__);
  return names_[index];
}

// ---- factories ----

boost::shared_ptr<ISettingsRoot> CreateSettings(SLSettingType scope, const std::wstring& path) {
  // The path is used as given, without checking that the section exists.
  return boost::shared_ptr<ISettingsRoot>(new SettingsNode<SettingsRoot>(scope, path));
}
boost::shared_ptr<ISettingsRoot> AppSettings(const std::wstring& path) {
  return CreateSettings(SLSettingScope::kApplication, path);
}
boost::shared_ptr<ISettingsRoot> UserSettings(const std::wstring& path) {
  return CreateSettings(SLSettingScope::kUser, path);
}
// The default path comes from the Brand service, so this overload can throw before any node is
// made if that text is unavailable.
boost::shared_ptr<ISettingsRoot> AppSettings() { return AppSettings(DefaultPath()); }
boost::shared_ptr<ISettingsRoot> UserSettings() { return UserSettings(DefaultPath()); }
std::wstring DefaultPath() { return BrandProxy::GetDefaultSettingsRelativePath(); }

}  // namespace Settings
