#include <algorithm>

#include "file/ObjectCache.h"

#include "file/XrefTable.h"

namespace Core {

namespace {

CsIndirect_Objects::Entry Find(const std::map<uint32_t, CsIndirect_Objects::Entry>& map, uint32_t n) {
  const auto it = map.find(n);
  return it == map.end() ? nullptr : it->second;
}

CsIndirect_Objects::Entry Find(const NumberMap<CsIndirect_Objects::Entry>& map, uint32_t n) {
  const CsIndirect_Objects::Entry* e = map.Find(n);
  return e ? *e : nullptr;
}

}  // namespace

ResolvedIndex::~ResolvedIndex() {
  for (auto& chunk : chunks_) delete chunk.load(std::memory_order_relaxed);
}

void ResolvedIndex::Set(uint32_t n, PDFObject* object) {
  if (n >= kLimit) return;
  std::atomic<Chunk*>& slot = chunks_[n >> kChunkBits];
  Chunk* chunk = slot.load(std::memory_order_relaxed);
  if (!chunk) {
    if (!object) return;
    // Only the file's lock holder writes: nobody else can put a chunk here.
    chunk = new Chunk();
    slot.store(chunk, std::memory_order_release);
  }
  chunk->slots[n & kChunkMask].store(object, std::memory_order_release);
}

void ResolvedIndex::Clear() {
  for (auto& slot : chunks_)
    if (Chunk* chunk = slot.load(std::memory_order_relaxed))
      for (auto& s : chunk->slots) s.store(nullptr, std::memory_order_release);
}

CsIndirect_Objects::Entry CsIndirect_Objects::FindObject(uint32_t n) const {
  if (!changed_.empty())
    if (auto e = Find(changed_, n)) return e;
  return Find(loaded_, n);
}

CsIndirect_Objects::Entry CsIndirect_Objects::FindLoadedObject(uint32_t n) const { return Find(loaded_, n); }

CsIndirect_Objects::Entry CsIndirect_Objects::MakeObject(uint32_t n, uint16_t generation,
                                                         std::shared_ptr<PDFObject> object) {
  Entry& slot = loaded_[n];
  if (!slot) {
    slot = std::make_shared<PDFObjectIndirect>(n, generation, std::move(object));
    // A changed object of the number is what lookups give, not this one.
    if (changed_.empty() || !changed_.count(n)) Resolve(n, slot);
  }
  return slot;
}

CsIndirect_Objects::Entry CsIndirect_Objects::AddObject(std::shared_ptr<PDFObject> object) {
  const uint32_t n = next_++;
  auto e = std::make_shared<PDFObjectIndirect>(n, 0, std::move(object));
  changed_[n] = e;
  Resolve(n, e);
  return e;
}

void CsIndirect_Objects::ChangeObject(uint32_t n, std::shared_ptr<PDFObject> object) {
  // The index names the new object before the old one can go.
  if (auto l = Find(loaded_, n)) {
    Entry e = std::make_shared<PDFObjectIndirect>(n, l->GetGeneration(), std::move(object));
    Resolve(n, e);
    changed_[n] = std::move(e);
    loaded_.erase(n);
  } else if (auto c = Find(changed_, n)) {
    Entry e = std::make_shared<PDFObjectIndirect>(n, c->GetGeneration(), std::move(object));
    Resolve(n, e);
    changed_[n] = std::move(e);
  } else {
    Entry e = std::make_shared<PDFObjectIndirect>(n, 0, std::move(object));
    Resolve(n, e);
    changed_[n] = std::move(e);
  }
}

void CsIndirect_Objects::SetObjectChanged(uint32_t n) {
  Entry* loaded = loaded_.Find(n);
  if (!loaded) return;
  changed_[n] = std::move(*loaded);
  loaded_.erase(n);
}

bool CsIndirect_Objects::ForgetLoaded(uint32_t n, uint16_t generation) {
  const Entry* loaded = loaded_.Find(n);
  if (!loaded || !*loaded || (*loaded)->GetGeneration() != generation || changed_.count(n)) return false;
  resolved_.Set(n, nullptr);
  loaded_.erase(n);
  return true;
}

// Object 0 is never in use. New objects number past the highest object
// present: a damaged file's Size can be short of it, or absurdly large
// (2147483648 would give numbers no reader accepts).
void CsIndirect_Objects::Update(const CPDF_Xref_Table& table) {
  uint32_t next = 1;
  const auto& entries = table.GetEntries();
  if (!entries.empty() && entries.Highest() < 0xFFFFFFFFu) next = std::max(next, entries.Highest() + 1);
  next_ = next;
}

void CsIndirect_Objects::Clear() {
  resolved_.Clear();
  loaded_.clear();
  changed_.clear();
}

}  // namespace Core
