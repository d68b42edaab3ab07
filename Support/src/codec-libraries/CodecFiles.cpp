// Alone in its object: see CodecLibraries.h.
#include "codec-libraries/CodecLibraries.h"

namespace CodecLibraries {

const char* const kJpegFile = "libjpeg.so.62";
const char* const kJpeg2000File = "libopenjp2.so.7";
const char* const kJbig2File = "libjbig2dec.so.0";
const char* const kGifFile = "libgif.so.7";
const char* const kTiffFile = "libtiff.so.6";

}  // namespace CodecLibraries
