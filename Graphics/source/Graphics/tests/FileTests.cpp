/*
 * Checks bitmap loading and saving against real files, with ImageMagick as an independent judge.
 * Small helpers turn bitmaps, raw bytes and ImageMagick's output into vectors of ARGB8 words, so
 * most comparisons come down to comparing integers. Loading is tested on prepared images that have
 * raw RGBA references beside them, and saving by writing into a temporary directory and reading
 * the result back. The later tests build or damage files byte by byte and pin down which error
 * text and operation name the library reports. Tests that write files share a fixture that gives
 * each its own directory and removes it afterwards.
 */
#include "FileLocation.h"
#include "TestSupport.h"

#include <Graphics/Bitmap.h>
#include <Graphics/PixelConversion.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

using namespace Graphics;
using GraphicsTest::ExpectLibraryError;
namespace fs = std::filesystem;

namespace {

using F = PixelFormat;

// Widens byte by byte without decoding UTF-8, so it suits ASCII text only. Names with other
// characters have to be built from wide literals, as the Unicode case in SaveErrors does.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A file that cannot be opened gives an empty vector instead of an error, so callers that index
// the result check its size first or rely on the file being there.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncating lets a test reuse one name for many variants, even when the next one is shorter. The
// stream closes on return, so the bytes are on disk before the caller loads the file.
void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The ARGB8 words of a bitmap, row by row.
std::vector<uint32_t> Words(Bitmap& b) {
    const Size<int> s = b.GetSize();
    std::vector<uint32_t> out(size_t(s.width) * size_t(s.height));
    // Both the stride and the row length are width * 4, so rows are packed without gaps and the
    // bitmap must have four bytes per pixel. A 4 x 2 bitmap gives 8 words, and pixel (x, y) is
    // word y * width + x.
    b.CopyToMemory(nullptr, reinterpret_cast<uint8_t*>(out.data()), s.width * 4, s.width * 4);
    return out;
}

// What ImageMagick makes of a file: "FORMAT WIDTHxHEIGHT".
std::string Identify(const fs::path& p) {
    // The single quotes keep the shell from splitting or expanding the path. Error output is
    // dropped, so a failed command yields an empty string, which then differs from the expected
    // text.
    const std::string command = "identify -format '%m %wx%h' '" + p.string() + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    char buffer[256] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    pclose(pipe);
    // The string takes its length from the count read, and the format ends without a newline, so
    // callers can compare it exactly.
    return std::string(buffer, n);
}

// GoogleTest makes a new fixture object for each test, so files left by one test are not seen by
// another and the same names can be reused.
class BitmapFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique suffix over the X characters in place, so the pattern has to
        // be a modifiable string and not a temporary or a literal.
        std::string pattern = (fs::temp_directory_path() / "graphics-files-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        // Assigned only once the directory exists: a failed assertion above returns early, and
        // TearDown then has no directory name to delete.
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// The type is the text after the last dot, with no regard to path separators: "/dir.d/file" gives
// "d/file". Without a dot it is the whole name. Lower-case "jpg" and "tif" become "jpeg" and
// "tiff", while "JPG" stays as it is, which decides one of the cases in SaveErrors.
TEST(BitmapFileNames, TypeFromFilename) {
    const std::pair<std::wstring, std::wstring> rows[] = {
        {L"photo.jpg", L"jpeg"}, {L"scan.tif", L"tiff"},   {L"a.b.png", L"png"},     {L"image.PNG", L"PNG"},
        {L"picture.JPG", L"JPG"}, {L"noextension", L"noextension"}, {L"x.jpeg", L"jpeg"}, {L"p.bmp", L"bmp"},
        {L"/dir.d/file", L"d/file"}, {L"ends.", L""},
    };
    for (const auto& [name, type] : rows)
        EXPECT_EQ(type, GetTypeFromFilename(name));
}

TEST(BitmapFileNames, FileNamesBecomeUtf8Paths) {
    // The four characters need one, two, three and four UTF-8 bytes, so each encoding length is
    // covered once.
    EXPECT_EQ("a\xC3\xBC\xE2\x82\xAC\xF0\x9D\x84\x9E", msl_w2a(L"a\u00FC\u20AC\U0001D11E"));
    // 0x110000 is the first value past the Unicode range, and 0xD800 below is a surrogate on its
    // own; neither has a UTF-8 form. The test needs a wchar_t wide enough to hold the first one.
    EXPECT_THROW(msl_w2a(std::wstring(1, wchar_t(0x110000))), std::range_error);
    EXPECT_THROW(msl_w2a(std::wstring(1, wchar_t(0xD800))), std::range_error);
    EXPECT_EQ(std::nullopt, CreateCFUrlFromString(std::string()));
    EXPECT_EQ(std::nullopt, CreateCFUrlFromString(static_cast<const char*>(nullptr)));
    // The explicit length 3 keeps the zero byte inside the string; building it from the literal
    // alone would stop at "a".
    EXPECT_EQ(std::nullopt, CreateCFUrlFromString(std::string("a\0b", 3)));
    // The const char* form keeps at most 1024 bytes: of 2000 characters the first 1024 remain, and
    // the call still succeeds.
    EXPECT_EQ(std::string(1024, 'x'), CreateCFUrlFromString(std::string(2000, 'x').c_str()));
}

// ---- Reading files that other programs wrote ----

struct Fixture {
    const char* name;
    int tolerance;  // per channel, against ImageMagick's own decoding
    float dpi;      // 0: the file's own resolution is not checked
};

// Each image is 4 x 2 pixels and has a neighbour named with ".rgba" added, holding ImageMagick's
// decoding as raw bytes. Most formats must match exactly; the 16-bit files and the TIFF with alpha
// may differ by 1, and JPEG by 2 or, for CMYK, 3.
TEST(BitmapFileLoad, FilesOfEveryKindMatchImageMagicksDecoding) {
    const Fixture fixtures[] = {
        {"png-rgba.png", 0, 0},         {"png-gray.png", 0, 0},       {"png-gray-alpha.png", 0, 0},
        {"png-palette-trns.png", 0, 0}, {"png-rgb16.png", 1, 0},      {"png-300dpi.png", 0, 300},
        {"png-interlaced.png", 0, 0},   {"jpeg-progressive.jpg", 2, 0},
        {"jpeg-rgb.jpg", 2, 0},         {"jpeg-gray.jpg", 2, 0},      {"jpeg-cmyk.jpg", 3, 0},
        {"jpeg-200dpi.jpg", 2, 200},    {"tiff-rgb.tif", 0, 0},       {"tiff-gray.tif", 0, 0},
        {"tiff-palette.tif", 0, 0},     {"tiff-rgb16.tif", 1, 0},     {"tiff-alpha.tif", 1, 0},
        {"tiff-150dpi.tif", 0, 150},    {"bmp-24.bmp", 0, 0},         {"bmp-24-topdown.bmp", 0, 0},
        {"bmp-4.bmp", 0, 0},            {"bmp-1.bmp", 0, 0},          {"bmp-32-alpha.bmp", 0, 0},
        {"bmp-16-565.bmp", 0, 0},       {"bmp-rle8.bmp", 0, 0},       {"bmp-os2.bmp", 0, 0},
        {"gif-opaque.gif", 0, 0},       {"gif-transparent.gif", 0, 0}, {"gif-interlaced.gif", 0, 0},
        {"gif-animated.gif", 0, 0},     {"gif-offset.gif", 0, 0},     {"jp2-rgb.jp2", 0, 0},
        {"jp2-rgba.jp2", 0, 0},         {"jp2-gray.jp2", 0, 0},       {"jp2-rgb16.jp2", 1, 0},
        {"j2k-rgb.j2k", 0, 0},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const fs::path path = fs::path(GRAPHICS_TEST_DATA) / f.name;
        std::shared_ptr<Bitmap> b;
        ASSERT_NO_THROW(b = Bitmap::LoadFromFile(Wide(path.string())));
        EXPECT_EQ(F::ARGB8, b->GetPixelFormat());
        // Stops the test on a mismatch, because the loop below indexes the reference by the
        // bitmap's own pixel count.
        ASSERT_EQ(Size<int>(4, 2), b->GetSize());
        if (f.dpi > 0) {
            EXPECT_NEAR(f.dpi, b->GetDpiX(), 0.01);
            EXPECT_NEAR(f.dpi, b->GetDpiY(), 0.01);
        }
        const std::vector<uint8_t> reference = ReadBytes(path.string() + ".rgba");
        // 32 bytes: 4 x 2 pixels of four channels. A missing reference reads as empty and stops
        // here, before it is indexed.
        ASSERT_EQ(4u * 2u * 4u, reference.size());
        const std::vector<uint32_t> words = Words(*b);
        for (size_t i = 0; i < words.size(); ++i) {
            const uint8_t* r = &reference[i * 4];
            // Reordered to red, green, blue, alpha to line up with the reference bytes. The word
            // 0x80FF4020, for example, becomes {255, 64, 32, 128}.
            const int got[4] = {int(words[i] >> 16 & 0xFF), int(words[i] >> 8 & 0xFF), int(words[i] & 0xFF),
                                int(words[i] >> 24)};
            EXPECT_NEAR(r[3], got[3], f.tolerance) << "alpha of pixel " << i;
            if (r[3] == 0)
                continue;  // no colour to compare under full transparency
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(r[c], got[c], f.tolerance) << "channel " << c << " of pixel " << i;
        }
    }
}

TEST(BitmapFileLoad, OpaqueRedOfAnRgbaPngIsTheArgbWordFFFF0000) {
    auto b = Bitmap::LoadFromFile(Wide(std::string(GRAPHICS_TEST_DATA) + "/png-rgba.png"));
    // Pins the channel order with a single exact word: if red and blue were swapped it would read
    // 0xFF0000FF.
    EXPECT_EQ(0xFFFF0000u, Words(*b)[0]);
    EXPECT_EQ(96.0f, b->GetDpiX());
    EXPECT_EQ(96.0f, b->GetDpiY());
}

// ---- Writing files ----

std::shared_ptr<Bitmap> Blocks(F::Enum format, bool withAlpha) {
    // 8 × 8 blocks of flat colour, so that JPEG keeps them nearly exact.
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, withAlpha ? 0x80204080u : 0xFF204080u,
                                 withAlpha ? 0x00FFFFFFu : 0xFF000000u};
    // Two columns by three rows of blocks make 16 x 24. Six blocks share four colours, so the
    // bottom row repeats red and green.
    std::shared_ptr<Bitmap> b(new Bitmap(Size<int>(16, 24), format, 96, 96));
    for (int i = 0; i < 6; ++i) {
        // The column is i % 2 and the row is i / 2, with the right and bottom edges exclusive.
        // Block 3 covers (8, 8) to (16, 16), and block 5 covers (8, 16) to (16, 24).
        const Rect<int> r((i % 2) * 8, (i / 2) * 8, (i % 2) * 8 + 8, (i / 2) * 8 + 8);
        b->ColorFill(&r, Color(colours[i % 4]));
    }
    return b;
}

TEST_F(BitmapFiles, SavedFilesLoadBackAndImageMagickReadsThem) {
    // Without the tool Identify returns an empty string for each file, which would look like a
    // fault in the writers; this check names the real cause.
    ASSERT_EQ(0, std::system("command -v identify >/dev/null 2>&1")) << "ImageMagick's identify is needed";
    struct Row {
        const char* name;
        const char* magick;
        bool lossless;
    };
    const Row rows[] = {{"out.png", "PNG", true}, {"out.bmp", "BMP", true}, {"out.tiff", "TIFF", true},
                        {"out.tif", "TIFF", true}, {"out.jpg", "JPEG", false}, {"out.jpeg", "JPEG", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // JPEG has no alpha channel, so the lossy rows use opaque blocks only.
        auto source = Blocks(F::ARGB8, row.lossless);
        const std::vector<uint32_t> before = Words(*source);
        const fs::path path = dir / row.name;
        ASSERT_NO_THROW(source->SaveToFile(Wide(path.string())));
        // Saving must take no more than read access: a write lock would mark the source as
        // changed.
        EXPECT_EQ(LockMode::Read, source->GetLastLockMode());
        EXPECT_EQ(std::string(row.magick) + " 16x24", Identify(path));

        auto loaded = Bitmap::LoadFromFile(Wide(path.string()));
        EXPECT_EQ(F::ARGB8, loaded->GetPixelFormat());
        ASSERT_EQ(Size<int>(16, 24), loaded->GetSize());
        EXPECT_EQ(96.0f, loaded->GetDpiX()) << "nothing writes a resolution";
        const std::vector<uint32_t> after = Words(*loaded);
        for (size_t i = 0; i < after.size(); ++i) {
            const uint32_t a = before[i] >> 24;
            if (!row.lossless) {
                // Alpha is left out here, and 6 levels per channel are allowed for JPEG's rounding
                // and colour conversion.
                for (int shift : {0, 8, 16})
                    EXPECT_NEAR(int(before[i] >> shift & 0xFF), int(after[i] >> shift & 0xFF), 6) << i;
            } else if (a == 255 || std::string(row.magick) != "TIFF") {
                EXPECT_EQ(before[i], after[i]) << "pixel " << i;
            } else {
                // TIFF stores premultiplied colour: a colour survives up to
                // its alpha's precision, a transparent one not at all.
                EXPECT_EQ(a, after[i] >> 24);
                for (int shift : {0, 8, 16}) {
                    if (a) {
                        // Dividing by alpha magnifies the rounding made when the colour was
                        // premultiplied. For alpha 128 the allowance is 256 / 128 + 1 = 3. Alpha 0
                        // is skipped, which also avoids dividing by zero.
                        EXPECT_NEAR(int(before[i] >> shift & 0xFF), int(after[i] >> shift & 0xFF), 256 / a + 1);
                    }
                }
            }
        }
    }
}

// Fills a bitmap of each listed format with one value, saves it as PNG and expects a single
// uniform ARGB8 colour back. This covers the conversion the writer depends on, including formats
// that store only alpha, grey or a palette index.
TEST_F(BitmapFiles, EveryPixelFormatIsConvertedForTheWriter) {
    const uint32_t paletteWords[2] = {0xFF00FF00, 0x80FF8040};
    struct Row {
        // What each format can hold decides the expected word: alpha-only formats come back white,
        // XRGB8 comes back opaque although its top byte was 0, and grey comes from weighted
        // channels. For 0x336699, weights of 0.299, 0.587 and 0.114 give 92.57, and the row
        // expects 92, or 0x5C.
        F::Enum format;
        uint32_t fill;      // through ColorFill, or the byte written directly
        bool direct;
        uint32_t expected;  // the loaded ARGB8 word
    };
    const Row rows[] = {
        {F::RGB8, 0xFF336699, false, 0xFF336699},   {F::ARGB8p, 0x80FF0000, false, 0x80FE0000},
        {F::ARGB8, 0x80FF0000, false, 0x80FF0000},  {F::XRGB8, 0x00336699, false, 0xFF336699},
        {F::A8, 0x80000000, false, 0x80FFFFFF},     {F::L8, 0xFF336699, false, 0xFF5C5C5C},
        {F::A1, 0xFF000000, false, 0xFFFFFFFF},     {F::L1, 0xFF, true, 0xFFFFFFFF},
        {F::L1, 0x00, true, 0xFF000000},            {F::P8, 0x01, true, 0x80FF8040},
        {F::P1, 0x00, true, 0xFF00FF00},            {F::P1, 0xFF, true, 0x80FF8040},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "format " << row.format << " fill " << std::hex << row.fill);
        // Nine pixels of one bit do not fit into one byte, so the 1-bit formats are also tested
        // past a byte boundary.
        auto b = std::make_shared<Bitmap>(Size<int>(9, 3), row.format, 96.0f, 96.0f);
        if (row.direct) {
            // Indexed formats and one-bit grey are filled with raw bytes so that the stored index
            // or bit is exact: 0xFF sets the bit of each P1 pixel and selects entry 1, while 0x01
            // in P8 is entry 1 directly.
            const LockedData d = b->Lock(nullptr, LockMode::Write);
            for (int y = 0; y < 3; ++y)
                std::memset(d.data + y * d.stride, int(row.fill), size_t(d.rowBytes));
            b->Unlock();
        } else {
            b->ColorFill(nullptr, Color(row.fill));
        }
        // Has to come before saving: converting an indexed bitmap that has no palette is an error,
        // as SaveErrors shows.
        if (F::IsIndexed(row.format))
            b->SetPalette(std::shared_ptr<Palette>(new Palette(paletteWords, 2)));
        const fs::path path = dir / "format.png";
        b->SaveToFile(Wide(path.string()));
        const std::vector<uint32_t> words = Words(*Bitmap::LoadFromFile(Wide(path.string())));
        // 27 is 9 x 3 pixels, and comparing whole vectors also checks the size of the loaded
        // bitmap.
        EXPECT_EQ(std::vector<uint32_t>(27, row.expected), words);
    }
}

// The straight ARGB8 words ImageMagick reads from a file; empty when it
// cannot.
std::vector<uint32_t> MagickWords(const fs::path& p, size_t count) {
    // Asks for bare 8-bit red, green, blue and alpha bytes on standard output, with no header to
    // parse.
    const std::string command = "convert '" + p.string() + "' -depth 8 rgba:- 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::vector<uint8_t> bytes(count * 4);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), pipe);
    pclose(pipe);
    // Fewer bytes than expected means the command failed or the image is smaller than claimed;
    // both count as unreadable.
    if (n != bytes.size())
        return {};
    std::vector<uint32_t> words(count);
    for (size_t i = 0; i < count; ++i)
        words[i] = uint32_t(bytes[i * 4 + 3]) << 24 | uint32_t(bytes[i * 4]) << 16 | uint32_t(bytes[i * 4 + 1]) << 8 |
                   bytes[i * 4 + 2];
    return words;
}

// The counterpart of Words: takes packed rows of straight ARGB8, so the vector must hold at least
// width * height entries.
std::shared_ptr<Bitmap> FromWords(int width, int height, const std::vector<uint32_t>& words) {
    auto b = std::make_shared<Bitmap>(Size<int>(width, height), F::ARGB8, 96.0f, 96.0f);
    b->CopyFromMemory(nullptr, reinterpret_cast<const uint8_t*>(words.data()), width * 4, width * 4);
    return b;
}

// Peak signal-to-noise ratio in decibels over red, green and blue, ignoring alpha. Higher is
// closer: a difference of 1 in each channel gives about 48. Both vectors must be of equal length
// and not empty. Identical pictures would divide by zero, so they get 99.
double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const double d = double(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF));
            squares += d * d;
        }
    const double mse = squares / double(a.size() * 3);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(BitmapFiles, GifKeepsUpTo256ColoursExactlyAndReducesMore) {
    ASSERT_EQ(0, std::system("command -v convert >/dev/null 2>&1")) << "ImageMagick's convert is needed";
    constexpr int kW = 32, kH = 16;
    struct Row {
        const char* name;
        int colours;       // distinct opaque colours
        bool transparent;  // pixel 0 fully transparent
    } rows[] = {{"two", 2, false}, {"200", 200, false}, {"256", 256, false}, {"255-and-clear", 255, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint32_t> words(kW * kH);
        for (size_t i = 0; i < words.size(); ++i) {
            // Cycles through the colours; the 512 pixels are enough to use even 256 of them twice.
            const uint32_t k = uint32_t(i % size_t(row.colours));
            // Blue is k itself, which keeps the colours distinct, while the multipliers scatter
            // red and green. For k = 3 they are 111 and 273 % 256 = 17, giving 0xFF6F1103.
            words[i] = 0xFF000000u | (k * 37 % 256) << 16 | (k * 91 % 256) << 8 | k;
        }
        if (row.transparent)
            words[0] = 0;
        const fs::path path = dir / (std::string(row.name) + ".gif");
        ASSERT_NO_THROW(FromWords(kW, kH, words)->SaveToFile(Wide(path.string())));
        EXPECT_EQ("GIF 32x16", Identify(path));
        const std::vector<uint32_t> read = MagickWords(path, words.size());
        ASSERT_EQ(read.size(), words.size());
        for (size_t i = 0; i < words.size(); ++i) {
            // Only alpha is compared for the clear pixel, since its colour carries no meaning.
            if (row.transparent && i == 0)
                EXPECT_EQ(read[i] >> 24, 0u);
            else
                ASSERT_EQ(read[i], words[i]) << "pixel " << i;
        }
    }

    // A smooth picture of 4096 colours: reduced, yet close.
    constexpr int kSide = 64;
    // Red depends on x alone and green on y alone, in steps of 4, so each of the 64 x 64 pixels
    // has its own colour.
    std::vector<uint32_t> smooth(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            smooth[size_t(y * kSide + x)] = 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | uint32_t((x + y) * 2);
    const fs::path path = dir / "smooth.gif";
    ASSERT_NO_THROW(FromWords(kSide, kSide, smooth)->SaveToFile(Wide(path.string())));
    const std::vector<uint32_t> read = MagickWords(path, smooth.size());
    ASSERT_EQ(read.size(), smooth.size());
    std::set<uint32_t> distinct(read.begin(), read.end());
    EXPECT_LE(distinct.size(), 256u);
    // 28 dB allows a mean squared error of about 103, or roughly 10 levels per channel.
    EXPECT_GE(Psnr(smooth, read), 28.0);
}

TEST_F(BitmapFiles, SaveErrors) {
    auto b = Blocks(F::ARGB8, false);
    // An empty name fails while the path is being made, before a writer is looked for, hence the
    // different text and operation.
    ExpectLibraryError([&] { b->SaveToFile(L""); }, "Failed create CFURLRef from std::string", "_UrlFromFilename");
    // The alias from "jpg" to "jpeg" applies to lower case only. This name gives "JPG", which is
    // lower-cased later to "jpg", and no writer goes by that type. "image.PNG" below works because
    // "png" needs no alias.
    ExpectLibraryError([&] { b->SaveToFile(Wide((dir / "picture.JPG").string())); }, "Failed to save image",
                       "SaveBitmapToFile");
    ExpectLibraryError([&] { b->SaveToFile(Wide((dir / "noextension").string())); }, "Failed to save image",
                       "SaveBitmapToFile");
    // Saving does not create missing directories.
    ExpectLibraryError([&] { b->SaveToFile(Wide((dir / "missing" / "a.png").string())); }, "Failed to save image",
                       "SaveBitmapToFile");
    ExpectLibraryError([&] { b->SaveToFile(Wide((dir / "a.webp").string())); }, "Failed to save image",
                       "SaveBitmapToFile");
    auto empty = std::make_shared<Bitmap>(Size<int>(0, 5), F::ARGB8, 96.0f, 96.0f);
    ExpectLibraryError([&] { empty->SaveToFile(Wide((dir / "empty.png").string())); }, "Failed to save image",
                       "SaveBitmapToFile");
    // Without its palette an indexed bitmap cannot be written, and no file is left.
    auto p8 = std::make_shared<Bitmap>(Size<int>(4, 4), F::P8, 96.0f, 96.0f);
    ExpectLibraryError([&] { p8->SaveToFile(Wide((dir / "p8.png").string())); }, "Bad palette", "Convert_P8_ARGB8");
    EXPECT_FALSE(fs::exists(dir / "p8.png"));

    // The type is lower-cased before the writer is chosen.
    b->SaveToFile(Wide((dir / "image.PNG").string()));
    EXPECT_EQ("PNG 16x24", Identify(dir / "image.PNG"));
    // An explicit type takes the place of the one from the name, and is lower-cased in the same
    // way.
    b->SaveToFile(Wide((dir / "explicit.img").string()), L"TIFF");
    EXPECT_EQ("TIFF 16x24", Identify(dir / "explicit.img"));
    // A name in any script reaches the disk as UTF-8.
    const std::wstring unicode = Wide(dir.string()) + L"/bild-\u00FC\u20AC\U0001D11E.bmp";
    b->SaveToFile(unicode);
    EXPECT_TRUE(fs::exists(dir / "bild-\xC3\xBC\xE2\x82\xAC\xF0\x9D\x84\x9E.bmp"));
    // The blocks are opaque and BMP is lossless, so the words must match exactly.
    EXPECT_EQ(Words(*b), Words(*Bitmap::LoadFromFile(unicode)));
    // The bad character is caught during conversion to UTF-8, so the standard exception comes
    // through and not the library's own.
    EXPECT_THROW(b->SaveToFile(std::wstring(L"x") + wchar_t(0x110000) + L".png"), std::range_error);
}

// ---- Damaged and hostile files ----

std::vector<uint8_t> Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t colorsUsed, size_t paletteEntries,
                         const std::vector<uint8_t>& pixels, uint32_t compression = 0) {
    // Builds a BMP from a 14-byte file header, a 40-byte info header, the palette and the pixels.
    // colorsUsed is what the header claims and paletteEntries what is really written, so the two
    // can be made to disagree. The file size field stays 0.
    std::vector<uint8_t> d(54 + paletteEntries * 4);
    // BMP fields are little-endian: 54 is stored as 36 00 00 00 in hexadecimal.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = uint8_t(v >> (8 * i));
    };
    d[0] = 'B', d[1] = 'M';
    // The pixels start right after the palette: at 54 without one, at 62 with two entries.
    put32(10, uint32_t(54 + paletteEntries * 4));
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    d[26] = 1;
    d[28] = uint8_t(bits);
    put32(30, compression);
    put32(46, colorsUsed);
    for (size_t i = 0; i < paletteEntries; ++i)
        d[54 + i * 4] = uint8_t(i * 10);
    for (uint8_t v : pixels)
        d.push_back(v);
    return d;
}

// Writes the signature and a complete IHDR chunk, then stops, so a reader learns the size but
// finds no image data.
std::vector<uint8_t> PngWithSize(uint32_t width, uint32_t height) {
    std::vector<uint8_t> d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG numbers are big-endian, hence the loop from the top byte down.
    for (uint32_t v : {width, height})
        for (int i = 3; i >= 0; --i)
            d.push_back(uint8_t(v >> (8 * i)));
    for (uint8_t v : {8, 6, 0, 0, 0})
        d.push_back(v);
    // The checksum covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12. It has to be right, or the reader could reject the chunk before judging the size.
    const uLong crc = crc32(0, d.data() + 12, 17);
    for (int i = 3; i >= 0; --i)
        d.push_back(uint8_t(crc >> (8 * i)));
    return d;
}

TEST_F(BitmapFiles, LoadErrorsHaveTheirTexts) {
    const auto load = [&](const std::string& name) { Bitmap::LoadFromFile(Wide((dir / name).string())); };
    const std::string decode = "Failed to create CGImageRef from CGImageSourceRef";
    ExpectLibraryError([] { Bitmap::LoadFromFile(L""); }, "Failed create CFURLRef from std::string",
                       "_UrlFromFilename");
    // A zero inside the name is refused, not cut off at the zero.
    ExpectLibraryError([&] { Bitmap::LoadFromFile(Wide((dir / "a.png").string()) + std::wstring(1, L'\0') + L"x"); },
                       "Failed create CFURLRef from std::string", "_UrlFromFilename");
    // A path that cannot be opened as a file fails at the source step. The empty file below does
    // open, so its error comes from the decoding step instead.
    ExpectLibraryError([&] { load("missing.png"); }, "Failed to create CGImageSourceRef",
                       "CreateCGImageSourceFromPath");
    fs::create_directory(dir / "folder.png");
    ExpectLibraryError([&] { load("folder.png"); }, "Failed to create CGImageSourceRef", "CreateCGImageSourceFromPath");

    WriteBytes(dir / "empty.png", {});
    ExpectLibraryError([&] { load("empty.png"); }, decode, "LoadBitmapFromFile");
    WriteBytes(dir / "garbage.jpg", std::vector<uint8_t>(300, 0x5A));
    ExpectLibraryError([&] { load("garbage.jpg"); }, decode, "LoadBitmapFromFile");
    std::vector<uint8_t> jpegHeaderOnly = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02};
    WriteBytes(dir / "header.jpg", jpegHeaderOnly);
    ExpectLibraryError([&] { load("header.jpg"); }, decode, "LoadBitmapFromFile");

    // Sizes a file claims are bounded before anything is allocated for them.
    WriteBytes(dir / "huge.bmp", Bmp(100000, 100000, 24, 0, 0, {}));
    ExpectLibraryError([&] { load("huge.bmp"); }, "Image is too large", "LoadBitmapFromFile");
    {
        // The temporary stream is destroyed at the end of this statement, so its two bytes are
        // written before the file is resized.
        std::ofstream(dir / "huge-file.bmp") << "BM";
        fs::resize_file(dir / "huge-file.bmp", (uintmax_t(1) << 30) + 1);  // sparse: costs no disk
    }
    ExpectLibraryError([&] { load("huge-file.bmp"); }, "Image is too large", "LoadBitmapFromFile");
    // Only 7 million pixels, so it is the length of the side that is refused. The 60000 x 60000
    // file below passes the size check and fails later, in decoding.
    WriteBytes(dir / "huge.png", PngWithSize(70000, 100));
    ExpectLibraryError([&] { load("huge.png"); }, "Image is too large", "LoadBitmapFromFile");
    // Within the sides, a large image is read from every k-th sample: this
    // one has no pixel data.
    WriteBytes(dir / "large.png", PngWithSize(60000, 60000));
    ExpectLibraryError([&] { load("large.png"); }, decode, "LoadBitmapFromFile");

    // Short palettes: one that runs past the file's end, one without the
    // entry a pixel names.
    WriteBytes(dir / "cut-palette.bmp", Bmp(2, 1, 8, 256, 10, {}));
    ExpectLibraryError([&] { load("cut-palette.bmp"); }, decode, "LoadBitmapFromFile");
    // Pixel 1 names entry 5 of a two-entry palette. The two trailing zeros pad the row to four
    // bytes, as BMP requires.
    WriteBytes(dir / "few-colours.bmp", Bmp(2, 1, 8, 2, 2, {1, 5, 0, 0}));
    ExpectLibraryError([&] { load("few-colours.bmp"); }, decode, "LoadBitmapFromFile");
    WriteBytes(dir / "enough-colours.bmp", Bmp(2, 1, 8, 2, 2, {1, 0, 0, 0}));
    EXPECT_EQ(0xFF00000Au, Words(*Bitmap::LoadFromFile(Wide((dir / "enough-colours.bmp").string())))[0]);

    // Run-length data: 4-bit runs alternate two indices; a run past the
    // row's end and a missing end code are harmless, a bad index is not.
    WriteBytes(dir / "rle4.bmp", Bmp(5, 1, 4, 2, 2, {0x04, 0x10, 0x00, 0x03, 0x10, 0x10, 0x00, 0x01}, 2));
    EXPECT_EQ((std::vector<uint32_t>{0xFF00000A, 0xFF000000, 0xFF00000A, 0xFF000000, 0xFF00000A}),
              Words(*Bitmap::LoadFromFile(Wide((dir / "rle4.bmp").string()))));
    WriteBytes(dir / "rle8-bad.bmp", Bmp(3, 1, 8, 2, 2, {0x03, 0x07, 0x00, 0x01}, 1));
    ExpectLibraryError([&] { load("rle8-bad.bmp"); }, decode, "LoadBitmapFromFile");

    // An image without pixels has no bytes to fix.
    WriteBytes(dir / "empty.bmp", Bmp(0, 4, 24, 0, 0, {0, 0, 0, 0}));
    ExpectLibraryError([&] { load("empty.bmp"); }, "Failed to fix RGB for imege", "FixRGB");

    // GIF: a screen without any image; a frame description without its
    // pixels; a frame past the largest side.
    const std::vector<uint8_t> gif = ReadBytes(fs::path(GRAPHICS_TEST_DATA) / "gif-opaque.gif");
    // Takes the first keep bytes of a real GIF and appends a tail, so the damage begins at a
    // chosen point after a valid start. keep must not exceed the size of that file.
    const auto gifHeader = [&](size_t keep, std::vector<uint8_t> tail) {
        std::vector<uint8_t> bytes(keep + tail.size());
        // copy_n returns the position after the bytes it copied, which is where the tail goes.
        std::copy(tail.begin(), tail.end(), std::copy_n(gif.begin(), keep, bytes.begin()));
        return bytes;
    };
    // 13 bytes of header and screen, then the 8-colour table.
    const size_t screenAndTable = 13 + 3 * 8;
    ASSERT_GT(gif.size(), screenAndTable);
    WriteBytes(dir / "no-frames.gif", gifHeader(screenAndTable, {0x3B}));
    ExpectLibraryError([&] { load("no-frames.gif"); }, decode, "LoadBitmapFromFile");
    WriteBytes(dir / "no-pixels.gif", gifHeader(screenAndTable, {0x2C, 0, 0, 0, 0, 4, 0, 2, 0, 0}));
    ExpectLibraryError([&] { load("no-pixels.gif"); }, decode, "LoadBitmapFromFile");
    WriteBytes(dir / "far-frame.gif",
               gifHeader(screenAndTable, {0x2C, 0xFF, 0xFF, 0, 0, 4, 0, 2, 0, 0, 2, 2, 0x4C, 1, 0, 0x3B}));
    ExpectLibraryError([&] { load("far-frame.gif"); }, "Image is too large", "LoadBitmapFromFile");
    WriteBytes(dir / "signature.gif", std::vector<uint8_t>(gif.begin(), gif.begin() + 6));
    ExpectLibraryError([&] { load("signature.gif"); }, decode, "LoadBitmapFromFile");
    const std::vector<uint8_t> jp2 = ReadBytes(fs::path(GRAPHICS_TEST_DATA) / "jp2-rgb.jp2");
    WriteBytes(dir / "signature.jp2", std::vector<uint8_t>(jp2.begin(), jp2.begin() + 12));
    ExpectLibraryError([&] { load("signature.jp2"); }, decode, "LoadBitmapFromFile");

    ExpectLibraryError([] { Bitmap::LoadFromMemory("BM", 2); }, "Bitmap::LoadFromMemory - Implement me please",
                       "LoadFromMemory");
}

// Runs over files the library has just written and over prepared ones, so both simple and unusual
// layouts are cut, including palettes, run lengths, interlacing and JPEG 2000.
TEST_F(BitmapFiles, TruncatedFilesFailCleanly) {
    auto b = Blocks(F::ARGB8, true);
    std::vector<fs::path> files;
    for (const char* name : {"t.png", "t.jpg", "t.bmp", "t.tif", "t.gif"}) {
        b->SaveToFile(Wide((dir / name).string()));
        files.push_back(dir / name);
    }
    for (const char* name : {"png-palette-trns.png", "jpeg-cmyk.jpg", "tiff-palette.tif", "bmp-rle8.bmp",
                             "bmp-os2.bmp", "tiff-rgb16.tif", "gif-interlaced.gif", "gif-transparent.gif",
                             "jp2-rgba.jp2", "jp2-rgb16.jp2", "j2k-rgb.j2k", "jp2-noise.jp2"})
        files.push_back(fs::path(GRAPHICS_TEST_DATA) / name);

    // The name has no extension, so it gives the loader no hint of the format.
    const fs::path cut = dir / "cut";
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<uint8_t> whole = ReadBytes(file);
        // Cut well inside the pixel data: a clear error.
        WriteBytes(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2)));
        EXPECT_THROW(Bitmap::LoadFromFile(Wide(cut.string())), Exception);
        // Any cut at all: a bitmap or the library's error, never a crash.
        const size_t step = std::max<size_t>(1, whole.size() / 64);
        for (size_t n = 0; n < whole.size(); n += step) {
            WriteBytes(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
            try {
                // Either outcome is accepted, but only the library's exception type is caught;
                // another type would fail the test.
                Bitmap::LoadFromFile(Wide(cut.string()));
            } catch (const Exception&) {
            }
        }
    }
}

// Our own BMP reader on damaged headers and pixel data. Each case says what
// it must give: the bitmap at its size, or the library's error text.
TEST_F(BitmapFiles, DamagedBmpFilesLoadOrFailWithTheirText) {
    // The table below keeps pointers into this string, so it must outlive the cases and stay
    // unchanged.
    const std::string decode = "Failed to create CGImageRef from CGImageSourceRef";
    struct Case {
        const char* what;
        size_t offset;       // byte to set, or the length to cut to when value < 0
        int value;
        const char* error;   // null: loads at 4 x 2
        // Rows that leave this out get the loader's name; only the zero width is reported by
        // another operation.
        const char* operation = "LoadBitmapFromFile";
    };
    // bmp-24.bmp: a 4 x 2 bitmap, 24 bits, pixels from byte 54.
    const Case cases[] = {
        {"a pixel byte changed", 60, 0x77, nullptr},
        {"file size field wrong", 2, 0xFF, nullptr},
        {"bits per pixel unknown", 28, 7, decode.c_str()},
        {"pixel data offset past the end", 11, 0x40, decode.c_str()},
        {"compression unknown", 30, 9, decode.c_str()},
        {"width zero", 18, 0, "Failed to fix RGB for imege", "FixRGB"},
        {"width huge", 21, 0x40, "Image is too large"},
        {"cut after the header", 54, -1, decode.c_str()},
        {"cut inside the info header", 30, -1, decode.c_str()},
    };
    const std::vector<uint8_t> original = ReadBytes(fs::path(GRAPHICS_TEST_DATA) / "bmp-24.bmp");
    const fs::path damaged = dir / "damaged.bmp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = original;
        // A negative value marks a cut, and offset is then the new length, not a position.
        if (c.value < 0) bytes.resize(c.offset);
        else bytes[c.offset] = uint8_t(c.value);
        WriteBytes(damaged, bytes);
        if (c.error) {
            ExpectLibraryError([&] { Bitmap::LoadFromFile(Wide(damaged.string())); }, c.error, c.operation);
        } else {
            auto b = Bitmap::LoadFromFile(Wide(damaged.string()));
            ASSERT_NE(nullptr, b);
            EXPECT_EQ(4, b->GetSize().width);
            EXPECT_EQ(2, b->GetSize().height);
        }
    }
}

// Random damage to every kind of BMP: a bitmap no larger than the file can
// describe, or one of the reader's error texts; the sanitizers catch a read
// outside the file. The sequence is fixed, so both outcomes must occur.
TEST_F(BitmapFiles, RandomlyDamagedBmpFilesLoadOrFailWithAKnownText) {
    const std::set<std::string> texts = {"Failed to create CGImageRef from CGImageSourceRef", "Image is too large",
                                         "Failed to fix RGB for imege"};
    uint32_t seed = 12345;
    // A linear congruential generator that relies on unsigned wrap-around. The low bits of such a
    // sequence repeat after short periods, so the lowest eight are dropped. Adding, removing or
    // reordering calls changes all the damage that follows, and with it the counts checked at the
    // end.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const fs::path damaged = dir / "damaged.bmp";
    int loaded = 0, failed = 0;
    for (const char* name : {"bmp-1.bmp", "bmp-4.bmp", "bmp-rle8.bmp", "bmp-16-565.bmp", "bmp-24.bmp",
                             "bmp-32-alpha.bmp", "bmp-os2.bmp", "bmp-24-topdown.bmp"}) {
        const std::vector<uint8_t> original = ReadBytes(fs::path(GRAPHICS_TEST_DATA) / name);
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bytes = original;
            const int flips = 1 + int(next() % 4);
            for (int k = 0; k < flips; ++k) {
                // Mostly the headers and the palette, sometimes the pixels.
                const size_t limit = (next() % 4) ? std::min<size_t>(bytes.size(), 140) : bytes.size();
                // Since C++17 the right side is evaluated first, so the new value is drawn before
                // the position and the sequence does not depend on the compiler.
                bytes[next() % limit] = uint8_t(next());
            }
            if (next() % 5 == 0)
                bytes.resize(next() % bytes.size());
            WriteBytes(damaged, bytes);
            try {
                auto b = Bitmap::LoadFromFile(Wide(damaged.string()));
                ASSERT_NE(nullptr, b) << name << " round " << round;
                // A file whose damaged header gives no width or height must end in an error, not
                // in an empty bitmap.
                EXPECT_GT(b->GetSize().width, 0) << name << " round " << round;
                EXPECT_GT(b->GetSize().height, 0) << name << " round " << round;
                ++loaded;
            } catch (const Exception& e) {
                EXPECT_TRUE(texts.count(e.what())) << name << " round " << round << ": " << e.what();
                ++failed;
            }
        }
    }
    // There are 8 files with 300 rounds each, 2400 in all. Requiring over 100 of each outcome
    // shows that the damage is neither always fatal nor always harmless.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(failed, 100);
}

}  // namespace
