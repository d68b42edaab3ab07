// Process-wide atom table and singleton data storage.
#pragma once

#include <cstdint>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "service-common/service_object.h"
#include "support-proxy/atoms.h"
#include "support/atom_table.h"

namespace AtomBase {

using SL::kNoAtom;

// Interned strings. Entries are never removed or changed, so the text of an
// atom stays at one address for the life of the process.
class AtomsStorage {
 public:
  static AtomsStorage& Instance();

  uint32_t Insert(const std::string& s);
  uint32_t Find(const std::string& s);
  // Null for an atom that was never issued.
  const std::string* Get(uint32_t atom);

 private:
  // std::string orders by unsigned bytes, the shorter first on a common prefix.
  using Map = std::map<std::string, uint32_t>;

  class SpinLock {
   public:
    explicit SpinLock(std::atomic<uint32_t>& w) : w_(w) {
      while (w_.exchange(1, std::memory_order_acquire) != 0) {
      }
    }
    ~SpinLock() { w_.store(0, std::memory_order_release); }
   private:
    std::atomic<uint32_t>& w_;
  };

  uint32_t _Insert(const std::string& s);
  uint32_t _Find(const std::string& s) const;
  const std::string* _Get(uint32_t atom) const;

  Map map_;
  std::deque<const Map::value_type*> index_;
  std::atomic<uint32_t> lock_{0};
};

struct SingletonStaticData {
  void* data = nullptr;
  std::shared_ptr<uint8_t[]> owner;
  uint32_t size = 0;
  SLSingletonCallback constructor = nullptr;
  SLSingletonCallback destructor = nullptr;

  void Destroy();
  bool DestructData();
};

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
  bool Empty() const { return count_.load(std::memory_order_acquire) == 0; }
  void SyncCount() { count_.store(static_cast<uint32_t>(entries_.size()), std::memory_order_release); }

  std::recursive_mutex mutex_;
  std::map<uint32_t, SingletonStaticData> entries_;
  std::atomic<uint32_t> count_{0};
};

int CalculateSequenceHash(const void* bytes, uint32_t count, uint32_t* hash);

}  // namespace AtomBase
