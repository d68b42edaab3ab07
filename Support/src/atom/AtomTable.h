// Process-wide atom table and singleton data storage.
#pragma once

#include <cstdint>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "service-common/service_object.h"
#include "support-proxy/atoms.h"
#include "support/atom_table.h"

namespace AtomBase {

using SL::kNoAtom;

// Interned strings. Entries are never removed or changed, so the text of an
// atom stays at one address for the life of the process.
//
// Lookups of names already interned take no lock and allocate nothing: the
// texts live in chunks that never move, and a hash table of atom numbers is
// read with acquire loads while one writer at a time, under the mutex, appends
// entries and publishes slots. A grown table replaces the old one, which stays
// allocated (readers may still be probing it) until the storage goes.
class AtomsStorage {
 public:
  static AtomsStorage& Instance();

  AtomsStorage();
  ~AtomsStorage();
  AtomsStorage(const AtomsStorage&) = delete;
  AtomsStorage& operator=(const AtomsStorage&) = delete;

  uint32_t Insert(std::string_view s);
  uint32_t Find(std::string_view s) const;
  // Null for an atom that was never issued.
  const std::string* Get(uint32_t atom);

 private:
  struct Entry {
    std::string text;
    uint64_t hash = 0;
  };
  // Open addressing; a slot holds atom + 1, 0 when empty.
  struct Table {
    explicit Table(uint32_t size) : mask(size - 1), slots(new std::atomic<uint32_t>[size]) {
      for (uint32_t i = 0; i < size; ++i) slots[i].store(0, std::memory_order_relaxed);
    }
    uint32_t mask;
    std::unique_ptr<std::atomic<uint32_t>[]> slots;
  };
  // Chunk k holds 2^(k + kFirstChunkBits) entries, so that kChunks chunks
  // cover every atom number below kNoAtom.
  static constexpr int kFirstChunkBits = 6;
  static constexpr int kChunks = 32 - kFirstChunkBits + 1;

  static uint64_t Hash(std::string_view s);
  const Entry& EntryAt(uint32_t atom) const;
  // Without a lock: kNoAtom when s was not interned yet.
  uint32_t Lookup(std::string_view s, uint64_t hash) const;
  uint32_t InsertLocked(std::string_view s, uint64_t hash);
  void Publish(Table& table, uint32_t atom, uint64_t hash);

  std::mutex mutex_;
  std::atomic<Entry*> chunks_[kChunks] = {};
  // Atoms issued; an entry below this count is complete.
  std::atomic<uint32_t> count_{0};
  std::atomic<Table*> table_{nullptr};
  // Every table ever published, the current one last.
  std::vector<std::unique_ptr<Table>> tables_;
};

struct SingletonStaticData {
  void* data = nullptr;
  std::shared_ptr<uint8_t[]> owner;
  uint32_t size = 0;
  SLSingletonCallback constructor = nullptr;
  SLSingletonCallback destructor = nullptr;
  // While its constructor runs the entry is listed but not ready: the thread
  // building it may use it (a constructor may fetch its own block), others wait.
  bool ready = false;
  std::thread::id builder;

  void Destroy();
  bool DestructData();
};

// No callback runs under the storage's lock: a constructor or destructor may
// take locks of its own (the service providers', a settings store's) that
// other threads hold while they fetch an entry, and holding ours meanwhile
// would order the two locks both ways.
class SingletonStaticDataStorage {
 public:
  static SingletonStaticDataStorage& Instance();
  ~SingletonStaticDataStorage();

  int CreateSingletonStaticData(uint32_t id, uint32_t size, SLSingletonCallback ctor, SLSingletonCallback dtor);
  int GetSingletonStaticData(uint32_t id, uint32_t size, void** data);
  int DestroySingletonStaticData(uint32_t id, uint32_t size);
  int NotyfySingletonOnDestroyStaticData(uint32_t id);
  int Destroy();

 private:
  using Entries = std::map<uint32_t, SingletonStaticData>;

  bool Empty() const { return count_.load(std::memory_order_acquire) == 0; }
  void SyncCount() { count_.store(static_cast<uint32_t>(entries_.size()), std::memory_order_release); }
  // The entry of id once no other thread is still constructing it; end() when absent.
  Entries::iterator FindSettled(std::unique_lock<std::mutex>& lock, uint32_t id);
  bool BuiltElsewhere(const SingletonStaticData& entry) const {
    return !entry.ready && entry.builder != std::this_thread::get_id();
  }

  std::mutex mutex_;
  std::condition_variable settled_;
  Entries entries_;
  std::atomic<uint32_t> count_{0};
};

int CalculateSequenceHash(const void* bytes, uint32_t count, uint32_t* hash);

}  // namespace AtomBase
