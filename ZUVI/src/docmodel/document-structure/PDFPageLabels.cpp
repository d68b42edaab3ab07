#include "document-structure/PDFPageLabels.h"

#include <cwctype>
#include <limits>
#include <optional>
#include <string_view>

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
const long long kFirstNumber = 1;
const int kLettersInAlphabet = 26;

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

// The value of a text of decimal digits alone, as long as a long long
// could be written with.
std::optional<unsigned long long> Digits(std::wstring_view text) {
  if (text.empty() || text.size() > size_t(std::numeric_limits<long long>::digits10) + 1) return std::nullopt;
  unsigned long long value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + unsigned(c - L'0');
  }
  return value;
}

// The number a text of roman numerals in one letter case adds up to.
std::optional<long long> RomanValue(std::wstring_view text, bool upper) {
  if (text.empty() || text.size() > kMaxNumericPart) return std::nullopt;
  auto value = [upper](wchar_t c) -> long long {
    switch (upper ? c : wchar_t(std::towupper(wint_t(c)))) {
      case L'I': return 1;
      case L'V': return 5;
      case L'X': return 10;
      case L'L': return 50;
      case L'C': return 100;
      case L'D': return 500;
      case L'M': return 1000;
      default: return 0;
    }
  };
  long long total = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (upper != bool(std::iswupper(wint_t(text[i])))) return std::nullopt;
    const long long v = value(text[i]);
    if (v == 0) return std::nullopt;
    total += i + 1 < text.size() && v < value(text[i + 1]) ? -v : v;
  }
  return total;
}

// The number a style would write as `text`, read back; what it reads is
// only a guess until the label made from it is compared.
std::optional<long long> NumberIn(const std::string& style, std::wstring_view text) {
  if (style == "D") {
    const bool negative = !text.empty() && text.front() == L'-';
    const auto magnitude = Digits(negative ? text.substr(1) : text);
    const auto largest = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (!magnitude || *magnitude > largest + (negative ? 1 : 0)) return std::nullopt;
    if (!negative) return static_cast<long long>(*magnitude);
    return *magnitude > largest ? std::numeric_limits<long long>::min() : -static_cast<long long>(*magnitude);
  }
  if (style == "R" || style == "r") return RomanValue(text, style == "R");
  if (style == "A" || style == "a") {
    const wchar_t base = style == "A" ? L'A' : L'a';
    if (text.empty() || text.size() > kMaxNumericPart) return std::nullopt;
    const wchar_t letter = text.front();
    if (letter < base || letter >= base + kLettersInAlphabet) return std::nullopt;
    for (const wchar_t c : text)
      if (c != letter) return std::nullopt;
    return static_cast<long long>(text.size() - 1) * kLettersInAlphabet + (letter - base) + kFirstNumber;
  }
  return std::nullopt;
}

// Where `value` falls in a run of `count` numbers from `first` on, without
// the difference of far-apart numbers overflowing.
std::optional<int> OffsetIn(long long value, long long first, int count) {
  if (value < first) return std::nullopt;
  const unsigned long long offset = static_cast<unsigned long long>(value) - static_cast<unsigned long long>(first);
  if (offset >= static_cast<unsigned long long>(count)) return std::nullopt;
  return int(offset);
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
    // A start near the largest integer would carry past it: such a number
    // is not written, as one too long is not.
    const bool fits = !range.hasStart || range.start <= std::numeric_limits<long long>::max() - offset;
    std::wstring numeric;
    if (fits) {
      const long long n = range.hasStart ? range.start + offset : offset + 1LL;
      numeric = MultiByteToWideCharWrapper(StyledNumber(range.style, n));
    }
    if (!fits || numeric.size() > kMaxNumericPart) numeric = Decimal(page);
    label += numeric;
  }
  return label.empty() ? Decimal(page) : label;
}

int PDFPageLabels::FirstOffsetOf(const Range& range, const std::wstring& label) const {
  if (!std::wstring_view(label).starts_with(range.prefix)) return -1;
  const std::wstring_view rest = std::wstring_view(label).substr(range.prefix.size());
  // A run's label is its prefix followed by the style's number, or by the
  // page's own number where that number is not written, or the prefix alone
  // where the style writes nothing (then from the run's first page on). So
  // at most three pages of the run can carry the label: each is made and
  // compared whole, which also turns away forms the style never writes.
  std::optional<int> candidates[3];
  if (rest.empty()) candidates[0] = 0;
  if (const auto page = Digits(rest); page && *page <= static_cast<unsigned long long>(std::numeric_limits<int>::max()))
    candidates[1] = OffsetIn(static_cast<long long>(*page), range.first + 1LL, range.count);
  if (range.styled) {
    if (const auto number = NumberIn(range.style, rest))
      candidates[2] = OffsetIn(*number, range.hasStart ? range.start : 1LL, range.count);
  }
  int first = -1;
  for (const std::optional<int>& offset : candidates)
    if (offset && (first < 0 || *offset < first) && Label(range, *offset) == label) first = *offset;
  return first;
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
    long long before = 0;
    for (const Range& range : ranges_) {
      if (const int offset = FirstOffsetOf(range, label); offset >= 0) {
        const long long number = before + offset + 1;
        return number > std::numeric_limits<int>::max() ? -1 : int(number);
      }
      before += range.count;
    }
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
