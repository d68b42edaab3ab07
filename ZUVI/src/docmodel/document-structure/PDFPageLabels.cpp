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

// The numeric part of a label in the style of that name; empty for a style
// it does not know.
std::string StyledNumber(const std::string& style, long long number);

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
  ranges_.clear();
  count_ = 0;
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
  Range run;
  run.first = first;
  run.count = end - first;
  if (!range) {
    ranges_.push_back(std::move(run));
    count_ += end - first;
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
  if (const PDFObject* p = range->Find("P")) {
    if (PDFObjectString::Accepts(p->GetType())) run.prefix = static_cast<const PDFObjectString*>(p)->GetTextString();
    else STRUCTURE_WARNING << L"Page Labels: Object type isn't Literal or Hex_String; no prefix";
  }
  if (style) {
    run.styled = true;
    run.style = static_cast<const PDFObjectName*>(style)->GetName();
  }
  const PDFObject* st = range->Find("St");
  run.hasStart = st && PDFObjectNumber::Accepts(st->GetType());
  if (run.hasStart) run.start = static_cast<const PDFObjectNumber*>(st)->GetInt();
  ranges_.push_back(std::move(run));
  count_ += end - first;
}

std::wstring PDFPageLabels::Label(const Range& range, int offset) const {
  const long long page = range.first + offset + 1LL;
  std::wstring label = range.prefix;
  if (range.styled) {
    const long long n = range.hasStart ? range.start + offset : offset + 1LL;
    std::wstring numeric = MultiByteToWideCharWrapper(StyledNumber(range.style, n));
    if (numeric.size() > kMaxNumericPart) numeric = Decimal(page);
    label += numeric;
  }
  return label.empty() ? Decimal(page) : label;
}

std::wstring PDFPageLabels::MakeNumberingStyledString(const PDFObject& style, long long number) {
  if (style.GetType() != PDF_Obj_Name) throw Exception("Page Labels: Object type isn't name", kLabelTypeError);
  return MultiByteToWideCharWrapper(StyledNumber(static_cast<const PDFObjectName&>(style).GetName(), number));
}

namespace {
std::string StyledNumber(const std::string& s, long long number) {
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
  return text;
}
}  // namespace

std::wstring PDFPageLabels::GetPageLabel(int pageNumber) const {
  if (!loaded_) return std::wstring();
  if (pageNumber < 1 || pageNumber > count_) return Decimal(pageNumber);
  long long index = pageNumber - 1;
  for (const Range& range : ranges_) {
    if (index < range.count) return Label(range, int(index));
    index -= range.count;
  }
  return Decimal(pageNumber);
}

int PDFPageLabels::GetPageNum(const std::wstring& label) const {
  if (loaded_) {
    long long number = 1;
    for (const Range& range : ranges_)
      for (int offset = 0; offset < range.count; ++offset, ++number)
        if (Label(range, offset) == label) return number > std::numeric_limits<int>::max() ? -1 : int(number);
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
