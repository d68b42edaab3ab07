#include "AtomTable.h"

#include <stdexcept>

namespace AtomBase {

namespace {
// Set once the process-wide object has been destroyed at exit: a later use is
// a dead reference, not a fresh table with different atoms.
std::atomic<bool> g_atoms_destroyed{false};

struct AtomsStorageOwner {
  AtomsStorage storage;
  ~AtomsStorageOwner() { g_atoms_destroyed.store(true); }
};
}  // namespace

AtomsStorage& AtomsStorage::Instance() {
  if (g_atoms_destroyed.load()) throw std::logic_error("Dead Reference Detected");
  static AtomsStorageOwner owner;
  return owner.storage;
}

uint32_t AtomsStorage::Insert(const std::string& s) {
  SpinLock lock(lock_);
  return _Insert(s);
}

uint32_t AtomsStorage::Find(const std::string& s) {
  SpinLock lock(lock_);
  return _Find(s);
}

const std::string* AtomsStorage::Get(uint32_t atom) {
  SpinLock lock(lock_);
  // Atom 0 is the empty string even before anything was interned.
  if (atom == 0 && map_.empty()) _Insert(std::string());
  return _Get(atom);
}

uint32_t AtomsStorage::_Insert(const std::string& s) {
  if (map_.empty()) {
    auto [it, ok] = map_.emplace(std::string(), 0u);
    if (!ok) return kNoAtom;
    index_.push_back(&*it);
  }
  if (auto it = map_.find(s); it != map_.end()) return it->second;
  if (index_.size() >= kNoAtom) return kNoAtom;
  const auto atom = static_cast<uint32_t>(index_.size());
  auto [it, ok] = map_.emplace(s, atom);
  if (!ok) return kNoAtom;
  index_.push_back(&*it);
  return atom;
}

uint32_t AtomsStorage::_Find(const std::string& s) const {
  auto it = map_.find(s);
  return it == map_.end() ? kNoAtom : it->second;
}

const std::string* AtomsStorage::_Get(uint32_t atom) const {
  if (atom >= index_.size()) return nullptr;
  return &index_[atom]->first;
}

int CalculateSequenceHash(const void* bytes, uint32_t count, uint32_t* hash) {
  if (!bytes || count == 0 || !hash) return SOResult::kInvalidArgument;
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t h = 0;
  for (uint32_t i = 0; i < count; ++i) h ^= p[i] + (h << 6) + (h >> 2) + 0x9E3779B9u;
  *hash = h;
  return SOResult::kOk;
}

// Singleton destructor callbacks run plainly: jumping out of a signal handler
// back into C++ code is undefined behaviour and would hide memory corruption.
bool SingletonStaticData::DestructData() {
  destructor(data);
  return true;
}

void SingletonStaticData::Destroy() {
  try {
    if (!destructor || !data) return;
    DestructData();
    destructor = nullptr;
    data = nullptr;
    owner.reset();
  } catch (...) {
    // A failing destructor must not take the storage down with it.
  }
}

SingletonStaticDataStorage& SingletonStaticDataStorage::Instance() {
  static SingletonStaticDataStorage storage;
  return storage;
}

SingletonStaticDataStorage::~SingletonStaticDataStorage() { Destroy(); }

int SingletonStaticDataStorage::CreateSingletonStaticData(uint32_t id, uint32_t size, SLSingletonCallback ctor,
                                                          SLSingletonCallback dtor) {
  std::lock_guard lock(mutex_);
  if (entries_.count(id)) return SOResult::kAlreadyPresent;
  SingletonStaticData entry;
  entry.owner = std::shared_ptr<uint8_t[]>(new uint8_t[size]());
  entry.data = entry.owner.get();
  entry.size = size;
  entry.constructor = ctor;
  entry.destructor = dtor;
  void* block = entry.data;
  entries_.emplace(id, std::move(entry));
  SyncCount();
  // Under the mutex: another thread asking for this id waits for the whole
  // construction, and the constructor may itself create or fetch other entries.
  ctor(block);
  return SOResult::kOk;
}

int SingletonStaticDataStorage::GetSingletonStaticData(uint32_t id, uint32_t size, void** data) {
  if (Empty()) return SOResult::kNotFound;
  std::lock_guard lock(mutex_);
  if (entries_.empty()) return SOResult::kNotFound;
  auto it = entries_.find(id);
  if (it == entries_.end()) return SOResult::kNotFound;
  *data = it->second.data;
  return it->second.size == size ? SOResult::kOk : SingletonResult::kSizeMismatch;
}

int SingletonStaticDataStorage::DestroySingletonStaticData(uint32_t id, uint32_t size) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return SOResult::kNotFound;
  const bool same = it->second.size == size;
  // Out of the map first: a destructor callback may call back into the storage.
  auto node = entries_.extract(it);
  SyncCount();
  node.mapped().Destroy();
  return same ? SOResult::kOk : SingletonResult::kDestroyedWithOtherSize;
}

int SingletonStaticDataStorage::NotyfySingletonOnDestroyStaticData(uint32_t id) {
  if (Empty()) return SOResult::kNotFound;
  std::lock_guard lock(mutex_);
  if (entries_.empty()) return SOResult::kNotFound;
  auto it = entries_.find(id);
  if (it != entries_.end() && it->second.data) {
    auto node = entries_.extract(it);
    SyncCount();
    node.mapped().Destroy();
  }
  return SOResult::kOk;
}

int SingletonStaticDataStorage::Destroy() {
  if (Empty()) return SOResult::kFailed;
  std::lock_guard lock(mutex_);
  // Ascending id order; callbacks may reach the storage while it is walked.
  std::map<uint32_t, SingletonStaticData> all;
  all.swap(entries_);
  SyncCount();
  for (auto& [id, entry] : all) entry.Destroy();
  all.clear();
  SyncCount();
  return SOResult::kOk;
}

}  // namespace AtomBase
