// Alone in its object, apart from the codec libraries' files: the programs
// that link missing codec files still open the installed zlib and libdeflate.
#include "codec-libraries/CodecLibraries.h"

namespace CodecLibraries {

const char* const kZlibFile = "libz.so.1";
const char* const kDeflateFile = "libdeflate.so.0";

}  // namespace CodecLibraries
