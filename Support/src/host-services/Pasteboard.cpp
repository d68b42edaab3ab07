#include "Pasteboard.h"

namespace HostServices {

// One per process: it lives in this module, the only one that reaches it.
Pasteboard& Pasteboard::General() {
  static Pasteboard board;
  return board;
}

namespace {
// Outside the board's lock: the back end may wait for the desktop's thread,
// which may be waiting for the board.
void Push(const std::vector<Pasteboard::Item>& items) {
  if (auto backEnd = InstalledPasteboardBackEnd()) backEnd->Write(items);
}
}  // namespace

void Pasteboard::ClearContents(const void* writer) {
  std::vector<Item> now;
  {
    std::lock_guard lock(mutex_);
    items_.clear();
    owner_ = writer;
  }
  Push(now);
}

void Pasteboard::WriteItem(Item item, const void* writer) {
  std::vector<Item> now;
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
    owner_ = writer;
    now = items_;
  }
  Push(now);
}

void Pasteboard::SetData(const std::string& type, std::string bytes, const void* writer) {
  std::vector<Item> now;
  {
    std::lock_guard lock(mutex_);
    if (items_.empty()) items_.emplace_back();
    items_.front()[type] = std::move(bytes);
    owner_ = writer;
    now = items_;
  }
  Push(now);
}

std::optional<std::string> Pasteboard::DataForType(const std::string& type) const {
  // The desktop's content may be another program's: it is read, not kept.
  if (auto backEnd = InstalledPasteboardBackEnd()) return backEnd->Read(type);
  std::lock_guard lock(mutex_);
  for (const auto& item : items_)
    if (auto it = item.find(type); it != item.end()) return it->second;
  return std::nullopt;
}

bool Pasteboard::HasType(const std::string& type) const {
  if (auto backEnd = InstalledPasteboardBackEnd()) return backEnd->Has(type);
  return DataForType(type).has_value();
}

void Pasteboard::ClearIfOwnedBy(const void* writer) {
  {
    std::lock_guard lock(mutex_);
    if (owner_ != writer || !writer) return;
    items_.clear();
    owner_ = nullptr;
  }
  // What another program put on the desktop since stays there.
  auto backEnd = InstalledPasteboardBackEnd();
  if (backEnd && backEnd->OwnsContent()) backEnd->Write({});
}

}  // namespace HostServices
