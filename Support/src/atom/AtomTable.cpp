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

namespace {
// The chunk that holds an atom, and its place there.
inline int ChunkOf(uint32_t atom, uint64_t& offset, int firstBits) {
  const uint64_t n = uint64_t(atom) + (uint64_t(1) << firstBits);
  const int top = 63 - __builtin_clzll(n);
  offset = n - (uint64_t(1) << top);
  return top - firstBits;
}
}  // namespace

AtomsStorage::AtomsStorage() {
  tables_.push_back(std::make_unique<Table>(256));
  table_.store(tables_.back().get(), std::memory_order_release);
}

AtomsStorage::~AtomsStorage() {
  for (auto& chunk : chunks_) delete[] chunk.load(std::memory_order_relaxed);
}

uint64_t AtomsStorage::Hash(std::string_view s) {
  // FNV-1a: cheap for the short names atoms are made of.
  uint64_t h = 1469598103934665603ull;
  for (const unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

const AtomsStorage::Entry& AtomsStorage::EntryAt(uint32_t atom) const {
  uint64_t offset = 0;
  const int chunk = ChunkOf(atom, offset, kFirstChunkBits);
  return chunks_[chunk].load(std::memory_order_acquire)[offset];
}

uint32_t AtomsStorage::Lookup(std::string_view s, uint64_t hash) const {
  const Table* table = table_.load(std::memory_order_acquire);
  for (uint32_t i = uint32_t(hash) & table->mask;; i = (i + 1) & table->mask) {
    const uint32_t slot = table->slots[i].load(std::memory_order_acquire);
    if (slot == 0) return kNoAtom;
    const Entry& e = EntryAt(slot - 1);
    if (e.hash == hash && e.text == s) return slot - 1;
  }
}

void AtomsStorage::Publish(Table& table, uint32_t atom, uint64_t hash) {
  uint32_t i = uint32_t(hash) & table.mask;
  while (table.slots[i].load(std::memory_order_relaxed) != 0) i = (i + 1) & table.mask;
  table.slots[i].store(atom + 1, std::memory_order_release);
}

uint32_t AtomsStorage::InsertLocked(std::string_view s, uint64_t hash) {
  if (const uint32_t found = Lookup(s, hash); found != kNoAtom) return found;
  const uint32_t atom = count_.load(std::memory_order_relaxed);
  if (atom >= kNoAtom) return kNoAtom;
  uint64_t offset = 0;
  const int chunk = ChunkOf(atom, offset, kFirstChunkBits);
  Entry* entries = chunks_[chunk].load(std::memory_order_relaxed);
  if (!entries) {
    entries = new Entry[size_t(1) << (chunk + kFirstChunkBits)];
    chunks_[chunk].store(entries, std::memory_order_release);
  }
  entries[offset].text.assign(s.data(), s.size());
  entries[offset].hash = hash;
  count_.store(atom + 1, std::memory_order_release);

  Table* table = table_.load(std::memory_order_relaxed);
  // Kept at most half full, so that a probe ends soon at an empty slot.
  if (uint64_t(atom + 1) * 2 > uint64_t(table->mask) + 1) {
    auto grown = std::make_unique<Table>((table->mask + 1) * 2);
    for (uint32_t a = 0; a < atom; ++a) Publish(*grown, a, EntryAt(a).hash);
    table = grown.get();
    tables_.push_back(std::move(grown));
  }
  Publish(*table, atom, hash);
  table_.store(table, std::memory_order_release);
  return atom;
}

uint32_t AtomsStorage::Insert(std::string_view s) {
  const uint64_t hash = Hash(s);
  if (const uint32_t found = Lookup(s, hash); found != kNoAtom) return found;
  std::lock_guard lock(mutex_);
  // Atom 0 is the empty string, interned before anything else.
  if (count_.load(std::memory_order_relaxed) == 0 && InsertLocked(std::string_view(), Hash({})) == kNoAtom)
    return kNoAtom;
  return InsertLocked(s, hash);
}

uint32_t AtomsStorage::Find(std::string_view s) const { return Lookup(s, Hash(s)); }

const std::string* AtomsStorage::Get(uint32_t atom) {
  if (atom < count_.load(std::memory_order_acquire)) return &EntryAt(atom).text;
  if (atom != 0) return nullptr;
  // Atom 0 is the empty string even before anything was interned.
  Insert(std::string_view());
  return &EntryAt(0).text;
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

SingletonStaticDataStorage::Entries::iterator SingletonStaticDataStorage::FindSettled(std::unique_lock<std::mutex>& lock,
                                                                                    uint32_t id) {
  for (;;) {
    auto it = entries_.find(id);
    if (it == entries_.end() || !BuiltElsewhere(it->second)) return it;
    settled_.wait(lock);
  }
}

int SingletonStaticDataStorage::CreateSingletonStaticData(uint32_t id, uint32_t size, SLSingletonCallback ctor,
                                                          SLSingletonCallback dtor) {
  std::unique_lock lock(mutex_);
  if (entries_.count(id)) return SOResult::kAlreadyPresent;
  SingletonStaticData entry;
  entry.owner = std::shared_ptr<uint8_t[]>(new uint8_t[size]());
  entry.data = entry.owner.get();
  entry.size = size;
  entry.constructor = ctor;
  entry.destructor = dtor;
  entry.builder = std::this_thread::get_id();
  // The block stays alive through the construction even if the entry is
  // destroyed meanwhile by a callback on this thread.
  const std::shared_ptr<uint8_t[]> keep = entry.owner;
  entries_.emplace(id, std::move(entry));
  SyncCount();
  lock.unlock();

  struct Settle {
    SingletonStaticDataStorage& storage;
    uint32_t id;
    const uint8_t* block;
    ~Settle() {
      std::lock_guard relock(storage.mutex_);
      auto it = storage.entries_.find(id);
      if (it != storage.entries_.end() && it->second.owner.get() == block) it->second.ready = true;
      storage.settled_.notify_all();
    }
  } settle{*this, id, keep.get()};
  ctor(keep.get());
  return SOResult::kOk;
}

int SingletonStaticDataStorage::GetSingletonStaticData(uint32_t id, uint32_t size, void** data) {
  if (Empty()) return SOResult::kNotFound;
  std::unique_lock lock(mutex_);
  auto it = FindSettled(lock, id);
  if (it == entries_.end()) return SOResult::kNotFound;
  *data = it->second.data;
  return it->second.size == size ? SOResult::kOk : SingletonResult::kSizeMismatch;
}

int SingletonStaticDataStorage::DestroySingletonStaticData(uint32_t id, uint32_t size) {
  std::unique_lock lock(mutex_);
  auto it = FindSettled(lock, id);
  if (it == entries_.end()) return SOResult::kNotFound;
  const bool same = it->second.size == size;
  auto node = entries_.extract(it);
  SyncCount();
  lock.unlock();
  node.mapped().Destroy();
  return same ? SOResult::kOk : SingletonResult::kDestroyedWithOtherSize;
}

int SingletonStaticDataStorage::NotyfySingletonOnDestroyStaticData(uint32_t id) {
  if (Empty()) return SOResult::kNotFound;
  std::unique_lock lock(mutex_);
  if (entries_.empty()) return SOResult::kNotFound;
  auto it = FindSettled(lock, id);
  if (it == entries_.end() || !it->second.data) return SOResult::kOk;
  auto node = entries_.extract(it);
  SyncCount();
  lock.unlock();
  node.mapped().Destroy();
  return SOResult::kOk;
}

int SingletonStaticDataStorage::Destroy() {
  if (Empty()) return SOResult::kFailed;
  std::unique_lock lock(mutex_);
  // Blocks other threads are still constructing are left to finish first.
  settled_.wait(lock, [this] {
    for (const auto& [id, entry] : entries_)
      if (BuiltElsewhere(entry)) return false;
    return true;
  });
  // Ascending id order; callbacks may reach the storage while it is walked.
  Entries all;
  all.swap(entries_);
  SyncCount();
  lock.unlock();
  for (auto& [id, entry] : all) entry.Destroy();
  return SOResult::kOk;
}

}  // namespace AtomBase
