#include "Pasteboard.h"

namespace HostServices {

// One per process: it lives in this module, the only one that reaches it.
Pasteboard& Pasteboard::General() {
  static Pasteboard board;
  return board;
}

void Pasteboard::ClearContents(const void* writer) {
  std::lock_guard lock(mutex_);
  items_.clear();
  owner_ = writer;
}

void Pasteboard::WriteItem(Item item, const void* writer) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
  owner_ = writer;
}

void Pasteboard::SetData(const std::string& type, std::string bytes, const void* writer) {
  std::lock_guard lock(mutex_);
  if (items_.empty()) items_.emplace_back();
  items_.front()[type] = std::move(bytes);
  owner_ = writer;
}

std::optional<std::string> Pasteboard::DataForType(const std::string& type) const {
  std::lock_guard lock(mutex_);
  for (const auto& item : items_)
    if (auto it = item.find(type); it != item.end()) return it->second;
  return std::nullopt;
}

bool Pasteboard::HasType(const std::string& type) const { return DataForType(type).has_value(); }

void Pasteboard::ClearIfOwnedBy(const void* writer) {
  std::lock_guard lock(mutex_);
  if (owner_ != writer || !writer) return;
  items_.clear();
  owner_ = nullptr;
}

}  // namespace HostServices
