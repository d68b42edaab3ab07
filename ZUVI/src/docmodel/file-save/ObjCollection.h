// One object stream being filled during a full save (ISO 32000-1, 7.5.7).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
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

  uint32_t Number() const { return reference_->GetNumber(); }
  size_t Count() const { return index_.size(); }
  bool Full() const { return index_.size() >= kMaxObjects; }
  void Append(uint32_t n, const PDFObject& object);
  // Records the type 2 entries, describes the object stream in its
  // dictionary and returns its reference; its plain (decoded) text goes to
  // text, not into the cached stream, so that the caller can free it once
  // compressed. The cached stream holds no data: the caller writes it with
  // the data it made from text.
  PDFObjectReference Save(CSave_Xref_Table& table, std::string& text);

 private:
  PDFFile& file_;
  std::shared_ptr<PDFObjectReference> reference_;
  CMemory_Output_Buffer body_{1024};
  std::vector<IndexEntry> index_;
  bool delimiter_ = true;
};

}  // namespace Core
