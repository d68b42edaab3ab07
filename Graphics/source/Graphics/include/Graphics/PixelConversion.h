/*
 * Converts rows of pixels from one format to another through plain functions that share one
 * signature. SelectConvertProc maps a pair of formats to such a function, and PixelConverter keeps
 * the pointer, so the pair is settled once and not again for each row.
 */
#pragma once

#include <Graphics/Export.h>
#include <Graphics/PixelFormat.h>

#include <cstdint>

namespace Graphics {

// Converts `count` pixels from the start of `src` to the start of `dst`
// (1-bit rows start at the most significant bit of the first byte).
using PixelConvertProc = void (*)(const uint8_t* src, uint8_t* dst, int32_t count);

struct GRAPHICS_API PixelConversion {
    // The formats are template arguments, so each pair is a function of its own whose address fits
    // PixelConvertProc.
    template <int Src, int Dst>
    static void Convert(const uint8_t* src, uint8_t* dst, int32_t count);

    [[noreturn]] static void ThrowBadConversion();

    // The count is in pixels, not bytes: 10 pixels here read 30 bytes and write 40, so the
    // destination must be sized by its own format.
    static void Convert_RGB8_XRGB8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_RGB8_L8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_ARGB8p_ARGB8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_ARGB8p_XRGB8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_ARGB8p_RGB8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_ARGB8p_L8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_ARGB8p_L1(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_ARGB8_ARGB8p(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_ARGB8_ARGB8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_ARGB8_XRGB8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_ARGB8_A8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_ARGB8_A1(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_XRGB8_RGB8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_XRGB8_ARGB8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_XRGB8_L8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_XRGB8_L1(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_A8_ARGB8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_A8_ARGB8p(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_A8_A1(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_L8_XRGB8(const uint8_t* src, uint8_t* dst, int32_t count);
    // The signature carries no palette, so the indices written cannot depend on one. Conversions
    // that look colours up in a palette are in PixelFormatConverter.
    static void Convert_L8_P8(const uint8_t* src, uint8_t* dst, int32_t count);
    // A source pointer cannot name a pixel inside a byte. Pixel 10 of a row is in byte 1 under
    // mask 0x20, so a span starting there has to be converted from pixel 8.
    static void Convert_A1_ARGB8p(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_A1_ARGB8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_A1_A8(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_A1_P1(const uint8_t* src, uint8_t* dst, int32_t count);
    static void Convert_L1_XRGB8(const uint8_t* src, uint8_t* dst, int32_t count);
};

class GRAPHICS_API PixelConverter {
public:
    PixelConverter(PixelFormat::Enum src, PixelFormat::Enum dst);

    // None when either format is invalid. A pair without a conversion gets
    // a procedure that fails on its first call, not here.
    static PixelConvertProc SelectConvertProc(PixelFormat::Enum src, PixelFormat::Enum dst);

    void Convert(const uint8_t* src, uint8_t* dst, int32_t count) const;

    // Null stands for an invalid format, while a valid pair without a conversion leaves a non-null
    // pointer here that fails when called.
    PixelConvertProc proc = nullptr;
};

}  // namespace Graphics
