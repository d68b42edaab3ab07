#include "FaceCatalog.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <tuple>

namespace AppleFontApi {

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

// All faces, or those whose PostScript name (byFullName false) or English
// full name (true) is exactly *wanted.
std::vector<FaceRecord> Collect(FcConfig* config, const std::string* wanted, bool byFullName = false) {
  std::vector<FaceRecord> faces;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return faces;
  if (wanted != nullptr)
    FcPatternAddString(pattern, byFullName ? FC_FULLNAME : FC_POSTSCRIPT_NAME,
                       reinterpret_cast<const FcChar8*>(wanted->c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_FAMILY, FC_FAMILYLANG, FC_STYLE,
                                          FC_STYLELANG, FC_FULLNAME, FC_FULLNAMELANG, nullptr);
  FcFontSet* set = objects != nullptr ? FcFontList(config, pattern, objects) : nullptr;
  FT_Library library = nullptr;
  if (set != nullptr && FT_Init_FreeType(&library) == 0) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      FcChar8* name = nullptr;
      FcChar8* file = nullptr;
      if (FcPatternGetString(p, FC_POSTSCRIPT_NAME, 0, &name) != FcResultMatch ||
          FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch)
        continue;
      FaceRecord r;
      r.psName = reinterpret_cast<const char*>(name);
      if (wanted != nullptr && !byFullName && r.psName != *wanted) continue;
      r.file = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(p, FC_INDEX, 0, &r.index) != FcResultMatch) r.index = 0;
      r.fullName = Localized(p, FC_FULLNAME, FC_FULLNAMELANG).value_or(std::string());
      if (wanted != nullptr && byFullName && r.fullName != *wanted) continue;
      r.family = Localized(p, FC_FAMILY, FC_FAMILYLANG).value_or(std::string());
      r.style = Localized(p, FC_STYLE, FC_STYLELANG);
      FT_Face face = nullptr;
      if (FT_New_Face(library, r.file.c_str(), r.index, &face) == 0) {
        r.format = DetectFormat(face);
        FT_Done_Face(face);
      }
      faces.push_back(std::move(r));
    }
    FT_Done_FreeType(library);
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

std::optional<FaceRecord> FindFaceByFullName(FcConfig* config, const std::string& fullName) {
  if (fullName.empty()) return std::nullopt;
  auto faces = Collect(config, &fullName, true);
  if (faces.empty()) return std::nullopt;
  // Sorted by PostScript name, then by the face preference.
  return std::move(faces.front());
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
