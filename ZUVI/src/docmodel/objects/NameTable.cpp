#include "objects/NameTable.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace Core {

namespace {

// Bounds of what is shared: the table costs at most about
// kMaxNames * (kMaxLength + 64) bytes for the life of the process.
constexpr size_t kMaxLength = 48;
constexpr size_t kMaxNames = 16384;
constexpr size_t kShards = 32;
constexpr size_t kRecentSlots = 512;

struct Hash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Shard {
  std::mutex lock;
  // Nodes never move: the strings' addresses stay valid as the set grows.
  std::unordered_set<std::string, Hash, std::equal_to<>> names;
};

struct Table {
  std::array<Shard, kShards> shards;
  std::atomic<size_t> count{0};
};

Table& TheTable() {
  // Never destroyed: objects freed during the process's exit still point
  // into it.
  static Table* table = new Table();
  return *table;
}

}  // namespace

const std::string* SharedName(std::string_view text) {
  if (text.size() > kMaxLength) return nullptr;
  const size_t hash = Hash{}(text);
  // The keys of one file repeat: the ones this thread met lately are found
  // without a lock.
  thread_local std::array<const std::string*, kRecentSlots> recent{};
  const std::string*& slot = recent[hash % kRecentSlots];
  if (slot && *slot == text) return slot;
  Table& table = TheTable();
  Shard& shard = table.shards[(hash / kRecentSlots) % kShards];
  std::lock_guard<std::mutex> guard(shard.lock);
  auto it = shard.names.find(text);
  if (it == shard.names.end()) {
    if (table.count.load(std::memory_order_relaxed) >= kMaxNames) return nullptr;
    table.count.fetch_add(1, std::memory_order_relaxed);
    it = shard.names.emplace(text).first;
  }
  slot = &*it;
  return slot;
}

}  // namespace Core
