// The installed faces as fontconfig knows them, with the format of each face
// as FreeType reads it. Names are matched byte for byte and never parsed as
// fontconfig pattern syntax, so ':' and '-' in a name mean nothing special.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _FcConfig;
struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace AppleFontApi {

// Format codes of an installed face.
enum FontFormat : int {
  kFormatUnrecognized = 0,
  kFormatOpenTypePostScript = 1,
  kFormatOpenTypeTrueType = 2,
  kFormatTrueType = 3,
  kFormatPostScript = 4,
  kFormatBitmap = 5,
};

struct FaceRecord {
  std::string psName;
  std::string fullName;  // empty when the face has none
  std::string family;    // likewise
  std::optional<std::string> style;
  std::string file;
  int index = 0;  // face index inside a collection file
  // None when FreeType cannot open the face.
  std::optional<FontFormat> format;
  // fontconfig's weight, slant and width (FC_WEIGHT_REGULAR, FC_SLANT_ROMAN,
  // FC_WIDTH_NORMAL when the face names none).
  int weight = kRegularWeight;
  int slant = kRomanSlant;
  int width = kNormalWidth;

  static constexpr int kRegularWeight = 80;
  static constexpr int kBoldWeight = 200;
  static constexpr int kRomanSlant = 0;
  static constexpr int kNormalWidth = 100;
};

// One face per PostScript name, sorted by name. Where several files carry the
// same name, sfnt outlines are preferred, then Type 1, then the rest; then the
// file path and the face index decide. config null: the current configuration.
std::vector<FaceRecord> ListFaces(_FcConfig* config);
// The face with exactly this PostScript name, chosen by the same preference.
std::optional<FaceRecord> FindFace(_FcConfig* config, const std::string& psName);
// The face whose full name, as the font list reports it, is exactly fullName
// (anyLanguage: any of the full names fontconfig lists for the face); among
// several, the first PostScript name, then the same preference.
std::optional<FaceRecord> FindFaceByFullName(_FcConfig* config, const std::string& fullName,
                                             bool anyLanguage = false);

// The face of the family (any of its family names, exactly) with the style's
// slant (roman, or not) and the weight nearest to regular or bold, then the
// width nearest to normal; sfnt outlines before Type 1 before the rest, then
// the file path and the face index decide.
std::optional<FaceRecord> FindStyledFace(_FcConfig* config, const std::string& family, bool bold, bool italic);

// A FreeType face opened on its own library, so that it can be used on any thread.
class OpenFace {
 public:
  static std::unique_ptr<OpenFace> Open(const std::string& file, int index);
  ~OpenFace();
  FT_FaceRec_* Face() const { return face_; }

 private:
  OpenFace() = default;
  FT_LibraryRec_* library_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
};

}  // namespace AppleFontApi
