// The cross-reference information of one PDF file: its entries and the
// trailer values that the file layer keeps (ISO 32000-1, 7.5.4 to 7.5.8).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "file/NumberMap.h"
#include "objects/PDFObject.h"

namespace Core {

class PDFFile;
class PDFObjectStream;

// Object numbers are 1 to 2^31 - 1: a number outside that range, read from
// a table, a header or a reference, names no object.
constexpr int64_t kMaxObjectNumber = 0x7FFFFFFF;
inline bool IsObjectNumber(int64_t n) { return n >= 1 && n <= kMaxObjectNumber; }

struct SXref_Entry {
  // Type 1: position of the object's header, counted from "%PDF-";
  // type 2: number of the object stream that holds the object.
  int64_t offset = 0;
  // Type 1: generation; type 2: index inside the object stream.
  uint16_t generation = 0;
  // 0 free, 1 in use at an offset, 2 in an object stream.
  uint8_t type = 0;
};

class CPDF_Xref_Table {
 public:
  // By number, ascending; iterated as (number, entry) pairs.
  using Entries = NumberMap<SXref_Entry>;

  bool Has_Xref(uint32_t n) const { return entries_.count(n) != 0; }
  void Add_Xref(uint32_t n, const SXref_Entry& entry);
  // Stores the entry without touching the size; the trailer sets it.
  void Put_Xref(uint32_t n, const SXref_Entry& entry) { entries_[n] = entry; }
  bool Get_Xref(uint32_t n, SXref_Entry* entry) const;
  size_t Get_Table_Size() const { return entries_.size(); }
  size_t Get_In_Use_Entries_Count() const;
  const Entries& GetEntries() const { return entries_; }

  uint32_t GetSize() const { return size_; }
  void SetSize(uint32_t size) { size_ = size; }
  int64_t GetPrev() const { return prev_; }
  void SetPrev(int64_t prev) { prev_ = prev; }
  int64_t GetXRefStm() const { return xrefstm_; }
  void SetXRefStm(int64_t offset) { xrefstm_ = offset; }

  void SetRoot(const PDFObject& root);
  void SetInfo(const PDFObject& info) { info_.reset(info.Clone()); }
  const PDFObject* GetRoot() const { return root_.get(); }
  const PDFObject* GetEncrypt() const { return encrypt_.get(); }
  const PDFObject* GetInfo() const { return info_.get(); }
  const PDFObject* GetID() const { return id_.get(); }

  // Merges a classic trailer dictionary. Following the Prev chain, the
  // newest section comes first and keeps its values; the repair scan reads
  // in file order, where the later trailer is the newer one, and passes
  // laterWins so that it replaces Root, Encrypt, Info and ID.
  void Load_Trailer(const PDFObjectDict& trailer, bool laterWins = false);
  // Reads the entries of a cross-reference stream of the file.
  void LoadCompressed(PDFObjectStream& stream, PDFFile& file);
  // Whether a cross-reference stream held more or fewer bytes than its
  // entries take: other readers report such a table, so an update, which
  // keeps it, is written in full instead. Kept by a merge.
  bool Irregular() const { return irregular_; }
  void SetIrregular() { irregular_ = true; }

 private:
  // Root, Encrypt, Info and ID of the newest section that has them.
  void TakeTrailerValues(const PDFObjectDict& dict, bool laterWins = false);

  uint32_t size_ = 0;
  int64_t prev_ = 0;
  int64_t xrefstm_ = 0;
  std::unique_ptr<PDFObject> root_, encrypt_, info_, id_;
  Entries entries_;
  bool irregular_ = false;
};

}  // namespace Core
