// What the two page-background commands share: the mark by which a page's
// background is found again. A background is a marked-content group at the
// top level of the page's content, tagged "Artifact", whose properties say
// /Type /Pagination and /Subtype /Background.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "support-proxy/atoms.h"

namespace edit_logic {

struct BasePagesBackground {
  static inline uint32_t TagAtom = SL::kNoAtom;
  static inline uint32_t TypeAtom = SL::kNoAtom;
  static inline uint32_t TypeNameAtom = SL::kNoAtom;
  static inline uint32_t SubtypeAtom = SL::kNoAtom;
  static inline uint32_t SubtypeNameAtom = SL::kNoAtom;

  // Interns the five names; the module's start-up calls it.
  static void InternAtoms();
  // Whether a top-level element carries the background mark.
  static bool IsBackground(_PDEElementRec* element);
};

}  // namespace edit_logic
