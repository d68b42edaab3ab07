#pragma once

// Readers and writers of the image file formats behind Bitmap's file
// operations. Decoders always deliver 8-bit red, green, blue, alpha bytes
// with straight alpha, whatever the file held.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace Graphics::Codecs {

// Bounds on what a file may make us allocate.
constexpr int64_t kMaxImageSide = int64_t(1) << 16;
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;
constexpr int64_t kMaxFileBytes = int64_t(1) << 30;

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

DecodeResult DecodeJpeg(const uint8_t* data, size_t size, DecodedImage& out);
DecodeResult DecodePng(const uint8_t* data, size_t size, DecodedImage& out);
DecodeResult DecodeTiff(const uint8_t* data, size_t size, DecodedImage& out);
DecodeResult DecodeBmp(const uint8_t* data, size_t size, DecodedImage& out);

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
