// The image codec libraries opened at their first use rather than linked:
// a page without such images loads none of them. This library defines the
// functions of libjpeg, OpenJPEG, jbig2dec, giflib and libtiff that the
// decoders call, each going to the library's own.
#pragma once

namespace CodecLibraries {

// Whether the library is installed; the first call opens it. A decoder asks
// before its first call into the library, and without it fails as on
// damaged data. (giflib and libtiff need no asking: their opening functions
// fail without the library.)
bool HaveJpeg();
bool HaveJpeg2000();
bool HaveJbig2();

// The files the libraries are opened from, by the names they are installed
// under. They are defined alone in an object of their own, so that a
// program whose own objects define all five opens those files instead: the
// tests link missing ones (tests/MissingCodecFiles.cpp).
extern const char* const kJpegFile;
extern const char* const kJpeg2000File;
extern const char* const kJbig2File;
extern const char* const kGifFile;
extern const char* const kTiffFile;

}  // namespace CodecLibraries
