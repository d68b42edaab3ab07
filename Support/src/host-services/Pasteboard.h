// The process-wide pasteboard: a list of items, each holding data under one
// or more type names. It is in memory unless a back end (the desktop
// clipboard, while the user interface runs) is installed.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pasteboard-backend/PasteboardBackEnd.h"

namespace HostServices {

class Pasteboard {
 public:
  using Item = std::map<std::string, std::string>;  // type name -> bytes

  static Pasteboard& General();

  // Every write replaces the whole content and records who wrote it.
  void ClearContents(const void* writer = nullptr);
  void WriteItem(Item item, const void* writer);
  void SetData(const std::string& type, std::string bytes, const void* writer);

  // The first item carrying the type, in item order.
  std::optional<std::string> DataForType(const std::string& type) const;
  bool HasType(const std::string& type) const;
  // Clears only when `writer` wrote the current content.
  void ClearIfOwnedBy(const void* writer);

 private:
  mutable std::mutex mutex_;
  std::vector<Item> items_;
  const void* owner_ = nullptr;
};

}  // namespace HostServices
