// The Pages sheet's background and margin operations: a colour, an image
// file, no background, and margins, each one undo step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bl/BLDocument.h"

namespace UI::pages_sheet {

enum class BackgroundOutcome { kDone, kBadArgument, kBadImage };

// The pop-up's titles' keys, shown after the page operations.
const std::vector<const char*>& BackgroundOperationKeys();

// Runs operation `which` (an index into the keys) over the pages; the
// model's refusals pass on as exceptions.
BackgroundOutcome RunBackgroundOperation(size_t which, BLDocument* document, std::vector<uint32_t>& pages,
                                         const std::u16string& argument);

}  // namespace UI::pages_sheet
