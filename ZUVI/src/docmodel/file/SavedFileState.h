// What a file object describes after a save: the file just written.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "file/XrefTable.h"

namespace Core {

// What the file object describes after a save: the file just written.
struct SSavedFileState {
  std::unique_ptr<CPDF_Xref_Table> table;
  int64_t startxref = 0;
  std::vector<int64_t> xrefOffsets;
  int64_t headerOffset = 0;
  uint32_t nextObjectNumber = 1;
};

}  // namespace Core
