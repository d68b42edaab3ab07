// libtiff is opened at the first TIFF file read or written, not linked: it
// brings its own codecs' libraries (LERC, zstd, LZMA, WebP, JBIG), a
// thousand symbol bindings that every process would pay at start-up for a
// format most never meet. Each entry point the codec calls is defined here
// and goes to the library's own. Without the library no TIFF file opens,
// which the codec reports like any file it cannot read.
#include <tiffio.h>

#include <cstdarg>

#include "codec-libraries/CodecLibraries.h"
#include "opened-library/OpenedLibrary.h"

ORLO_OPENED_LIBRARY(Tiff, CodecLibraries::kTiffFile, "TIFF")

// The body of a tag's getter or setter: its arguments after the tag go to
// the library's form that takes them as a list.
#define ORLO_TIFF_FORWARD_ARGUMENTS(listForm) \
  ORLO_OPENED_REQUIRED(Tiff, listForm);       \
  va_list ap;                                 \
  va_start(ap, tag);                          \
  const int result = entry(tif, tag, ap);     \
  va_end(ap);                                 \
  return result

extern "C" {

TIFFOpenOptions* TIFFOpenOptionsAlloc(void) {
  ORLO_OPENED_ENTRY(Tiff, TIFFOpenOptionsAlloc);
  return entry ? entry() : nullptr;
}
void TIFFOpenOptionsFree(TIFFOpenOptions* opts) {
  ORLO_OPENED_ENTRY(Tiff, TIFFOpenOptionsFree);
  if (entry && opts) entry(opts);
}
void TIFFOpenOptionsSetMaxSingleMemAlloc(TIFFOpenOptions* opts, tmsize_t max_single_mem_alloc) {
  ORLO_OPENED_ENTRY(Tiff, TIFFOpenOptionsSetMaxSingleMemAlloc);
  if (entry && opts) entry(opts, max_single_mem_alloc);
}
void TIFFOpenOptionsSetErrorHandlerExtR(TIFFOpenOptions* opts, TIFFErrorHandlerExtR handler,
                                        void* errorhandler_user_data) {
  ORLO_OPENED_ENTRY(Tiff, TIFFOpenOptionsSetErrorHandlerExtR);
  if (entry && opts) entry(opts, handler, errorhandler_user_data);
}
void TIFFOpenOptionsSetWarningHandlerExtR(TIFFOpenOptions* opts, TIFFErrorHandlerExtR handler,
                                          void* warnhandler_user_data) {
  ORLO_OPENED_ENTRY(Tiff, TIFFOpenOptionsSetWarningHandlerExtR);
  if (entry && opts) entry(opts, handler, warnhandler_user_data);
}
TIFF* TIFFOpenExt(const char* name, const char* mode, TIFFOpenOptions* opts) {
  ORLO_OPENED_ENTRY(Tiff, TIFFOpenExt);
  return entry ? entry(name, mode, opts) : nullptr;
}
TIFF* TIFFClientOpenExt(const char* name, const char* mode, thandle_t clientdata, TIFFReadWriteProc readproc,
                        TIFFReadWriteProc writeproc, TIFFSeekProc seekproc, TIFFCloseProc closeproc,
                        TIFFSizeProc sizeproc, TIFFMapFileProc mapproc, TIFFUnmapFileProc unmapproc,
                        TIFFOpenOptions* opts) {
  ORLO_OPENED_ENTRY(Tiff, TIFFClientOpenExt);
  return entry ? entry(name, mode, clientdata, readproc, writeproc, seekproc, closeproc, sizeproc, mapproc, unmapproc,
                       opts)
               : nullptr;
}

void TIFFClose(TIFF* tif) { ORLO_OPENED_FORWARD(Tiff, TIFFClose, tif); }
int TIFFFlush(TIFF* tif) { ORLO_OPENED_FORWARD(Tiff, TIFFFlush, tif); }
uint32_t TIFFDefaultStripSize(TIFF* tif, uint32_t request) {
  ORLO_OPENED_FORWARD(Tiff, TIFFDefaultStripSize, tif, request);
}
int TIFFGetField(TIFF* tif, uint32_t tag, ...) { ORLO_TIFF_FORWARD_ARGUMENTS(TIFFVGetField); }
int TIFFGetFieldDefaulted(TIFF* tif, uint32_t tag, ...) { ORLO_TIFF_FORWARD_ARGUMENTS(TIFFVGetFieldDefaulted); }
int TIFFSetField(TIFF* tif, uint32_t tag, ...) { ORLO_TIFF_FORWARD_ARGUMENTS(TIFFVSetField); }
int TIFFRGBAImageOK(TIFF* tif, char message[1024]) { ORLO_OPENED_FORWARD(Tiff, TIFFRGBAImageOK, tif, message); }
int TIFFReadRGBAImageOriented(TIFF* tif, uint32_t width, uint32_t height, uint32_t* raster, int orientation, int stop) {
  ORLO_OPENED_FORWARD(Tiff, TIFFReadRGBAImageOriented, tif, width, height, raster, orientation, stop);
}
int TIFFIsTiled(TIFF* tif) { ORLO_OPENED_FORWARD(Tiff, TIFFIsTiled, tif); }
int TIFFRGBAImageBegin(TIFFRGBAImage* image, TIFF* tif, int stop, char message[1024]) {
  ORLO_OPENED_FORWARD(Tiff, TIFFRGBAImageBegin, image, tif, stop, message);
}
int TIFFRGBAImageGet(TIFFRGBAImage* image, uint32_t* raster, uint32_t width, uint32_t height) {
  ORLO_OPENED_FORWARD(Tiff, TIFFRGBAImageGet, image, raster, width, height);
}
void TIFFRGBAImageEnd(TIFFRGBAImage* image) { ORLO_OPENED_FORWARD(Tiff, TIFFRGBAImageEnd, image); }
int TIFFWriteScanline(TIFF* tif, void* buf, uint32_t row, uint16_t sample) {
  ORLO_OPENED_FORWARD(Tiff, TIFFWriteScanline, tif, buf, row, sample);
}

}  // extern "C"
