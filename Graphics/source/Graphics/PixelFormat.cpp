#include <Graphics/PixelFormat.h>

#include <cmath>
#include <limits>

namespace Graphics {

int32_t PixelFormat::GetBitsPerPixel(Enum format) {
    switch (format) {
    case RGB8: return 24;
    case ARGB8p:
    case ARGB8:
    case XRGB8: return 32;
    case A8:
    case P8:
    case L8: return 8;
    case A1:
    case P1:
    case L1: return 1;
    }
    return -1;
}

bool PixelFormat::HasAlpha(Enum format) {
    return format == ARGB8p || format == ARGB8 || format == A8 || format == A1;
}

bool PixelFormat::IsIndexed(Enum format) { return format == P8 || format == P1; }

bool PixelFormat::IsPremultiplied(Enum format) { return format == ARGB8p; }

namespace {

uint32_t ChannelByte(uint32_t word, int shift) { return (word >> shift) & 0xFF; }

// Truncates toward zero and keeps the low 8 bits, without clamping; values
// beyond any integer (and NaN) give 0 rather than undefined behaviour.
uint32_t ToByte(float channel) {
    const float product = channel * 255.0f;
    if (!(std::fabs(product) < 9.0e18f))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(product)) & 0xFF;
}

}  // namespace

Color::Color(uint32_t argb)
    : r(static_cast<float>(ChannelByte(argb, 16)) / 255.0f),
      g(static_cast<float>(ChannelByte(argb, 8)) / 255.0f),
      b(static_cast<float>(ChannelByte(argb, 0)) / 255.0f),
      a(static_cast<float>(ChannelByte(argb, 24)) / 255.0f) {}

uint32_t Color::ToARGB() const { return (ToByte(a) << 24) | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b); }

uint32_t Color::ToABGR() const { return (ToByte(a) << 24) | (ToByte(b) << 16) | (ToByte(g) << 8) | ToByte(r); }

Palette::Palette(const uint32_t* c, unsigned long count) {
    if (count)
        colors.assign(c, c + count);
}

uint32_t Palette::GetColor(unsigned long index) const { return index < colors.size() ? colors[index] : 0; }

PixelBuffer::PixelBuffer(const Size<int>& s, PixelFormat::Enum format) { Init(s, PixelFormat::GetBitsPerPixel(format)); }

PixelBuffer::PixelBuffer(const Size<int>& s, unsigned int bits) { Init(s, bits); }

PixelBuffer::~PixelBuffer() { ProcessHeap::FreeAligned(data); }

void PixelBuffer::Init(const Size<int>& s, int64_t bits) {
    if (bits <= 0 || bits > std::numeric_limits<int32_t>::max())
        GRAPHICS_THROW("PixelBuffer", "Bad pixel format");
    if (s.width < 0 || s.height < 0)
        GRAPHICS_THROW("PixelBuffer", "Bad bitmap size");
    const int64_t rowBytes = (static_cast<int64_t>(s.width) * bits + 7) / 8;
    const int64_t alignedRow = (rowBytes + 15) / 16 * 16;
    // A stride that does not fit its 32-bit field can never be allocated.
    if (alignedRow > std::numeric_limits<int32_t>::max())
        GRAPHICS_THROW("AllocBuffer", "Not enough memory");
    size = s;
    bitsPerPixel = static_cast<int32_t>(bits);
    stride = static_cast<int32_t>(alignedRow);
    AllocBuffer();
}

size_t PixelBuffer::GetBlockSize() const {
    return static_cast<size_t>(stride) * static_cast<size_t>(size.height) + 1;
}

void PixelBuffer::AllocBuffer() {
    uint8_t* block = static_cast<uint8_t*>(ProcessHeap::AllocAligned(GetBlockSize(), 16));
    ProcessHeap::FreeAligned(data);
    data = block;
}

}  // namespace Graphics
