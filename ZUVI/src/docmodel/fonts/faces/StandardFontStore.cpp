/*
 * Supplies the fourteen standard fonts: resolves a name to an index, then builds that index's
 * description, widths and programs from compiled-in tables and files in the resources folder.
 * Lookups through m_StandardFonts go to Built, which keeps one record per index for the life of
 * the process, while the Make functions build a fresh record at each call. One numbering, the
 * order of kRecords, ties together the aliases, the style arithmetic, the width tables and the
 * makers.
 */
#include "fonts/faces/StandardFontStore.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include <iostream>
#include "support-proxy/conv.h"
#include "support-proxy/path_helper.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

struct GlyphMetric {
  const char* name;
  int width;
  int code;  // in the font's built-in encoding; -1 when unencoded
};
// Tables differ in length, so each carries its own row count.
struct GlyphMetricTable {
  const GlyphMetric* rows;
  std::size_t count;
};
#include "fonts/faces/StandardFontWidths.inc"

struct Record {
  const char* fontName;
  const wchar_t* family;
  std::uint32_t flags;
  float left, bottom, right, top;
  float ascent, descent, missingWidth;
  const char* programFile;
};

// The order matters: each text family takes four consecutive rows, regular, bold, italic, bold
// italic, and indexes elsewhere in the code are written as plain numbers. Moving a row means
// changing the aliases, StyleIndex's callers, the makers and the width tables with it.
constexpr Record kRecords[StandardFontStore::kCount] = {
    {"Times-Roman", L"Times", 2, -168, -218, 1000, 898, 683, -217, 0, "NimbusRoman-Regular.pfb"},
    {"Times-Bold", L"Times", 2, -168, -218, 1000, 935, 683, -217, 0, "NimbusRoman-Bold.pfb"},
    {"Times-Italic", L"Times", 66, -169, -217, 1010, 883, 683, -217, 0, "NimbusRoman-Italic.pfb"},
    {"Times-BoldItalic", L"Times", 66, -200, -218, 996, 921, 683, -217, 0, "NimbusRoman-BoldItalic.pfb"},
    {"Helvetica", L"Helvetica", 0, -166, -225, 1000, 931, 718, -207, 0, "NimbusSans-Regular.pfb"},
    {"Helvetica-Bold", L"Helvetica", 0, -170, -228, 1003, 962, 718, -207, 0, "NimbusSans-Bold.pfb"},
    {"Helvetica-Oblique", L"Helvetica", 64, -170, -225, 1116, 931, 718, -207, 0, "NimbusSans-Italic.pfb"},
    {"Helvetica-BoldOblique", L"Helvetica", 64, -174, -228, 1114, 962, 718, -207, 0, "NimbusSans-BoldItalic.pfb"},
    {"Courier", L"Courier", 2, -23, -250, 715, 805, 629, -157, 600, "NimbusMonoPS-Regular.pfb"},
    {"Courier-Bold", L"Courier", 2, -113, -250, 749, 801, 629, -157, 600, "NimbusMonoPS-Bold.pfb"},
    {"Courier-Oblique", L"Courier", 66, -27, -250, 849, 805, 629, -157, 600, "NimbusMonoPS-Italic.pfb"},
    {"Courier-BoldOblique", L"Courier", 66, -57, -250, 869, 801, 629, -157, 600, "NimbusMonoPS-BoldItalic.pfb"},
    {"Symbol", L"Symbol", 4, -180, -293, 1090, 1010, 0, 0, 0, "StandardSymbolsPS.pfb"},
    {"ZapfDingbats", L"ZapfDingbats", 4, -1, -143, 981, 820, 0, 0, 0, "D050000L.pfb"},
};

struct Alias {
  const char* name;
  int index;
};
// Indexes are rows of kRecords: "Arial,Bold" gives 5, the Helvetica-Bold row.
constexpr Alias kAliases[] = {
    {"Times", 0},
    {"TimesNewRoman", 0},
    {"TimesNewRoman,Bold", 1},
    {"TimesNewRoman,Italic", 2},
    {"TimesNewRoman,BoldItalic", 3},
    {"Arial", 4},
    {"Arial,Bold", 5},
    {"Arial,Italic", 6},
    {"Arial,BoldItalic", 7},
    {"CourierNew", 8},
    {"CourierNew,Bold", 9},
    {"CourierNew,Italic", 10},
    {"CourierNew,BoldItalic", 11},
};

// The whole file, or nothing when it cannot be read.
ByteString ReadFile(const std::filesystem::path& path) {
  // One read of the whole file: the programs are some 100 KB each, and a
  // character at a time through the stream buffer costs more than the rest
  // of the record.
  ByteString bytes;
  // Opening at the end makes tellg give the size at once; a file that failed to open counts as -1
  // and takes the same path as an empty one.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : std::streamoff(-1);
  if (size > 0 && in.seekg(0, std::ios::beg)) {
    bytes.resize(static_cast<std::size_t>(size));
    // A short read drops everything, so callers never get a truncated program and need only test
    // for empty.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) bytes.clear();
  }
  return bytes;
}

// Only the main program is read through here; a missing drawing copy has a fallback and gives no
// warning.
ByteString ReadProgram(const std::filesystem::path& path) {
  ByteString bytes = ReadFile(path);
  // Reported as the rest of the document model's start-up reports missing
  // resources; the font then draws with whatever substitute its user finds.
  if (bytes.empty()) std::cerr << "docmodel: warning: standard font program missing or empty: " << path.string() << std::endl;
  return bytes;
}

// Each record is built on its own first use: a document that names one
// standard font reads one program, not fourteen.
struct Slot {
  std::once_flag once;
  StandardFontStore::FontInfo info;
};

const StandardFontStore::FontInfo& Built(std::size_t index) {
  static std::array<Slot, StandardFontStore::kCount> slots;
  // An index outside the table throws std::out_of_range here, before any flag is touched.
  Slot& slot = slots.at(index);
  // Threads wanting the same record wait for the one building it, while other records can be built
  // meanwhile. If building throws, the flag stays unset and the next caller tries again.
  std::call_once(slot.once, [&slot, index] {
    // The folder is looked up once, by whichever record is built first, and shared by the rest.
    static const std::wstring folder = StandardFontStore::_ProgramFolder();
    slot.info = StandardFontStore::_MakeFontInfo(static_cast<int>(index), folder);
  });
  return slot.info;
}

}  // namespace

const StandardFontStore::Table StandardFontStore::m_StandardFonts;

const StandardFontStore::FontInfo& StandardFontStore::Table::operator[](std::size_t index) const {
  return Built(index);
}

const char* StandardFontStore::_ProgramFileName(int index) {
  return index >= 0 && index < kCount ? kRecords[index].programFile : "";
}

std::wstring StandardFontStore::_ProgramFolder() {
  return conv::PathToWide(conv::WideToPath(PathHelper::GetCoreResourcesDirectory()) / "StandardFonts");
}

// The index is used unchecked, so callers must pass 0 to kCount - 1; the result of a failed
// FindStandardIndex must not reach this.
StandardFontStore::FontInfo StandardFontStore::_MakeFontInfo(int index, const std::wstring& folder) {
  const Record& r = kRecords[index];
  FontFileInfo file;
  file.kind = FontFileInfo::kFontFile;
  file.program = ReadProgram(std::filesystem::path(folder) / r.programFile);
  file.embedded = false;
  FontInfo info;
  // Without the copy the faces open on the program itself, only slower.
  info.drawingProgram = ReadFile(std::filesystem::path(folder) / "Drawing" / r.programFile);
  // This copy has to be taken before file is moved into the description below, which may leave
  // file.program empty. If both files are missing, both programs stay empty.
  if (info.drawingProgram.empty()) info.drawingProgram = file.program;
  // The record lists left, bottom, right, top, but the rectangle takes top second: Times-Roman
  // passes -168, 898, 1000, -218.
  info.description = FontDescription(r.fontName, r.family, 0, r.flags, Math::Rectangle(r.left, r.top, r.right, r.bottom),
                                     r.ascent, r.descent, std::move(file), r.missingWidth);
  const GlyphMetricTable& widths = kStandardFontWidths[index];
  info.widths.reserve(widths.count);
  // Widths are keyed by glyph name, so glyphs with code -1 get one too. The rows' codes are not
  // used here.
  for (std::size_t i = 0; i < widths.count; ++i)
    info.widths[widths.rows[i].name] = static_cast<float>(widths.rows[i].width);
  return info;
}

// Matching is exact, case and commas included. Aliases come first, then the fonts' own names:
// "CourierNew,Bold" gives 9 through the aliases, "Courier-Bold" gives 9 through kRecords.
int StandardFontStore::FindStandardIndex(const std::string& name) {
  for (const Alias& a : kAliases)
    if (name == a.name) return a.index;
  for (int i = 0; i < kCount; ++i)
    if (name == kRecords[i].fontName) return i;
  return kNotStandard;
}

namespace {
// Adds the style's offset to the family's first row: Helvetica starts at 4, so bold italic gives
// 7. A style not listed falls back to the regular row.
int StyleIndex(int style, int regular) {
  switch (style) {
    case FontFamily::kBoldItalic: return regular + 3;
    case FontFamily::kItalic: return regular + 2;
    case FontFamily::kBold: return regular + 1;
    default: return regular;
  }
}
}  // namespace

// The reference points into the kept record, so it stays valid while the process runs. It is the
// main program, not the drawing copy, and is empty when its file could not be read.
const ByteString& StandardFontStore::GetTimesFontFile(int style) {
  return m_StandardFonts[StyleIndex(style, 0)].description.fontFile.program;
}
const ByteString& StandardFontStore::GetHelveticaFontFile(int style) {
  return m_StandardFonts[StyleIndex(style, 4)].description.fontFile.program;
}

// These makers bypass the kept records: every call looks up the folder and reads the files again,
// and the caller owns the result.
#define ORLO_STANDARD_MAKER(fn, index) \
  StandardFontStore::FontInfo StandardFontStore::fn() { return _MakeFontInfo(index, _ProgramFolder()); }
ORLO_STANDARD_MAKER(MakeTimesRomanFontInfo, 0)
ORLO_STANDARD_MAKER(MakeTimesBoldFontInfo, 1)
ORLO_STANDARD_MAKER(MakeTimesItalicFontInfo, 2)
ORLO_STANDARD_MAKER(MakeTimesBoldItalicFontInfo, 3)
ORLO_STANDARD_MAKER(MakeHelveticaFontInfo, 4)
ORLO_STANDARD_MAKER(MakeHelveticaBoldFontInfo, 5)
ORLO_STANDARD_MAKER(MakeHelveticaObliqueFontInfo, 6)
ORLO_STANDARD_MAKER(MakeHelveticaBoldObliqueFontInfo, 7)
ORLO_STANDARD_MAKER(MakeCourierFontInfo, 8)
ORLO_STANDARD_MAKER(MakeCourierBoldFontInfo, 9)
ORLO_STANDARD_MAKER(MakeCourierObliqueFontInfo, 10)
ORLO_STANDARD_MAKER(MakeCourierBoldObliqueFontInfo, 11)
ORLO_STANDARD_MAKER(MakeSymbolFontInfo, 12)
ORLO_STANDARD_MAKER(MakeZapfDingbatsFontInfo, 13)
#undef ORLO_STANDARD_MAKER

const std::map<std::wstring, FontFamily::Styles> FontFamily::m_StringToStyleMap = {
    {L"Bold", kBold}, {L"BoldItalic", kBoldItalic}, {L"BoldOblique", kBoldItalic}, {L"It", kItalic},
    {L"Italic", kItalic}, {L"Oblique", kItalic}, {L"Regular", kRegular},
};

}  // namespace Core
