// Rebuilds a standalone sfnt font file from the tables of a FreeType face.
#pragma once

#include "support/FontSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace AppleFontApi::SfntWriter {

struct Table {
  std::uint32_t tag = 0;
  std::vector<std::uint8_t> bytes;
};

// The rebuilt file, or null when the face has no table list.
std::unique_ptr<std::vector<std::uint8_t>> Convert(FT_FaceRec_* face);

namespace Details {

// Sum modulo 2^32 of big-endian 32-bit words, the last one completed with zeros.
std::uint32_t CalcTableCheckSum(const void* data, std::size_t length);
std::uint32_t CalcTableDataRefCheckSum(const Wrappers::DataRef& data);

// The face's tables in the order of its table directory; none for a face
// without one (Type 1, bitmap formats). A table that cannot be read is empty.
std::optional<std::vector<Table>> ReadTables(FT_FaceRec_* face);

// The sfnt file holding the tables in the given order; empty for no tables
// or a file beyond 32-bit offsets.
std::vector<std::uint8_t> FontDataForTables(const std::vector<Table>& tables);

}  // namespace Details
}  // namespace AppleFontApi::SfntWriter
