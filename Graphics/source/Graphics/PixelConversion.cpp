/*
 * Converts runs of pixels from one format to another, with counts given in pixels, not bytes. A
 * PixelConverter looks its procedure up once in a ten by ten table indexed by source and
 * destination format, then calls it for each run. The table points at the specialisations of
 * Convert, which forward to the named procedures; a pair without a specialisation gets the general
 * template, which throws. Most procedures are a small function on one pixel handed to the Map loop
 * for the two pixel sizes. No state changes between calls.
 */
#include <Graphics/PixelConversion.h>

#include <array>
#include <cstring>
#include <utility>

namespace Graphics {

namespace {

using PC = PixelConversion;

// Builds the word byte by byte, so neither the alignment of the row nor the byte order of the
// machine matters. Blue is at the lowest address: bytes 10 20 30 FF give 0xFF302010.
inline uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void Store32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t A(uint32_t w) { return w >> 24; }
inline uint32_t R(uint32_t w) { return (w >> 16) & 0xFF; }
inline uint32_t G(uint32_t w) { return (w >> 8) & 0xFF; }
inline uint32_t B(uint32_t w) { return w & 0xFF; }

// Channels must already lie in 0 to 255; a larger one would spill into its neighbour.
inline uint32_t Word(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
inline uint32_t Opaque(uint32_t r, uint32_t g, uint32_t b) { return Word(0xFF, r, g, b); }
inline uint32_t Grey(uint32_t v) { return Opaque(v, v, v); }

// The weights add up to 256, so a grey keeps its value and white stays 255. Pure red gives 77 *
// 255 >> 8 = 76.
inline uint32_t Luminance(uint32_t r, uint32_t g, uint32_t b) { return (77 * r + 151 * g + 28 * b) >> 8; }

// Scaling by a + 1 lets a shift replace the division and leaves a channel unchanged at alpha 255.
// At alpha 127, 200 becomes 200 * 128 >> 8 = 100, and Unpremultiply brings back 100 * 256 / 128 =
// 200. Both truncate, so 201 also comes back as 200.
inline uint32_t Premultiply(uint32_t c, uint32_t a) { return (c * (a + 1)) >> 8; }
// A channel above its alpha (not validly premultiplied) wraps.
inline uint32_t Unpremultiply(uint32_t c, uint32_t a) { return ((c * 256) / (a + 1)) & 0xFF; }

// The division uses the word's own alpha; alphaOut is merely stored, so callers can keep the alpha
// or force 255. At alpha 0 the divisor is 1 and the mask leaves every channel 0.
inline uint32_t UnpremultiplyWord(uint32_t w, uint32_t alphaOut) {
    const uint32_t a = A(w);
    return Word(alphaOut, Unpremultiply(R(w), a), Unpremultiply(G(w), a), Unpremultiply(B(w), a));
}

// The first pixel is the highest bit of its byte: pixel 10 is in byte 1, shifted down by 5.
inline bool GetBit(const uint8_t* row, int32_t i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; }

// Changes one bit and keeps the other seven, so bits after the last pixel of a run hold what they
// held before.
inline void SetBit(uint8_t* row, int32_t i, bool on) {
    const uint8_t mask = uint8_t(0x80 >> (i & 7));
    row[i >> 3] = on ? uint8_t(row[i >> 3] | mask) : uint8_t(row[i >> 3] & ~mask);
}

// Per-pixel loops for each pair of pixel sizes; `f` maps one pixel.
template <class F> void Map32To32(const uint8_t* s, uint8_t* d, int32_t n, F f) {
    // Each pixel is read whole before it is written, so source and destination may be the same
    // row. A count of zero or less does nothing, here and in the other loops.
    for (int32_t i = 0; i < n; ++i)
        Store32(d + 4 * i, f(Load32(s + 4 * i)));
}
template <class F> void Map32To24(const uint8_t* s, uint8_t* d, int32_t n, F f) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t w = f(Load32(s + 4 * i));
        d[3 * i] = uint8_t(B(w));
        d[3 * i + 1] = uint8_t(G(w));
        d[3 * i + 2] = uint8_t(R(w));
    }
}
template <class F> void Map32To8(const uint8_t* s, uint8_t* d, int32_t n, F f) {
    for (int32_t i = 0; i < n; ++i)
        d[i] = uint8_t(f(Load32(s + 4 * i)));
}
template <class F> void Map32To1(const uint8_t* s, uint8_t* d, int32_t n, F f) {
    for (int32_t i = 0; i < n; ++i)
        SetBit(d, i, f(Load32(s + 4 * i)));
}
// The function takes red first although blue is stored first. The output is wider than the input,
// so the rows must not start at the same address: writing pixel 0 would overwrite the blue of
// pixel 1.
template <class F> void Map24To32(const uint8_t* s, uint8_t* d, int32_t n, F f) {
    for (int32_t i = 0; i < n; ++i)
        Store32(d + 4 * i, f(s[3 * i + 2], s[3 * i + 1], s[3 * i]));
}
template <class F> void Map24To8(const uint8_t* s, uint8_t* d, int32_t n, F f) {
    for (int32_t i = 0; i < n; ++i)
        d[i] = uint8_t(f(s[3 * i + 2], s[3 * i + 1], s[3 * i]));
}
template <class F> void Map8To32(const uint8_t* s, uint8_t* d, int32_t n, F f) {
    for (int32_t i = 0; i < n; ++i)
        Store32(d + 4 * i, f(uint32_t(s[i])));
}
template <class F> void Map8To1(const uint8_t* s, uint8_t* d, int32_t n, F f) {
    for (int32_t i = 0; i < n; ++i)
        SetBit(d, i, f(uint32_t(s[i])));
}
template <class F> void Map1To32(const uint8_t* s, uint8_t* d, int32_t n, F f) {
    for (int32_t i = 0; i < n; ++i)
        Store32(d + 4 * i, f(GetBit(s, i)));
}
template <class F> void Map1To8(const uint8_t* s, uint8_t* d, int32_t n, F f) {
    for (int32_t i = 0; i < n; ++i)
        d[i] = uint8_t(f(GetBit(s, i)));
}

// The test keeps a negative count from turning into a huge size_t.
void CopyBytes(const uint8_t* s, uint8_t* d, int32_t n) {
    if (n > 0)
        std::memmove(d, s, size_t(n));
}

// Further pairs that share no named procedure.
void Convert_ARGB8p_A1(const uint8_t* s, uint8_t* d, int32_t n) { PC::Convert_ARGB8_A1(s, d, n); }

void Convert_A8_XRGB8(const uint8_t* s, uint8_t* d, int32_t n) { PC::Convert_L8_XRGB8(s, d, n); }

}  // namespace

// Reached through table entries without a conversion, so such a pair fails when it is run, not
// when it is selected.
void PixelConversion::ThrowBadConversion() { GRAPHICS_THROW("ThrowBadConversion", "Bad format conversion"); }

void PC::Convert_RGB8_XRGB8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map24To32(s, d, n, [](uint32_t r, uint32_t g, uint32_t b) { return Opaque(r, g, b); });
}
void PC::Convert_RGB8_L8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map24To8(s, d, n, [](uint32_t r, uint32_t g, uint32_t b) { return Luminance(r, g, b); });
}
void PC::Convert_ARGB8p_ARGB8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map32To32(s, d, n, [](uint32_t w) { return UnpremultiplyWord(w, A(w)); });
}
// The alpha is dropped after the division, with no blending against a background; a fully
// transparent pixel comes out opaque black.
void PC::Convert_ARGB8p_XRGB8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map32To32(s, d, n, [](uint32_t w) { return UnpremultiplyWord(w, 0xFF); });
}
void PC::Convert_ARGB8p_RGB8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map32To24(s, d, n, [](uint32_t w) { return UnpremultiplyWord(w, 0xFF); });
}
void PC::Convert_ARGB8p_L8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map32To8(s, d, n, [](uint32_t w) {
        const uint32_t u = UnpremultiplyWord(w, 0xFF);
        return Luminance(R(u), G(u), B(u));
    });
}
void PC::Convert_ARGB8p_L1(const uint8_t* s, uint8_t* d, int32_t n) {
    Map32To1(s, d, n, [](uint32_t w) {
        // Takes the luminance of the premultiplied channels and divides once by the alpha, instead
        // of once per channel. At alpha 127 a grey of 65 gives 65 * 256 / 128 = 130 and sets the
        // bit; 64 gives exactly 128 and leaves it clear.
        const uint32_t sum = 77 * R(w) + 151 * G(w) + 28 * B(w);
        return ((sum >> 8) << 8) / (A(w) + 1) > 128;
    });
}
void PC::Convert_ARGB8_ARGB8p(const uint8_t* s, uint8_t* d, int32_t n) {
    Map32To32(s, d, n, [](uint32_t w) {
        const uint32_t a = A(w);
        // For an opaque pixel the formula would return the same word, so the shortcut just saves
        // work.
        return a == 0xFF ? w : Word(a, Premultiply(R(w), a), Premultiply(G(w), a), Premultiply(B(w), a));
    });
}
// The byte count is computed in 32 bits, so n must stay below 536870912.
void PC::Convert_ARGB8_ARGB8(const uint8_t* s, uint8_t* d, int32_t n) { CopyBytes(s, d, n > 0 ? 4 * n : 0); }
void PC::Convert_ARGB8_XRGB8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map32To32(s, d, n, [](uint32_t w) { return w | 0xFF000000u; });
}
void PC::Convert_ARGB8_A8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map32To8(s, d, n, [](uint32_t w) { return A(w); });
}
// Any alpha above 0 sets the bit, so 1 counts as much as 255.
void PC::Convert_ARGB8_A1(const uint8_t* s, uint8_t* d, int32_t n) {
    Map32To1(s, d, n, [](uint32_t w) { return A(w) != 0; });
}
void PC::Convert_XRGB8_RGB8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map32To24(s, d, n, [](uint32_t w) { return w; });
}
// The top byte of the source may hold anything, so it is overwritten with full alpha.
void PC::Convert_XRGB8_ARGB8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map32To32(s, d, n, [](uint32_t w) { return w | 0xFF000000u; });
}
void PC::Convert_XRGB8_L8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map32To8(s, d, n, [](uint32_t w) { return Luminance(R(w), G(w), B(w)); });
}
// The sum is compared before its shift: above 33023 means at least 129 * 256, the same cut as a
// luminance above 128. Grey 129 sets the bit, 128 does not.
void PC::Convert_XRGB8_L1(const uint8_t* s, uint8_t* d, int32_t n) {
    Map32To1(s, d, n, [](uint32_t w) { return 77 * R(w) + 151 * G(w) + 28 * B(w) > 33023; });
}
// White with the given alpha: 128 gives 0x80FFFFFF. The low 24 bits are clear after the shift, so
// the addition cannot carry.
void PC::Convert_A8_ARGB8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map8To32(s, d, n, [](uint32_t a) { return (a << 24) + 0x00FFFFFFu; });
}
// Premultiplied white has its colour channels equal to its alpha: 128 gives 0x80808080.
void PC::Convert_A8_ARGB8p(const uint8_t* s, uint8_t* d, int32_t n) {
    Map8To32(s, d, n, [](uint32_t a) { return Word(a, a, a, a); });
}
void PC::Convert_A8_A1(const uint8_t* s, uint8_t* d, int32_t n) {
    Map8To1(s, d, n, [](uint32_t v) { return v != 0; });
}
void PC::Convert_L8_XRGB8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map8To32(s, d, n, [](uint32_t v) { return Grey(v); });
}
// The grey level becomes the palette index as it is, so the picture keeps its look only with a
// palette that has grey v at index v.
void PC::Convert_L8_P8(const uint8_t* s, uint8_t* d, int32_t n) { CopyBytes(s, d, n); }
void PC::Convert_A1_ARGB8p(const uint8_t* s, uint8_t* d, int32_t n) {
    Map1To32(s, d, n, [](bool on) { return on ? 0xFFFFFFFFu : 0u; });
}
// A clear bit keeps white under alpha 0, as Convert_A8_ARGB8 does; the premultiplied form needs
// all zeros there.
void PC::Convert_A1_ARGB8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map1To32(s, d, n, [](bool on) { return on ? 0xFFFFFFFFu : 0x00FFFFFFu; });
}
void PC::Convert_A1_A8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map1To8(s, d, n, [](bool on) { return on ? 0xFFu : 0u; });
}
// Copies bit by bit rather than by bytes, so destination bits beyond n are left alone.
void PC::Convert_A1_P1(const uint8_t* s, uint8_t* d, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        SetBit(d, i, GetBit(s, i));
}
void PC::Convert_L1_XRGB8(const uint8_t* s, uint8_t* d, int32_t n) {
    Map1To32(s, d, n, [](bool on) { return on ? 0xFFFFFFFFu : 0xFF000000u; });
}

// The fallback that lets the table name all hundred pairs.
template <int Src, int Dst>
void PixelConversion::Convert(const uint8_t*, uint8_t*, int32_t) {
    ThrowBadConversion();
}

// A new pair must be added above the table: a specialisation has to be declared before Table takes
// its address, which would otherwise instantiate the fallback.
#define GRAPHICS_CONVERSION(src, dst, proc)                                                               \
    template <>                                                                                           \
    void PixelConversion::Convert<PixelFormat::src, PixelFormat::dst>(const uint8_t* s, uint8_t* d,      \
                                                                      int32_t n) {                        \
        proc(s, d, n);                                                                                    \
    }

// One procedure can serve several destinations: at alpha 255 the premultiplied and straight forms
// of a pixel are the same word.
GRAPHICS_CONVERSION(RGB8, ARGB8p, PC::Convert_RGB8_XRGB8)
GRAPHICS_CONVERSION(RGB8, ARGB8, PC::Convert_RGB8_XRGB8)
GRAPHICS_CONVERSION(RGB8, XRGB8, PC::Convert_RGB8_XRGB8)
GRAPHICS_CONVERSION(RGB8, L8, PC::Convert_RGB8_L8)
GRAPHICS_CONVERSION(ARGB8p, ARGB8, PC::Convert_ARGB8p_ARGB8)
GRAPHICS_CONVERSION(ARGB8p, XRGB8, PC::Convert_ARGB8p_XRGB8)
GRAPHICS_CONVERSION(ARGB8p, RGB8, PC::Convert_ARGB8p_RGB8)
GRAPHICS_CONVERSION(ARGB8p, L8, PC::Convert_ARGB8p_L8)
GRAPHICS_CONVERSION(ARGB8p, P8, PC::Convert_ARGB8p_L8)
GRAPHICS_CONVERSION(ARGB8p, A8, PC::Convert_ARGB8_A8)
GRAPHICS_CONVERSION(ARGB8p, A1, Convert_ARGB8p_A1)
GRAPHICS_CONVERSION(ARGB8p, L1, PC::Convert_ARGB8p_L1)
GRAPHICS_CONVERSION(ARGB8p, P1, PC::Convert_ARGB8p_L1)
GRAPHICS_CONVERSION(ARGB8, ARGB8, PC::Convert_ARGB8_ARGB8)
GRAPHICS_CONVERSION(ARGB8, ARGB8p, PC::Convert_ARGB8_ARGB8p)
GRAPHICS_CONVERSION(ARGB8, XRGB8, PC::Convert_ARGB8_XRGB8)
GRAPHICS_CONVERSION(ARGB8, RGB8, PC::Convert_XRGB8_RGB8)
GRAPHICS_CONVERSION(ARGB8, A8, PC::Convert_ARGB8_A8)
GRAPHICS_CONVERSION(ARGB8, L8, PC::Convert_XRGB8_L8)
GRAPHICS_CONVERSION(ARGB8, A1, PC::Convert_ARGB8_A1)
GRAPHICS_CONVERSION(XRGB8, ARGB8, PC::Convert_XRGB8_ARGB8)
GRAPHICS_CONVERSION(XRGB8, ARGB8p, PC::Convert_XRGB8_ARGB8)
GRAPHICS_CONVERSION(XRGB8, RGB8, PC::Convert_XRGB8_RGB8)
GRAPHICS_CONVERSION(XRGB8, L8, PC::Convert_XRGB8_L8)
GRAPHICS_CONVERSION(XRGB8, L1, PC::Convert_XRGB8_L1)
GRAPHICS_CONVERSION(A8, ARGB8p, PC::Convert_A8_ARGB8p)
GRAPHICS_CONVERSION(A8, ARGB8, PC::Convert_A8_ARGB8)
GRAPHICS_CONVERSION(A8, XRGB8, Convert_A8_XRGB8)
GRAPHICS_CONVERSION(A8, A1, PC::Convert_A8_A1)
GRAPHICS_CONVERSION(L8, ARGB8p, PC::Convert_L8_XRGB8)
GRAPHICS_CONVERSION(L8, ARGB8, PC::Convert_L8_XRGB8)
GRAPHICS_CONVERSION(L8, XRGB8, PC::Convert_L8_XRGB8)
GRAPHICS_CONVERSION(L8, P8, PC::Convert_L8_P8)
GRAPHICS_CONVERSION(L8, L1, PC::Convert_A8_A1)
GRAPHICS_CONVERSION(A1, ARGB8p, PC::Convert_A1_ARGB8p)
GRAPHICS_CONVERSION(A1, ARGB8, PC::Convert_A1_ARGB8)
GRAPHICS_CONVERSION(A1, XRGB8, PC::Convert_L1_XRGB8)
GRAPHICS_CONVERSION(A1, A8, PC::Convert_A1_A8)
GRAPHICS_CONVERSION(A1, L8, PC::Convert_A1_A8)
GRAPHICS_CONVERSION(A1, P1, PC::Convert_A1_P1)
GRAPHICS_CONVERSION(L1, ARGB8p, PC::Convert_L1_XRGB8)
GRAPHICS_CONVERSION(L1, ARGB8, PC::Convert_L1_XRGB8)
GRAPHICS_CONVERSION(L1, XRGB8, PC::Convert_L1_XRGB8)
GRAPHICS_CONVERSION(L1, L8, PC::Convert_A1_A8)
GRAPHICS_CONVERSION(L1, P1, PC::Convert_A1_P1)

#undef GRAPHICS_CONVERSION

namespace {

template <int Src, int... Dst>
constexpr std::array<PixelConvertProc, 10> TableRow(std::integer_sequence<int, Dst...>) {
    // The sequence runs from 0 to 9 and the format values from 1 to 10, hence the added 1.
    return {&PixelConversion::Convert<Src, Dst + 1>...};
}

template <int... Src>
constexpr std::array<std::array<PixelConvertProc, 10>, 10> Table(std::integer_sequence<int, Src...>) {
    return {TableRow<Src + 1>(std::make_integer_sequence<int, 10>())...};
}

// Built from constant expressions, so it is filled before any dynamic initialisation runs.
const std::array<std::array<PixelConvertProc, 10>, 10> kConversions = Table(std::make_integer_sequence<int, 10>());

}  // namespace

// Null means an invalid format. A valid pair that has no conversion still gets a procedure, the
// one that throws.
PixelConvertProc PixelConverter::SelectConvertProc(PixelFormat::Enum src, PixelFormat::Enum dst) {
    if (!PixelFormat::IsValid(src) || !PixelFormat::IsValid(dst))
        return nullptr;
    return kConversions[src - 1][dst - 1];
}

PixelConverter::PixelConverter(PixelFormat::Enum src, PixelFormat::Enum dst) : proc(SelectConvertProc(src, dst)) {}

// With an invalid format this does nothing and leaves dst as it was. An unsupported pair throws
// before writing, even for a count of 0.
void PixelConverter::Convert(const uint8_t* src, uint8_t* dst, int32_t count) const {
    if (proc)
        proc(src, dst, count);
}

}  // namespace Graphics
