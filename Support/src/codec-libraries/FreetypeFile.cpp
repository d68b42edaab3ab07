// Alone in its object, apart from the codec libraries' files: the programs
// that link missing codec files still open the installed FreeType.
#include "codec-libraries/CodecLibraries.h"

namespace CodecLibraries {

const char* const kFreetypeFile = "libfreetype.so.6";

}  // namespace CodecLibraries
