#pragma once

#include <Graphics/Export.h>
#include <Graphics/Runtime.h>
#include <Graphics/Types.h>

#include <cstdint>
#include <vector>

namespace Graphics {

struct GRAPHICS_API PixelFormat {
    enum Enum : int32_t {
        RGB8 = 1,    // bytes blue, green, red
        ARGB8p = 2,  // little-endian 0xAARRGGBB, colour premultiplied
        ARGB8 = 3,   // as ARGB8p, straight colour
        XRGB8 = 4,   // as ARGB8, top byte meaningless
        A8 = 5,
        P8 = 6,
        L8 = 7,
        A1 = 8,  // 1-bit formats: leftmost pixel in the most significant bit
        P1 = 9,
        L1 = 10,
    };

    // -1 for a value outside 1 to 10.
    static int32_t GetBitsPerPixel(Enum format);
    static bool HasAlpha(Enum format);
    static bool IsIndexed(Enum format);
    static bool IsPremultiplied(Enum format);
    static bool IsValid(Enum format) { return format >= RGB8 && format <= L1; }
};

// Straight (never premultiplied) colour, channels nominally 0 to 1.
struct GRAPHICS_API Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    Color() = default;
    Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    Color(uint32_t argb);

    uint32_t ToARGB() const;
    uint32_t ToABGR() const;
};

// Colour words in the ARGB8 layout, not premultiplied.
class GRAPHICS_API Palette : public GraphicsBase {
public:
    Palette() = default;
    Palette(const uint32_t* colors, unsigned long count);

    // 0 (transparent black) for an index beyond the last entry.
    uint32_t GetColor(unsigned long index) const;
    unsigned long GetCount() const { return static_cast<unsigned long>(colors.size()); }

    std::vector<uint32_t> colors;
};

struct LockMode {
    enum Enum : int32_t {
        None = 0,
        Read = 1,
        Write = 2,
        ReadWrite = 3,
    };
};

struct LockedData {
    uint8_t* data = nullptr;
    int32_t stride = 0;
    int32_t rowBytes = 0;
};

// One block of pixel rows, each starting on a 16-byte boundary. The block
// is not cleared when allocated.
class GRAPHICS_API PixelBuffer : public GraphicsBase {
public:
    PixelBuffer(const Size<int>& size, PixelFormat::Enum format);
    PixelBuffer(const Size<int>& size, unsigned int bitsPerPixel);
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    uint8_t* GetPointer() const { return data; }
    uint8_t* GetPointer(int y) const { return data + static_cast<ptrdiff_t>(y) * stride; }
    uint8_t* GetPointer(int x, int y) const {
        return data + (static_cast<ptrdiff_t>(x) * bitsPerPixel) / 8 + static_cast<ptrdiff_t>(y) * stride;
    }

    const Size<int>& GetSize() const { return size; }
    int32_t GetStride() const { return stride; }
    int32_t GetBitsPerPixel() const { return bitsPerPixel; }
    // stride × height + 1: one byte more than the rows need.
    size_t GetBlockSize() const;
    // Large blocks freed are kept for the next buffer of the same size, up
    // to 128 MiB in all unless a smaller room is set here; setting it gives
    // back at once, oldest first, what no longer fits.
    static void SetRecycledRoom(size_t bytes);
    // The bytes of the blocks kept now.
    static size_t RecycledBytes();
    // When the block is the one that took huge pages, its memory goes back
    // to the system and returns in small pages, each as it is next written:
    // a bitmap drawn page after page then holds the pages its drawings
    // write, not every 2 MiB run that any of them touched. What the block
    // held is lost. False when the block has no huge pages to give back.
    bool GiveBackHugePages();

    Size<int> size;
    int32_t stride = 0;
    int32_t bitsPerPixel = 0;
    uint8_t* data = nullptr;

private:
    void Init(const Size<int>& size, int64_t bitsPerPixel);
    void AllocBuffer();
};

}  // namespace Graphics
