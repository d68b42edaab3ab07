// Alone in its object, apart from the codec libraries' files: the programs
// that link missing codec files still open the installed Little CMS.
#include "codec-libraries/CodecLibraries.h"

namespace CodecLibraries {

const char* const kLcmsFile = "liblcms2.so.2";

}  // namespace CodecLibraries
