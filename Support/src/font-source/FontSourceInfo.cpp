/*
 * Turns the catalog's faces into entries served by index. The constructor does all the work: it
 * lists the faces, converts each one and drops those whose conversion throws. Nothing changes the
 * list afterwards, so references handed out stay valid as long as the object lives.
 */
#include "FontSourceInfo.h"

#include <strings.h>

#include <cstring>

namespace AppleFontApi {

FontSourceInfo::FontSourceInfo(_FcConfig* config) { _CollectInfo(config); }

const IFontSourceInfo::IInfo& FontSourceInfo::GetInfoByIndex(unsigned long index) const {
  if (index >= infos_.size()) throw std::out_of_range("font index out of range");
  return infos_[index];
}

FontSourceInfo::Info::FontStyle FontSourceInfo::_GetFontStyle(const std::string& styleName) {
  struct Known {
    const char* name;
    Info::FontStyle style;
  };
  static constexpr Known kStyles[] = {
      {"Regular", Info::kRegular}, {"Bold", Info::kBold}, {"Bold Italic", Info::kBoldItalic}, {"Italic", Info::kItalic}};
  // Without the length test a prefix would match, since only styleName.size() characters are
  // compared: "Ital" would pass for Italic and an empty name for Regular.
  for (const Known& k : kStyles) {
    // The C locale's case folding: ASCII only, whatever the process locale is.
    if (styleName.size() == std::strlen(k.name) && strncasecmp(styleName.c_str(), k.name, styleName.size()) == 0)
      return k.style;
  }
  throw _Warning("style not listed: " + styleName);
}

FontSourceInfo::Info FontSourceInfo::_MakeInfo(const FaceRecord& face) {
  if (face.psName.empty()) throw _Error("face without a PostScript name");
  if (!face.format) throw _Error("face cannot be opened: " + face.psName);
  Info::FontSubtype subtype;
  switch (*face.format) {
    case kFormatOpenTypeTrueType:
    case kFormatTrueType:
      subtype = Info::kTrueTypeOutlines;
      break;
    case kFormatOpenTypePostScript:
    case kFormatPostScript:
      subtype = Info::kPostScriptOutlines;
      break;
    // Bitmap and unrecognized faces end here.
    default:
      throw _Warning("format not listed: " + face.psName);
  }
  if (!face.style) throw _Error("face without a style name: " + face.psName);
  return Info(face.psName, face.fullName, face.family, subtype, _GetFontStyle(*face.style));
}

void FontSourceInfo::_CollectInfo(_FcConfig* config) {
  const std::vector<FaceRecord> faces = ListFaces(config);
  infos_.reserve(faces.size());
  for (const FaceRecord& face : faces) {
    // Caught per face, so one throw costs one entry: of Bold, Light and Regular faces, Light
    // throws in _GetFontStyle and two remain, still in PostScript name order without gaps.
    try {
      infos_.push_back(_MakeInfo(face));
    } catch (...) {
      // A face the list cannot describe is left out; the others still count.
    }
  }
}

}  // namespace AppleFontApi
