// The page an undoable annotation command works on, found again at each run.
#pragma once

#include <cstdint>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"

namespace bl {

// What a run answers when its page has left the document.
inline constexpr int32_t kCommandPageGone = PDResultNotFound;

// Where the command's page stands in its document now. Pages put in or moved
// since the command was made shift its index, and the views must be told of
// the page they show, not of the one that took the old index. A page that
// left the document (deleted by a plug-in or a script, outside the undo
// history) answers false: a run must then leave its annotation alone, since
// a widget put back on a page that no longer shows is a change the user can
// neither see nor save, and the field would keep a widget nowhere.
inline bool FindCommandPage(const ZUVI::Page& page, uint32_t* index) {
  if (!page) return false;
  int32_t at = -1;
  if (ZUVI_DOC(PDPageGetIndex)(page.get(), &at) != PDResultOK || at < 0) return false;
  *index = static_cast<uint32_t>(at);
  return true;
}

}  // namespace bl
