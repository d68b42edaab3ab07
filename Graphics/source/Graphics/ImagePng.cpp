/*
 * Reads PNG data from memory into RGBA rows and writes rows from a callback to an open file, both
 * through libpng. Library errors leave by a long jump back into the calling function, so objects
 * needing cleanup are set up before the jump point. Decoding asks libpng to turn every colour type
 * into 8-bit RGBA, then takes one of four paths, depending on whether the image is sampled down
 * and whether it is interlaced.
 */
#include "ImageCodecs.h"

#include <cstring>

#include <png.h>

namespace Graphics::Codecs {

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // libpng expects exactly the requested length, so a short read must not return; png_error
    // jumps out. The offset never passes the size, so the subtraction cannot wrap.
    if (length > reader->size - reader->offset)
        png_error(png, "Truncated PNG data");
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
}

void Quiet(png_structp, png_const_charp) {}

// libpng requires that its error handler does not return, and this jump meets that without
// printing anything.
[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

struct ReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct WriteGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteGuard() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void ReadResolution(png_structp png, png_infop info, DecodedImage& out) {
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    // Densities are per metre: 3780 becomes 96.012 dpi. With an unknown unit or a zero on either
    // axis, the output's resolution is left untouched.
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER && resX && resY) {
        out.hasResolution = true;
        out.dpiX = static_cast<float>(resX * 0.0254);
        out.dpiY = static_cast<float>(resY * 0.0254);
    }
}

}  // namespace

DecodeResult DecodePng(const uint8_t* data, size_t size, DecodedImage& out) {
    // The size is refused from the header alone, before the library reads on.
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        // PNG integers are big-endian: bytes 0, 0, 4, 0 give 1024. Widening before the shift keeps
        // a high top byte out of the sign bit.
        const auto be32 = [](const uint8_t* p) {
            return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
        };
        if (!FitsSides(be32(data + 16), be32(data + 20)))
            return DecodeResult::TooLarge;
    }
    MemoryReader reader{data, size, 0};
    // The buffers and the guard stand before setjmp, so a jump lands where they are still alive
    // and the return destroys them. A vector created after that point would be jumped over.
    std::vector<uint8_t> fileRow;
    std::vector<png_bytep> rows;
    SampledRows sampled;
    ReadGuard guard;
    guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
    if (!guard.png)
        return DecodeResult::Failed;
    guard.info = png_create_info_struct(guard.png);
    if (!guard.info)
        return DecodeResult::Failed;
    png_structp png = guard.png;
    png_infop info = guard.info;
    // Set once every row is decoded: damage after the image data (a lost
    // end chunk) does not lose the image.
    volatile bool complete = false;
    if (setjmp(png_jmpbuf(png))) {
        if (!complete)
            return DecodeResult::Failed;
        // The density chunk precedes the image data, so it has already been read when the jump
        // comes from the trailing chunks.
        ReadResolution(png, info, out);
        return DecodeResult::Ok;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_set_user_limits(png, png_uint_32(kMaxImageSide), png_uint_32(kMaxImageSide));
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!FitsSides(width, height))
        return DecodeResult::TooLarge;
    const int colorType = png_get_color_type(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Adds opaque alpha only where the file supplies none, so every row ends up with four
    // channels.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const bool whole = SampleStep(width, height) == 1;
    // Sampled, an interlaced file is read pass by pass, each pass row
    // holding every few pixels of one image row.
    if (whole)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row size is valid only after the update call. Buffers below hold four bytes per pixel,
    // so any other layout is refused before libpng writes into them.
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        return DecodeResult::Failed;
    if (!sampled.Begin(width, height, out))
        return DecodeResult::TooLarge;
    const int64_t step = sampled.Step();
    if (whole && interlaced) {
        // Interlaced passes revisit the same rows and fill in more pixels each time, so libpng
        // needs all row pointers at once.
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = sampled.Row(y);
        png_read_image(png, rows.data());
    } else if (whole) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, sampled.Row(y), nullptr);
    } else if (!interlaced) {
        fileRow.resize(size_t(width) * 4);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, fileRow.data(), nullptr);
            sampled.Put(y, fileRow.data());
        }
    } else {
        fileRow.resize(size_t(width) * 4);
        constexpr int kAdam7Passes = 7;
        for (int pass = 0; pass < kAdam7Passes; ++pass) {
            // Small sizes can leave a pass empty: a 4-pixel-wide image has no columns in the
            // second pass, which starts at column 4.
            const png_uint_32 cols = PNG_PASS_COLS(width, pass), passRows = PNG_PASS_ROWS(height, pass);
            if (cols == 0 || passRows == 0)
                continue;  // the library skips an empty pass
            for (png_uint_32 r = 0; r < passRows; ++r) {
                png_read_row(png, fileRow.data(), nullptr);
                const int64_t y = PNG_ROW_FROM_PASS_ROW(r, pass);
                // Tested after the read, because libpng delivers rows strictly in sequence and
                // unwanted ones must still be consumed.
                if (!sampled.Wants(y))
                    continue;
                uint8_t* target = sampled.Row(y);
                for (png_uint_32 c = 0; c < cols; ++c) {
                    const int64_t x = PNG_COL_FROM_PASS_COL(c, pass);
                    // With a step of 3, column 3 of the first pass is x = 24, which is kept and
                    // lands in output pixel 8.
                    if (x % step == 0)
                        std::memcpy(target + x / step * 4, fileRow.data() + size_t(c) * 4, 4);
                }
            }
        }
    }
    // Must come before png_read_end, whose errors would otherwise discard a finished image.
    complete = true;
    png_read_end(png, nullptr);
    ReadResolution(png, info, out);
    return DecodeResult::Ok;
}

bool EncodePng(std::FILE* file, int width, int height, const RowSource& rows) {
    std::vector<uint8_t> row(size_t(width) * 4);
    WriteGuard guard;
    guard.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
    if (!guard.png)
        return false;
    guard.info = png_create_info_struct(guard.png);
    if (!guard.info)
        return false;
    png_structp png = guard.png;
    png_infop info = guard.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The callback's rows hold blue first, while the file stores red first; this has to be set
    // before the first row is written.
    png_set_bgr(png);
    for (int y = 0; y < height; ++y) {
        rows(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace Graphics::Codecs
