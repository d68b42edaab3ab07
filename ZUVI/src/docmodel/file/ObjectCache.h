// The indirect objects of one open file that have been read, created or
// changed. The cache has no lock of its own: the file guards every change and
// every lookup of the maps; only the index of resolved objects is read
// without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "file/NumberMap.h"
#include "objects/PDFObject.h"

namespace Core {

class CPDF_Xref_Table;

// What FindObject gives for each object number, readable by any thread
// without a lock: drawing threads ask for the same resolved objects again
// and again, and must not queue behind one another for them. Slots are
// written under the file's lock; the chunks they live in stay until the
// index goes, so a reader never meets freed slots. Numbers beyond kLimit are
// not indexed (the maps still hold them).
class ResolvedIndex {
 public:
  static constexpr uint32_t kChunkBits = 12;
  static constexpr uint32_t kChunkCount = 1024;
  static constexpr uint32_t kLimit = kChunkCount << kChunkBits;

  ResolvedIndex() = default;
  ~ResolvedIndex();
  ResolvedIndex(const ResolvedIndex&) = delete;
  ResolvedIndex& operator=(const ResolvedIndex&) = delete;

  // The object last set under n; null when none is.
  PDFObject* Find(uint32_t n) const {
    if (n >= kLimit) return nullptr;
    const Chunk* chunk = chunks_[n >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? chunk->slots[n & kChunkMask].load(std::memory_order_acquire) : nullptr;
  }
  void Set(uint32_t n, PDFObject* object);
  void Clear();

 private:
  static constexpr uint32_t kChunkMask = (1u << kChunkBits) - 1;
  struct Chunk {
    std::atomic<PDFObject*> slots[1u << kChunkBits]{};
  };
  std::atomic<Chunk*> chunks_[kChunkCount]{};
};

class CsIndirect_Objects {
 public:
  using Entry = std::shared_ptr<PDFObjectIndirect>;

  Entry FindObject(uint32_t n) const;
  Entry FindLoadedObject(uint32_t n) const;
  // Enters an object read from the file. An entry already there stays, and is
  // returned: another thread may hold its object.
  Entry MakeObject(uint32_t n, uint16_t generation, std::shared_ptr<PDFObject> object);
  Entry AddObject(std::shared_ptr<PDFObject> object);
  void ChangeObject(uint32_t n, std::shared_ptr<PDFObject> object);
  void SetObjectChanged(uint32_t n);
  // Drops n when it is a loaded object of this generation that was not
  // changed; true when it was dropped.
  bool ForgetLoaded(uint32_t n, uint16_t generation);
  bool IsNewObject(uint32_t n) const { return changed_.count(n) != 0; }
  uint32_t GetNextID() const { return next_; }
  void SetNextID(uint32_t next) { next_ = next; }
  void Update(const CPDF_Xref_Table& table);
  void Clear();

  const std::map<uint32_t, Entry>& Changed() const { return changed_; }
  // The resolved object of n as FindObject would give it, read without the
  // file's lock; null where only the maps can tell (not looked up yet, or
  // an entry without an object).
  PDFObject* FindResolved(uint32_t n) const { return resolved_.Find(n); }

 private:
  void Resolve(uint32_t n, const Entry& entry) { resolved_.Set(n, entry ? entry->GetObject().get() : nullptr); }

  // Every object read from the file: by number, in one vector.
  NumberMap<Entry> loaded_;
  std::map<uint32_t, Entry> changed_;
  uint32_t next_ = 1;
  ResolvedIndex resolved_;
};

}  // namespace Core
