// Comic-book archives for tests: ZIP files written with minizip and RAR 4
// files written here (stored entries with their checksums; no free tool
// writes RAR). Link minizip and zlib.
#pragma once

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace orlo_test {

struct ArchiveEntry {
  std::string name;
  std::string data;
  // Unix mode bits of the entry (0: a plain file as the archiver decides).
  uint32_t unixMode = 0;
  bool encrypted = false;
  bool directory = false;
  // A declared unpacked size other than the data's (ZIP: raw entries).
  uint64_t declaredSize = UINT64_MAX;
};

constexpr uint32_t kUnixHostByte = 3;

// False when minizip refuses a step.
inline bool WriteZip(const std::string& path, const std::vector<ArchiveEntry>& entries) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return false;
  bool ok = true;
  for (const ArchiveEntry& e : entries) {
    zip_fileinfo info{};
    info.tmz_date = {0, 0, 12, 1, 0, 2024};
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
    if (e.unixMode) info.external_fa = e.unixMode << 16;
    const bool raw = e.declaredSize != UINT64_MAX;
    const int zip64 = raw && e.declaredSize > 0xFFFFFFFFull ? 1 : 0;
    const uLong versionMadeBy = e.unixMode ? (kUnixHostByte << 8) | 20 : 0;
    ok = ok && zipOpenNewFileInZip4_64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       raw ? 0 : Z_DEFLATED, raw ? 0 : Z_DEFAULT_COMPRESSION, raw ? 1 : 0,
                                       -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                       e.encrypted ? "secret" : nullptr, e.encrypted ? crc : 0, versionMadeBy, 0,
                                       zip64) == ZIP_OK;
    if (!e.data.empty())
      ok = ok && zipWriteInFileInZip(zf, e.data.data(), unsigned(e.data.size())) == ZIP_OK;
    ok = ok && (raw ? zipCloseFileInZipRaw64(zf, e.declaredSize, crc) : zipCloseFileInZip(zf)) == ZIP_OK;
  }
  return zipClose(zf, nullptr) == ZIP_OK && ok;
}

namespace rar_detail {

inline void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
// A block: its checksum (low half of the CRC-32 of the rest) before it.
inline std::string Block(const std::string& rest) {
  std::string out;
  Put16(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(rest.data()), uInt(rest.size()))) & 0xFFFF);
  return out + rest;
}

}  // namespace rar_detail

// A RAR 4 archive of stored entries. A directory entry has no data; a
// Unix mode makes the entry's host Unix with those attributes.
inline std::string RarBytes(const std::vector<ArchiveEntry>& entries) {
  using namespace rar_detail;
  constexpr uint8_t kMainHead = 0x73, kFileHead = 0x74, kEndHead = 0x7B;
  constexpr uint32_t kLongBlock = 0x8000, kPassword = 0x04, kDirectory = 0xE0, kEndFlags = 0x4000;
  constexpr uint32_t kDosDirectory = 0x10, kDosArchive = 0x20, kDosTime = 0x58210000;
  constexpr uint8_t kStored = 0x30, kUnpackVersion = 20, kDosHost = 0;
  constexpr uint32_t kMainHeadSize = 13, kFileHeadFixed = 32, kEndHeadSize = 7;
  std::string out("Rar!\x1a\x07\x00", 7);
  std::string main;
  main += char(kMainHead);
  Put16(main, 0);
  Put16(main, kMainHeadSize);
  Put16(main, 0);
  Put32(main, 0);
  out += Block(main);
  for (const ArchiveEntry& e : entries) {
    std::string h;
    h += char(kFileHead);
    uint32_t flags = kLongBlock;
    if (e.encrypted) flags |= kPassword;
    if (e.directory) flags |= kDirectory;
    Put16(h, flags);
    Put16(h, kFileHeadFixed + uint32_t(e.name.size()));
    const uint64_t declared = e.declaredSize == UINT64_MAX ? e.data.size() : e.declaredSize;
    Put32(h, uint32_t(e.data.size()));
    Put32(h, uint32_t(declared));
    h += char(e.unixMode ? kUnixHostByte : kDosHost);
    Put32(h, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()))));
    Put32(h, kDosTime);
    h += char(kUnpackVersion);
    h += char(kStored);
    Put16(h, uint32_t(e.name.size()));
    Put32(h, e.unixMode ? e.unixMode : e.directory ? kDosDirectory : kDosArchive);
    h += e.name;
    out += Block(h) + e.data;
  }
  std::string end;
  end += char(kEndHead);
  Put16(end, kEndFlags);
  Put16(end, kEndHeadSize);
  out += Block(end);
  return out;
}

inline bool WriteRar(const std::string& path, const std::vector<ArchiveEntry>& entries) {
  std::ofstream f(path, std::ios::binary);
  f << RarBytes(entries);
  return bool(f);
}

// An RGB PNG of one colour (0xRRGGBB), as bytes.
inline std::string PngBytes(uint32_t width, uint32_t height, uint32_t rgb) {
  auto be32 = [](std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xFF);
  };
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    be32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  constexpr char kBitDepth = 8, kTrueColour = 2;
  std::string header;
  be32(header, width);
  be32(header, height);
  header += std::string{kBitDepth, kTrueColour, 0, 0, 0};
  std::string raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw += char(0);
    for (uint32_t x = 0; x < width; ++x) raw += std::string{char(rgb >> 16), char((rgb >> 8) & 0xFF), char(rgb & 0xFF)};
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
           uLong(raw.size()));
  packed.resize(packedSize);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

}  // namespace orlo_test
