/*
 * Looks up paper sizes in a fixed table of millimetre sizes and converts them to points or inches
 * on request. Table() turns the constant rows into entries once, and the lookups by id or by name
 * scan that list from the start. GetSize gives numbers for layout, with points rounded to whole
 * units, while GetDescription gives text with up to two decimals for points and inches. An id,
 * name or unit that is not known yields zeros or an empty string, not an exception.
 */
#include "PageSize.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <vector>

namespace {

using Entry = PageSize::PaperSizeEntry;

// A plain row with a pointer to a literal, so that the whole table can be a compile-time constant.
// The ids are kept as bare numbers here and become PageSizeNameId in Table().
struct Row {
  uint32_t id;
  float width;
  float height;
  const wchar_t* name;
};

// B4 (JIS) is 257 x 364 mm, as its rotated row says; 250 x 354 would make
// new documents of that paper the size of B4 (ISO).
constexpr Row kRows[] = {
    {0, 215.9f, 279.4f, L"Letter"},
    {1, 215.9f, 279.4f, L"Letter Small"},
    {2, 279.4f, 431.8f, L"Tabloid"},
    {3, 431.8f, 279.4f, L"Ledger"},
    {4, 215.9f, 355.6f, L"Legal"},
    {5, 127.0f, 203.0f, L"Junior Legal"},
    {6, 139.7f, 215.9f, L"Statement"},
    {7, 184.15f, 266.7f, L"Executive"},
    {8, 297.0f, 420.0f, L"A3"},
    {9, 210.0f, 297.0f, L"A4"},
    {10, 210.0f, 297.0f, L"A4 Small"},
    {11, 148.0f, 210.0f, L"A5"},
    {12, 257.0f, 364.0f, L"B4 (JIS)"},
    {13, 182.0f, 257.0f, L"B5 (JIS)"},
    {14, 215.9f, 330.2f, L"Folio"},
    {15, 215.0f, 275.0f, L"Quarto"},
    {16, 254.0f, 355.6f, L"10\" x 14\""},
    {17, 279.4f, 431.8f, L"11\" x 17\""},
    {18, 215.9f, 279.4f, L"Note"},
    {19, 98.425f, 225.425f, L"Envelope #9"},
    {20, 104.775f, 241.3f, L"Envelope #10"},
    {21, 114.3f, 263.525f, L"Envelope #11"},
    {22, 120.65f, 279.4f, L"Envelope #12"},
    {23, 127.0f, 292.1f, L"Envelope #14"},
    {24, 431.8f, 558.8f, L"C size sheet"},
    {25, 558.8f, 863.6f, L"D size sheet"},
    {26, 863.6f, 1117.6f, L"E size sheet"},
    {27, 110.0f, 220.0f, L"Envelope DL"},
    {28, 162.0f, 229.0f, L"Envelope C5"},
    {29, 324.0f, 458.0f, L"Envelope C3"},
    {30, 229.0f, 324.0f, L"Envelope C4"},
    {31, 114.0f, 162.0f, L"Envelope C6"},
    {32, 114.0f, 229.0f, L"Envelope C65"},
    {33, 250.0f, 353.0f, L"Envelope B4 "},
    {34, 176.0f, 250.0f, L"Envelope B5"},
    {35, 176.0f, 125.0f, L"Envelope B6"},
    {36, 110.0f, 230.0f, L"Envelope"},
    {37, 98.425f, 190.5f, L"Envelope Monarch"},
    {38, 92.075f, 165.1f, L"6 3/4 Envelope"},
    {39, 377.825f, 279.4f, L"US Std Fanfold"},
    {40, 215.9f, 304.8f, L"German Std Fanfold"},
    {41, 215.9f, 330.2f, L"German Legal Fanfold"},
    {42, 250.0f, 353.0f, L"B4 (ISO)"},
    {43, 100.0f, 148.0f, L"Japanese Postcard"},
    {44, 228.6f, 279.4f, L"9\" x 11\""},
    {45, 254.0f, 279.4f, L"10\" x 11\""},
    {46, 381.0f, 279.4f, L"15\" x 11\""},
    {47, 220.0f, 220.0f, L"Envelope Invite"},
    {48, 0.0f, 0.0f, L"Not use"},
    {49, 0.0f, 0.0f, L"Not use"},
    {50, 241.3f, 304.8f, L"Letter Extra"},
    {51, 241.3f, 381.0f, L"Legal Extra"},
    {52, 296.926f, 457.2f, L"Tabloid Extra"},
    {53, 235.458f, 322.326f, L"A4 Extra"},
    {54, 215.9f, 279.4f, L"Letter Transverse"},
    {55, 210.0f, 297.0f, L"A4 Transverse"},
    {56, 241.3f, 304.8f, L"Letter Extra Transverse"},
    {57, 227.0f, 356.0f, L"SuperA/SuperA/A4"},
    {58, 305.0f, 487.0f, L"SuperB/SuperB/A3"},
    {59, 215.9f, 322.326f, L"Letter Plus"},
    {60, 210.0f, 330.0f, L"A4 Plus"},
    {61, 148.0f, 210.0f, L"A5 Transverse"},
    {62, 182.0f, 257.0f, L"B5 (JIS) Transverse"},
    {63, 322.0f, 445.0f, L"A3 Extra"},
    {64, 174.0f, 235.0f, L"A5 Extra"},
    {65, 201.0f, 276.0f, L"B5 (ISO) Extra"},
    {66, 420.0f, 594.0f, L"A2"},
    {67, 297.0f, 420.0f, L"A3 Transverse"},
    {68, 322.0f, 445.0f, L"A3 Extra Transverse"},
    {69, 200.0f, 148.0f, L"Japanese Double Postcard"},
    {70, 105.0f, 148.0f, L"A6"},
    {71, 239.7125f, 331.7875f, L"Japanese Envelope Kaku #2"},
    {72, 215.9f, 276.225f, L"Japanese Envelope Kaku #3"},
    {73, 120.65f, 234.95f, L"Japanese Envelope Chou #3"},
    {74, 90.4875f, 204.7875f, L"Japanese Envelope Chou #4"},
    {75, 279.4f, 215.9f, L"Letter Rotated"},
    {76, 420.0f, 297.0f, L"A3 Rotated"},
    {77, 297.0f, 210.0f, L"A4 Rotated"},
    {78, 210.0f, 148.0f, L"A5 Rotated"},
    {79, 364.0f, 257.0f, L"B4 (JIS) Rotated"},
    {80, 257.0f, 182.0f, L"B5 (JIS) Rotated"},
    {81, 148.0f, 100.0f, L"Japanese Postcard Rotated"},
    {82, 148.0f, 200.0f, L"Double Japanese Postcard Rotated"},
    {83, 148.0f, 105.0f, L"A6 Rotated"},
    {84, 331.7875f, 239.7125f, L"Japanese Envelope Kaku #2 Rotated"},
    {85, 276.225f, 215.9f, L"Japanese Envelope Kaku #3 Rotated"},
    {86, 234.95f, 120.65f, L"Japanese Envelope Chou #3 Rotated"},
    {87, 204.7875f, 90.4875f, L"Japanese Envelope Chou #4 Rotated"},
    {88, 128.0f, 182.0f, L"B6 (JIS)"},
    {89, 182.0f, 128.0f, L"B6 (JIS) Rotated"},
    {90, 304.8f, 279.4f, L"12\" x 11\""},
    {91, 234.95f, 104.775f, L"Japanese Envelope You #4"},
    {92, 104.775f, 234.95f, L"Japanese Envelope You #4 Rotated"},
    {93, 146.0f, 215.0f, L"PRC 16K"},
    {94, 97.0f, 151.0f, L"PRC 32K"},
    {95, 97.0f, 151.0f, L"PRC 32K(Big)"},
    {96, 102.0f, 165.0f, L"PRC Envelope #1"},
    {97, 102.0f, 176.0f, L"PRC Envelope #2"},
    {98, 125.0f, 176.0f, L"PRC Envelope #3"},
    {99, 110.0f, 208.0f, L"PRC Envelope #4"},
    {100, 110.0f, 220.0f, L"PRC Envelope #5"},
    {101, 120.0f, 230.0f, L"PRC Envelope #6"},
    {102, 160.0f, 230.0f, L"PRC Envelope #7"},
    {103, 120.0f, 309.0f, L"PRC Envelope #8"},
    {104, 229.0f, 324.0f, L"PRC Envelope #9"},
    {105, 324.0f, 458.0f, L"PRC Envelope #10"},
    {106, 215.0f, 146.0f, L"PRC 16K Rotated"},
    {107, 151.0f, 97.0f, L"PRC 32K Rotated"},
    {108, 151.0f, 97.0f, L"PRC 32K(Big) Rotated"},
    {109, 165.0f, 102.0f, L"PRC Envelope #1 Rotated"},
    {110, 176.0f, 102.0f, L"PRC Envelope #2 Rotated"},
    {111, 176.0f, 125.0f, L"PRC Envelope #3 Rotated"},
    {112, 208.0f, 110.0f, L"PRC Envelope #4 Rotated"},
    {113, 220.0f, 110.0f, L"PRC Envelope #5 Rotated"},
    {114, 230.0f, 120.0f, L"PRC Envelope #6 Rotated"},
    {115, 230.0f, 160.0f, L"PRC Envelope #7 Rotated"},
    {116, 309.0f, 120.0f, L"PRC Envelope #8 Rotated"},
    {117, 324.0f, 229.0f, L"PRC Envelope #9 Rotated"},
    {118, 458.0f, 324.0f, L"PRC Envelope #10 Rotated"},
};

// Builds the entry list on the first call; the language makes that initialisation happen once even
// when threads race for it. The list is const afterwards, so pointers to its elements stay valid
// until the program's static objects are destroyed.
const std::vector<Entry>& Table() {
  static const std::vector<Entry> table = [] {
    std::vector<Entry> rows;
    for (const Row& r : kRows) rows.push_back({static_cast<PageSize::PageSizeNameId>(r.id), r.width, r.height, r.name});
    return rows;
  }();
  return table;
}

// Compares ids and does not use the id as an index, so rows may be reordered without changing the
// result. The pointer belongs to the table; null means that no row has the id.
const Entry* Find(PageSize::PageSizeNameId id) {
  for (const Entry& e : Table())
    if (e.id == id) return &e;
  return nullptr;
}

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(x + 0.5)
// alone would give -2.
float RoundHalfAway(float x) { return x >= 0.0f ? std::floor(x + 0.5f) : std::ceil(x - 0.5f); }
// Scales by 100, rounds and scales back: A4's width of 210 mm is 8.2677 inches, which becomes
// 826.77, then 827, then 8.27.
float TwoDecimals(float x) { return RoundHalfAway(x * 100.0f) / 100.0f; }

constexpr float kMmPerInch = 25.4f;
// Has the same value as m_PointToMmFactor in the class and must change together with it. The last
// digits show in results: 210 mm gives 595.27 points here, while 72 / 25.4 would give 595.28.
constexpr float kPointsPerMm = 2.834627f;

}  // namespace

// The fallback row shares id 0 with Letter, so a caller can't detect a miss by the id; the empty
// name or the zero size tells the two apart.
PageSize::PaperSizeEntry PageSize::GetInfo(PageSizeNameId id) {
  const Entry* e = Find(id);
  return e ? *e : Entry{static_cast<PageSizeNameId>(0), 0.0f, 0.0f, L""};
}

// The name must match exactly, letter case and spaces included. When two rows share a name, as ids
// 48 and 49 do, the one that comes first in the table is returned.
PageSize::PaperSizeEntry PageSize::GetInfo(const std::wstring& name) {
  for (const Entry& e : Table())
    if (e.name == name) return e;
  return Entry{static_cast<PageSizeNameId>(0), 0.0f, 0.0f, L""};
}

// A result of (0, 0) does not prove that the id is unknown, because rows 48 and 49 are stored with
// zero sizes too.
std::pair<float, float> PageSize::GetSize(PageSizeNameId id, MeasureOfLength measure) {
  const Entry* e = Find(id);
  if (!e) return {0.0f, 0.0f};
  switch (measure) {
    case kMillimetres:
      return {e->width, e->height};
    case kPoints:
      // Points are rounded to whole numbers: A4 is 595.27 x 841.88 before rounding and 595 x 842
      // after it.
      return {RoundHalfAway(e->width * kPointsPerMm), RoundHalfAway(e->height * kPointsPerMm)};
    case kInches:
      return {TwoDecimals(e->width / kMmPerInch), TwoDecimals(e->height / kMmPerInch)};
  }
  // Reached when the measure is a number outside the enumeration, which a cast from an integer can
  // produce.
  return {0.0f, 0.0f};
}

// Formats the size for display. Letter in inches reads 8.5" x 11", because the stream drops
// trailing zeros; A4 in millimetres reads 210 x 297 mm.
std::wstring PageSize::GetDescription(PageSizeNameId id, MeasureOfLength measure) {
  const Entry* e = Find(id);
  if (!e) return std::wstring();
  std::wostringstream out;
  // The classic locale keeps the decimal point and adds no digit grouping. With a user's global
  // locale the same size could be written with a comma.
  out.imbue(std::locale::classic());
  switch (measure) {
    case kMillimetres:
      out << e->width << " x " << e->height << " mm";
      break;
    case kPoints:
      // Keeps two decimals, unlike GetSize: A4 reads 595.27 x 841.88 pt here, though GetSize
      // returns 595 x 842. Don't parse this text to get layout sizes.
      out << TwoDecimals(e->width * kPointsPerMm) << " x " << TwoDecimals(e->height * kPointsPerMm) << " pt";
      break;
    case kInches:
      out << TwoDecimals(e->width / kMmPerInch) << "\" x " << TwoDecimals(e->height / kMmPerInch) << "\"";
      break;
    default:
      return std::wstring();
  }
  return out.str();
}
