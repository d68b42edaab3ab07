#include "FontMemory.h"

#include "SfntWriter.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace AppleFontApi {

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
    std::ifstream in(face->file, std::ios::binary);
    if (!in) return nullptr;
    file = std::make_unique<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                       std::istreambuf_iterator<char>());
    if (in.bad() || file->empty()) return nullptr;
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
