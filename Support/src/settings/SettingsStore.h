// One scope of the settings: a tree of sections in memory, loaded from its
// file on first use and written back after each change. A save replaces the
// file atomically; a damaged file is moved aside, never overwritten.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace settings_store {

struct StoredValue {
  int32_t type = 0;  // 1 int, 2 unsigned, 3 text, 4 bytes
  int32_t i = 0;
  uint32_t u = 0;
  std::wstring text;
  std::vector<uint8_t> bytes;
  bool operator==(const StoredValue&) const = default;
};

// Ordered by name; a name is looked up from any text (a key or one name of a
// section path) without copying it into a string first.
struct Section {
  std::map<std::wstring, StoredValue, std::less<>> values;
  std::map<std::wstring, std::unique_ptr<Section>, std::less<>> children;
};

// Deeper section paths are refused: they could not be written and read back
// without unbounded recursion.
inline constexpr size_t kMaxSectionDepth = 256;

using SectionPath = std::vector<std::wstring>;
// The names of a path joined by backslashes; "" is the scope's root.
std::optional<SectionPath> SplitSection(const wchar_t* section);
// The section at a path as SplitSection reads it, found without copying its
// names; null when it is absent or the path is deeper than kMaxSectionDepth.
const Section* FindSection(const Section& root, const wchar_t* section);

std::string Serialize(const Section& root);
// Throws std::runtime_error naming what is wrong with the text.
std::unique_ptr<Section> Parse(const std::string& text);
// The two readings Parse tries. ParseQuickly reads a file as Serialize
// writes it straight into the tree, without a JSON document between them,
// and answers null for any text it is not sure of (damaged, another JSON
// layout, members it does not know), which ParseFully then reads through a
// JSON document: what ParseQuickly reads, ParseFully reads the same.
std::unique_ptr<Section> ParseQuickly(const std::string& text);
std::unique_ptr<Section> ParseFully(const std::string& text);

// Messages for the log, written by the caller once every lock is released:
// the logger may need the provider's lock, which a thread creating a
// service can hold while it waits for ours.
struct LogLine {
  int severity;
  std::wstring text;
};
using LogLines = std::vector<LogLine>;

class ScopeStore {
 public:
  // An empty folder keeps the scope in memory only.
  ScopeStore(std::string folder, std::string file_name);
  ScopeStore(const ScopeStore&) = delete;
  ScopeStore& operator=(const ScopeStore&) = delete;

  // Calls f(const Section&) under the lock.
  template <class F>
  auto Read(F&& f, LogLines& log) {
    std::lock_guard lock(mutex_);
    EnsureLoaded(log);
    return f(static_cast<const Section&>(*root_));
  }

  // Calls f(Section&), which answers whether it changed the tree; a change is
  // on disk when this returns 0, and 2 means it could not be saved.
  template <class F>
  int Modify(F&& f, LogLines& log) {
    uint64_t generation = 0;
    {
      std::lock_guard lock(mutex_);
      EnsureLoaded(log);
      if (!f(*root_)) return 0;
      generation = ++changes_;
    }
    return SaveUpTo(generation, log);
  }

  const std::string& FilePath() const { return path_; }

 private:
  void EnsureLoaded(LogLines& log);
  int SaveUpTo(uint64_t generation, LogLines& log);
  void RemoveStaleTemporaries();

  const std::string folder_;
  const std::string file_name_;
  const std::string path_;

  std::mutex mutex_;  // the tree and the fields below
  bool loaded_ = false;
  bool writable_ = true;
  std::wstring not_writable_reason_;
  std::unique_ptr<Section> root_ = std::make_unique<Section>();
  uint64_t changes_ = 0;

  std::mutex save_mutex_;  // one save at a time; taken before mutex_
  uint64_t saved_ = 0;
  uint64_t temporaries_ = 0;
};

}  // namespace settings_store
