// Images over the decoded-pixel bound are read from every k-th row and
// column. The files are written here, row by row, so that no test holds a
// whole large picture in memory; each format's own library writes them.
#include "ImageCodecs.h"

#include <Graphics/Bitmap.h>

#include <gtest/gtest.h>

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

using namespace Graphics;
namespace fs = std::filesystem;

namespace {

// Just over 2^26 pixels: kept as every second sample, 4097 x 4097.
constexpr int kSide = 8193;
constexpr int kStep = 2;
// Rounds up, since samples start at 0 and the last column counts too: columns 0, 2, ..., 8192 of
// 8193 make (8193 + 1) / 2 = 4097. Rounding down would expect 4096.
constexpr int kKept = (kSide + kStep - 1) / kStep;
// Flat squares of this side survive JPEG's blocks nearly unchanged.
constexpr int kJpegSquare = 16;
constexpr int kJpegTolerance = 4;
constexpr int kJpegQuality = 95;
constexpr int kPaletteSize = 256;

struct Rgb {
    int r, g, b;
};

// Neighbouring pixels differ, so a reader that is one sample off cannot match: (2, 0) gives red 6
// and blue 2, while (3, 0) gives red 9 and blue 3.
Rgb Pattern(int x, int y) { return {(x * 3 + y) & 0xFF, (y * 5 + x / 7) & 0xFF, (x ^ y) & 0xFF}; }
// A step right adds 1 and a step down adds 3, modulo 256, so a shifted column or row shows as
// another palette entry.
int PaletteIndex(int x, int y) { return (x + 3 * y) % kPaletteSize; }
Rgb PaletteColour(int i) { return {i, 255 - i, (i * 7) & 0xFF}; }
// The colour depends only on which square holds the pixel. For (32, 16), bx is 2 and by is 1,
// which gives 74, 53, 33.
Rgb Square(int x, int y) {
    const int bx = x / kJpegSquare, by = y / kJpegSquare;
    return {(bx * 37) & 0xFF, (by * 53) & 0xFF, ((bx + by) * 11) & 0xFF};
}

// Widens byte by byte, which is enough for the ASCII names used here.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The writers return void because ASSERT_ macros need it. A failed one leaves only the writer, so
// the calling test has to check HasFatalFailure.
void WritePng(const fs::path& path, bool interlaced) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Given whole rows, the library picks each pass's pixels itself.
    const int passes = png_set_interlace_handling(png);
    std::vector<png_byte> row(size_t(kSide) * 3);
    // Adam7 takes 7 passes and a plain file 1. Each pass wants every row again, so the rows are
    // computed anew from Pattern instead of being kept.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const Rgb c = Pattern(x, y);
                row[size_t(x) * 3] = png_byte(c.r), row[size_t(x) * 3 + 1] = png_byte(c.g),
                                row[size_t(x) * 3 + 2] = png_byte(c.b);
            }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk can show up only here.
    ASSERT_EQ(0, std::fclose(file));
}

void WriteGif(const fs::path& path) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(nullptr, gif);
    std::vector<GifColorType> colours(kPaletteSize);
    for (int i = 0; i < kPaletteSize; ++i) {
        const Rgb c = PaletteColour(i);
        colours[size_t(i)] = {GifByteType(c.r), GifByteType(c.g), GifByteType(c.b)};
    }
    // giflib takes only powers of two as the size of a map; 256 entries match the 8 bits given in
    // the screen descriptor.
    ColorMapObject* map = GifMakeMapObject(kPaletteSize, colours.data());
    ASSERT_EQ(GIF_OK, EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map));
    // With no map of its own, the image uses the screen's palette.
    ASSERT_EQ(GIF_OK, EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr));
    std::vector<GifPixelType> line(kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            line[size_t(x)] = GifPixelType(PaletteIndex(x, y));
        ASSERT_EQ(GIF_OK, EGifPutLine(gif, line.data(), kSide));
    }
    // The GIF handle holds its own copy of the map, so this one is freed separately.
    GifFreeMapObject(map);
    ASSERT_EQ(GIF_OK, EGifCloseFile(gif, &error));
}

void WriteJpeg(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = kSide;
    cinfo.image_height = kSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults are chosen from in_color_space, so that is set first; they also reset the
    // sampling factors, so the override below has to come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
    // Full-size chroma: the reader's smoothing of halved chroma would blend
    // neighbouring squares.
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(kSide) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < kSide; ++x) {
            const Rgb c = Square(x, y);
            row[size_t(x) * 3] = JSAMPLE(c.r), row[size_t(x) * 3 + 1] = JSAMPLE(c.g),
                            row[size_t(x) * 3 + 2] = JSAMPLE(c.b);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    ASSERT_EQ(0, std::fclose(file));
}

// 8 bits a pixel through the palette, bottom row first.
void WriteBmp(const fs::path& path) {
    constexpr uint32_t kHeaders = 14 + 40, kPaletteBytes = kPaletteSize * 4;
    // BMP rows are padded to a multiple of 4 bytes: 8193 becomes 8196.
    const uint32_t stride = (kSide + 3) / 4 * 4, pixels = stride * kSide;
    std::string out;
    // Appends the low bytes of v, least significant first, whatever the host's byte order: le(40,
    // 4) gives 28 00 00 00 in hex.
    const auto le = [&out](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    out += "BM";
    // The last value is where the pixels start: 54 bytes of headers and 1024 of palette make 1078.
    le(kHeaders + kPaletteBytes + pixels, 4), le(0, 4), le(kHeaders + kPaletteBytes, 4);
    // A positive height declares the rows bottom-up, so it must agree with the descending row loop
    // below.
    le(40, 4), le(kSide, 4), le(kSide, 4), le(1, 2), le(8, 2), le(0, 4), le(pixels, 4), le(0, 4), le(0, 4);
    le(kPaletteSize, 4), le(0, 4);
    for (int i = 0; i < kPaletteSize; ++i) {
        const Rgb c = PaletteColour(i);
        out += char(c.b), out += char(c.g), out += char(c.r), out += char(0);
    }
    std::ofstream file(path, std::ios::binary);
    file << out;
    // The loop fills only the first kSide bytes, so the 3 padding bytes stay zero in each row.
    std::string row(stride, '\0');
    for (int y = kSide - 1; y >= 0; --y) {
        for (int x = 0; x < kSide; ++x)
            row[size_t(x)] = char(PaletteIndex(x, y));
        file << row;
    }
    ASSERT_TRUE(file.good());
}

// The graphics library's own writer: rows of premultiplied BGRA words.
void WriteTiff(const fs::path& path) {
    // Alpha is 0xFF throughout, so premultiplied and plain colours are the same and the comparison
    // can be exact.
    const bool written = Codecs::EncodeTiff(path.string(), kSide, kSide, [](int y, uint8_t* row) {
        for (int x = 0; x < kSide; ++x) {
            const Rgb c = Pattern(x, y);
            row[size_t(x) * 4] = uint8_t(c.b), row[size_t(x) * 4 + 1] = uint8_t(c.g),
                            row[size_t(x) * 4 + 2] = uint8_t(c.r), row[size_t(x) * 4 + 3] = 0xFF;
        }
    });
    ASSERT_TRUE(written);
}

class LargeImages : public ::testing::Test {
protected:
    void SetUp() override {
        // Not const, because mkdtemp replaces the X's in place with the name it created.
        std::string pattern = (fs::temp_directory_path() / "graphics-large-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        dir = pattern;
    }
    // Runs even when an assertion ended the test early, so the early returns need no cleanup of
    // their own.
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(LargeImages, AreReadFromEveryKthSampleOfEveryFormat) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
        // Takes coordinates in the full-size picture, not in the reduced one.
        std::function<Rgb(int, int)> expected;
        int tolerance;
    };
    const Case cases[] = {
        {"plain.png", [](const fs::path& p) { WritePng(p, false); }, Pattern, 0},
        {"interlaced.png", [](const fs::path& p) { WritePng(p, true); }, Pattern, 0},
        {"picture.gif", WriteGif, [](int x, int y) { return PaletteColour(PaletteIndex(x, y)); }, 0},
        {"photo.jpg", WriteJpeg, Square, kJpegTolerance},
        {"scan.tif", WriteTiff, Pattern, 0},
        {"paint.bmp", WriteBmp, [](int x, int y) { return PaletteColour(PaletteIndex(x, y)); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        c.write(path);
        if (HasFatalFailure())
            return;
        std::shared_ptr<Bitmap> b;
        ASSERT_NO_THROW(b = Bitmap::LoadFromFile(Wide(path.string())));
        // Removed before the next case is written, so these large files do not pile up on disk.
        fs::remove(path);
        // Fatal on a mismatch, because the buffer and the loops below rely on this size.
        ASSERT_EQ(Size<int>(kKept, kKept), b->GetSize());
        std::vector<uint32_t> words(size_t(kKept) * kKept);
        b->CopyToMemory(nullptr, reinterpret_cast<uint8_t*>(words.data()), kKept * 4, kKept * 4);
        int wrong = 0;
        for (int y = 0; y < kKept; ++y)
            for (int x = 0; x < kKept; ++x) {
                const uint32_t w = words[size_t(y) * kKept + size_t(x)];
                // Kept pixel (x, y) must be source pixel (2x, 2y) itself, not an average; the last
                // one, 4096, maps to 8192, the final column.
                const Rgb want = c.expected(x * kStep, y * kStep);
                // The words are 0xAARRGGBB; alpha is tested separately and must be opaque for
                // every format.
                const int got[3] = {int(w >> 16 & 0xFF), int(w >> 8 & 0xFF), int(w & 0xFF)};
                const bool near = std::abs(got[0] - want.r) <= c.tolerance &&
                                  std::abs(got[1] - want.g) <= c.tolerance &&
                                  std::abs(got[2] - want.b) <= c.tolerance && (w >> 24) == 0xFF;
                // Counts every bad pixel but prints just the first three, as a broken reader could
                // miss on all 16.8 million.
                if (!near && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << w;
            }
        EXPECT_EQ(0, wrong);
    }
}

// A JPEG 2000 file is read at its first lower resolution level that fits:
// half across and down here. Grey bands of 64 rows, 32 once halved, are
// exact away from their edges, where the wavelet blends neighbours.
TEST_F(LargeImages, Jpeg2000IsReadAtTheFirstLowerResolutionThatFits) {
    constexpr int kBand = 64, kBandStep = 8, kEdge = 4;
    // Rows 0 to 63 are 0, rows 64 to 127 are 8, and so on, wrapping to 0 after 32 bands.
    const auto grey = [](int y) { return (y / kBand * kBandStep) & 0xFF; };
    const fs::path source = dir / "bands.pgm", path = dir / "bands.jp2";
    {
        // The inner scope closes the stream, so the whole file is written out before opj_compress
        // reads it.
        std::ofstream out(source, std::ios::binary);
        out << "P5\n" << kSide << ' ' << kSide << "\n255\n";
        for (int y = 0; y < kSide; ++y)
            out << std::string(size_t(kSide), char(grey(y)));
    }
    const std::string command =
        "opj_compress -t 1024,1024 -i '" + source.string() + "' -o '" + path.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << "OpenJPEG's opj_compress is needed";
    fs::remove(source);
    std::shared_ptr<Bitmap> b;
    ASSERT_NO_THROW(b = Bitmap::LoadFromFile(Wide(path.string())));
    ASSERT_EQ(Size<int>(kKept, kKept), b->GetSize());
    std::vector<uint32_t> words(size_t(kKept) * kKept);
    b->CopyToMemory(nullptr, reinterpret_cast<uint8_t*>(words.data()), kKept * 4, kKept * 4);
    int wrong = 0, checked = 0;
    for (int y = 0; y < kKept; ++y) {
        // The position within the band is in source rows, hence kEdge * kStep. Kept row 35 is
        // source row 70, 6 into its band, and is skipped; row 36 is 8 into it and is checked
        // against grey 8, the word 0xFF080808.
        const int inBand = (y * kStep) % kBand;
        if (inBand < kEdge * kStep || inBand >= kBand - kEdge * kStep)
            continue;
        // A band has the same grey all the way across, so every 97th column is enough.
        for (int x = 0; x < kKept; x += 97, ++checked) {
            const uint32_t w = words[size_t(y) * kKept + size_t(x)];
            // Multiplying by 0x010101 copies the grey into red, green and blue.
            const uint32_t want = 0xFF000000u | uint32_t(grey(y * kStep)) * 0x010101u;
            if (w != want && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << w << ", not " << want;
        }
    }
    // Without this, skipping every row would leave wrong at 0 and the test would pass having
    // compared nothing.
    EXPECT_GT(checked, 0);
    EXPECT_EQ(0, wrong);
}

}  // namespace
