/*
 * Decodes BMP files held in memory to straight RGBA and writes 32-bit ones with alpha. A Decoder
 * serves one call: Run reads the header, then the palette, then the pixels, and each stage relies
 * on what the earlier ones left in the members. Plain and run-length pixels take separate routes,
 * but both store through Pixel, which turns file rows into image rows and diverts samples that are
 * not kept. EncodeBmp lays out its header by hand and pulls rows from the caller starting with the
 * bottom one.
 */
#include "ImageCodecs.h"

#include <array>
#include <bit>
#include <cstring>

namespace Graphics::Codecs {

namespace {

constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

// File fields are little-endian and need not be aligned, so they are put together byte by byte,
// which gives the same value on any host.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
int32_t S32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // The mask 0x03E0 gives shift 5 and max 31. A zero mask leaves both at 0 and marks the channel
    // as absent.
    explicit Channel(uint32_t m = 0) : mask(m) {
        if (mask) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }
    // A run of ones plus one shares no bit with itself: 31 + 1 = 32, and 32 & 31 is 0. A mask with
    // a gap such as 5 gives 6 & 5 = 4 and is refused. A full 32-bit mask wraps to 0 and passes.
    bool Valid() const { return !mask || ((max + 1) & max) == 0; }  // contiguous bits
    // Fewer than 8 bits are widened by repeating them (5 bits abcde become
    // abcdeabc), so that full scale stays full scale.
    uint8_t Get(uint32_t pixel, uint8_t absent) const {
        if (!mask)
            return absent;
        const uint32_t v = (pixel & mask) >> shift;
        const int bits = std::bit_width(max);
        // Wider channels keep their top 8 bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
        if (bits >= 8)
            return uint8_t(v >> (bits - 8));
        uint32_t out = 0;
        int filled = 0;
        // For 5 bits and v = 16, out is 16, then 528 with 10 bits filled, and 528 >> 2 = 132. The
        // loop ends because a nonzero mask makes bits at least 1.
        while (filled < 8) {
            out = (out << bits) | v;
            filled += bits;
        }
        return uint8_t(out >> (filled - 8));
    }
};

struct Header {
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    uint32_t bits = 0;
    uint32_t compression = kRgb;
    uint32_t colorsUsed = 0;
    int32_t ppmX = 0;
    int32_t ppmY = 0;
    uint32_t masks[4] = {};
    bool hasAlphaMask = false;
    size_t paletteOffset = 0;
    // Four bytes an entry, except after the 12-byte header, where ReadHeader sets three.
    size_t paletteEntrySize = 4;
};

class Decoder {
public:
    Decoder(const uint8_t* data, size_t size, DecodedImage& out) : m_data(data), m_size(size), m_out(out) {}

    DecodeResult Run() {
        // 26 bytes are the 14-byte file header plus the smallest info header, so the fixed reads
        // up to the header size field stay inside the data.
        if (m_size < 26 || m_data[0] != 'B' || m_data[1] != 'M')
            return DecodeResult::Failed;
        const uint32_t pixelOffset = U32(m_data + 10);
        if (!ReadHeader())
            return DecodeResult::Failed;
        // A negative width counts as damage, not as an oversized image, so it is told apart from
        // the other reasons FitsSides can refuse.
        if (m_h.width < 0 || !FitsSides(m_h.width, m_h.height))
            return m_h.width < 0 ? DecodeResult::Failed : DecodeResult::TooLarge;
        // An offset below m_size leaves at least one byte of pixel data, and the subtraction below
        // cannot wrap.
        if (!ReadPalette() || pixelOffset >= m_size)
            return DecodeResult::Failed;
        const uint8_t* pixels = m_data + pixelOffset;
        const size_t available = m_size - pixelOffset;
        // The size of run-length data cannot be worked out from the dimensions, so only plain rows
        // are measured in advance. Rows are padded to 4 bytes: 3 pixels of 24 bits take (72 + 31)
        // / 32 * 4 = 12.
        const bool rle = m_h.compression == kRle8 || m_h.compression == kRle4;
        // Plain rows must all be in the file before anything is allocated for them.
        if (!rle && (m_h.width * m_h.bits + 31) / 32 * 4 * m_h.height > int64_t(available))
            return DecodeResult::Failed;
        if (!m_sampled.Begin(m_h.width, m_h.height, m_out))
            return DecodeResult::TooLarge;
        // Pixel divides by this step, so it has to be set before either decoding route starts.
        m_step = m_sampled.Step();
        // The file gives pixels per metre: 3780 * 0.0254 is about 96 dpi. Unless both values are
        // positive, no resolution is reported.
        if (m_h.ppmX > 0 && m_h.ppmY > 0) {
            m_out.hasResolution = true;
            m_out.dpiX = float(m_h.ppmX * 0.0254);
            m_out.dpiY = float(m_h.ppmY * 0.0254);
        }
        if (rle)
            return DecodeRle(pixels, available) ? DecodeResult::Ok : DecodeResult::Failed;
        return DecodeRows(pixels, available) ? DecodeResult::Ok : DecodeResult::Failed;
    }

private:
    bool ReadHeader() {
        const uint32_t headerSize = U32(m_data + 14);
        const uint8_t* h = m_data + 14;
        // Once this passes, the whole header is known to be in the file, and fields within
        // headerSize need no further bounds check.
        if (headerSize < 12 || 14 + size_t(headerSize) > m_size)
            return false;
        // Sizes are unsigned here, so this form cannot be top-down, and colorsUsed stays 0, which
        // ReadPalette takes as a full table.
        if (headerSize == 12) {  // the oldest form: 16-bit sizes, 3-byte palette entries
            m_h.width = U16(h + 4);
            m_h.height = U16(h + 6);
            m_h.bits = U16(h + 10);
            m_h.paletteOffset = 14 + 12;
            m_h.paletteEntrySize = 3;
            return true;
        }
        if (headerSize < 40)
            return false;
        m_h.width = S32(h + 4);
        // Widened to 64 bits so that negating the lowest 32-bit value does not overflow.
        const int64_t height = S32(h + 8);
        m_h.topDown = height < 0;
        m_h.height = height < 0 ? -height : height;
        m_h.bits = U16(h + 14);
        m_h.compression = U32(h + 16);
        m_h.ppmX = S32(h + 24);
        m_h.ppmY = S32(h + 28);
        m_h.colorsUsed = U32(h + 32);
        m_h.paletteOffset = 14 + size_t(headerSize);
        if (m_h.compression == kBitFields || m_h.compression == kAlphaBitFields) {
            const size_t maskCount = m_h.compression == kAlphaBitFields ? 4 : 3;
            const uint8_t* masks = h + 40;
            // With the 40-byte header the masks sit between header and palette, so the palette
            // starts 12 or 16 bytes later. Longer headers hold the masks inside themselves.
            if (headerSize == 40) {  // the masks follow the header
                if (m_h.paletteOffset + 4 * maskCount > m_size)
                    return false;
                m_h.paletteOffset += 4 * maskCount;
            }
            // A header between 40 and 56 bytes may have room for only some masks. At 52 bytes the
            // third fits (40 + 8 + 4 = 52) and a fourth would not; a mask that does not fit stays
            // 0.
            for (size_t i = 0; i < maskCount; ++i)
                if (headerSize == 40 || 40 + 4 * i + 4 <= headerSize)
                    m_h.masks[i] = U32(masks + 4 * i);
            // A header this long has an alpha field even when the compression value promises three
            // masks. If it is 0, DecodeRows makes the pixels opaque.
            if (headerSize >= 56)
                m_h.masks[3] = U32(h + 52);
            m_h.hasAlphaMask = m_h.masks[3] != 0;
        }
        if (m_h.topDown && (m_h.compression == kRle8 || m_h.compression == kRle4))
            return false;
        return true;
    }

    bool ReadPalette() {
        if (m_h.bits > 8)
            return true;
        if (m_h.bits != 1 && m_h.bits != 4 && m_h.bits != 8)
            return false;
        const uint32_t maximum = 1u << m_h.bits;
        // Zero means the full table: 16 entries at 4 bits. A larger count than the depth can index
        // is refused.
        const uint32_t count = m_h.colorsUsed ? m_h.colorsUsed : maximum;
        if (count > maximum)
            return false;
        if (m_h.paletteOffset + size_t(count) * m_h.paletteEntrySize > m_size)
            return false;  // the palette runs past the end of the file
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = m_data + m_h.paletteOffset + size_t(i) * m_h.paletteEntrySize;
            // Entries are stored blue, green, red. A fourth byte, where there is one, is ignored
            // and the colour is made opaque.
            m_palette.push_back({e[2], e[1], e[0], 255});
        }
        return true;
    }

    // The palette may be shorter than the depth allows, so each index is checked; one past its end
    // fails the whole decode.
    bool PutIndex(uint8_t* dst, uint32_t index) const {
        if (index >= m_palette.size())
            return false;
        std::memcpy(dst, m_palette[index].data(), 4);
        return true;
    }

    // In a bottom-up file of height 10, file row 0 is image row 9. With a step of 3 that row is
    // kept as output row 3, and x = 6 lands 6 / 3 * 4 = 8 bytes into it.
    uint8_t* Pixel(int64_t x, int64_t fileRow) const {
        const int64_t y = m_h.topDown ? fileRow : m_h.height - 1 - fileRow;
        // A pixel between the kept samples is still decoded, into scratch,
        // so that a sampled file fails where a whole one would.
        if (y % m_step != 0 || x % m_step != 0)
            return m_scratch.data();
        return m_sampled.Row(y) + size_t(x / m_step * 4);
    }

    bool DecodeRows(const uint8_t* pixels, size_t available) {
        const uint32_t bits = m_h.bits;
        const bool fields = m_h.compression == kBitFields || m_h.compression == kAlphaBitFields;
        if (m_h.compression != kRgb && !fields)
            return false;
        // Masks only describe whole 16-bit or 32-bit pixels; other depths have no fixed masks to
        // fall back on in this branch.
        if (fields && bits != 16 && bits != 32)
            return false;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return false;
        uint32_t masks[4] = {m_h.masks[0], m_h.masks[1], m_h.masks[2], m_h.masks[3]};
        if (!fields) {
            // Without masks a 16-bit pixel is 5 bits each of red, green and blue, with the top bit
            // unused.
            if (bits == 16) {
                masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
            } else {
                // The fourth byte of a plain 32-bit file is reserved, not alpha.
                masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
            }
            masks[3] = 0;
        }
        const Channel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
        if (!r.Valid() || !g.Valid() || !b.Valid() || !a.Valid())
            return false;
        const int64_t stride = (m_h.width * bits + 31) / 32 * 4;
        if (stride * m_h.height > int64_t(available))
            return false;  // truncated pixel data
        for (int64_t row = 0; row < m_h.height; ++row) {
            const uint8_t* src = pixels + row * stride;
            for (int64_t x = 0; x < m_h.width; ++x) {
                uint8_t* d = Pixel(x, row);
                if (bits <= 8) {
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit
                    // 12: byte 1, shift 8 - 4 - 4 = 0, so the low half is taken.
                    const int64_t bit = x * bits;
                    const uint32_t index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                    if (!PutIndex(d, index))
                        return false;
                    continue;
                }
                uint32_t pixel = 0;
                if (bits == 16)
                    pixel = U16(src + x * 2);
                else if (bits == 24)
                    pixel = uint32_t(src[x * 3]) | (uint32_t(src[x * 3 + 1]) << 8) | (uint32_t(src[x * 3 + 2]) << 16);
                else
                    pixel = U32(src + x * 4);
                d[0] = r.Get(pixel, 0);
                d[1] = g.Get(pixel, 0);
                d[2] = b.Get(pixel, 0);
                // 255 is returned when there is no alpha mask, which makes the pixel opaque.
                d[3] = a.Get(pixel, 255);
            }
        }
        return true;
    }

    // Run-length data; pixels it skips stay transparent.
    bool DecodeRle(const uint8_t* p, size_t n) {
        const bool four = m_h.compression == kRle4;
        if ((four && m_h.bits != 4) || (!four && m_h.bits != 8))
            return false;
        int64_t x = 0, row = 0;
        size_t i = 0;
        // Pixels past the right edge are dropped and their index is not checked, but x still moves
        // on; a run never wraps into the next row.
        auto put = [&](uint32_t index) {
            if (x < m_h.width && row < m_h.height && !PutIndex(Pixel(x, row), index))
                return false;
            ++x;
            return true;
        };
        // Filling the last row ends the image even without an end marker, whereas data that runs
        // out earlier is a failure.
        while (row < m_h.height) {
            if (i + 2 > n)
                return false;
            const uint8_t count = p[i], value = p[i + 1];
            i += 2;
            if (count) {
                // In 4-bit data a run alternates between the two halves, high half first: count 5
                // with value 0x12 gives 1, 2, 1, 2, 1.
                for (unsigned k = 0; k < count; ++k)
                    if (!put(four ? ((k & 1) ? value & 0x0F : value >> 4) : value))
                        return false;
                continue;
            }
            if (value == 0) {  // end of line
                x = 0;
                ++row;
            } else if (value == 1) {  // end of bitmap
                return true;
            } else if (value == 2) {  // move
                if (i + 2 > n)
                    return false;
                // Moves only go forward, right and on to later file rows. One that passes the last
                // row ends the loop successfully.
                x += p[i];
                row += p[i + 1];
                i += 2;
            } else {  // literal run of `value` pixels, padded to 16 bits
                // Five 4-bit pixels take 3 bytes, and the padding below moves on by 4. A missing
                // padding byte is not tested here, since the length check of the next round
                // catches it.
                const size_t bytes = four ? (value + 1) / 2 : value;
                if (i + bytes > n)
                    return false;
                for (unsigned k = 0; k < value; ++k) {
                    const uint8_t byte = p[i + (four ? k / 2 : k)];
                    if (!put(four ? ((k & 1) ? byte & 0x0F : byte >> 4) : byte))
                        return false;
                }
                i += (bytes + 1) & ~size_t(1);
            }
        }
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    DecodedImage& m_out;
    SampledRows m_sampled;
    int64_t m_step = 1;
    // Mutable because the const Pixel hands it out as a place to write; its contents are never
    // read back.
    mutable std::array<uint8_t, 4> m_scratch{};
    Header m_h;
    std::vector<std::array<uint8_t, 4>> m_palette;
};

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

}  // namespace

DecodeResult DecodeBmp(const uint8_t* data, size_t size, DecodedImage& out) { return Decoder(data, size, out).Run(); }

// 32 bits a pixel with an alpha mask (a version 4 header), bottom row first.
bool EncodeBmp(std::FILE* file, int width, int height, const RowSource& rows) {
    constexpr uint32_t kFileHeader = 14;
    constexpr uint32_t kInfoHeader = 108;
    const uint64_t rowBytes = uint64_t(width) * 4;
    const uint64_t imageBytes = rowBytes * uint64_t(height);
    // The size field of the file is 32 bits wide, so the total is worked out in 64 bits and
    // refused if it would not fit.
    if (kFileHeader + kInfoHeader + imageBytes > 0xFFFFFFFFull)
        return false;
    uint8_t header[kFileHeader + kInfoHeader] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, uint32_t(kFileHeader + kInfoHeader + imageBytes));
    Put32(header + 10, kFileHeader + kInfoHeader);
    uint8_t* info = header + kFileHeader;
    Put32(info, kInfoHeader);
    Put32(info + 4, uint32_t(width));
    // A positive height declares the bottom row first, which the order of the write loop must
    // match.
    Put32(info + 8, uint32_t(height));
    Put16(info + 12, 1);
    Put16(info + 14, 32);
    Put32(info + 16, kBitFields);
    Put32(info + 20, uint32_t(imageBytes));
    Put32(info + 40, 0x00FF0000);
    Put32(info + 44, 0x0000FF00);
    Put32(info + 48, 0x000000FF);
    Put32(info + 52, 0xFF000000);
    std::memcpy(info + 56, "BGRs", 4);  // colour space 'sRGB', stored little-endian
    // On failure the file may hold part of an image. It is not closed here, on success or failure.
    if (std::fwrite(header, sizeof header, 1, file) != 1)
        return false;
    // At 4 bytes a pixel each row is already a multiple of 4, so no padding is written.
    std::vector<uint8_t> row(rowBytes);
    for (int y = height - 1; y >= 0; --y) {
        rows(y, row.data());
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size())
            return false;
    }
    return true;
}

}  // namespace Graphics::Codecs
