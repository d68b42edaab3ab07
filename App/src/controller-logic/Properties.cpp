/*
 * Keeps ordered lists that only grow: a context holds groups and a group holds properties, both
 * through reference-counted pointers. The methods answer null arguments with kInvalidArgument,
 * while an index out of range or an unknown name throws kNotFound through ThrowNotFound. Creating
 * a group does not enter it anywhere: CreateGroup only hands out a new one, and GetGroup and
 * FindGroup see it after AddGroup.
 */
#include "Properties.h"

#include <cwchar>

namespace controller_logic {

namespace {

// Names are compared over at most this many characters.
constexpr std::size_t kLongestComparedName = 8192;

// A message from a format with numbered placeholders %1%, %2%, ...
std::wstring Format(std::wstring format, const std::wstring& first, const std::wstring& second = {}) {
  const std::wstring args[] = {first, second};
  for (int k = 0; k < 2; ++k) {
    const std::wstring mark = L"%" + std::to_wstring(k + 1) + L"%";
    // The search goes on behind the inserted text; otherwise an argument that contains its own
    // mark, such as "%1%" in the first, would be replaced for ever.
    for (std::size_t at = format.find(mark); at != std::wstring::npos; at = format.find(mark, at + args[k].size()))
      format.replace(at, mark.size(), args[k]);
  }
  return format;
}

[[noreturn]] void ThrowNotFound(const std::wstring& message, const char* function) {
  throw ServiceObjectException(SOResult::kNotFound, message, function, __FILE__, __LINE__);
}

}  // namespace

Ptr<BLPropertiesGroup> CreateBLPropertiesGroup(const wchar_t* name) {
  // A null name becomes an empty one, since std::wstring must not be built from null.
  auto made = BLPropertiesGroupImpl::CreateInstance(std::wstring(name ? name : L""));
  return Ptr<BLPropertiesGroup>::Attach(static_cast<BLPropertiesGroup*>(made.Detach()));
}

// The pointer belongs to the group and is good only while the group lives.
int32_t BLPropertiesGroupImpl::GetName(const wchar_t** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = name_.c_str();
  return SOResult::kOk;
}

int32_t BLPropertiesGroupImpl::AddProperty(BLProperty* property) {
  if (!property) return SOResult::kInvalidArgument;
  properties_.emplace_back(property);
  return SOResult::kOk;
}

int32_t BLPropertiesGroupImpl::GetPropertiesCount(uint32_t* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = static_cast<uint32_t>(properties_.size());
  return SOResult::kOk;
}

int32_t BLPropertiesGroupImpl::GetProperty(uint32_t index, BLProperty** out) {
  if (!out) return SOResult::kInvalidArgument;
  // With 3 properties the indexes 0 to 2 pass and 3 throws; *out is then left as it was.
  if (index >= properties_.size())
    ThrowNotFound(Format(L"There are no property at %2% index in %1% properties group", name_, std::to_wstring(index)),
                  "GetProperty");
  *out = Ptr<BLProperty>(properties_[index]).Detach();
  return SOResult::kOk;
}

int32_t BLPropertiesContextImpl::AddGroup(BLPropertiesGroup* group) {
  if (!group) return SOResult::kInvalidArgument;
  groups_.emplace_back(group);
  return SOResult::kOk;
}

int32_t BLPropertiesContextImpl::GetGroupsCount(uint32_t* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = static_cast<uint32_t>(groups_.size());
  return SOResult::kOk;
}

int32_t BLPropertiesContextImpl::GetGroup(uint32_t index, BLPropertiesGroup** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (index >= groups_.size())
    ThrowNotFound(Format(L"There are no group at %1% index in properties context", std::to_wstring(index)),
                  "GetGroup");
  *out = Ptr<BLPropertiesGroup>(groups_[index]).Detach();
  return SOResult::kOk;
}

// The first group added under a name wins, as AddGroup does not refuse duplicates.
int32_t BLPropertiesContextImpl::FindGroup(const wchar_t* name, BLPropertiesGroup** out) {
  if (!name || !out) return SOResult::kInvalidArgument;
  for (const auto& group : groups_) {
    const wchar_t* own = nullptr;
    group->GetName(&own);
    // A group that gives no name is passed over.
    if (own && std::wcsncmp(own, name, kLongestComparedName) == 0) {
      *out = Ptr<BLPropertiesGroup>(group).Detach();
      return SOResult::kOk;
    }
  }
  ThrowNotFound(Format(L"There are no %1% group in properties context", name), "FindGroup");
}

int32_t BLPropertiesContextImpl::CreateGroup(const wchar_t* name, BLPropertiesGroup** out) {
  // A null name is refused here, although CreateBLPropertiesGroup would take it as empty.
  if (!name || !out) return SOResult::kInvalidArgument;
  *out = CreateBLPropertiesGroup(name).Detach();
  return SOResult::kOk;
}

}  // namespace controller_logic
