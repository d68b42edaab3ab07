// Files that are not there, for the programs that test the decoders without
// their libraries. Linked in as an object, these take the place of the
// library's own names (CodecLibraries.h).
#include "codec-libraries/CodecLibraries.h"

namespace CodecLibraries {

const char* const kJpegFile = "liborlo-missing-jpeg.so";
const char* const kJpeg2000File = "liborlo-missing-openjp2.so";
const char* const kJbig2File = "liborlo-missing-jbig2dec.so";
const char* const kGifFile = "liborlo-missing-gif.so";
const char* const kTiffFile = "liborlo-missing-tiff.so";

}  // namespace CodecLibraries
