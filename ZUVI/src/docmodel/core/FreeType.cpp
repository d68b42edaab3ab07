/*
 * Holds one FreeType library handle from construction to destruction.
 */
#include "core/FreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "util/Exception.h"

namespace Core {

CFree_Type::CFree_Type() {
  FT_Library library = nullptr;
  // A throw here skips the destructor, so nothing is released.
  if (FT_Init_FreeType(&library) != 0) throw Exception("FreeType cannot be started", 0);
  library_ = library;
}

CFree_Type::~CFree_Type() {
  if (library_) FT_Done_FreeType(library_);
}

}  // namespace Core
