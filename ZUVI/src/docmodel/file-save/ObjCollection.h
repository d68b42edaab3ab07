// One object stream being filled during a full save (ISO 32000-1, 7.5.7).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "io/OutputBuffer.h"
#include "objects/PDFObject.h"

namespace Core {

class CSave_Xref_Table;
class PDFFile;

class _ObjCollection {
 public:
  static constexpr size_t kMaxObjects = 100;

  struct IndexEntry {
    uint32_t number;
    uint32_t offset;
  };

  // Enters a new, empty object stream into the file's object cache, so that
  // it has its own object number.
  explicit _ObjCollection(PDFFile& file);

  size_t Count() const { return index_.size(); }
  bool Full() const { return index_.size() >= kMaxObjects; }
  void Append(uint32_t n, const PDFObject& object);
  // Records the type 2 entries, fills the object stream with plain (decoded)
  // data and returns its reference; the caller writes it.
  PDFObjectReference Save(CSave_Xref_Table& table);

 private:
  PDFFile& file_;
  std::shared_ptr<PDFObjectReference> reference_;
  CMemory_Output_Buffer body_{1024};
  std::vector<IndexEntry> index_;
  bool delimiter_ = true;
};

}  // namespace Core
