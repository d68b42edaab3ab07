// A process-wide object shared by every module through the atom table's
// singleton storage: one block per id, built once by a constructor callback.
// Each module caches nothing it could use after the block is gone: the block
// is asked for again on each use, so a slot destroyed by another module's
// exit is never read.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "service-common/service_object.h"
#include "support-proxy/dll_module.h"
#include "support/atom_table.h"

namespace SL::details {

// The singleton-storage exports of the atom-table library this module holds.
struct SingletonStorageFront {
  static int IsAvailable();
  static int Get(uint32_t id, uint32_t size, void** data);
  static int Create(uint32_t id, uint32_t size, SLSingletonCallback ctor, SLSingletonCallback dtor);
  static int Notify(uint32_t id);
};

}  // namespace SL::details

// T names the shared object: T::kId (four characters read as a little-endian
// number), T::kSize (the block's size), T::_Construct and T::_Destruct (the
// callbacks run on the block).
template <class T>
class AtomSingletonHolder {
 private:
  struct ModuleExit {
    ~ModuleExit() { SL::details::SingletonStorageFront::Notify(T::kId); }
  };

 public:
  // The shared block; raises std::runtime_error when it cannot be had.
  static void* _Instance() {
    using Front = SL::details::SingletonStorageFront;
    if (Front::IsAvailable() != 0)
      throw std::runtime_error("Fail to get atom singleton instance! Is is already destroyed!");
    void* block = nullptr;
    int rc = Front::Get(T::kId, T::kSize, &block);
    if (rc == SOResult::kNotFound) {
      Front::Create(T::kId, T::kSize, &T::_Construct, &T::_Destruct);
      rc = Front::Get(T::kId, T::kSize, &block);
    }
    if (rc == SingletonResult::kSizeMismatch) throw std::runtime_error("Fail to get atom singleton instance! Incorrect StaticDataID!");
    if (rc != 0) return nullptr;
    // When this module goes, it tells the storage that the slot is destroyed.
    static ModuleExit exit_hook;
    return block;
  }

  static void* Instance() {
    void* block = _Instance();
    if (!block) throw std::runtime_error("Fail to get atom singleton instance!");
    return block;
  }
};

// The four characters of an id, in memory order.
constexpr uint32_t SLSingletonId(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<unsigned char>(a)) | (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24);
}
