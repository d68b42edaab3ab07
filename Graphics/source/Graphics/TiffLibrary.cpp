// libtiff is opened at the first TIFF file read or written, not linked: it
// brings its own codecs' libraries (LERC, zstd, LZMA, WebP, JBIG), a
// thousand symbol bindings that every process would pay at start-up for a
// format most never meet. Each entry point the codec calls is defined here
// and goes to the library's own. Without the library no TIFF file opens,
// which the codec reports like any file it cannot read.
#include <tiffio.h>

#include <cstdarg>

#include "OpenedLibrary.h"

namespace {

constexpr const char* kTiffLibrary = "libtiff.so.6";

// Opened once and kept for the life of the process.
void* Library() {
    // Initialising a function's static is thread-safe, so threads that meet their first TIFF
    // together share one handle.
    static void* const library = Graphics::OpenedLibrary::Open(kTiffLibrary);
    return library;
}

}  // namespace

// decltype only names the type declared in tiffio.h and makes no reference to the symbol, so
// nothing has to be linked. Each function has its own static entry, looked up at its first call.
// This form is for functions that test the entry for null and can do without it.
#define ORLO_TIFF_ENTRY(name) \
    static const auto entry = Graphics::OpenedLibrary::Find<decltype(&::name)>(Library(), #name)
// For functions that work on a file or image already opened through the library. They call entry
// with no null test, so Required must never hand one back.
#define ORLO_TIFF_REQUIRED(name) \
    static const auto entry = Graphics::OpenedLibrary::Required<decltype(&::name)>(Library(), "TIFF", #name)

extern "C" {

// Null when the entry is not found. The setters and the release below ignore null options, so a
// caller can go through the whole sequence and learn of the failure from the open call.
TIFFOpenOptions* TIFFOpenOptionsAlloc(void) {
    ORLO_TIFF_ENTRY(TIFFOpenOptionsAlloc);
    return entry ? entry() : nullptr;
}
void TIFFOpenOptionsFree(TIFFOpenOptions* opts) {
    ORLO_TIFF_ENTRY(TIFFOpenOptionsFree);
    if (entry && opts)
        entry(opts);
}
void TIFFOpenOptionsSetMaxSingleMemAlloc(TIFFOpenOptions* opts, tmsize_t max_single_mem_alloc) {
    ORLO_TIFF_ENTRY(TIFFOpenOptionsSetMaxSingleMemAlloc);
    if (entry && opts)
        entry(opts, max_single_mem_alloc);
}
void TIFFOpenOptionsSetErrorHandlerExtR(TIFFOpenOptions* opts, TIFFErrorHandlerExtR handler,
                                        void* errorhandler_user_data) {
    ORLO_TIFF_ENTRY(TIFFOpenOptionsSetErrorHandlerExtR);
    if (entry && opts)
        entry(opts, handler, errorhandler_user_data);
}
void TIFFOpenOptionsSetWarningHandlerExtR(TIFFOpenOptions* opts, TIFFErrorHandlerExtR handler,
                                          void* warnhandler_user_data) {
    ORLO_TIFF_ENTRY(TIFFOpenOptionsSetWarningHandlerExtR);
    if (entry && opts)
        entry(opts, handler, warnhandler_user_data);
}
TIFF* TIFFOpenExt(const char* name, const char* mode, TIFFOpenOptions* opts) {
    ORLO_TIFF_ENTRY(TIFFOpenExt);
    // Null is also libtiff's own answer for a file it cannot open, so callers need one test for
    // both cases.
    return entry ? entry(name, mode, opts) : nullptr;
}
TIFF* TIFFClientOpenExt(const char* name, const char* mode, thandle_t clientdata, TIFFReadWriteProc readproc,
                        TIFFReadWriteProc writeproc, TIFFSeekProc seekproc, TIFFCloseProc closeproc,
                        TIFFSizeProc sizeproc, TIFFMapFileProc mapproc, TIFFUnmapFileProc unmapproc,
                        TIFFOpenOptions* opts) {
    // When the entry is not found none of the callbacks runs, closeproc included, so clientdata is
    // still the caller's to release.
    ORLO_TIFF_ENTRY(TIFFClientOpenExt);
    return entry ? entry(name, mode, clientdata, readproc, writeproc, seekproc, closeproc, sizeproc, mapproc,
                         unmapproc, opts)
                 : nullptr;
}

void TIFFClose(TIFF* tif) {
    ORLO_TIFF_REQUIRED(TIFFClose);
    entry(tif);
}
int TIFFFlush(TIFF* tif) {
    ORLO_TIFF_REQUIRED(TIFFFlush);
    return entry(tif);
}
uint32_t TIFFDefaultStripSize(TIFF* tif, uint32_t request) {
    ORLO_TIFF_REQUIRED(TIFFDefaultStripSize);
    return entry(tif, request);
}
int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
    // C variadic arguments cannot be passed on to another variadic function, so the lookup is for
    // the library's va_list form, not for the name of this function. The arguments go through
    // unread; the tag tells the library their types.
    ORLO_TIFF_REQUIRED(TIFFVGetField);
    va_list ap;
    va_start(ap, tag);
    // Kept in a variable because va_end has to run before the function returns.
    const int result = entry(tif, tag, ap);
    va_end(ap);
    return result;
}
int TIFFGetFieldDefaulted(TIFF* tif, uint32_t tag, ...) {
    ORLO_TIFF_REQUIRED(TIFFVGetFieldDefaulted);
    va_list ap;
    va_start(ap, tag);
    const int result = entry(tif, tag, ap);
    va_end(ap);
    return result;
}
int TIFFSetField(TIFF* tif, uint32_t tag, ...) {
    // As in TIFFGetField, the va_list form is looked up. Small integers and floats arrive already
    // promoted to int and double, as in a direct call.
    ORLO_TIFF_REQUIRED(TIFFVSetField);
    va_list ap;
    va_start(ap, tag);
    const int result = entry(tif, tag, ap);
    va_end(ap);
    return result;
}
int TIFFRGBAImageOK(TIFF* tif, char message[1024]) {
    ORLO_TIFF_REQUIRED(TIFFRGBAImageOK);
    return entry(tif, message);
}
int TIFFReadRGBAImageOriented(TIFF* tif, uint32_t width, uint32_t height, uint32_t* raster, int orientation,
                              int stop) {
    ORLO_TIFF_REQUIRED(TIFFReadRGBAImageOriented);
    return entry(tif, width, height, raster, orientation, stop);
}
int TIFFIsTiled(TIFF* tif) {
    ORLO_TIFF_REQUIRED(TIFFIsTiled);
    return entry(tif);
}
// The image record is the caller's memory but is filled in by the library, so its layout in
// tiffio.h must be the one the library was built with. A successful begin is paired with
// TIFFRGBAImageEnd, which releases what the library attached to the record.
int TIFFRGBAImageBegin(TIFFRGBAImage* image, TIFF* tif, int stop, char message[1024]) {
    ORLO_TIFF_REQUIRED(TIFFRGBAImageBegin);
    return entry(image, tif, stop, message);
}
int TIFFRGBAImageGet(TIFFRGBAImage* image, uint32_t* raster, uint32_t width, uint32_t height) {
    ORLO_TIFF_REQUIRED(TIFFRGBAImageGet);
    return entry(image, raster, width, height);
}
void TIFFRGBAImageEnd(TIFFRGBAImage* image) {
    ORLO_TIFF_REQUIRED(TIFFRGBAImageEnd);
    entry(image);
}
int TIFFWriteScanline(TIFF* tif, void* buf, uint32_t row, uint16_t sample) {
    ORLO_TIFF_REQUIRED(TIFFWriteScanline);
    return entry(tif, buf, row, sample);
}

}  // extern "C"
