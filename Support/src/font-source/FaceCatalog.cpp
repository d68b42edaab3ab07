#include "FaceCatalog.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>

namespace AppleFontApi {

static_assert(FaceRecord::kRegularWeight == FC_WEIGHT_REGULAR && FaceRecord::kBoldWeight == FC_WEIGHT_BOLD);
static_assert(FaceRecord::kRomanSlant == FC_SLANT_ROMAN && FaceRecord::kNormalWidth == FC_WIDTH_NORMAL);

namespace {

constexpr FT_ULong Tag(const char (&t)[5]) {
  return static_cast<FT_ULong>(t[0]) << 24 | static_cast<FT_ULong>(t[1]) << 16 | static_cast<FT_ULong>(t[2]) << 8 |
         static_cast<FT_ULong>(t[3]);
}

bool HasTable(FT_Face face, FT_ULong tag) {
  FT_ULong length = 0;
  return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0;
}

FontFormat DetectFormat(FT_Face face) {
  if (FT_IS_SFNT(face)) {
    if (HasTable(face, Tag("CFF ")) || HasTable(face, Tag("CFF2"))) return kFormatOpenTypePostScript;
    if (HasTable(face, Tag("glyf"))) {
      return HasTable(face, Tag("GSUB")) || HasTable(face, Tag("GPOS")) ? kFormatOpenTypeTrueType : kFormatTrueType;
    }
    return kFormatBitmap;  // an sfnt with bitmap strikes only
  }
  const char* format = FT_Get_Font_Format(face);
  if (format != nullptr && (std::strcmp(format, "Type 1") == 0 || std::strcmp(format, "CID Type 1") == 0))
    return kFormatPostScript;
  if (!FT_IS_SCALABLE(face)) return kFormatBitmap;
  return kFormatUnrecognized;
}

// None when FreeType cannot open the face.
std::optional<FontFormat> ReadFormat(FT_Library library, const std::string& file, int index) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.c_str(), index, &face) != 0) return std::nullopt;
  const FontFormat format = DetectFormat(face);
  FT_Done_Face(face);
  return format;
}

// The English value of a multi-valued name (fontconfig lists one per
// language), else the first one.
std::optional<std::string> Localized(FcPattern* p, const char* object, const char* langObject) {
  FcChar8* first = nullptr;
  for (int i = 0;; ++i) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, i, &value) != FcResultMatch) break;
    if (first == nullptr) first = value;
    FcChar8* lang = nullptr;
    if (FcPatternGetString(p, langObject, i, &lang) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(lang), "en") == 0)
      return std::string(reinterpret_cast<const char*>(value));
  }
  if (first == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(first));
}

int Rank(const FaceRecord& r) {
  if (!r.format) return 3;
  switch (*r.format) {
    case kFormatOpenTypePostScript:
    case kFormatOpenTypeTrueType:
    case kFormatTrueType:
      return 0;
    case kFormatPostScript:
      return 1;
    default:
      return 2;
  }
}

bool IsString(FcPattern* p, const char* object, const char* wanted) {
  FcChar8* value = nullptr;
  return FcPatternGetString(p, object, 0, &value) == FcResultMatch &&
         std::strcmp(reinterpret_cast<const char*>(value), wanted) == 0;
}

// fontconfig lists an "otlayout:" capability for each script that a face's
// GSUB or GPOS table names.
bool HasLayoutTables(FcPattern* p) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(p, FC_CAPABILITY, i, &value) == FcResultMatch; ++i)
    if (std::strstr(reinterpret_cast<const char*>(value), "otlayout:") != nullptr) return true;
  return false;
}

// The format as fontconfig's cache tells it, without opening the file: the
// cache was made by FreeType opening every face, and it keeps the driver's
// format name, whether the face has outlines, its layout scripts and the
// revision of its "head" table. Reading the faces again at every start cost
// as much as listing them. None where only the file's tables can tell: a
// TrueType face without outlines (a bitmap-only sfnt, or colour bitmaps over
// outlines that FreeType sets aside) and a CFF face without layout scripts
// or revision (an sfnt, or a bare CFF program).
std::optional<FontFormat> ListedFormat(FcPattern* p) {
  if (IsString(p, FC_FONTFORMAT, "Type 1") || IsString(p, FC_FONTFORMAT, "CID Type 1")) return kFormatPostScript;
  FcBool outline = FcFalse;
  if (FcPatternGetBool(p, FC_OUTLINE, 0, &outline) != FcResultMatch) return std::nullopt;
  if (IsString(p, FC_FONTFORMAT, "TrueType")) {
    // Only sfnt files come through FreeType's TrueType driver, and outlines
    // there mean a "glyf" table.
    if (!outline) return std::nullopt;
    return HasLayoutTables(p) ? kFormatOpenTypeTrueType : kFormatTrueType;
  }
  if (IsString(p, FC_FONTFORMAT, "CFF")) {
    int revision = 0;
    const bool hasHead = FcPatternGetInteger(p, FC_FONTVERSION, 0, &revision) == FcResultMatch && revision != 0;
    if (HasLayoutTables(p) || hasHead) return kFormatOpenTypePostScript;
    return std::nullopt;
  }
  // Every other driver reads files that are not sfnt.
  FcChar8* format = nullptr;
  if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch) return std::nullopt;
  return outline ? kFormatUnrecognized : kFormatBitmap;
}

enum class Key { kPostScriptName, kFullName, kAnyFullName, kFamily };

bool HasString(FcPattern* p, const char* object, const std::string& wanted) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(p, object, i, &value) == FcResultMatch; ++i)
    if (wanted == reinterpret_cast<const char*>(value)) return true;
  return false;
}

// All faces, or those whose PostScript name, English full name or one of
// whose family names is exactly *wanted.
std::vector<FaceRecord> Collect(FcConfig* config, const std::string* wanted, Key key = Key::kPostScriptName) {
  const bool byFullName = key == Key::kFullName;
  std::vector<FaceRecord> faces;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return faces;
  if (wanted != nullptr)
    FcPatternAddString(pattern,
                       key == Key::kFullName || key == Key::kAnyFullName ? FC_FULLNAME
                       : key == Key::kFamily                             ? FC_FAMILY
                                                                         : FC_POSTSCRIPT_NAME,
                       reinterpret_cast<const FcChar8*>(wanted->c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_FAMILY, FC_FAMILYLANG, FC_STYLE,
                                          FC_STYLELANG, FC_FULLNAME, FC_FULLNAMELANG, FC_WEIGHT, FC_SLANT, FC_WIDTH,
                                          FC_FONTFORMAT, FC_OUTLINE, FC_CAPABILITY, FC_FONTVERSION, nullptr);
  FcFontSet* set = objects != nullptr ? FcFontList(config, pattern, objects) : nullptr;
  // FreeType only for the faces whose format the cache leaves open.
  FT_Library library = nullptr;
  bool libraryTried = false;
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      FcChar8* name = nullptr;
      FcChar8* file = nullptr;
      if (FcPatternGetString(p, FC_POSTSCRIPT_NAME, 0, &name) != FcResultMatch ||
          FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch)
        continue;
      FaceRecord r;
      r.psName = reinterpret_cast<const char*>(name);
      if (wanted != nullptr && key == Key::kPostScriptName && r.psName != *wanted) continue;
      // fontconfig compares family names without regard to case or spaces.
      if (wanted != nullptr && key == Key::kFamily && !HasString(p, FC_FAMILY, *wanted)) continue;
      if (wanted != nullptr && key == Key::kAnyFullName && !HasString(p, FC_FULLNAME, *wanted)) continue;
      r.file = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(p, FC_INDEX, 0, &r.index) != FcResultMatch) r.index = 0;
      r.fullName = Localized(p, FC_FULLNAME, FC_FULLNAMELANG).value_or(std::string());
      if (wanted != nullptr && byFullName && r.fullName != *wanted) continue;
      r.family = Localized(p, FC_FAMILY, FC_FAMILYLANG).value_or(std::string());
      r.style = Localized(p, FC_STYLE, FC_STYLELANG);
      if (FcPatternGetInteger(p, FC_WEIGHT, 0, &r.weight) != FcResultMatch) r.weight = FaceRecord::kRegularWeight;
      if (FcPatternGetInteger(p, FC_SLANT, 0, &r.slant) != FcResultMatch) r.slant = FaceRecord::kRomanSlant;
      if (FcPatternGetInteger(p, FC_WIDTH, 0, &r.width) != FcResultMatch) r.width = FaceRecord::kNormalWidth;
      r.format = ListedFormat(p);
      if (!r.format) {
        if (!libraryTried && FT_Init_FreeType(&library) != 0) library = nullptr;
        libraryTried = true;
        r.format = library != nullptr ? ReadFormat(library, r.file, r.index) : std::nullopt;
      }
      faces.push_back(std::move(r));
    }
    if (library != nullptr) FT_Done_FreeType(library);
  }
  if (set != nullptr) FcFontSetDestroy(set);
  if (objects != nullptr) FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);

  std::sort(faces.begin(), faces.end(), [](const FaceRecord& a, const FaceRecord& b) {
    return std::forward_as_tuple(a.psName, Rank(a), a.file, a.index) <
           std::forward_as_tuple(b.psName, Rank(b), b.file, b.index);
  });
  faces.erase(std::unique(faces.begin(), faces.end(),
                          [](const FaceRecord& a, const FaceRecord& b) { return a.psName == b.psName; }),
              faces.end());
  return faces;
}

}  // namespace

std::vector<FaceRecord> ListFaces(FcConfig* config) { return Collect(config, nullptr); }

std::optional<FaceRecord> FindFace(FcConfig* config, const std::string& psName) {
  auto faces = Collect(config, &psName);
  if (faces.empty()) return std::nullopt;
  return std::move(faces.front());
}

std::optional<FaceRecord> FindFaceByFullName(FcConfig* config, const std::string& fullName, bool anyLanguage) {
  if (fullName.empty()) return std::nullopt;
  auto faces = Collect(config, &fullName, anyLanguage ? Key::kAnyFullName : Key::kFullName);
  if (faces.empty()) return std::nullopt;
  // Sorted by PostScript name, then by the face preference.
  return std::move(faces.front());
}

std::optional<FaceRecord> FindStyledFace(FcConfig* config, const std::string& family, bool bold, bool italic) {
  if (family.empty()) return std::nullopt;
  const int weight = bold ? FaceRecord::kBoldWeight : FaceRecord::kRegularWeight;
  auto key = [&](const FaceRecord& r) {
    return std::make_tuple(std::abs(r.weight - weight), std::abs(r.width - FaceRecord::kNormalWidth), Rank(r),
                           std::cref(r.file), r.index);
  };
  std::optional<FaceRecord> best;
  for (FaceRecord& r : Collect(config, &family, Key::kFamily)) {
    if ((r.slant != FaceRecord::kRomanSlant) != italic) continue;
    if (!best || key(r) < key(*best)) best = std::move(r);
  }
  return best;
}

std::unique_ptr<OpenFace> OpenFace::Open(const std::string& file, int index) {
  std::unique_ptr<OpenFace> f(new OpenFace());
  if (FT_Init_FreeType(&f->library_) != 0) {
    f->library_ = nullptr;
    return nullptr;
  }
  if (FT_New_Face(f->library_, file.c_str(), index, &f->face_) != 0) {
    f->face_ = nullptr;
    return nullptr;
  }
  return f;
}

OpenFace::~OpenFace() {
  if (face_ != nullptr) FT_Done_Face(face_);
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

}  // namespace AppleFontApi
