// The image codec libraries, libpng, zlib, libdeflate, fontconfig, FreeType
// and Little CMS, opened at their first use rather than linked: a page
// without such images loads none of them, a drawing no libpng (only picture
// files need it), one without compressed streams neither Flate library, one
// without a font to look up among the installed ones no fontconfig, one
// without text no FreeType, and one whose colours need no profile no Little
// CMS. This library defines the functions of those
// libraries that the decoders, the encoders, the picture files and the font
// code call, each going to the library's own.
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
// Apart from the five, in an object of its own (FontconfigFile.cpp).
extern const char* const kFontconfigFile;
// The same for FreeType (FreetypeFile.cpp), libpng (PngFile.cpp), zlib and
// libdeflate (FlateFiles.cpp), and Little CMS (LcmsFile.cpp).
extern const char* const kFreetypeFile;
extern const char* const kPngFile;
extern const char* const kZlibFile;
extern const char* const kDeflateFile;
extern const char* const kLcmsFile;

}  // namespace CodecLibraries
