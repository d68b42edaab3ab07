/*
 * Computes the colour of a backdrop pixel and a source pixel combined under a blend mode, three
 * bytes at a time; alpha plays no part here. A caller picks a function once through GetBlendFunc
 * and then calls it per pixel with backdrop, source and output pointers. The separable modes work
 * in integers on each channel alone, while Hue, Saturation, ColorBlend and Luminosity go through
 * float colours, where saturation is set first and luminosity last. Nothing is kept between calls,
 * and inputs are read before the bytes they share an index with are written, so the output may be
 * the same pointer as either input.
 */
#include <Graphics/SwBlend.h>

#include <algorithm>
#include <cmath>

namespace Graphics {

namespace {

// The channel function must return 0 to 255: the cast keeps only the low byte, so 256 would come
// out as 0.
template <class Channel>
inline void PerChannel(const uint8_t* cb, const uint8_t* cs, uint8_t* out, Channel channel) {
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<uint8_t>(channel(uint32_t(cb[i]), uint32_t(cs[i])));
}

// Indexed by the mode's numeric value, so the order here must follow the enum's.
const SwBlend::Func kFunctions[16] = {
    &SwBlend::Normal,     &SwBlend::Multiply,   &SwBlend::Screen,     &SwBlend::Overlay,
    &SwBlend::Darken,     &SwBlend::Lighten,    &SwBlend::ColorBurn,  &SwBlend::ColorDodge,
    &SwBlend::HardLight,  &SwBlend::SoftLight,  &SwBlend::Difference, &SwBlend::Exclusion,
    &SwBlend::Hue,        &SwBlend::Saturation, &SwBlend::ColorBlend, &SwBlend::Luminosity,
};

}  // namespace

SwBlend::Func SwBlend::GetBlendFunc(BlendMode::Enum mode) {
    // A negative value turns into a huge unsigned one, so the single comparison below sends it to
    // Normal as well.
    const uint32_t index = static_cast<uint32_t>(mode);
    return index < 16 ? kFunctions[index] : &SwBlend::Normal;
}

void SwBlend::Normal(const uint8_t*, const uint8_t* cs, uint8_t* out) {
    out[0] = cs[0];
    out[1] = cs[1];
    out[2] = cs[2];
}

void SwBlend::Compatible(const uint8_t* cb, const uint8_t* cs, uint8_t* out) { Normal(cb, cs, out); }

void SwBlend::Multiply(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    PerChannel(cb, cs, out, [](uint32_t b, uint32_t s) { return b * s / 255; });
}

void SwBlend::Screen(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    // Subtracting last keeps the unsigned sum from wrapping: 100 and 200 give 300 - 78 = 222.
    PerChannel(cb, cs, out, [](uint32_t b, uint32_t s) { return b + s - b * s / 255; });
}

void SwBlend::Overlay(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    // HardLight with the two roles swapped: here the backdrop chooses the branch. Splitting at 128
    // keeps 2 * b - 255 at 1 or more, so it can't wrap.
    PerChannel(cb, cs, out, [](uint32_t b, uint32_t s) {
        if (b < 128)
            return 2 * b * s / 255;
        const uint32_t b2 = 2 * b - 255;
        return b2 + s - b2 * s / 255;
    });
}

void SwBlend::Darken(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    PerChannel(cb, cs, out, [](uint32_t b, uint32_t s) { return b < s ? b : s; });
}

void SwBlend::Lighten(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    PerChannel(cb, cs, out, [](uint32_t b, uint32_t s) { return b > s ? b : s; });
}

// ISO 32000-2's values at the corners: a white backdrop stays white, then
// a black source burns to 0.
void SwBlend::ColorBurn(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    // The return type is spelled out because the literals are int and the other results are
    // uint32_t, which deduction would reject.
    PerChannel(cb, cs, out, [](uint32_t b, uint32_t s) -> uint32_t {
        if (b == 255)
            return 255;
        if (s == 0)
            return 0;
        // s is not 0 here. Backdrop 200 with source 100 gives t = 140 and a result of 115; with
        // source 10, t is 1402 and the result is held at 0.
        const uint32_t t = (255 - b) * 255 / s;
        return t < 256 ? 255 - t : 0;
    });
}

// And a black backdrop stays black, then a white source dodges to 255.
void SwBlend::ColorDodge(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    PerChannel(cb, cs, out, [](uint32_t b, uint32_t s) -> uint32_t {
        if (b == 0)
            return 0;
        if (s == 255)
            return 255;
        // The divisor is at least 1 once 255 has been handled. Backdrop 100 with source 100 gives
        // 164; with source 200, t is 463 and is held at 255.
        const uint32_t t = b * 255 / (255 - s);
        return t < 256 ? t : 255;
    });
}

void SwBlend::HardLight(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    PerChannel(cb, cs, out, [](uint32_t b, uint32_t s) {
        if (s < 128)
            return 2 * s * b / 255;
        const uint32_t s2 = 2 * s - 255;
        return s2 + b - s2 * b / 255;
    });
}

// The lightening curve for SoftLight, a polynomial up to a quarter and a square root above. The
// two meet closely: 63 gives 126 and 64 gives 127.
uint32_t SwBlend::D(uint32_t x) {
    const float v = static_cast<float>(x) / 255.0f;
    uint32_t d;
    if (v <= 0.25f)
        d = static_cast<uint32_t>(((16.0f * v + (-12.0f)) * v + 4.0f) * 255.0f * v);
    else
        d = static_cast<uint32_t>(std::sqrt(static_cast<double>(v)) * 255.0);
    return d & 0xFFu;
}

void SwBlend::SoftLight(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    PerChannel(cb, cs, out, [](uint32_t b, uint32_t s) {
        // The amount taken off never exceeds b: backdrop 100 under source 0 loses 60 and becomes
        // 40.
        if (s < 128)
            return b - (255 - 2 * s) * b * (255 - b) / 65025;
        // D(b) >= b for every byte, so nothing here goes negative.
        return b + (D(b) - b) * (2 * s - 255) / 255;
    });
}

void SwBlend::Difference(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    PerChannel(cb, cs, out, [](uint32_t b, uint32_t s) { return b > s ? b - s : s - b; });
}

void SwBlend::Exclusion(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    PerChannel(cb, cs, out, [](uint32_t b, uint32_t s) { return b + s - 2 * b * s / 255; });
}

// ---- non-separable modes ----

float SwBlend::Lum(const uint8_t* c) {
    // Bytes are stored blue, green, red, so index 2 takes the red weight.
    return (0.3f * float(c[2]) + 0.59f * float(c[1]) + 0.11f * float(c[0])) / 255.0f;
}

float SwBlend::Lum(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

float SwBlend::Sat(const uint8_t* c) {
    const int r = c[2], g = c[1], b = c[0];
    const int mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    return static_cast<float>(mx - mn) / 255.0f;
}

void SwBlend::RGBColorToColor(const uint8_t* c, Color& out) {
    out.r = float(c[2]) / 255.0f;
    out.g = float(c[1]) / 255.0f;
    out.b = float(c[0]) / 255.0f;
}

void SwBlend::ColorToRGBColor(const Color& c, uint8_t* out) {
    auto byte = [](float v) -> uint8_t {
        // Limits are tested before the cast, since converting an out-of-range float to a byte is
        // undefined.
        if (v > 1.0f)
            return 255;
        if (!(v >= 0.0f))  // NaN too
            return 0;
        return static_cast<uint8_t>(v * 255.0f);
    };
    out[2] = byte(c.r);
    out[1] = byte(c.g);
    out[0] = byte(c.b);
}

// Sorts by pointing into c, so writing through the pointers changes c itself. Ties still yield
// three different channels, which SetSat relies on.
void SwBlend::GetPosition(Color& c, float** largest, float** middle, float** smallest) {
    if (c.r > c.g) {
        if (c.r > c.b) {
            *largest = &c.r;
            if (c.g > c.b) {
                *middle = &c.g;
                *smallest = &c.b;
            } else {
                *middle = &c.b;
                *smallest = &c.g;
            }
        } else {
            *largest = &c.b;
            *middle = &c.r;
            *smallest = &c.g;
        }
    } else if (c.g > c.b) {
        *largest = &c.g;
        if (c.r >= c.b) {
            *middle = &c.r;
            *smallest = &c.b;
        } else {
            *middle = &c.b;
            *smallest = &c.r;
        }
    } else {
        *largest = &c.b;
        *middle = &c.g;
        *smallest = &c.r;
    }
}

// Stretches the channels so that the smallest is 0 and the largest is s, keeping the middle one's
// relative place: 0.2, 0.5, 0.8 with s = 0.3 become 0, 0.15, 0.3. The middle must be computed
// before the largest is overwritten. A grey has no spread to divide by and becomes black.
void SwBlend::SetSat(const uint8_t* c, float s, Color& out) {
    RGBColorToColor(c, out);
    float *largest, *middle, *smallest;
    GetPosition(out, &largest, &middle, &smallest);
    if (*largest > *smallest) {
        *middle = (*middle - *smallest) * s / (*largest - *smallest);
        *largest = s;
    } else {
        *middle = 0.0f;
        *largest = 0.0f;
    }
    *smallest = 0.0f;
}

// Pulls channels towards the luminosity l, which keeps l while bringing the extreme one to the
// limit. Red 1.2 with green and blue 0.5 has l = 0.71 and becomes 1.0, 0.586, 0.586.
void SwBlend::ClipColor(Color& c) {
    const float l = Lum(c);
    const float n = std::min(c.r, std::min(c.g, c.b));
    const float x = std::max(c.r, std::max(c.g, c.b));
    if (n < 0.0f) {
        c.r = (c.r - l) * l / (l - n) + l;
        c.g = (c.g - l) * l / (l - n) + l;
        c.b = (c.b - l) * l / (l - n) + l;
    }
    if (x > 1.0f) {
        c.r = (c.r - l) * (1.0f - l) / (x - l) + l;
        c.g = (c.g - l) * (1.0f - l) / (x - l) + l;
        c.b = (c.b - l) * (1.0f - l) / (x - l) + l;
    }
}

void SwBlend::SetLum(Color c, float l, uint8_t* out) {
    // The luminosity weights add up to 1, so adding d to every channel moves the luminosity by d.
    const float d = l - Lum(c);
    c.r += d;
    c.g += d;
    c.b += d;
    ClipColor(c);
    ColorToRGBColor(c, out);
}

void SwBlend::Hue(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    Color c;
    // Only the source's hue survives; saturation and luminosity are the backdrop's.
    SetSat(cs, Sat(cb), c);
    SetLum(c, Lum(cb), out);
}

void SwBlend::Saturation(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    Color c;
    // A grey backdrop stays grey whatever the source, because SetSat finds no spread in it.
    SetSat(cb, Sat(cs), c);
    SetLum(c, Lum(cb), out);
}

void SwBlend::ColorBlend(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    Color c;
    RGBColorToColor(cs, c);
    SetLum(c, Lum(cb), out);
}

void SwBlend::Luminosity(const uint8_t* cb, const uint8_t* cs, uint8_t* out) {
    Color c;
    RGBColorToColor(cb, c);
    // ColorBlend with the roles swapped: the backdrop's colour takes the source's luminosity.
    SetLum(c, Lum(cs), out);
}

}  // namespace Graphics
