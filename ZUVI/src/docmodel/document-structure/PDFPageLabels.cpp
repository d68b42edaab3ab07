#include "document-structure/PDFPageLabels.h"

#include <cwctype>
#include <limits>

#include "document-structure/StructureLog.h"
#include "file/PDFFile.h"
#include "util/Exception.h"
#include "util/PDFDate.h"
#include "util/TextConversion.h"

namespace Core {

namespace {
const int kLabelTypeError = 17;
// A numeric part longer than this is written as the decimal page number:
// /St 2147483647 /S /R would make millions of characters for one page.
const size_t kMaxNumericPart = 64;

std::wstring Decimal(long long n) { return std::to_wstring(n); }

// A, B, ... Z, AA, BB, ...: the letter repeated once more per block of 26.
std::string Letters(long long number, char base) {
  if (number < 1) return std::string();
  const long long repeat = (number - 1) / 26 + 1;
  if (repeat > static_cast<long long>(kMaxNumericPart)) return std::string(kMaxNumericPart + 1, base);
  return std::string(size_t(repeat), char(base + (number - 1) % 26));
}
}  // namespace

PDFPageLabels::PDFPageLabels(PDFFile& file, const PDFObjectDict& tree, int pageCount) : file_(file) {
  loaded_ = Load(tree, pageCount);
}

bool PDFPageLabels::Load(const PDFObjectDict& tree, int pageCount) {
  labels_.clear();
  if (tree.Count() == 0) return false;
  const PDFObject* nums = tree.Find("Nums");
  const auto* array = nums ? nums->GetDirect<PDFObjectArray>(file_) : nullptr;
  if (!array || array->Count() % 2 != 0) {
    STRUCTURE_WARNING << L"Page labels: no /Nums array of pairs at the root; labels are page numbers";
    return false;
  }
  struct Pair {
    int key;
    const PDFObjectDict* dict;
  };
  std::vector<Pair> pairs;
  for (size_t i = 0; i < array->Count(); i += 2) {
    const PDFObject* k = array->Get(i);
    if (!PDFObjectNumber::Accepts(k->GetType())) continue;
    const long long key = static_cast<const PDFObjectNumber*>(k)->GetInt();
    if (key < 0 || key > pageCount) continue;
    const auto* dict = array->Get(i + 1)->GetDirect<PDFObjectDict>(file_);
    if (!dict) continue;
    pairs.push_back({int(key), dict});
  }
  pairs.push_back({pageCount, nullptr});
  if (pairs.front().key != 0) LoadRange(nullptr, 0, pairs.front().key);
  for (size_t i = 0; i + 1 < pairs.size(); ++i) {
    LoadRange(pairs[i].dict, pairs[i].key, pairs[i + 1].key);
  }
  return true;
}

void PDFPageLabels::LoadRange(const PDFObjectDict* range, int first, int end) {
  if (first >= end) return;
  if (!range) {
    for (int k = first; k < end; ++k) labels_.push_back(Decimal(k + 1LL));
    return;
  }
  // A malformed entry of the range is read as absent.
  if (const PDFObject* type = range->Find("Type")) {
    if (type->GetType() != PDF_Obj_Name)
      STRUCTURE_WARNING << L"Page Labels: Object type isn't name; ignored";
    else if (static_cast<const PDFObjectName*>(type)->GetName() != "PageLabel")
      STRUCTURE_WARNING << L"Page Labels: Object value is not PageLabel; ignored";
  }
  const PDFObject* style = range->Find("S");
  if (style && style->GetType() != PDF_Obj_Name) {
    STRUCTURE_WARNING << L"Page Labels: /S isn't name; ignored";
    style = nullptr;
  }
  std::wstring prefix;
  if (const PDFObject* p = range->Find("P")) {
    if (PDFObjectString::Accepts(p->GetType())) prefix = static_cast<const PDFObjectString*>(p)->GetTextString();
    else STRUCTURE_WARNING << L"Page Labels: Object type isn't Literal or Hex_String; no prefix";
  }
  const PDFObject* st = range->Find("St");
  const bool hasStart = st && PDFObjectNumber::Accepts(st->GetType());
  const long long start = hasStart ? static_cast<const PDFObjectNumber*>(st)->GetInt() : 1;
  for (int k = first; k < end; ++k) {
    std::wstring label = prefix;
    if (style) {
      const long long n = hasStart ? start + (k - first) : (k - first) + 1LL;
      std::wstring numeric = MakeNumberingStyledString(*style, n);
      if (numeric.size() > kMaxNumericPart) numeric = Decimal(k + 1LL);
      label += numeric;
    }
    labels_.push_back(label.empty() ? Decimal(k + 1LL) : label);
  }
}

std::wstring PDFPageLabels::MakeNumberingStyledString(const PDFObject& style, long long number) {
  if (style.GetType() != PDF_Obj_Name) throw Exception("Page Labels: Object type isn't name", kLabelTypeError);
  const std::string& s = static_cast<const PDFObjectName&>(style).GetName();
  std::string text;
  if (s == "D") {
    text = std::to_string(number);
  } else if (s == "R" || s == "r") {
    // Roman numerals grow with the number: past the limit they are not made.
    if (number >= 1 && number <= 1000LL * static_cast<long long>(kMaxNumericPart))
      text = Tools::ConvertArabicNumberToRoman(int(number));
    else if (number > 0)
      text.assign(kMaxNumericPart + 1, 'M');
    if (s == "r")
      for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  } else if (s == "A") {
    text = Letters(number, 'A');
  } else if (s == "a") {
    text = Letters(number, 'a');
  }
  return MultiByteToWideCharWrapper(text);
}

std::wstring PDFPageLabels::GetPageLabel(int pageNumber) const {
  if (!loaded_) return std::wstring();
  if (pageNumber < 1 || size_t(pageNumber) > labels_.size()) return Decimal(pageNumber);
  return labels_[size_t(pageNumber) - 1];
}

int PDFPageLabels::GetPageNum(const std::wstring& label) const {
  if (loaded_) {
    for (size_t i = 0; i < labels_.size(); ++i)
      if (labels_[i] == label) return int(i + 1);
    return -1;
  }
  size_t i = 0;
  while (i < label.size() && std::iswspace(wint_t(label[i]))) ++i;
  bool negative = false;
  if (i < label.size() && (label[i] == L'+' || label[i] == L'-')) negative = label[i++] == L'-';
  if (i >= label.size() || label[i] < L'0' || label[i] > L'9') return -1;
  long long v = 0;
  for (; i < label.size() && label[i] >= L'0' && label[i] <= L'9'; ++i) {
    v = v * 10 + (label[i] - L'0');
    if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return -1;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return -1;
  return int(v);
}

}  // namespace Core
