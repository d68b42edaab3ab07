/*
 * Decodes TIFF data from memory to straight RGBA and encodes callback rows to an LZW-compressed
 * file, using libtiff. Reading goes through client callbacks over a memory block with its own
 * offset. The decoder checks size and format, then either converts the whole image at once or,
 * when sampling is needed, goes through it in bands and keeps selected rows and columns.
 * Resolution is taken last, once the pixels have succeeded. Small owner types close the handle and
 * free the options on early returns.
 */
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
    // The offset may lie beyond the end after a seek; testing it here keeps the subtraction below
    // from wrapping.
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
    // Offsets are unsigned, so a backward move arrives as a huge value and the addition wraps to
    // the right place. Positions past the end are allowed and simply read as no data.
    f->offset = base + off;
    return f->offset;
}

// The bytes belong to the caller, so closing releases nothing.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }
// Zero means no mapping is available, which leaves libtiff to fetch everything through ReadProc.
int MapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapProc(thandle_t, tdata_t, toff_t) {}

// A non-zero result tells libtiff the message has been dealt with, so its global handlers stay
// silent.
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Words of one band of rows read at a time from a large file.
constexpr uint64_t kBandWords = uint64_t(1) << 24;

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

// Holds the open handle until scope ends. Code that closes the file itself must clear the pointer
// first, or it would be closed twice.
struct Closer {
    TIFF* tif = nullptr;
    ~Closer() {
        if (tif)
            TIFFClose(tif);
    }
};

// Only extra samples declared as associated or unassociated alpha count; an extra channel of
// unspecified meaning does not. The array belongs to libtiff and is not freed here.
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

// The reader's RGBA words, which hold associated (premultiplied) alpha
// whatever the file held, as straight RGBA bytes.
void ToStraight(const uint32_t* words, size_t count, bool alpha, uint8_t* d) {
    for (size_t i = 0; i < count; ++i, d += 4) {
        const uint32_t p = words[i];
        const unsigned a = TIFFGetA(p);
        unsigned c[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
        // Divides the alpha back out with rounding: v = 64 at a = 128 gives (16320 + 64) / 128 =
        // 128. Zero alpha yields black instead of a division by zero, and the minimum catches
        // colours larger than their alpha.
        if (alpha && a != 255)
            for (unsigned& v : c)
                v = a ? std::min(255u, (v * 255 + a / 2) / a) : 0;
        d[0] = uint8_t(c[0]);
        d[1] = uint8_t(c[1]);
        d[2] = uint8_t(c[2]);
        d[3] = uint8_t(a);
    }
}

DecodeResult ReadWhole(TIFF* tif, uint32_t width, uint32_t height, bool alpha, DecodedImage& out) {
    std::vector<uint32_t> raster(size_t(width) * size_t(height));
    // The last argument makes libtiff stop at the first read error, so a damaged strip fails the
    // image. Rows are requested top first, matching the output order.
    if (!raster.empty() && !TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 1))
        return DecodeResult::Failed;
    out.width = int(width);
    out.height = int(height);
    out.rgba.resize(raster.size() * 4);
    ToStraight(raster.data(), raster.size(), alpha, out.rgba.data());
    return DecodeResult::Ok;
}

// The flag is set only after a successful begin, so the end call never sees a structure that was
// not set up.
struct RgbaImage {
    TIFFRGBAImage image{};
    bool begun = false;
    ~RgbaImage() {
        if (begun)
            TIFFRGBAImageEnd(&image);
    }
};

// Over the pixel bound: bands of rows, each read on its own and only its
// kept rows and columns taken. The bands follow the file's rows, so only a
// file stored top row first is read this way.
DecodeResult ReadSampled(TIFF* tif, bool alpha, DecodedImage& out) {
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    if (orientation != ORIENTATION_TOPLEFT)
        return DecodeResult::TooLarge;
    RgbaImage rgba;
    char message[1024] = {};
    if (!TIFFRGBAImageBegin(&rgba.image, tif, 1, message))
        return DecodeResult::Failed;
    rgba.begun = true;
    // The begin call leaves a bottom-up request in place, which would turn each band upside down.
    rgba.image.req_orientation = ORIENTATION_TOPLEFT;
    const uint32_t width = rgba.image.width, height = rgba.image.height;
    SampledRows sampled;
    if (!sampled.Begin(width, height, out))
        return DecodeResult::TooLarge;
    uint32_t band = 0;
    // Bands follow the file's strips or tile rows, so that one is not decoded again for every few
    // rows.
    if (!TIFFGetFieldDefaulted(tif, TIFFIsTiled(tif) ? TIFFTAG_TILELENGTH : TIFFTAG_ROWSPERSTRIP, &band) || band == 0)
        band = 1;
    // Limits the memory for a band: at a width of 100000, 16777216 / 100000 allows 167 rows. A
    // file without a strip height reports a huge default, which is cut down here too; the inner
    // maximum keeps at least one row.
    band = uint32_t(std::clamp<uint64_t>(band, 1, std::max<uint64_t>(1, kBandWords / width)));
    std::vector<uint32_t> raster(size_t(width) * band);
    std::vector<uint8_t> row(size_t(width) * 4);
    for (uint32_t top = 0; top < height; top += band) {
        // The last band may be shorter: 1000 rows in bands of 300 end with one of 100.
        const uint32_t rows = std::min(band, height - top);
        rgba.image.row_offset = int(top);
        rgba.image.col_offset = 0;
        if (!TIFFRGBAImageGet(&rgba.image, raster.data(), width, rows))
            return DecodeResult::Failed;
        for (uint32_t r = 0; r < rows; ++r) {
            if (!sampled.Wants(top + r))
                continue;
            ToStraight(raster.data() + size_t(r) * width, width, alpha, row.data());
            sampled.Put(top + r, row.data());
        }
    }
    return DecodeResult::Ok;
}

}  // namespace

DecodeResult DecodeTiff(const uint8_t* data, size_t size, DecodedImage& out) {
    // Outlives the handle, since locals are destroyed in reverse order and closing still calls
    // back with this object.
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
    if (!FitsSides(width, height))
        return DecodeResult::TooLarge;
    char message[1024] = {};
    // Asks whether libtiff's RGBA conversion supports this layout before any pixel memory is
    // allocated.
    if (!TIFFRGBAImageOK(tif, message))
        return DecodeResult::Failed;
    const bool alpha = HasAlpha(tif);
    const DecodeResult read =
        SampleStep(width, height) == 1 ? ReadWhole(tif, width, height, alpha, out) : ReadSampled(tif, alpha, out);
    if (read != DecodeResult::Ok)
        return read;
    float resX = 0, resY = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Missing or non-positive densities do not fail the decode; the resolution just stays unset.
    // Per-centimetre values are scaled, so 118 becomes 299.72 dpi.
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
    // Opening for writing empties an existing file, so a later failure leaves a partial one at
    // this path.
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
    // The suggested strip height depends on the bytes per row, so it is requested after width, bit
    // depth and sample count are set.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        rows(y, row.data());
        // Exchanges blue and red to match the RGB layout declared above. The buffer is refilled
        // for each row, so changing it in place is harmless.
        for (int x = 0; x < width; ++x)
            std::swap(row[size_t(x) * 4], row[size_t(x) * 4 + 2]);
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0)
            return false;
    }
    // TIFFClose returns nothing, so pending data is flushed first, where a write failure can still
    // be reported.
    if (!TIFFFlush(tif))
        return false;
    // Ownership is given up before the explicit close, so the destructor does not close the handle
    // again.
    closer.tif = nullptr;
    TIFFClose(tif);
    return true;
}

}  // namespace Graphics::Codecs
