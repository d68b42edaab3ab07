// "BLPropertiesContext" and its groups.
#pragma once

#include <deque>
#include <string>

#include "Common.h"
#include "bl/BLProperties.h"

namespace controller_logic {

// Its properties can be added and read but not removed or reordered, so an index stays valid once
// given out.
class BLPropertiesGroupImpl : public SOImpl::CppBLPropertiesGroupBase<BLPropertiesGroupImpl> {
 public:
  explicit BLPropertiesGroupImpl(std::wstring name) : name_(std::move(name)) {}
  int32_t GetName(const wchar_t** out);
  int32_t AddProperty(BLProperty* property);
  int32_t GetPropertiesCount(uint32_t* out);
  int32_t GetProperty(uint32_t index, BLProperty** out);

 private:
  // Constant, since GetName gives out a pointer into this string.
  const std::wstring name_;
  // Each entry holds a reference; a property added twice has two indexes.
  std::deque<Ptr<BLProperty>> properties_;
};

class BLPropertiesContextImpl : public SOImpl::CppBLPropertiesContextBase<BLPropertiesContextImpl> {
 public:
  int32_t AddGroup(BLPropertiesGroup* group);
  int32_t GetGroupsCount(uint32_t* out);
  int32_t GetGroup(uint32_t index, BLPropertiesGroup** out);
  int32_t FindGroup(const wchar_t* name, BLPropertiesGroup** out);
  int32_t CreateGroup(const wchar_t* name, BLPropertiesGroup** out);

 private:
  // In order of adding, which is the index for GetGroup and the search order of FindGroup; each
  // entry holds a reference.
  std::deque<Ptr<BLPropertiesGroup>> groups_;
};

// A new group of that name without properties, with the caller's reference.
Ptr<BLPropertiesGroup> CreateBLPropertiesGroup(const wchar_t* name);

}  // namespace controller_logic
