// The cross-reference data that one save writes (ISO 32000-1, 7.5.8): the
// entries of the objects it wrote and the trailer values, written as a
// cross-reference stream; and the end of file that points at it.
#pragma once

#include <cstdint>
#include <memory>

#include "file/XrefTable.h"
#include "objects/PDFObject.h"

class ISaveContext;

namespace Core {

class OutputBuffer;

class CSave_Xref_Table {
 public:
  using Entries = NumberMap<SXref_Entry>;

  // Type 1: offset and generation; type 2: object stream number and index.
  void Record(uint32_t n, int64_t field2, uint16_t field3, uint8_t type) { entries_[n] = SXref_Entry{field2, field3, type}; }
  void Remove(uint32_t n) { entries_.erase(n); }
  const Entries& GetEntries() const { return entries_; }
  void Clear();

  uint32_t GetSize() const { return size_; }
  void SetSize(uint32_t size) { size_ = size; }
  int64_t GetPrev() const { return prev_; }
  void SetPrev(int64_t prev) { prev_ = prev; }
  // Root, Encrypt, Info and ID, as the trailer of the written file holds them.
  PDFObjectDict& GetTrailer() { return trailer_; }
  const PDFObjectDict& GetTrailer() const { return trailer_; }

  // Writes the table as cross-reference stream object number Size, which
  // lists itself too. Returns the position of the object. Field widths fit
  // the largest values: a generation above 255 widens the third field.
  int64_t SaveCompressed(OutputBuffer& buffer, ISaveContext* context);

  // The table in the file layer's form, as the file reads it back.
  std::unique_ptr<CPDF_Xref_Table> ToFileTable() const;
  // The file's table after an incremental update: the update's entries over
  // the current ones, the update's trailer values where it has them.
  std::unique_ptr<CPDF_Xref_Table> MergeInto(const CPDF_Xref_Table& current) const;

 private:
  Entries entries_;
  uint32_t size_ = 0;
  int64_t prev_ = 0;
  PDFObjectDict trailer_;
};

// LF, "startxref", the position and "%%EOF", with the line ends every save writes.
void SaveEndOfFile(OutputBuffer& buffer, int64_t xrefPosition);

}  // namespace Core
