// Page labels (ISO 32000-1, 12.4.2): one label per page, from the catalog's
// PageLabels number tree, read when the document is opened. A label is made
// when asked for, from its run of pages.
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
  // Pages the tree labels alike, in the order read: a long book's labels
  // would otherwise be held as thousands of strings.
  struct Range {
    // The page the run starts at; its labels follow those of the runs
    // before it, as the tree lists them.
    int first = 0;
    int count = 0;
    std::wstring prefix;
    bool styled = false;
    std::string style;
    bool hasStart = false;
    long long start = 1;
  };
  std::wstring Label(const Range& range, int offset) const;
  // The first offset in the run whose label is `label`, or -1.
  int FirstOffsetOf(const Range& range, const std::wstring& label) const;

  PDFFile& file_;
  std::vector<Range> ranges_;
  long long count_ = 0;
  bool loaded_ = false;
};

}  // namespace Core
