/*
 * Collects where each object of a PDF lies, plus its trailer values, from classic trailers and
 * cross-reference streams. Load_Trailer and LoadCompressed both hand Root, Encrypt, Info and ID to
 * TakeTrailerValues, which stores clones, so the table outlives the dictionaries it read. Both set
 * the size only while it is still 0. LoadCompressed leaves numbers already listed alone, so newer
 * sections have to be loaded before older ones.
 */
#include "file/XrefTable.h"

#include <limits>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "filters/decode/WholeBufferFilter.h"
#include "util/Exception.h"

namespace Core {

namespace {

// An absent value never clears the slot. Without laterWins the first value stored stays.
void KeepClone(std::unique_ptr<PDFObject>& slot, const PDFObject* value, bool laterWins) {
  if (value && (laterWins || !slot)) slot.reset(value->Clone());
}

constexpr size_t kDamagedXrefReadBlock = 64;

// References are not followed: an indirect number reads as 0, like a missing one.
int64_t IntValue(const PDFObject* o) {
  if (!o) return 0;
  if (o->GetType() == PDF_Obj_Int) return static_cast<const PDFObjectInt*>(o)->GetInt();
  if (o->GetType() == PDF_Obj_Real) return static_cast<const PDFObjectReal*>(o)->GetInt();
  return 0;
}

}  // namespace

void CPDF_Xref_Table::Add_Xref(uint32_t n, const SXref_Entry& entry) {
  entries_[n] = entry;
  // The largest 32-bit number leaves the size alone, because n + 1 would wrap to 0.
  if (n >= size_ && n != std::numeric_limits<uint32_t>::max()) size_ = n + 1;
}

// Free entries are found too; entry may be null when only presence matters.
bool CPDF_Xref_Table::Get_Xref(uint32_t n, SXref_Entry* entry) const {
  const SXref_Entry* found = entries_.Find(n);
  if (!found) return false;
  if (entry) *entry = *found;
  return true;
}

size_t CPDF_Xref_Table::Get_In_Use_Entries_Count() const {
  size_t n = 0;
  for (const auto& [number, e] : entries_) n += e.type != 0;
  return n;
}

void CPDF_Xref_Table::SetRoot(const PDFObject& root) { root_.reset(root.Clone()); }

void CPDF_Xref_Table::TakeTrailerValues(const PDFObjectDict& dict, bool laterWins) {
  KeepClone(root_, dict.Find("Root"), laterWins);
  KeepClone(encrypt_, dict.Find("Encrypt"), laterWins);
  KeepClone(info_, dict.Find("Info"), laterWins);
  const PDFObject* id = dict.Find("ID");
  // An ID given as a reference is not kept, only a direct array.
  if (id && id->GetType() == PDF_Obj_Array) KeepClone(id_, id, laterWins);
}

void CPDF_Xref_Table::Load_Trailer(const PDFObjectDict& trailer, bool laterWins) {
  const PDFObject* stm = trailer.Find("XrefStm");
  if (!stm) stm = trailer.Find("XRefStm");
  // Set before the size is worked out, which depends on it.
  if (stm) xrefstm_ = IntValue(stm);
  if (size_ == 0) {
    if (const PDFObject* size = trailer.Find("Size")) {
      const int64_t v = IntValue(size);
      size_ = v < 0 ? 0 : v > int64_t(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                              : uint32_t(v);
      // Without a hybrid stream, a Size that is too small is raised past the highest entry: with
      // entries 0 to 3 and /Size 2, the size becomes 4.
      if (xrefstm_ == 0) {
        const uint32_t highest = entries_.empty() ? 1 : entries_.Highest() + 1;
        if (highest > size_) size_ = highest;
      }
    }
  }
  if (const PDFObject* prev = trailer.Find("Prev")) prev_ = IntValue(prev);
  TakeTrailerValues(trailer, laterWins);
}

void CPDF_Xref_Table::LoadCompressed(PDFObjectStream& stream, PDFFile& file) {
  const PDFObjectDict& dict = *stream.GetDict();
  const int64_t sizeValue = IntValue(dict.Find("Size"));
  if (const PDFObject* prev = dict.Find("Prev")) prev_ = IntValue(prev);
  TakeTrailerValues(dict);

  std::vector<int64_t> index;
  if (const auto* a = dict.FindDirectP<PDFObjectArray>(file, "Index")) {
    for (const PDFObject* e : a->Elements()) index.push_back(IntValue(e));
  } else {
    // Without Index, one range covers everything: Size 4 means objects 0 to 3.
    index = {0, sizeValue};
  }
  const auto* w = dict.FindDirectP<PDFObjectArray>(file, "W");
  if (!w) throw Exception("The 'W' entry is not found in compressed XRef dictionary", 11);
  int64_t widths[3] = {0, 0, 0};
  for (size_t i = 0; i < 3 && i < w->Count(); ++i) widths[i] = IntValue(w->Get(i)->GetDirectObj(file));
  // A width that is negative or absurd, or no width at all, would make
  // entries out of nothing.
  for (int64_t v : widths)
    if (v < 0 || v > 32) throw Exception("Invalid 'W' entry in compressed XRef dictionary", 11);
  const uint64_t entrySize = uint64_t(widths[0] + widths[1] + widths[2]);
  if (entrySize == 0) throw Exception("Invalid 'W' entry in compressed XRef dictionary", 11);

  if (size_ == 0 && sizeValue > 0)
    size_ = sizeValue > int64_t(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                       : uint32_t(sizeValue);

  // Data that fails part way (it ends early, or other bytes stand where its
  // checksum should) still holds the entries decoded before the damage, and
  // other readers take them: they are read in small blocks, as a filter
  // hands out what it decoded and fails on the next read.
  ByteString data;
  try {
    auto in = stream.OpenRead(file, Stream_Buffer_Decoded);
    if (!in) return;
    uint8_t block[kDamagedXrefReadBlock];
    // The cap is tested before each read, so data can pass it by at most 63 bytes.
    while (data.size() < kMaxCollectedBytes) {
      const uint64_t n = in->Read(block, sizeof block);
      if (n == 0) break;
      data.append(block, size_t(n));
    }
  } catch (const std::exception&) {
    irregular_ = true;
  }

  uint64_t expected = 0;
  // Index [0 4 10 50] with 4-byte entries expects 54 * 4 = 216 bytes; 16 bytes of data make the
  // table irregular.
  for (size_t p = 0; p + 1 < index.size(); p += 2)
    if (index[p] >= 0 && index[p + 1] > 0) expected += uint64_t(index[p + 1]) * entrySize;
  if (expected != data.size()) irregular_ = true;

  // Entries are made only from bytes that are really there.
  uint64_t pos = 0;
  // Big-endian: bytes 1 and 44 give 300. Fields wider than four bytes keep their last four, while
  // pos still passes over all of them. The caller checks beforehand that a whole entry is left.
  auto field = [&](int64_t width) {
    uint32_t v = 0;
    for (int64_t i = 0; i < width; ++i) v = (v << 8) | data[pos++];
    return v;
  };
  for (size_t p = 0; p + 1 < index.size(); p += 2) {
    const int64_t first = index[p];
    const int64_t count = index[p + 1];
    if (first < 0 || count <= 0) continue;
    for (int64_t i = 0; i < count; ++i) {
      if (data.size() - pos < entrySize) return;
      // A type field of width 0 means type 1. All three fields are read, in this order, before an
      // entry may be skipped, as each read moves pos towards the next entry.
      const uint32_t type = widths[0] == 0 ? 1 : field(widths[0]);
      const uint32_t f2 = field(widths[1]);
      const uint16_t f3 = uint16_t(field(widths[2]));
      // Numbers past the largest object number are refused; compared by
      // subtraction, as first comes from the file.
      if (first > kMaxObjectNumber || i > kMaxObjectNumber - first) break;
      const int64_t n = first + i;
      if (type == 0 || Has_Xref(uint32_t(n))) continue;
      SXref_Entry e;
      e.type = uint8_t(type);
      e.offset = f2;
      e.generation = f3;
      // Stored directly, so unlike Add_Xref the size does not grow.
      entries_[uint32_t(n)] = e;
    }
  }
}

}  // namespace Core
