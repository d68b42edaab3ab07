// Alone in its object, apart from the codec libraries' files: the programs
// that link missing codec files still open the installed libpng.
#include "codec-libraries/CodecLibraries.h"

namespace CodecLibraries {

const char* const kPngFile = "libpng16.so.16";

}  // namespace CodecLibraries
