#pragma once

// Readers and writers of the image file formats behind Bitmap's file
// operations. Decoders always deliver 8-bit red, green, blue, alpha bytes
// with straight alpha, whatever the file held.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace Graphics::Codecs {

// Bounds on what a file may make us allocate.
constexpr int64_t kMaxImageSide = int64_t(1) << 16;
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;
constexpr int64_t kMaxFileBytes = int64_t(1) << 30;
// What the JPEG library may hold while decoding (a progressive file's
// coefficients: two bytes a sample).
constexpr long kMaxJpegWorkBytes = long(1) << 30;

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width × 4 bytes a row, rows top to bottom
    bool hasResolution = false;
    float dpiX = 0.0f;
    float dpiY = 0.0f;
};

enum class DecodeResult {
    Ok,
    Failed,    // not an image we can read, damaged or truncated
    TooLarge,  // dimensions beyond the bounds above
};

inline bool FitsBounds(int64_t width, int64_t height) {
    return width >= 0 && height >= 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// Sides a decoder still reads from: an image over kMaxImagePixels within
// them is kept as every k-th sample (SampledRows).
inline bool FitsSides(int64_t width, int64_t height) {
    return width >= 0 && height >= 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// The least k for which every k-th row and column fit kMaxImagePixels.
inline int SampleStep(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0)
        return 1;
    for (int64_t k = 1;; ++k)
        if (((width + k - 1) / k) * ((height + k - 1) / k) <= kMaxImagePixels)
            return int(k);
}

// Gathers a decoder's full-width RGBA rows into the image, keeping rows
// 0, k, 2k, ... and of each the pixels 0, k, 2k, ...: a large image costs
// one row of memory beyond what is kept. Rows may come in any order.
class SampledRows {
public:
    // False, and nothing allocated, for sides beyond kMaxImageSide.
    bool Begin(int64_t width, int64_t height, DecodedImage& out) {
        if (!FitsSides(width, height))
            return false;
        m_out = &out;
        m_width = width;
        m_height = height;
        m_step = SampleStep(width, height);
        out.width = int((width + m_step - 1) / m_step);
        out.height = int((height + m_step - 1) / m_step);
        out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 0);
        return true;
    }
    int Step() const { return m_step; }
    bool Wants(int64_t y) const { return y >= 0 && y < m_height && y % m_step == 0; }
    // Where a kept row goes when nothing is dropped from it (k = 1).
    uint8_t* Row(int64_t y) const { return m_out->rgba.data() + size_t(y / m_step) * size_t(m_out->width) * 4; }
    void Put(int64_t y, const uint8_t* rgba) const {
        if (!Wants(y))
            return;
        uint8_t* target = Row(y);
        for (int64_t x = 0; x < m_width; x += m_step, target += 4)
            std::memcpy(target, rgba + x * 4, 4);
    }

private:
    DecodedImage* m_out = nullptr;
    int64_t m_width = 0;
    int64_t m_height = 0;
    int m_step = 1;
};

DecodeResult DecodeJpeg(const uint8_t* data, size_t size, DecodedImage& out);
DecodeResult DecodePng(const uint8_t* data, size_t size, DecodedImage& out);
DecodeResult DecodeTiff(const uint8_t* data, size_t size, DecodedImage& out);
DecodeResult DecodeBmp(const uint8_t* data, size_t size, DecodedImage& out);
// The first image of the file, on its logical screen.
DecodeResult DecodeGif(const uint8_t* data, size_t size, DecodedImage& out);
// A JP2 file or a bare JPEG 2000 codestream.
DecodeResult DecodeJpeg2000(const uint8_t* data, size_t size, DecodedImage& out);

// Hands row y (0 at the top) to the encoder in the layout it asked for.
using RowSource = std::function<void(int y, uint8_t* row)>;

// Rows as XRGB8 (bytes blue, green, red, unused).
bool EncodeJpeg(std::FILE* file, int width, int height, const RowSource& rows);
// Rows as ARGB8 (bytes blue, green, red, straight alpha).
bool EncodePng(std::FILE* file, int width, int height, const RowSource& rows);
bool EncodeBmp(std::FILE* file, int width, int height, const RowSource& rows);
// Rows as ARGB8. Up to 256 colours stay exact; more are reduced to 256.
bool EncodeGif(std::FILE* file, int width, int height, const RowSource& rows);
// Rows as ARGB8p (bytes blue, green, red, alpha; colour premultiplied).
bool EncodeTiff(const std::string& path, int width, int height, const RowSource& rows);

}  // namespace Graphics::Codecs
