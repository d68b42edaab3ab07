// Test fontconfig configurations over installed fonts, so that results do
// not depend on the fonts of the machine.
#pragma once

#include "SfntWriter.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fonttest {

namespace fs = std::filesystem;

// Builds throwaway fontconfig setups on disk and helps tests take font files apart and join them.
// Constructing TestFonts makes a temporary folder, fills it with links, a copied bitmap face and a
// collection from BuildCollection, then calls WriteConfig; the resulting conf is what LoadConfig
// takes. BuildCollection reads each source font through TablesOf and packs the tables with the
// big-endian helpers. The files last only as long as the TestFonts object, since its TempDir
// removes the folder.
inline const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";
inline const char* kLiberation = "/usr/share/fonts/truetype/liberation2/";
inline const char* kUrwOpenType = "/usr/share/fonts/opentype/urw-base35/";
inline const char* kUrwType1 = "/usr/share/fonts/type1/urw-base35/";

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so it needs a writable string, and
    // path_ is set only after it succeeds.
    std::string templ = (fs::temp_directory_path() / "orlo-fonts-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = templ;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor. Symbolic
    // links are removed without following them, so the installed fonts stay.
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

inline std::vector<std::uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Each byte is widened before its shift, because a promoted int would overflow for a first byte
  // of 0x80 or more. at() throws when fewer than four bytes remain. The bytes 00 01 00 00 give
  // 65536.
  return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 |
         b.at(at + 3);
}
inline std::uint16_t Be16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) << 8 | b.at(at + 1));
}
inline void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

// The result is an empty list when the face cannot be opened or its tables cannot be read.
inline std::vector<AppleFontApi::SfntWriter::Table> TablesOf(const std::string& file, int index = 0) {
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  FT_Face face = nullptr;
  std::vector<AppleFontApi::SfntWriter::Table> tables;
  if (FT_New_Face(lib, file.c_str(), index, &face) == 0) {
    tables = AppleFontApi::SfntWriter::Details::ReadTables(face).value_or(tables);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return tables;
}

// A TrueType collection of the first faces of the given files.
inline std::vector<std::uint8_t> BuildCollection(const std::vector<std::string>& files) {
  std::vector<std::vector<AppleFontApi::SfntWriter::Table>> fonts;
  for (const auto& f : files) fonts.push_back(TablesOf(f));
  std::vector<std::uint8_t> out;
  Put32(out, 0x74746366);  // "ttcf"
  Put32(out, 0x00010000);
  Put32(out, static_cast<std::uint32_t>(fonts.size()));
  // Offsets in a collection count from the start of the whole file, so the size of everything
  // before the table data is worked out first. Two fonts with 10 and 12 tables put the directories
  // at 20 and the data at 20 + 172 + 204 = 396.
  std::size_t dirs = 12 + 4 * fonts.size();
  std::size_t tablesAt = dirs;
  for (const auto& t : fonts) tablesAt += 12 + 16 * t.size();
  std::vector<std::uint8_t> body;
  std::vector<std::uint8_t> directories;
  for (const auto& tables : fonts) {
    Put32(out, static_cast<std::uint32_t>(dirs + directories.size()));
    // This font supplies only its 12-byte header and, below, the checksum of each record. Its
    // records must be in the order of tables, since record i is read for table i.
    const auto header = AppleFontApi::SfntWriter::Details::FontDataForTables(tables);
    directories.insert(directories.end(), header.begin(), header.begin() + 12);
    for (std::size_t i = 0; i < tables.size(); ++i) {
      const auto& t = tables[i];
      Put32(directories, t.tag);
      Put32(directories, Be32(header, 12 + 16 * i + 4));
      Put32(directories, static_cast<std::uint32_t>(tablesAt + body.size()));
      Put32(directories, static_cast<std::uint32_t>(t.bytes.size()));
      body.insert(body.end(), t.bytes.begin(), t.bytes.end());
      // Pads to a multiple of four so that the next table starts aligned: 5 bytes grow to 8. The
      // length recorded above stays unpadded.
      body.resize((body.size() + 3) & ~std::size_t{3}, 0);
    }
  }
  out.insert(out.end(), directories.begin(), directories.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A configuration file listing the given font folders, with its own cache.
inline fs::path WriteConfig(const fs::path& dir, const std::vector<fs::path>& fontDirs,
                            const std::string& extra = {}) {
  fs::path conf = dir / "fonts.conf";
  std::ofstream out(conf);
  out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
  for (const auto& d : fontDirs) out << "  <dir>" << d.string() << "</dir>\n";
  // The cache goes away with dir. The extra text lands directly inside the root element, so it
  // must be made of complete elements.
  out << "  <cachedir>" << (dir / "cache").string() << "</cachedir>\n" << extra << "</fontconfig>\n";
  return conf;
}

// FcConfigCreate starts empty, so the system's configuration plays no part unless conf includes
// it. The build step scans the folders and applies scan rules. The caller owns the result and
// releases it with FcConfigDestroy.
inline FcConfig* LoadConfig(const fs::path& conf) {
  FcConfig* config = FcConfigCreate();
  if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    throw std::runtime_error("fontconfig configuration not loaded: " + conf.string());
  }
  return config;
}

// The test font set: a folder of links to chosen installed files, a
// collection made of two of them, a Type 1 face whose name no sfnt file
// shares, and a bitmap face. One style name is rewritten to lower case at
// scan time.
struct TestFonts {
  TempDir dir;
  fs::path conf;

  TestFonts() {
    const fs::path fonts = dir.Path() / "fonts";
    fs::create_directories(fonts);
    const std::string links[] = {
        std::string(kLiberation) + "LiberationSans-Regular.ttf",
        std::string(kLiberation) + "LiberationSans-Bold.ttf",
        std::string(kLiberation) + "LiberationSerif-Italic.ttf",
        std::string(kLiberation) + "LiberationSerif-BoldItalic.ttf",
        std::string(kDejaVu) + "DejaVuSans.ttf",
        std::string(kDejaVu) + "DejaVuSans-Bold.ttf",
        std::string(kUrwOpenType) + "NimbusSans-Regular.otf",
        std::string(kUrwOpenType) + "NimbusSans-Bold.otf",
        std::string(kUrwOpenType) + "URWBookman-Light.otf",
        std::string(kUrwType1) + "NimbusSans-Regular.t1",  // shares its name with the .otf
        std::string(kUrwType1) + "NimbusRoman-Regular.t1",
    };
    // A link can be made to a missing target, so a font that is not installed does not raise an
    // exception here.
    for (const auto& l : links) fs::create_symlink(l, fonts / fs::path(l).filename());
    fs::copy_file(fs::path(ORLO_FONT_TEST_DATA) / "OrloBitmap.bdf", fonts / "OrloBitmap.bdf");
    WriteFile(fonts / "MonoPair.ttc", BuildCollection({std::string(kLiberation) + "LiberationMono-Regular.ttf",
                                                       std::string(kDejaVu) + "DejaVuSansMono-Bold.ttf"}));
    conf = WriteConfig(dir.Path(), {fonts},
                       "  <match target=\"scan\">\n"
                       "    <test name=\"postscriptname\"><string>LiberationSerif-BoldItalic</string></test>\n"
                       "    <edit name=\"style\" mode=\"assign\"><string>bold italic</string></edit>\n"
                       "  </match>\n");
  }
};

}  // namespace fonttest
