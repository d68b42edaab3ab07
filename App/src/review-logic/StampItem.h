// The items of the stamp library and the fixed table of business stamps.
// Stamps are found by the hash of their file-name stem only: two stems of
// equal hash are the same stamp, and the first in scan order wins.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace review {

uint32_t StampNameHash(const std::wstring& name);

class StampItem {
 public:
  explicit StampItem(std::wstring name) : name_(std::move(name)), hash_(StampNameHash(name_)) {}
  virtual ~StampItem() = default;
  StampItem(const StampItem&) = delete;
  StampItem& operator=(const StampItem&) = delete;

  const std::wstring& Name() const { return name_; }
  uint32_t Hash() const { return hash_; }

 private:
  std::wstring name_;
  uint32_t hash_;
};

class BussinesStampItem : public StampItem {
 public:
  BussinesStampItem(std::wstring name, std::wstring trueName)
      : StampItem(std::move(name)), trueName_(std::move(trueName)) {}
  const std::wstring& TrueName() const { return trueName_; }

 private:
  std::wstring trueName_;
};

using StampTable = std::map<uint32_t, std::shared_ptr<StampItem>>;
using BussinesStampItemStore = std::map<uint32_t, std::shared_ptr<BussinesStampItem>>;

// Built once, before any service of the module exists; never changed.
const BussinesStampItemStore& BusinessStamps();

}  // namespace review
