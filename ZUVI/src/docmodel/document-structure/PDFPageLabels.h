// Page labels (ISO 32000-1, 12.4.2): one label per page, computed from the
// catalog's PageLabels number tree when the document is opened.
#pragma once

#include <string>
#include <vector>

#include "objects/PDFObject.h"

namespace Core {

class PDFFile;

class PDFPageLabels {
 public:
  explicit PDFPageLabels(PDFFile& file) : file_(file) {}
  PDFPageLabels(PDFFile& file, const PDFObjectDict& tree, int pageCount);

  // False when the tree can't be used (no Nums at the root, or not an array
  // of pairs). A malformed Type, S or P of a range is read as absent, with a
  // log line.
  bool Load(const PDFObjectDict& tree, int pageCount);
  void LoadRange(const PDFObjectDict* range, int first, int end);
  // Throws Core::Exception code 17 when the style is no name.
  static std::wstring MakeNumberingStyledString(const PDFObject& style, long long number);

  // Page numbers count from 1.
  std::wstring GetPageLabel(int pageNumber) const;
  // A page number from 1, or -1.
  int GetPageNum(const std::wstring& label) const;
  bool IsLoaded() const { return loaded_; }

 private:
  PDFFile& file_;
  std::vector<std::wstring> labels_;
  bool loaded_ = false;
};

}  // namespace Core
