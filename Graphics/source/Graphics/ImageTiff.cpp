#include "ImageCodecs.h"

#include <algorithm>
#include <cstring>

#include <tiffio.h>

namespace Graphics::Codecs {

namespace {

struct MemoryFile {
    const uint8_t* data;
    toff_t size;
    toff_t offset;
};

tsize_t ReadProc(thandle_t h, tdata_t buf, tsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    if (n <= 0 || f->offset >= f->size)
        return 0;
    const toff_t count = std::min<toff_t>(toff_t(n), f->size - f->offset);
    std::memcpy(buf, f->data + f->offset, size_t(count));
    f->offset += count;
    return tsize_t(count);
}

tsize_t WriteProc(thandle_t, tdata_t, tsize_t) { return 0; }

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = f->offset;
    else if (whence == SEEK_END)
        base = f->size;
    f->offset = base + off;
    return f->offset;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }
int MapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapProc(thandle_t, tdata_t, toff_t) {}

int QuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Options {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    Options() {
        TIFFOpenOptionsSetErrorHandlerExtR(opts, QuietHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, QuietHandler, nullptr);
        // No single allocation from a damaged directory may be huge.
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kMaxImagePixels) * 4);
    }
    ~Options() { TIFFOpenOptionsFree(opts); }
};

struct Closer {
    TIFF* tif = nullptr;
    ~Closer() {
        if (tif)
            TIFFClose(tif);
    }
};

bool HasAlpha(TIFF* tif) {
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds))
        return false;
    for (uint16_t i = 0; i < count; ++i)
        if (kinds[i] == EXTRASAMPLE_ASSOCALPHA || kinds[i] == EXTRASAMPLE_UNASSALPHA)
            return true;
    return false;
}

}  // namespace

DecodeResult DecodeTiff(const uint8_t* data, size_t size, DecodedImage& out) {
    MemoryFile file{data, toff_t(size), 0};
    Options options;
    Closer closer;
    closer.tif = TIFFClientOpenExt("image", "rm", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                   UnmapProc, options.opts);
    TIFF* tif = closer.tif;
    if (!tif)
        return DecodeResult::Failed;
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        return DecodeResult::Failed;
    if (!FitsBounds(width, height))
        return DecodeResult::TooLarge;
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        return DecodeResult::Failed;
    std::vector<uint32_t> raster(size_t(width) * size_t(height));
    if (!raster.empty() && !TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 1))
        return DecodeResult::Failed;
    out.width = int(width);
    out.height = int(height);
    out.rgba.resize(raster.size() * 4);
    // The reader hands out associated (premultiplied) alpha whatever the
    // file held; bitmaps keep straight alpha.
    const bool alpha = HasAlpha(tif);
    for (size_t i = 0; i < raster.size(); ++i) {
        const uint32_t p = raster[i];
        uint8_t* d = &out.rgba[i * 4];
        const unsigned a = TIFFGetA(p);
        unsigned c[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
        if (alpha && a != 255)
            for (unsigned& v : c)
                v = a ? std::min(255u, (v * 255 + a / 2) / a) : 0;
        d[0] = uint8_t(c[0]);
        d[1] = uint8_t(c[1]);
        d[2] = uint8_t(c[2]);
        d[3] = uint8_t(a);
    }
    float resX = 0, resY = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resX) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &resY) &&
        resX > 0 && resY > 0 && unit != RESUNIT_NONE) {
        const float scale = unit == RESUNIT_CENTIMETER ? 2.54f : 1.0f;
        out.hasResolution = true;
        out.dpiX = resX * scale;
        out.dpiY = resY * scale;
    }
    return DecodeResult::Ok;
}

bool EncodeTiff(const std::string& path, int width, int height, const RowSource& rows) {
    Options options;
    Closer closer;
    closer.tif = TIFFOpenExt(path.c_str(), "w", options.opts);
    TIFF* tif = closer.tif;
    if (!tif)
        return false;
    const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        rows(y, row.data());
        for (int x = 0; x < width; ++x)
            std::swap(row[size_t(x) * 4], row[size_t(x) * 4 + 2]);
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0)
            return false;
    }
    if (!TIFFFlush(tif))
        return false;
    closer.tif = nullptr;
    TIFFClose(tif);
    return true;
}

}  // namespace Graphics::Codecs
