// giflib is opened at the first GIF file read or written, not linked: no
// other library of the process brings it, and binding it at once (as it is
// built) was a mapping and some sixty symbol lookups at every start for a
// picture format that drawing pages never meets. Each entry point the codec
// calls is defined here and goes to the library's own. Without the library
// no GIF file opens, which the codec reports like any file it cannot read.
#include <gif_lib.h>

#include "OpenedLibrary.h"

namespace {

constexpr const char* kGifLibrary = "libgif.so.7";

// Opened once and kept for the life of the process.
void* Library() {
    static void* const library = Graphics::OpenedLibrary::Open(kGifLibrary);
    return library;
}

}  // namespace

#define ORLO_GIF_ENTRY(name) \
    static const auto entry = Graphics::OpenedLibrary::Find<decltype(&::name)>(Library(), #name)
#define ORLO_GIF_REQUIRED(name) \
    static const auto entry = Graphics::OpenedLibrary::Required<decltype(&::name)>(Library(), "GIF", #name)

extern "C" {

GifFileType* DGifOpen(void* userPtr, InputFunc readFunc, int* Error) {
    ORLO_GIF_ENTRY(DGifOpen);
    if (entry)
        return entry(userPtr, readFunc, Error);
    if (Error)
        *Error = D_GIF_ERR_OPEN_FAILED;
    return nullptr;
}
int DGifCloseFile(GifFileType* GifFile, int* ErrorCode) {
    ORLO_GIF_REQUIRED(DGifCloseFile);
    return entry(GifFile, ErrorCode);
}
int DGifGetRecordType(GifFileType* GifFile, GifRecordType* GifType) {
    ORLO_GIF_REQUIRED(DGifGetRecordType);
    return entry(GifFile, GifType);
}
int DGifGetImageDesc(GifFileType* GifFile) {
    ORLO_GIF_REQUIRED(DGifGetImageDesc);
    return entry(GifFile);
}
int DGifGetLine(GifFileType* GifFile, GifPixelType* GifLine, int GifLineLen) {
    ORLO_GIF_REQUIRED(DGifGetLine);
    return entry(GifFile, GifLine, GifLineLen);
}
int DGifGetExtension(GifFileType* GifFile, int* GifExtCode, GifByteType** GifExtension) {
    ORLO_GIF_REQUIRED(DGifGetExtension);
    return entry(GifFile, GifExtCode, GifExtension);
}
int DGifGetExtensionNext(GifFileType* GifFile, GifByteType** GifExtension) {
    ORLO_GIF_REQUIRED(DGifGetExtensionNext);
    return entry(GifFile, GifExtension);
}
int DGifExtensionToGCB(const size_t GifExtensionLength, const GifByteType* GifExtension, GraphicsControlBlock* GCB) {
    ORLO_GIF_REQUIRED(DGifExtensionToGCB);
    return entry(GifExtensionLength, GifExtension, GCB);
}

GifFileType* EGifOpen(void* userPtr, OutputFunc writeFunc, int* Error) {
    ORLO_GIF_ENTRY(EGifOpen);
    if (entry)
        return entry(userPtr, writeFunc, Error);
    if (Error)
        *Error = E_GIF_ERR_OPEN_FAILED;
    return nullptr;
}
int EGifCloseFile(GifFileType* GifFile, int* ErrorCode) {
    ORLO_GIF_REQUIRED(EGifCloseFile);
    return entry(GifFile, ErrorCode);
}
void EGifSetGifVersion(GifFileType* GifFile, const bool gif89) {
    ORLO_GIF_REQUIRED(EGifSetGifVersion);
    entry(GifFile, gif89);
}
int EGifPutScreenDesc(GifFileType* GifFile, const int GifWidth, const int GifHeight, const int GifColorRes,
                      const int GifBackGround, const ColorMapObject* GifColorMap) {
    ORLO_GIF_REQUIRED(EGifPutScreenDesc);
    return entry(GifFile, GifWidth, GifHeight, GifColorRes, GifBackGround, GifColorMap);
}
int EGifPutImageDesc(GifFileType* GifFile, const int GifLeft, const int GifTop, const int GifWidth,
                     const int GifHeight, const bool GifInterlace, const ColorMapObject* GifColorMap) {
    ORLO_GIF_REQUIRED(EGifPutImageDesc);
    return entry(GifFile, GifLeft, GifTop, GifWidth, GifHeight, GifInterlace, GifColorMap);
}
int EGifPutLine(GifFileType* GifFile, GifPixelType* GifLine, int GifLineLen) {
    ORLO_GIF_REQUIRED(EGifPutLine);
    return entry(GifFile, GifLine, GifLineLen);
}
int EGifPutExtension(GifFileType* GifFile, const int GifExtCode, const int GifExtLen, const void* GifExtension) {
    ORLO_GIF_REQUIRED(EGifPutExtension);
    return entry(GifFile, GifExtCode, GifExtLen, GifExtension);
}
size_t EGifGCBToExtension(const GraphicsControlBlock* GCB, GifByteType* GifExtension) {
    ORLO_GIF_REQUIRED(EGifGCBToExtension);
    return entry(GCB, GifExtension);
}

ColorMapObject* GifMakeMapObject(int ColorCount, const GifColorType* ColorMap) {
    ORLO_GIF_REQUIRED(GifMakeMapObject);
    return entry(ColorCount, ColorMap);
}
void GifFreeMapObject(ColorMapObject* Object) {
    ORLO_GIF_REQUIRED(GifFreeMapObject);
    entry(Object);
}

}  // extern "C"
