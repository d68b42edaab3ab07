// giflib is opened at the first GIF file read or written, not linked: no
// other library of the process brings it, and binding it at once (as it is
// built) was a mapping and some sixty symbol lookups at every start for a
// picture format that drawing pages never meets. Each entry point the codec
// calls is defined here and goes to the library's own. Without the library
// no GIF file opens, which the codec reports like any file it cannot read.
#include <gif_lib.h>

#include "codec-libraries/CodecLibraries.h"
#include "opened-library/OpenedLibrary.h"

ORLO_OPENED_LIBRARY(Gif, CodecLibraries::kGifFile, "GIF")

extern "C" {

GifFileType* DGifOpen(void* userPtr, InputFunc readFunc, int* Error) {
  ORLO_OPENED_ENTRY(Gif, DGifOpen);
  if (entry) return entry(userPtr, readFunc, Error);
  if (Error) *Error = D_GIF_ERR_OPEN_FAILED;
  return nullptr;
}
int DGifCloseFile(GifFileType* GifFile, int* ErrorCode) { ORLO_OPENED_FORWARD(Gif, DGifCloseFile, GifFile, ErrorCode); }
int DGifGetRecordType(GifFileType* GifFile, GifRecordType* GifType) {
  ORLO_OPENED_FORWARD(Gif, DGifGetRecordType, GifFile, GifType);
}
int DGifGetImageDesc(GifFileType* GifFile) { ORLO_OPENED_FORWARD(Gif, DGifGetImageDesc, GifFile); }
int DGifGetLine(GifFileType* GifFile, GifPixelType* GifLine, int GifLineLen) {
  ORLO_OPENED_FORWARD(Gif, DGifGetLine, GifFile, GifLine, GifLineLen);
}
int DGifGetExtension(GifFileType* GifFile, int* GifExtCode, GifByteType** GifExtension) {
  ORLO_OPENED_FORWARD(Gif, DGifGetExtension, GifFile, GifExtCode, GifExtension);
}
int DGifGetExtensionNext(GifFileType* GifFile, GifByteType** GifExtension) {
  ORLO_OPENED_FORWARD(Gif, DGifGetExtensionNext, GifFile, GifExtension);
}
int DGifExtensionToGCB(const size_t GifExtensionLength, const GifByteType* GifExtension, GraphicsControlBlock* GCB) {
  ORLO_OPENED_FORWARD(Gif, DGifExtensionToGCB, GifExtensionLength, GifExtension, GCB);
}

GifFileType* EGifOpen(void* userPtr, OutputFunc writeFunc, int* Error) {
  ORLO_OPENED_ENTRY(Gif, EGifOpen);
  if (entry) return entry(userPtr, writeFunc, Error);
  if (Error) *Error = E_GIF_ERR_OPEN_FAILED;
  return nullptr;
}
int EGifCloseFile(GifFileType* GifFile, int* ErrorCode) { ORLO_OPENED_FORWARD(Gif, EGifCloseFile, GifFile, ErrorCode); }
void EGifSetGifVersion(GifFileType* GifFile, const bool gif89) {
  ORLO_OPENED_FORWARD(Gif, EGifSetGifVersion, GifFile, gif89);
}
int EGifPutScreenDesc(GifFileType* GifFile, const int GifWidth, const int GifHeight, const int GifColorRes,
                      const int GifBackGround, const ColorMapObject* GifColorMap) {
  ORLO_OPENED_FORWARD(Gif, EGifPutScreenDesc, GifFile, GifWidth, GifHeight, GifColorRes, GifBackGround, GifColorMap);
}
int EGifPutImageDesc(GifFileType* GifFile, const int GifLeft, const int GifTop, const int GifWidth, const int GifHeight,
                     const bool GifInterlace, const ColorMapObject* GifColorMap) {
  ORLO_OPENED_FORWARD(Gif, EGifPutImageDesc, GifFile, GifLeft, GifTop, GifWidth, GifHeight, GifInterlace, GifColorMap);
}
int EGifPutLine(GifFileType* GifFile, GifPixelType* GifLine, int GifLineLen) {
  ORLO_OPENED_FORWARD(Gif, EGifPutLine, GifFile, GifLine, GifLineLen);
}
int EGifPutExtension(GifFileType* GifFile, const int GifExtCode, const int GifExtLen, const void* GifExtension) {
  ORLO_OPENED_FORWARD(Gif, EGifPutExtension, GifFile, GifExtCode, GifExtLen, GifExtension);
}
size_t EGifGCBToExtension(const GraphicsControlBlock* GCB, GifByteType* GifExtension) {
  ORLO_OPENED_FORWARD(Gif, EGifGCBToExtension, GCB, GifExtension);
}

ColorMapObject* GifMakeMapObject(int ColorCount, const GifColorType* ColorMap) {
  ORLO_OPENED_FORWARD(Gif, GifMakeMapObject, ColorCount, ColorMap);
}
void GifFreeMapObject(ColorMapObject* Object) { ORLO_OPENED_FORWARD(Gif, GifFreeMapObject, Object); }

}  // extern "C"
