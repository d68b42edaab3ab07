/*
 * Turns an open FreeType face back into the bytes of one sfnt file. Convert runs two steps:
 * ReadTables copies the tables out through FreeType, then FontDataForTables lays out a 12-byte
 * header, one 16-byte record per table and the padded bodies. A failure in either step reaches the
 * caller as a null pointer, whether it arrives as nullopt or as an empty vector. Numbers are
 * written byte by byte, so the output is big-endian on any host.
 */
#include "SfntWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstring>
#include <limits>

namespace AppleFontApi::SfntWriter {

namespace {

constexpr std::uint32_t kCFFTag = 0x43464620;  // "CFF "

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v >> 16);
  Put16(p + 2, v);
}

std::uint64_t Padded(std::uint64_t length) { return (length + 3) & ~std::uint64_t{3}; }

}  // namespace

namespace Details {

std::uint32_t CalcTableCheckSum(const void* data, std::size_t length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; i += 4) {
    std::uint32_t word = 0;
    // Bytes past the end count as zeros, so the sum equals that of the padded table: {0, 0, 0, 1,
    // 0xFF} gives 1 + 0xFF000000 = 0xFF000001.
    for (std::size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < length ? p[i + k] : 0u);
    sum += word;
  }
  return sum;
}

std::uint32_t CalcTableDataRefCheckSum(const Wrappers::DataRef& data) {
  return data ? CalcTableCheckSum(data->data(), data->size()) : 0;
}

std::optional<std::vector<Table>> ReadTables(FT_FaceRec_* face) {
  if (face == nullptr || !FT_IS_SFNT(face)) return std::nullopt;
  FT_ULong count = 0;
  if (FT_Sfnt_Table_Info(face, 0, nullptr, &count) != 0) return std::nullopt;
  std::vector<Table> tables;
  tables.reserve(count);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_ULong tag = 0, length = 0;
    if (FT_Sfnt_Table_Info(face, i, &tag, &length) != 0) continue;
    Table t;
    t.tag = static_cast<std::uint32_t>(tag);
    FT_ULong got = 0;
    // A null buffer with length 0 asks FreeType for the size alone; the second call fills a buffer
    // of exactly that size.
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &got) == 0 && got > 0) {
      t.bytes.resize(got);
      if (FT_Load_Sfnt_Table(face, tag, 0, t.bytes.data(), &got) != 0) t.bytes.clear();
    }
    tables.push_back(std::move(t));
  }
  return tables;
}

std::vector<std::uint8_t> FontDataForTables(const std::vector<Table>& tables) {
  const std::size_t n = tables.size();
  if (n == 0 || n > 0xFFFF) return {};
  // Summed in 64 bits so that it cannot wrap before the limit check below, which also makes each
  // offset fit its 32-bit field.
  std::uint64_t total = 12 + 16 * static_cast<std::uint64_t>(n);
  bool cff = false;
  for (const Table& t : tables) {
    total += Padded(t.bytes.size());
    cff = cff || t.tag == kCFFTag;
  }
  if (total > std::numeric_limits<std::uint32_t>::max()) return {};

  std::vector<std::uint8_t> file(total, 0);
  std::uint32_t power = 1, log2 = 0;
  // Finds the largest power of two not above n. For n = 10, power is 8 and log2 is 3, so the
  // fields become 128, 3 and 160 - 128 = 32.
  while (power * 2 <= n) {
    power *= 2;
    ++log2;
  }
  Put32(&file[0], cff ? 0x4F54544Fu : 0x00010000u);
  Put16(&file[4], static_cast<std::uint32_t>(n));
  Put16(&file[6], 16 * power);
  Put16(&file[8], log2);
  Put16(&file[10], static_cast<std::uint32_t>(16 * n - 16 * power));

  std::uint64_t offset = 12 + 16 * static_cast<std::uint64_t>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Table& t = tables[i];
    std::uint8_t* rec = &file[12 + 16 * i];
    Put32(rec, t.tag);
    Put32(rec + 4, CalcTableCheckSum(t.bytes.data(), t.bytes.size()));
    Put32(rec + 8, static_cast<std::uint32_t>(offset));
    Put32(rec + 12, static_cast<std::uint32_t>(t.bytes.size()));
    // The vector starts zeroed, so padding needs no writing. An empty last table has offset ==
    // file.size(), which must not be indexed.
    if (!t.bytes.empty()) std::memcpy(&file[offset], t.bytes.data(), t.bytes.size());
    offset += Padded(t.bytes.size());
  }
  return file;
}

}  // namespace Details

std::unique_ptr<std::vector<std::uint8_t>> Convert(FT_FaceRec_* face) {
  auto tables = Details::ReadTables(face);
  if (!tables) return nullptr;
  auto file = Details::FontDataForTables(*tables);
  if (file.empty()) return nullptr;
  return std::make_unique<std::vector<std::uint8_t>>(std::move(file));
}

}  // namespace AppleFontApi::SfntWriter
