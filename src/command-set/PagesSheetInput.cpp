/*
 * Turns typed text into page indexes, integers, sizes, colours and margins, answering nullopt for
 * text that doesn't fit instead of guessing. The parsers first pass their text through Narrow,
 * which leaves plain ASCII, and then hand the pieces to small strict readers that must consume a
 * piece to its end. ParsePageLists builds on ParsePages, once per part. Nothing is shared between
 * calls but constants.
 */
#include "PagesSheetInput.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

namespace UI::pages_sheet {

namespace {

// Paper sizes in points.
constexpr PageSize kA4{595, 842};
constexpr PageSize kLetter{612, 792};
// Beyond this a page is no longer one the model can store (the largest a
// PDF page may be, in points).
constexpr float kLargestSide = 14400;
constexpr int32_t kLargestInteger = 1000000000;

// One character outside ASCII replaces the whole text with a control character, so the parsers
// refuse it. Dropping just that character could turn a mistyped number into a different valid one.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c > 0x7F) return "\x01";  // no number has such a character
    out += static_cast<char>(c);
  }
  return out;
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Takes digits only, so a sign or a decimal point is refused. The limit of ten characters, leading
// zeros included, keeps the value at or below 9999999999, which int64_t holds without overflow.
std::optional<int64_t> Number(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty() || t.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<float> Positive(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const float value = std::strtof(t.c_str(), &end);
  // The end pointer must reach the end of the text, which refuses "12pt" although strtof reads 12
  // from it. Zero is refused and 14400 itself is still allowed.
  if (end != t.c_str() + t.size() || !std::isfinite(value) || value <= 0 || value > kLargestSide) return std::nullopt;
  return value;
}

}  // namespace

// With at least 7 pages, "2,5-7" gives 1, 4, 5, 6. One bad part refuses the whole text, so a
// caller never gets half a list.
std::optional<std::vector<uint32_t>> ParsePages(const std::u16string& text, uint32_t pageCount) {
  const std::string all = Narrow(text);
  std::vector<uint32_t> out;
  if (Trim(all).empty()) return out;
  std::set<uint32_t> seen;
  size_t start = 0;
  // The comparison includes the size so that a trailing comma is noticed: for "1," the last round
  // starts at 2, reads an empty part and refuses it. Without a trailing comma, start ends one past
  // the size and the loop stops.
  while (start <= all.size()) {
    const size_t comma = std::min(all.find(',', start), all.size());
    const std::string part = all.substr(start, comma - start);
    const size_t dash = part.find('-');
    const auto first = Number(dash == std::string::npos ? part : part.substr(0, dash));
    const auto last = dash == std::string::npos ? first : Number(part.substr(dash + 1));
    // Reversed ranges such as "3-1" and open ones such as "5-" are refused. The upper bound also
    // limits the loop below and keeps the casts to uint32_t from losing digits.
    if (!first || !last || *first < 1 || *last < *first || *last > pageCount) return std::nullopt;
    // A page named again keeps its first place: "3,1-4" gives 2, 0, 1, 3.
    for (int64_t n = *first; n <= *last; ++n)
      if (seen.insert(uint32_t(n - 1)).second) out.push_back(uint32_t(n - 1));
    start = comma + 1;
  }
  return out;
}

std::optional<int32_t> ParseInteger(const std::u16string& text) {
  std::string t = Trim(Narrow(text));
  bool negative = false;
  // One sign is taken off here because Number knows none, so "--5" is refused by the second sign.
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t = t.substr(1);
  }
  const auto value = Number(t);
  // The limit of 1000000000 leaves room in int32_t for either sign.
  if (!value || *value > kLargestInteger) return std::nullopt;
  return static_cast<int32_t>(negative ? -*value : *value);
}

std::optional<PageSize> ParsePageSize(const std::u16string& text) {
  std::string t = Trim(Narrow(text));
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "a4") return kA4;
  if (t == "letter") return kLetter;
  // "W x H", with the letter x or the times sign.
  std::u16string wide = text;
  // The times sign has to be replaced in the original text, since Narrow would reject the whole of
  // it.
  for (char16_t& c : wide)
    if (c == u'\u00D7') c = u'x';
  t = Trim(Narrow(wide));
  // The split is at the first x, so in "1x2x3" the height text is "2x3" and Positive refuses it.
  // Blanks around the x are trimmed there as well.
  const size_t x = t.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  const auto w = Positive(t.substr(0, x));
  const auto h = Positive(t.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return PageSize{*w, *h};
}

// ---- Backgrounds and margins ----

namespace {
constexpr size_t kHexDigits = 6;
constexpr int kHexBase = 16;
constexpr size_t kMarginCount = 4;
}  // namespace

std::optional<uint32_t> ParseColor(const std::u16string& text) {
  std::string t = Trim(Narrow(text));
  if (!t.empty() && t[0] == '#') t = t.substr(1);
  if (t.size() != kHexDigits) return std::nullopt;
  uint32_t value = 0;
  for (char c : t) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // Each digit moves the earlier ones up four bits: "#FF8000" becomes 0xFF8000, or 16744448. The
    // isxdigit test above keeps stoi from throwing.
    value = value * kHexBase + static_cast<uint32_t>(std::stoi(std::string(1, c), nullptr, kHexBase));
  }
  return value;
}

std::optional<Margins> ParseMargins(const std::u16string& text) {
  // Commas become blanks, and a run of blanks counts as one separator, so "10,,20 30 40" still
  // reads as four margins.
  std::string t = Narrow(text);
  for (char& c : t)
    if (c == ',') c = ' ';
  std::vector<float> values;
  size_t at = 0;
  while (true) {
    const size_t start = t.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    const size_t end = std::min(t.find_first_of(" \t", start), t.size());
    const std::string word = t.substr(start, end - start);
    char* stop = nullptr;
    // Unlike Positive, this allows 0, as a page may have no margin on a side.
    const float value = std::strtof(word.c_str(), &stop);
    // NaN and infinity are no margins; nor is a side larger than a page.
    if (stop != word.c_str() + word.size() || !std::isfinite(value) || value < 0 || value > kLargestSide)
      return std::nullopt;
    values.push_back(value);
    at = end;
  }
  if (values.size() != kMarginCount) return std::nullopt;
  return Margins{values[0], values[1], values[2], values[3]};
}

// Between the page lists of a split.
constexpr char16_t kListSeparator = u';';

// "1-2;3" gives the lists {0, 1} and {2}. Pages are kept unique within a list but may appear again
// in another.
std::optional<std::vector<std::vector<uint32_t>>> ParsePageLists(const std::u16string& text, uint32_t pageCount) {
  std::vector<std::vector<uint32_t>> lists;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(kListSeparator, start);
    auto list = ParsePages(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start),
                           pageCount);
    // ParsePages accepts empty text, but a part of a split must name pages, so "1;" and ";2" are
    // refused here.
    if (!list || list->empty()) return std::nullopt;
    lists.push_back(std::move(*list));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return lists;
}

}  // namespace UI::pages_sheet
