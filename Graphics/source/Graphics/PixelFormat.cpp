#include <Graphics/PixelFormat.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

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

namespace {

// The last few large blocks freed, kept for the next bitmap of the same size:
// pages drawn one after another would otherwise take fresh memory from the
// system for each page and fault every one of its pages in again.
constexpr size_t kRecycledMinBytes = size_t(1) << 20;
constexpr size_t kRecycledMaxBytes = size_t(64) << 20;
constexpr size_t kRecycledMaxBlocks = 8;

struct RecycledBlocks {
    struct Block {
        void* data;
        size_t bytes;
    };
    std::mutex lock;
    std::vector<Block> blocks;  // oldest first
    size_t bytes = 0;
};

// Never destroyed: a bitmap may still be freed while the program's statics go.
RecycledBlocks& Recycled() {
    static RecycledBlocks* recycled = new RecycledBlocks();
    return *recycled;
}

void* TakeRecycled(size_t bytes) {
    if (bytes < kRecycledMinBytes || bytes > kRecycledMaxBytes)
        return nullptr;
    RecycledBlocks& r = Recycled();
    std::lock_guard<std::mutex> guard(r.lock);
    for (size_t i = r.blocks.size(); i-- > 0;) {
        if (r.blocks[i].bytes != bytes)
            continue;
        void* data = r.blocks[i].data;
        r.blocks.erase(r.blocks.begin() + static_cast<std::ptrdiff_t>(i));
        r.bytes -= bytes;
        return data;
    }
    return nullptr;
}

void GiveBack(void* data, size_t bytes) {
    if (!data)
        return;
    if (bytes >= kRecycledMinBytes && bytes <= kRecycledMaxBytes) {
        RecycledBlocks& r = Recycled();
        std::vector<void*> dropped;
        {
            std::lock_guard<std::mutex> guard(r.lock);
            r.blocks.push_back({data, bytes});
            r.bytes += bytes;
            while (r.blocks.size() > kRecycledMaxBlocks || r.bytes > kRecycledMaxBytes) {
                dropped.push_back(r.blocks.front().data);
                r.bytes -= r.blocks.front().bytes;
                r.blocks.erase(r.blocks.begin());
            }
        }
        for (void* d : dropped)
            ProcessHeap::FreeAligned(d);
        return;
    }
    ProcessHeap::FreeAligned(data);
}

}  // namespace

PixelBuffer::~PixelBuffer() { GiveBack(data, GetBlockSize()); }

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
    uint8_t* block = static_cast<uint8_t*>(TakeRecycled(GetBlockSize()));
    if (!block)
        block = static_cast<uint8_t*>(ProcessHeap::AllocAligned(GetBlockSize(), 16));
    ProcessHeap::FreeAligned(data);
    data = block;
}

}  // namespace Graphics
