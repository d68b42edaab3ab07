// FreeType's start, alone in its object: a program that makes the start fail
// on demand defines its own and passes on to the library's, and the rest of
// the functions (FreetypeLibrary.cpp) still come from here. Without the
// library no FreeType handle is made, so no face either.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "codec-libraries/CodecLibraries.h"
#include "opened-library/OpenedLibrary.h"

ORLO_OPENED_LIBRARY(Freetype, CodecLibraries::kFreetypeFile, "FreeType")

extern "C" FT_Error FT_Init_FreeType(FT_Library* library) {
  ORLO_OPENED_ENTRY(Freetype, FT_Init_FreeType);
  if (!entry) {
    *library = nullptr;
    return FT_Err_Cannot_Open_Resource;
  }
  return entry(library);
}
