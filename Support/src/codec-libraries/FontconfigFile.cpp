// Alone in its object, apart from the codec libraries' files: the programs
// that link missing codec files still open the installed fontconfig.
#include "codec-libraries/CodecLibraries.h"

namespace CodecLibraries {

const char* const kFontconfigFile = "libfontconfig.so.1";

}  // namespace CodecLibraries
