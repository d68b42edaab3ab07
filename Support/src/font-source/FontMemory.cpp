#include "FontMemory.h"

#include "SfntWriter.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace AppleFontApi {

namespace {

// The whole file, or null when it cannot be read or is empty.
std::unique_ptr<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return nullptr;
  const std::streamoff size = in.tellg();
  if (size <= 0) return nullptr;
  auto file = std::make_unique<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(file->data()), size)) return nullptr;
  return file;
}

// Whether the bytes are an sfnt file of one face: TrueType (either version
// tag) or CFF outlines, not a collection or a compressed web font.
bool IsSingleFaceSfnt(const std::vector<std::uint8_t>& file) {
  constexpr std::uint32_t kTrueTypeVersion = 0x00010000u;
  constexpr std::uint32_t kAppleTrueType = 0x74727565u;  // "true"
  constexpr std::uint32_t kOpenTypeCff = 0x4F54544Fu;    // "OTTO"
  constexpr std::size_t kHeaderBytes = 12;
  if (file.size() < kHeaderBytes) return false;
  const std::uint32_t version = std::uint32_t(file[0]) << 24 | std::uint32_t(file[1]) << 16 |
                                std::uint32_t(file[2]) << 8 | std::uint32_t(file[3]);
  return version == kTrueTypeVersion || version == kAppleTrueType || version == kOpenTypeCff;
}

}  // namespace

std::unique_ptr<FaceFontData> FaceFontData::CreateInstance(const std::string& psName, _FcConfig* config) {
  auto face = FindFace(config, psName);
  if (!face) face = FindFaceByFullName(config, psName);
  if (!face) return nullptr;
  auto open = OpenFace::Open(face->file, face->index);
  if (!open) return nullptr;
  std::unique_ptr<std::vector<std::uint8_t>> file;
  if (face->format == kFormatPostScript) {
    // A Type 1 program has no table list to rebuild from: its file is handed
    // out as it is, which FreeType opens from memory as well.
    file = ReadWholeFile(face->file);
  } else if (face->index == 0) {
    // The only face of its file is handed out as installed as well: FreeType
    // reads the same tables from it as from a copy rebuilt table by table,
    // in a fraction of the time (rebuilding an installed CJK face of several
    // megabytes took about 17 ms, which every thread drawing a page in it
    // waited for). A face of a collection, or of a file in another wrapping,
    // is rebuilt into a file of its own.
    file = ReadWholeFile(face->file);
    if (file && !IsSingleFaceSfnt(*file)) file = SfntWriter::Convert(open->Face());
  } else {
    file = SfntWriter::Convert(open->Face());
  }
  if (!file) return nullptr;
  return std::unique_ptr<FaceFontData>(
      new FaceFontData(std::make_unique<FaceRecord>(std::move(*face)), std::move(file)));
}

std::unique_ptr<IFontMemory> FontMemoryFactory::CreateRawFontMemoryByName(const std::string& psName,
                                                                          _FcConfig* config) {
  auto data = FaceFontData::CreateInstance(psName, config);
  if (!data) return nullptr;
  return std::make_unique<FontMemoryWithData>(std::move(data));
}

std::unique_ptr<IFontMemory> FontMemoryProvider::FontMemoryByName(const std::string& name) const {
  return FontMemoryFactory::CreateRawFontMemoryByName(name, config_);
}

std::unique_ptr<IFontMemory> FontMemoryProvider::FontMemoryByName(const std::wstring& name) const {
  try {
    const IFontMemoryProvider& self = *this;
    return self.FontMemoryByName(Utf32ToUtf8(name));
  } catch (...) {
    return nullptr;
  }
}

std::string Utf32ToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    const auto c = static_cast<std::uint32_t>(wc);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) throw std::range_error("not a Unicode scalar value");
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace AppleFontApi
