#include "FontMemory.h"

#include "SfntWriter.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A file mapped read-only, as FreeType maps the font files it opens itself:
// the pages come from the system's file cache as they are read, and a face
// reads little of its file.
struct MappedFile {
  void* address = nullptr;
  std::size_t size = 0;
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (address != nullptr) munmap(address, size);
  }
};

// Null when the file cannot be opened, is empty or cannot be mapped.
std::shared_ptr<const MappedFile> MapWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  auto mapped = std::make_shared<MappedFile>();
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    void* address = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (address != MAP_FAILED) {
      mapped->address = address;
      mapped->size = static_cast<std::size_t>(info.st_size);
    }
  }
  close(fd);
  if (mapped->address == nullptr) return nullptr;
  return mapped;
}

// Whether the bytes are an sfnt file of one face: TrueType (either version
// tag) or CFF outlines, not a collection or a compressed web font.
bool IsSingleFaceSfnt(const void* data, std::size_t size) {
  constexpr std::uint32_t kTrueTypeVersion = 0x00010000u;
  constexpr std::uint32_t kAppleTrueType = 0x74727565u;  // "true"
  constexpr std::uint32_t kOpenTypeCff = 0x4F54544Fu;    // "OTTO"
  constexpr std::size_t kHeaderBytes = 12;
  if (size < kHeaderBytes) return false;
  const auto* file = static_cast<const std::uint8_t*>(data);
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
  auto record = std::make_unique<FaceRecord>(std::move(*face));
  auto copied = [&record](std::unique_ptr<std::vector<std::uint8_t>> file) -> std::unique_ptr<FaceFontData> {
    if (!file) return nullptr;
    const void* data = file->data();
    const std::size_t size = file->size();
    return std::unique_ptr<FaceFontData>(
        new FaceFontData(std::move(record), std::shared_ptr<const void>(std::move(file)), data, size));
  };
  // A Type 1 program has no table list to rebuild from: its file is handed
  // out as it is, which FreeType opens from memory as well.
  if (record->format == kFormatPostScript) return copied(ReadWholeFile(record->file));
  // The only face of its file is handed out as installed as well: FreeType
  // reads the same tables from it as from a copy rebuilt table by table, at
  // no cost (rebuilding an installed CJK face of several megabytes took
  // about 17 ms, which every thread drawing a page in it waited for). A
  // face of a collection, or of a file in another wrapping, is rebuilt into
  // a file of its own.
  if (record->index == 0) {
    if (std::shared_ptr<const MappedFile> mapped = MapWholeFile(record->file);
        mapped && IsSingleFaceSfnt(mapped->address, mapped->size)) {
      const void* data = mapped->address;
      const std::size_t size = mapped->size;
      return std::unique_ptr<FaceFontData>(new FaceFontData(std::move(record), std::move(mapped), data, size));
    }
  }
  return copied(SfntWriter::Convert(open->Face()));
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
