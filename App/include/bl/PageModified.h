// The modified flag of a page that an undoable command changes.
#pragma once

#include <cstdint>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"

namespace bl {

// The flag a command's undo leaves on its page. A save between the do and
// the undo wrote the done state and cleared the flag: the undone page then
// differs from the file and stays marked, or the next save would write the
// page as it was saved and the undo would be lost. Without a save between,
// the page gets back the flag it had before the do (the model keeps a
// page marked until a save in any case).
inline void RestoreModifiedAfterUndo(const ZUVI::Page& page, bool wasModified) {
  if (!page) return;
  uint8_t now = 0;
  ZUVI_DOC(PDPageIsModified)(page.get(), &now);
  ZUVI_DOC(PDPageSetModified)(page.get(), now == 0 || wasModified ? 1 : 0);
}

}  // namespace bl
