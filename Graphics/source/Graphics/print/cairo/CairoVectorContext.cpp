/*
 * Draws vector graphics through cairo onto a PDF, PostScript or image surface. Callers work with y
 * pointing up; path points are turned into device space as they are added, and cairo's own matrix
 * is kept at identity except while glyphs are shown. A stack of State values holds the CTM,
 * colour, alpha, blending and masks, in step with cairo's save stack, which carries the path
 * clips. Fills, images, gradients, meshes and finished layers go through Composite, which applies
 * blend mode, alpha and masks. On page surfaces text is written as glyphs of a user font made from
 * outlines, so that it stays text.
 */
#include <Graphics/CairoVectorContext.h>
#include <Graphics/Utf8.h>

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <unordered_map>

namespace Graphics {

namespace {

// cairo's image surfaces are at most this many pixels a side.
constexpr int kMaxImageSide = 32767;
// A one-sided gradient extension never reaches further than this many
// axis lengths.
constexpr double kMaxReach = 1e5;
constexpr double kChannelMax = 255.0;

// A cairo context given a singular or non-finite matrix enters an error state that never clears,
// and later drawing is silently lost. Callers therefore test with this and Invertible before a
// matrix reaches cairo.
bool Finite(const Matrix& m) {
    return std::isfinite(m.m11) && std::isfinite(m.m12) && std::isfinite(m.m21) && std::isfinite(m.m22) &&
           std::isfinite(m.dx) && std::isfinite(m.dy);
}

bool Invertible(const Matrix& m) {
    Matrix inverse;
    return InvertVectorMatrix(m, &inverse);
}

// Clamps to 0..1. The negated test also catches NaN, which compares false with everything and so
// becomes 0.
float Unit(float v) {
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

cairo_operator_t OperatorOf(VectorBlendMode::Enum mode) {
    switch (mode) {
    case VectorBlendMode::Normal: return CAIRO_OPERATOR_OVER;
    case VectorBlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case VectorBlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case VectorBlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case VectorBlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case VectorBlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case VectorBlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case VectorBlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case VectorBlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case VectorBlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case VectorBlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case VectorBlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case VectorBlendMode::Hue: return CAIRO_OPERATOR_HSL_HUE;
    case VectorBlendMode::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case VectorBlendMode::Color: return CAIRO_OPERATOR_HSL_COLOR;
    case VectorBlendMode::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    }
    // Reached only by a value outside the enumerators above, which then blends as Normal.
    return CAIRO_OPERATOR_OVER;
}

// Takes over the caller's reference and drops it when the last copy goes. States copied by
// SaveGState can thus share one mask pattern.
std::shared_ptr<cairo_pattern_t> Hold(cairo_pattern_t* pattern) {
    return std::shared_ptr<cairo_pattern_t>(pattern, cairo_pattern_destroy);
}

std::shared_ptr<cairo_surface_t> HoldSurface(cairo_surface_t* surface) {
    return std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
}

// A read past the end of the data gives 0, so an image with fewer bytes than its size calls for is
// finished with zero samples instead of being read out of bounds.
uint8_t Byte(const VectorImage& image, size_t at) { return at < image.data.size() ? image.data[at] : 0; }

// The image as premultiplied ARGB32; null when it cannot be one.
std::shared_ptr<cairo_surface_t> ImageSurface(const VectorImage& image) {
    // The side limit is tested before cairo is asked for a surface. A row length of zero or less
    // is refused because it is cast to size_t for the row offsets below.
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxImageSide || image.height > kMaxImageSide ||
        image.bytesPerRow <= 0)
        return {};
    auto surface = HoldSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height));
    // On failure cairo returns an error surface, not null, so the status has to be asked for.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return {};
    cairo_surface_flush(surface.get());
    unsigned char* out = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const size_t paletteEntries = image.palette.size() / 3;
    for (int y = 0; y < image.height; ++y) {
        // cairo's stride can differ from width times 4, so each row is found through it. ARGB32
        // pixels are 32-bit words in native byte order, which is why whole words are written and
        // not single bytes.
        uint32_t* row = reinterpret_cast<uint32_t*>(out + size_t(y) * size_t(stride));
        const size_t rowStart = size_t(y) * size_t(image.bytesPerRow);
        for (int x = 0; x < image.width; ++x) {
            uint32_t a = 255, r = 0, g = 0, b = 0;
            uint32_t sample = 0;
            // One-bit samples are packed with the leftmost pixel in the highest bit. For x = 10
            // the byte is rowStart + 1 and the shift is 7 - 2 = 5.
            if (image.bitsPerPixel == 1)
                sample = (Byte(image, rowStart + size_t(x) / 8) >> (7 - x % 8)) & 1u;
            else if (image.bitsPerPixel == 8)
                sample = Byte(image, rowStart + size_t(x));
            switch (image.colorSpace) {
            case VectorImage::Gray:
                // A one-bit sample is stretched to the full range, so 1 becomes 255; an 8-bit
                // sample is used as it is. Alpha stays 255.
                r = g = b = image.bitsPerPixel == 1 ? sample * 255u : sample;
                break;
            case VectorImage::Indexed: {
                // Without a single whole RGB triple there is no last entry to fall back on, and
                // paletteEntries - 1 would wrap around, so the image is given up.
                if (paletteEntries == 0)
                    return {};
                // Samples past the table take its last entry.
                const size_t entry = std::min<size_t>(sample, paletteEntries - 1) * 3;
                // With a 4-entry palette, sample 9 is held to entry 3 and reads palette bytes 9 to
                // 11.
                r = image.palette[entry];
                g = image.palette[entry + 1];
                b = image.palette[entry + 2];
                break;
            }
            case VectorImage::RGB:
                if (image.bitsPerPixel == 24) {
                    const size_t at = rowStart + size_t(x) * 3;
                    r = Byte(image, at);
                    g = Byte(image, at + 1);
                    b = Byte(image, at + 2);
                } else if (image.bitsPerPixel == 32) {
                    // The 32-bit layout has alpha, or a filler byte, first, followed by red, green
                    // and blue.
                    const size_t at = rowStart + size_t(x) * 4;
                    a = Byte(image, at);
                    r = Byte(image, at + 1);
                    g = Byte(image, at + 2);
                    b = Byte(image, at + 3);
                    // Here the first byte is only filler, so whatever it holds is replaced by full
                    // opacity.
                    if (image.alpha == VectorImage::AlphaNoneSkipFirst || image.alpha == VectorImage::AlphaNone) {
                        a = 255;
                    } else if (image.alpha == VectorImage::AlphaFirst) {
                        // Straight colour is multiplied by alpha, as ARGB32 surfaces hold
                        // premultiplied colour; adding 127 rounds to nearest. With r = 200 and a =
                        // 128 this is (25600 + 127) / 255 = 100.
                        r = (r * a + 127) / 255;
                        g = (g * a + 127) / 255;
                        b = (b * a + 127) / 255;
                    } else {
                        // The remaining alpha kinds are taken as premultiplied already. No channel
                        // may exceed alpha in that form, so r = 120 with a = 100 is cut to 100.
                        r = std::min(r, a);
                        g = std::min(g, a);
                        b = std::min(b, a);
                    }
                }
                break;
            }
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // cairo must be told that the pixels were changed behind its back, or it may go on using what
    // it had cached; the flush before the writes is the other half of this pair.
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// The coverage of an image mask: where its decoded sample is 0 it paints.
std::shared_ptr<cairo_surface_t> MaskSurface(const VectorImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxImageSide || image.height > kMaxImageSide)
        return {};
    auto surface = HoldSurface(cairo_image_surface_create(CAIRO_FORMAT_A8, image.width, image.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return {};
    cairo_surface_flush(surface.get());
    unsigned char* out = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Painting is strongest where the sample is lowest: a sample of 0.25 gives a coverage
            // of 0.75, stored as 191.
            const double coverage = 1.0 - std::clamp(double(image.DecodedSample(x, y)), 0.0, 1.0);
            out[size_t(y) * size_t(stride) + size_t(x)] = uint8_t(std::lround(coverage * kChannelMax));
        }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// Places the stops on an axis that was lengthened by the given numbers of axis lengths. With
// reachBefore 1 and reachAfter 0 the span is 2, so location 0 lands at 0.5 and location 1 at 1.0,
// and the first colour is repeated at 0.0 to fill the added part. The list must not be empty, as
// front and back are read; FiniteStops checks that.
void AddStops(cairo_pattern_t* pattern, const std::vector<VectorGradientStop>& stops, double reachBefore,
              double reachAfter) {
    // The ramp's 0..1 sits inside an axis lengthened by the reaches.
    const double span = 1.0 + reachBefore + reachAfter;
    auto at = [&](double offset) { return (reachBefore + offset) / span; };
    if (reachBefore > 0) {
        const VectorGradientStop& s = stops.front();
        cairo_pattern_add_color_stop_rgba(pattern, 0.0, s.r, s.g, s.b, s.a);
    }
    for (const VectorGradientStop& s : stops)
        cairo_pattern_add_color_stop_rgba(pattern, at(std::clamp(double(s.location), 0.0, 1.0)), s.r, s.g, s.b,
                                          s.a);
    if (reachAfter > 0) {
        const VectorGradientStop& s = stops.back();
        cairo_pattern_add_color_stop_rgba(pattern, 1.0, s.r, s.g, s.b, s.a);
    }
}

// An empty list fails as well, so a gradient that passes has a first and a last stop.
bool FiniteStops(const std::vector<VectorGradientStop>& stops) {
    for (const VectorGradientStop& s : stops)
        if (!std::isfinite(s.location) || !std::isfinite(s.r) || !std::isfinite(s.g) || !std::isfinite(s.b) ||
            !std::isfinite(s.a))
            return false;
    return !stops.empty();
}


// The glyphs of the outline font: each distinct outline and advance once,
// its index the glyph number cairo is given.
struct OutlineGlyphs {
    // These values are stored as floats in the same array as the coordinates, which is exact for
    // such small integers.
    enum Op : uint32_t { Move = 0, Line = 1, Curve = 2, Close = 3 };
    struct Glyph {
        // Ops, each followed by its points' coordinates, as floats.
        std::vector<float> path;
        double advanceX = 0, advanceY = 0;
    };
    std::vector<Glyph> glyphs;
    // Maps the raw bytes of an outline and its advance to a position in glyphs. Entries are only
    // appended, never moved or changed, because cairo caches a glyph by its number.
    std::unordered_map<std::string, unsigned long> index;
};

// cairo tells user data apart by the address of the key, not by its contents, so there must be
// exactly one such object.
const cairo_user_data_key_t kOutlineGlyphsKey{};

// Records an outline in glyph space; every figure is closed, as a filled
// path closes it.
class OutlineRecorder : public GeometrySink {
public:
    explicit OutlineRecorder(std::vector<float>& path) : path(path) {}
    // The outline's fill rule is dropped; RenderOutlineGlyph fills with the nonzero winding rule.
    void SetFillRule(FillRule::Enum) override {}
    void BeginFigure(const Point<float>& p) override { Add(OutlineGlyphs::Move, {p}); }
    void EndFigure() override { Add(OutlineGlyphs::Close, {}); }
    void EndFigureClose() override { Add(OutlineGlyphs::Close, {}); }
    void LineTo(const Point<float>& p) override { Add(OutlineGlyphs::Line, {p}); }
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override {
        Add(OutlineGlyphs::Curve, {c1, c2, p});
    }

private:
    // Appends one op and its coordinates: 3 floats for a move or a line, 7 for a curve, 1 for a
    // close. RenderOutlineGlyph relies on these lengths to step through the array.
    void Add(OutlineGlyphs::Op op, std::initializer_list<Point<float>> points) {
        path.push_back(float(op));
        for (const Point<float>& p : points) {
            path.push_back(p.x);
            path.push_back(p.y);
        }
    }
    std::vector<float>& path;
};

// Called back by cairo when it needs a glyph's drawing. The only link to our data is the table
// attached to the font face, as the callback gets no other argument of ours. It replays the
// recorded ops in glyph space; the font matrix set in ShowGlyphs gives them size and slant.
cairo_status_t RenderOutlineGlyph(cairo_scaled_font_t* font, unsigned long glyph, cairo_t* cr,
                                  cairo_text_extents_t* extents) {
    const auto* table = static_cast<const OutlineGlyphs*>(
        cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(font), &kOutlineGlyphsKey));
    // An unknown number draws nothing but still reports success, since an error returned here
    // would put the whole scaled font into an error state.
    if (!table || glyph >= table->glyphs.size())
        return CAIRO_STATUS_SUCCESS;
    const OutlineGlyphs::Glyph& g = table->glyphs[glyph];
    cairo_new_path(cr);
    const std::vector<float>& p = g.path;
    for (size_t i = 0; i < p.size();) {
        const auto op = OutlineGlyphs::Op(uint32_t(p[i++]));
        const size_t coordinates = op == OutlineGlyphs::Curve ? 6 : op == OutlineGlyphs::Close ? 0 : 2;
        // Stops at an op whose coordinates are not all there, so v never points to values beyond
        // the array.
        if (i + coordinates > p.size())
            break;
        const float* v = &p[i];
        i += coordinates;
        switch (op) {
        case OutlineGlyphs::Move: cairo_move_to(cr, v[0], v[1]); break;
        case OutlineGlyphs::Line:
            // After a new path there is no current point, so a line that comes first starts the
            // figure at its own end point.
            if (cairo_has_current_point(cr))
                cairo_line_to(cr, v[0], v[1]);
            else
                cairo_move_to(cr, v[0], v[1]);
            break;
        case OutlineGlyphs::Curve:
            if (!cairo_has_current_point(cr))
                cairo_move_to(cr, v[0], v[1]);
            cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        case OutlineGlyphs::Close: cairo_close_path(cr); break;
        }
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    // The advance comes from the table and not from the ink, which is why it is also part of the
    // key that tells glyphs apart.
    extents->x_advance = g.advanceX;
    extents->y_advance = g.advanceY;
    return CAIRO_STATUS_SUCCESS;
}

// The font has no extents of its own: glyphs of many fonts share it. With
// none, cairo bounds drawing by each glyph's own ink, not by an estimate.
cairo_status_t InitOutlineFont(cairo_scaled_font_t*, cairo_t*, cairo_font_extents_t* extents) {
    *extents = cairo_font_extents_t{0, 0, 0, 0, 0};
    return CAIRO_STATUS_SUCCESS;
}

// A ligature of the Latin presentation forms is written as its letters,
// as the words it stands in are searched for and copied.
void AppendCharacters(uint32_t c, std::string& out) {
    static const char* const kLigatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    constexpr uint32_t kFirstLigature = 0xFB00;
    // The index is c - 0xFB00: 0xFB01 gives 1, "fi", and both 0xFB05 and 0xFB06 give "st". The
    // first test keeps the unsigned subtraction from wrapping.
    if (c >= kFirstLigature && c - kFirstLigature < std::size(kLigatures)) {
        out += kLigatures[c - kFirstLigature];
        return;
    }
    // The zero character and a code that is no scalar value carry no text.
    if (c != 0 && IsUnicodeScalar(c))
        AppendUtf8(c, out);
}

// Glyphs of one run share a font size when their glyph matrices differ
// only by where they stand (rounding aside).
bool SameShape(const Matrix& a, const Matrix& b) {
    constexpr float kRelative = 1e-5f;
    // The tolerance grows with the largest entry: at a size of 12 the entries may differ by about
    // 0.00012. The translation is left out, since each glyph carries its own position.
    const float scale = std::max({std::fabs(a.m11), std::fabs(a.m12), std::fabs(a.m21), std::fabs(a.m22)});
    const float tolerance = kRelative * scale;
    return std::fabs(a.m11 - b.m11) <= tolerance && std::fabs(a.m12 - b.m12) <= tolerance &&
           std::fabs(a.m21 - b.m21) <= tolerance && std::fabs(a.m22 - b.m22) <= tolerance;
}

// cairo_matrix_init takes its values as xx, yx, xy, yy, x0, y0, which is the order m11, m12, m21,
// m22, dx, dy.
cairo_matrix_t CairoMatrix(const Matrix& m) {
    cairo_matrix_t out;
    cairo_matrix_init(&out, m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
    return out;
}
}  // namespace

// Shared by the PDF and PostScript factories, which differ only in the create function they pass.
// A size that is not positive and finite gives null, and so does a surface that cairo reports as
// failed, for instance because the file cannot be opened.
std::unique_ptr<CairoVectorContext> CairoVectorContext::FromPageSurface(
    cairo_surface_t* (*create)(const char*, double, double), const std::string& path, double width, double height) {
    if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height)))
        return {};
    cairo_surface_t* surface = create(path.c_str(), width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Even an error surface is returned to cairo here, as no context takes it over.
        cairo_surface_destroy(surface);
        return {};
    }
    return std::unique_ptr<CairoVectorContext>(new CairoVectorContext(surface, width, height));
}

std::unique_ptr<CairoVectorContext> CairoVectorContext::CreatePdf(const std::string& path, double width,
                                                                  double height) {
    return FromPageSurface(cairo_pdf_surface_create, path, width, height);
}

std::unique_ptr<CairoVectorContext> CairoVectorContext::CreatePostScript(const std::string& path, double width,
                                                                         double height) {
    return FromPageSurface(cairo_ps_surface_create, path, width, height);
}

std::unique_ptr<CairoVectorContext> CairoVectorContext::CreateImage(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return {};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    return std::unique_ptr<CairoVectorContext>(new CairoVectorContext(surface, width, height));
}

// Takes over the caller's reference to the surface. One state is pushed at once and RestoreGState
// never removes it, so states.back() is valid for the life of the object.
CairoVectorContext::CairoVectorContext(cairo_surface_t* surface, double width, double height)
    : surface(surface), cr(cairo_create(surface)), width(width), height(height) {
    states.push_back(State{});
    states.back().op = CAIRO_OPERATOR_OVER;
}

// The drawing context goes first because it holds a reference to the surface. Finishing the
// surface writes out what a page surface still has pending; it has no further effect if Finish was
// called before.
CairoVectorContext::~CairoVectorContext() {
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    if (outlineFont)
        cairo_font_face_destroy(outlineFont);
}

// Layers are closed before the remaining states because RestoreGState refuses to go below an open
// layer, and the second loop would then never end. The bottom state is kept as it is and not reset
// for the next page.
void CairoVectorContext::ShowPage() {
    // A page ends with every state and layer of its drawing closed.
    while (!layers.empty())
        EndTransparencyLayer();
    while (states.size() > 1)
        RestoreGState();
    cairo_show_page(cr);
}

// Open layers are closed first, as their drawing sits in cairo groups that have not reached the
// surface yet. The status is read after finishing, so errors met while writing the end of the
// document are reported too.
bool CairoVectorContext::Finish() {
    while (!layers.empty())
        EndTransparencyLayer();
    cairo_surface_finish(surface);
    return !InErrorState();
}

bool CairoVectorContext::InErrorState() const {
    return cairo_status(cr) != CAIRO_STATUS_SUCCESS || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS;
}

// Returns the premultiplied ARGB words row by row without cairo's row padding, or an empty vector
// for a PDF or PostScript surface. What was drawn in a layer that is still open is not included,
// since it lies in a group until EndTransparencyLayer.
std::vector<uint32_t> CairoVectorContext::ImagePixels() {
    std::vector<uint32_t> pixels;
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return pixels;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    pixels.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(&pixels[size_t(y) * size_t(w)], data + size_t(y) * size_t(stride), size_t(w) * 4);
    return pixels;
}

// Applies the CTM and then flips y, because cairo's device space has its origin at the top. With a
// height of 792 and an identity CTM, the point (10, 700) becomes (10, 92).
Matrix CairoVectorContext::ToDevice() const {
    return states.back().ctm.Then(Matrix(1, 0, 0, -1, 0, float(height)));
}

// Guards the drawing calls. clippedOut stands for an empty clip and lasts until the state holding
// it is popped; a CTM that is not finite or has no inverse blocks drawing only while it is set.
bool CairoVectorContext::Drawable() const {
    const State& s = states.back();
    return !s.clippedOut && Finite(s.ctm) && Invertible(s.ctm);
}

// Both stacks grow together: cairo's copy is needed for the clip, ours for the rest. Pushing one
// without the other would make later restores bring back the wrong clip.
void CairoVectorContext::SaveGState() {
    cairo_save(cr);
    states.push_back(states.back());
}

void CairoVectorContext::RestoreGState() {
    // Never past the state an open layer began with.
    const size_t floor = layers.empty() ? 1 : layers.back() + 1;
    // A restore with no matching save is ignored. If a layer began when there were 2 states,
    // layers.back() is 2 and the floor is 3, so the layer's own state stays until
    // EndTransparencyLayer.
    if (states.size() <= floor)
        return;
    cairo_restore(cr);
    states.pop_back();
}

// The new matrix acts on points first and the old CTM after it. Points already added to the path
// do not move, as they are held in device space.
void CairoVectorContext::ConcatCTM(const Matrix& m) { states.back().ctm = m.Then(states.back().ctm); }

void CairoVectorContext::SetCTM(const Matrix& m) { states.back().ctm = m; }

void CairoVectorContext::SetBlendMode(VectorBlendMode::Enum mode) { states.back().op = OperatorOf(mode); }

void CairoVectorContext::SetInterpolationQuality(VectorInterpolation::Enum quality) {
    states.back().quality = quality;
}

void CairoVectorContext::SetAlpha(float alpha) { states.back().alpha = Unit(alpha); }

// Redirects drawing into a cairo group and pushes a state for it. cairo_push_group saves cairo's
// state by itself, so there is no cairo_save here. The rectangle becomes a clip inside the group
// and is gone once the group is popped. Every return path leaves the layer open, so the matching
// EndTransparencyLayer is needed even if nothing can be drawn.
void CairoVectorContext::BeginTransparencyLayer(const VectorRect& rect) {
    State inner = states.back();
    cairo_push_group(cr);
    layers.push_back(states.size());
    states.push_back(inner);
    State& s = states.back();
    // The layer starts transparent, with alpha 1, Normal blending and no
    // masks; its outer state composites it.
    s.alpha = 1.0f;
    s.op = CAIRO_OPERATOR_OVER;
    s.masks.clear();
    if (!Drawable())
        return;
    const Matrix toDevice = ToDevice();
    const float xs[4] = {rect.x, rect.x + rect.width, rect.x + rect.width, rect.x};
    const float ys[4] = {rect.y, rect.y, rect.y + rect.height, rect.y + rect.height};
    if (!(rect.width > 0 && rect.height > 0 && std::isfinite(rect.x + rect.y + rect.width + rect.height))) {
        // Only the layer's own state is marked, so an empty or non-finite rectangle blocks the
        // drawing inside the layer and not what follows it.
        s.clippedOut = true;
        return;
    }
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    for (int i = 0; i < 4; ++i) {
        // All four corners are transformed, so a rotated or skewed CTM clips to the right
        // quadrilateral and not to a box around it.
        Point<float> p = toDevice.TransformPoint(Point<float>(xs[i], ys[i]));
        if (i == 0)
            cairo_move_to(cr, p.x, p.y);
        else
            cairo_line_to(cr, p.x, p.y);
    }
    cairo_close_path(cr);
    cairo_clip(cr);
}

void CairoVectorContext::EndTransparencyLayer() {
    if (layers.empty())
        return;
    // States saved inside the layer and never restored are undone on both stacks first; cairo
    // reports an error if a group is popped with saves still open in it.
    while (states.size() > layers.back() + 1) {
        cairo_restore(cr);
        states.pop_back();
    }
    // This state has no cairo_restore of its own, since cairo_pop_group undoes the save made by
    // cairo_push_group. It must go before Composite, which has to see the outer state's alpha,
    // blend mode and masks.
    states.pop_back();
    layers.pop_back();
    std::shared_ptr<cairo_pattern_t> group = Hold(cairo_pop_group(cr));
    Composite([&](double alpha) {
        cairo_set_source(cr, group.get());
        cairo_paint_with_alpha(cr, alpha);
    });
}

void CairoVectorContext::SetRGBFillColor(float r, float g, float b, float a) {
    float* fill = states.back().fill;
    fill[0] = Unit(r);
    fill[1] = Unit(g);
    fill[2] = Unit(b);
    fill[3] = Unit(a);
}

void CairoVectorContext::BeginPath() {
    path.clear();
    pathInvalid = false;
}

// Stores one path element with its points in device space, so the CTM in force now counts and not
// the one at fill time. xy holds count pairs. One bad coordinate marks the whole path invalid; the
// element is still stored, so the path does not pass for an empty one.
void CairoVectorContext::AddPoint(PathElement::Kind kind, int count, const float* xy) {
    PathElement element{kind, {0, 0, 0}, {0, 0, 0}};
    const Matrix toDevice = ToDevice();
    if (!Finite(states.back().ctm))
        pathInvalid = true;
    for (int i = 0; i < count; ++i) {
        Point<float> p = toDevice.TransformPoint(Point<float>(xy[2 * i], xy[2 * i + 1]));
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            pathInvalid = true;
        element.x[i] = p.x;
        element.y[i] = p.y;
    }
    path.push_back(element);
}

void CairoVectorContext::MoveToPoint(float x, float y) {
    const float xy[] = {x, y};
    AddPoint(PathElement::Move, 1, xy);
}

void CairoVectorContext::AddLineToPoint(float x, float y) {
    const float xy[] = {x, y};
    AddPoint(PathElement::Line, 1, xy);
}

void CairoVectorContext::AddCurveToPoint(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    const float xy[] = {c1x, c1y, c2x, c2y, x, y};
    AddPoint(PathElement::Curve, 3, xy);
}

void CairoVectorContext::ClosePath() { path.push_back(PathElement{PathElement::Close, {0, 0, 0}, {0, 0, 0}}); }

// Rebuilds the stored path in cairo. The points are device coordinates already, hence the identity
// matrix. The stored path is left alone; the callers clear it.
void CairoVectorContext::ReplayPath() {
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    for (const PathElement& e : path) {
        switch (e.kind) {
        case PathElement::Move: cairo_move_to(cr, e.x[0], e.y[0]); break;
        case PathElement::Line:
            if (cairo_has_current_point(cr))
                cairo_line_to(cr, e.x[0], e.y[0]);
            else
                cairo_move_to(cr, e.x[0], e.y[0]);
            break;
        case PathElement::Curve:
            if (!cairo_has_current_point(cr))
                cairo_move_to(cr, e.x[0], e.y[0]);
            cairo_curve_to(cr, e.x[0], e.y[0], e.x[1], e.y[1], e.x[2], e.y[2]);
            break;
        case PathElement::Close: cairo_close_path(cr); break;
        }
    }
}

// Runs draw so that the result gets the current state's blend mode, alpha and masks. Without masks
// draw gets the alpha and paints straight to the target. With masks it is drawn opaque into a
// group first, and alpha and blend mode are applied once, at the last step. draw may run inside a
// group, works in device space and must not push or pop states, because s refers into that stack.
template <typename Draw> void CairoVectorContext::Composite(const Draw& draw) {
    const State& s = states.back();
    if (s.clippedOut)
        return;
    cairo_identity_matrix(cr);
    if (s.masks.empty()) {
        cairo_set_operator(cr, cairo_operator_t(s.op));
        draw(double(s.alpha));
        return;
    }
    cairo_push_group(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // The state's alpha is held back here and applied at the end; passing it now as well would
    // count it twice.
    draw(1.0);
    std::shared_ptr<cairo_pattern_t> content = Hold(cairo_pop_group(cr));
    // Every mask but the first is applied inside a group of its own.
    for (size_t i = s.masks.size() - 1; i >= 1; --i) {
        // With three masks the loop handles number 2, then number 1, and leaves number 0 to the
        // final paint. It ends before i could wrap below zero, and with one mask it does not run.
        cairo_push_group(cr);
        cairo_set_source(cr, content.get());
        cairo_mask(cr, s.masks[i].get());
        content = Hold(cairo_pop_group(cr));
    }
    cairo_set_operator(cr, cairo_operator_t(s.op));
    // cairo_mask has no alpha argument, so a translucent result needs one more group: the mask is
    // applied inside it and the alpha when it is painted.
    if (s.alpha < 1.0f) {
        cairo_push_group(cr);
        cairo_set_source(cr, content.get());
        cairo_mask(cr, s.masks[0].get());
        content = Hold(cairo_pop_group(cr));
        cairo_set_source(cr, content.get());
        cairo_paint_with_alpha(cr, s.alpha);
    } else {
        cairo_set_source(cr, content.get());
        cairo_mask(cr, s.masks[0].get());
    }
}

// The path is used up on every way out, also when nothing could be drawn, so the next path starts
// empty.
void CairoVectorContext::FillCurrentPath(bool evenOdd) {
    if (path.empty() || pathInvalid || !Drawable()) {
        BeginPath();
        return;
    }
    const State& s = states.back();
    Composite([&](double alpha) {
        ReplayPath();
        cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        // The colour's own alpha and the state's alpha multiply: 0.5 and 0.5 paint at 0.25. When
        // masks are present, alpha is 1 here and Composite adds the state's part later.
        cairo_set_source_rgba(cr, s.fill[0], s.fill[1], s.fill[2], s.fill[3] * alpha);
        cairo_fill(cr);
    });
    BeginPath();
}

void CairoVectorContext::ShowGlyphs(const std::vector<VectorGlyph>& glyphs) {
    // An image keeps nothing but pixels: its glyphs are filled outlines.
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
        VectorContext::ShowGlyphs(glyphs);
        return;
    }
    BeginPath();
    if (glyphs.empty() || !Drawable())
        return;
    if (!outlineFont) {
        cairo_font_face_t* face = cairo_user_font_face_create();
        auto* table = new OutlineGlyphs;
        // The table must be reachable from the face before the callbacks can use it. From here on
        // the face owns it and deletes it together with itself.
        if (cairo_font_face_set_user_data(face, &kOutlineGlyphsKey, table,
                                          [](void* data) { delete static_cast<OutlineGlyphs*>(data); }) !=
            CAIRO_STATUS_SUCCESS) {
            // cairo does not call the destroy function when attaching fails, so the table is
            // deleted by hand. The text is then left to the base class, and outlineFont stays
            // null, so the next call tries again.
            delete table;
            cairo_font_face_destroy(face);
            VectorContext::ShowGlyphs(glyphs);
            return;
        }
        cairo_user_font_face_set_init_func(face, InitOutlineFont);
        cairo_user_font_face_set_render_glyph_func(face, RenderOutlineGlyph);
        // Kept for the life of the context, so an outline that comes up again in a later call gets
        // the same glyph number.
        outlineFont = face;
    }
    auto* table = static_cast<OutlineGlyphs*>(cairo_font_face_get_user_data(outlineFont, &kOutlineGlyphsKey));
    const Matrix toDevice = ToDevice();

    // Runs of glyphs of one size, each with its text and clusters.
    struct Piece {
        Matrix shape;
        std::vector<cairo_glyph_t> glyphs;
        std::vector<cairo_text_cluster_t> clusters;
        std::string text;
    };
    std::vector<Piece> pieces;
    // Hides the member of the same name within this method: it holds the recorder's floats, not
    // path elements.
    std::vector<float> path;
    std::string key;
    for (const VectorGlyph& glyph : glyphs) {
        if (!glyph.outline)
            continue;
        const Matrix& m = glyph.matrix;
        const Matrix onDevice = m.Then(toDevice);
        // A glyph whose matrix has no inverse is left out by itself. Handing it to cairo would put
        // the context in error and lose everything after it. The glyph's linear part is tested
        // alone as well, as that is what becomes the font matrix.
        if (!Finite(onDevice) || !Invertible(Matrix(m.m11, m.m12, m.m21, m.m22, 0, 0)) ||
            !Invertible(onDevice) || !std::isfinite(glyph.advance.x) || !std::isfinite(glyph.advance.y))
            continue;
        // Emptied for every glyph, as the recorder only appends.
        path.clear();
        OutlineRecorder recorder(path);
        glyph.outline->SendToSink(recorder);
        if (path.empty())
            continue;
        const double advanceX = glyph.advance.x, advanceY = glyph.advance.y;
        // The key is the exact bytes, so only outlines and advances that match bit for bit share a
        // number.
        key.assign(reinterpret_cast<const char*>(path.data()), path.size() * sizeof(float));
        key.append(reinterpret_cast<const char*>(&advanceX), sizeof advanceX);
        key.append(reinterpret_cast<const char*>(&advanceY), sizeof advanceY);
        // The table's size is the index a new glyph will get. If the key is known, emplace changes
        // nothing and yields the number given earlier.
        auto [at, added] = table->index.emplace(key, table->glyphs.size());
        if (added)
            table->glyphs.push_back(OutlineGlyphs::Glyph{path, advanceX, advanceY});
        // Only the latest piece is compared, which keeps the glyphs in drawing order; a size that
        // returns later starts a new piece. The comparison is with the piece's first glyph, so
        // small differences cannot add up along a run.
        if (pieces.empty() || !SameShape(pieces.back().shape, m))
            pieces.push_back(Piece{Matrix(m.m11, m.m12, m.m21, m.m22, 0, 0), {}, {}, {}});
        Piece& piece = pieces.back();
        // The position is in user space, since the context's matrix is set to the user-to-device
        // matrix when the piece is shown.
        piece.glyphs.push_back(cairo_glyph_t{at->second, m.dx, m.dy});
        const size_t before = piece.text.size();
        AppendCharacters(glyph.unicode, piece.text);
        // One glyph per cluster, with as many bytes as its text took: the ligature "fi" gives 2
        // and a character without text 0. cairo demands that the clusters add up exactly to the
        // text and the glyphs, otherwise it raises an error.
        piece.clusters.push_back(cairo_text_cluster_t{int(piece.text.size() - before), 1});
    }
    if (pieces.empty())
        return;
    const State& s = states.back();
    cairo_font_options_t* options = cairo_font_options_create();
    // Without hinting, outlines and advances are not fitted to the pixel grid and stay as
    // recorded.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    // Shows the pieces in the given colour. It sets the user-to-device matrix for the glyph
    // positions, and puts identity back at the end because the other drawing code expects device
    // space.
    const auto show = [&](double red, double green, double blue, double alpha) {
        const cairo_matrix_t device = CairoMatrix(toDevice);
        cairo_set_matrix(cr, &device);
        cairo_set_font_face(cr, outlineFont);
        cairo_set_font_options(cr, options);
        cairo_set_source_rgba(cr, red, green, blue, alpha);
        for (const Piece& piece : pieces) {
            const cairo_matrix_t shape = CairoMatrix(piece.shape);
            cairo_set_font_matrix(cr, &shape);
            cairo_show_text_glyphs(cr, piece.text.data(), int(piece.text.size()), piece.glyphs.data(),
                                   int(piece.glyphs.size()), piece.clusters.data(), int(piece.clusters.size()),
                                   cairo_text_cluster_flags_t(0));
        }
        cairo_identity_matrix(cr);
    };
    // Text with some opacity is painted like any other content. If either alpha is 0, it takes the
    // other way, which uses neither the state's masks nor its blend mode; the clip still holds.
    if (s.fill[3] > 0.0f && s.alpha > 0.0f)
        Composite([&](double alpha) { show(s.fill[0], s.fill[1], s.fill[2], s.fill[3] * alpha); });
    else
        ShowUnmarked(show);
    cairo_font_options_destroy(options);
}

// Text that makes no marks (a scan's recognised text, text of no opacity)
// is still text to search and copy. cairo leaves out any drawing it can
// tell makes no marks, so the run is drawn opaque into a group and the
// group shown through a mask of no coverage whose content cairo does not
// inspect: readers find the text, and the paper gets nothing.
void CairoVectorContext::ShowUnmarked(const std::function<void(double, double, double, double)>& show) {
    std::shared_ptr<cairo_surface_t> clear = HoldSurface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    if (cairo_surface_status(clear.get()) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_surface_flush(clear.get());
    // The surface is one row high, so its stride is the length of the whole buffer.
    std::memset(cairo_image_surface_get_data(clear.get()), 0, size_t(cairo_image_surface_get_stride(clear.get())));
    cairo_surface_mark_dirty(clear.get());
    std::shared_ptr<cairo_pattern_t> mask = Hold(cairo_pattern_create_for_surface(clear.get()));
    // Padding spreads the single pixel over the whole plane, so the mask needs no scaling to the
    // page.
    cairo_pattern_set_extend(mask.get(), CAIRO_EXTEND_PAD);
    // Saved and restored here so that the operator, source and matrix set below do not leak into
    // later drawing.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_push_group(cr);
    show(0, 0, 0, 1);
    std::shared_ptr<cairo_pattern_t> group = Hold(cairo_pop_group(cr));
    cairo_set_source(cr, group.get());
    cairo_mask(cr, mask.get());
    cairo_restore(cr);
}

void CairoVectorContext::FillPath() { FillCurrentPath(false); }

void CairoVectorContext::EOFillPath() { FillCurrentPath(true); }

void CairoVectorContext::ClipCurrentPath(bool evenOdd) {
    // An empty path leaves the clip as it was, unlike one that cannot be placed, which shuts out
    // all drawing.
    if (path.empty()) {
        BeginPath();
        return;
    }
    // A path that cannot be placed leaves nothing to draw into.
    if (pathInvalid || !Drawable()) {
        states.back().clippedOut = true;
        BeginPath();
        return;
    }
    ReplayPath();
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // The new clip is intersected with the present one, so it can only shrink; only popping the
    // state on both stacks widens it again.
    cairo_clip(cr);
    BeginPath();
}

void CairoVectorContext::Clip() { ClipCurrentPath(false); }

void CairoVectorContext::EOClip() { ClipCurrentPath(true); }

void CairoVectorContext::FillRect(const VectorRect& r) {
    // The caller may be in the middle of building a path. It is set aside together with its
    // invalid flag, as FillCurrentPath clears both, and put back afterwards.
    std::vector<PathElement> saved;
    saved.swap(path);
    const bool savedInvalid = pathInvalid;
    BeginPath();
    MoveToPoint(r.x, r.y);
    AddLineToPoint(r.x + r.width, r.y);
    AddLineToPoint(r.x + r.width, r.y + r.height);
    AddLineToPoint(r.x, r.y + r.height);
    ClosePath();
    FillCurrentPath(false);
    path.swap(saved);
    pathInvalid = savedInvalid;
}

// Fixes a pattern in device space. cairo wants the matrix from target to pattern, hence the
// inverse. On a page 100 high with an identity CTM, a 100 by 80 image in the rectangle (10, 20,
// 50, 40) has its first pixel corner at device (10, 40), and the matrix takes that point back to
// (0, 0). False means there is no inverse or the pattern is in error, and it must not be drawn.
bool CairoVectorContext::PatternMatrix(const Matrix& toUser, cairo_pattern_t* pattern) const {
    Matrix inverse;
    if (!InvertVectorMatrix(toUser.Then(ToDevice()), &inverse))
        return false;
    cairo_matrix_t m;
    cairo_matrix_init(&m, inverse.m11, inverse.m12, inverse.m21, inverse.m22, inverse.dx, inverse.dy);
    cairo_pattern_set_matrix(pattern, &m);
    return cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS;
}

int CairoVectorContext::Filter() const {
    switch (states.back().quality) {
    case VectorInterpolation::Medium: return CAIRO_FILTER_BILINEAR;
    case VectorInterpolation::High: return CAIRO_FILTER_BEST;
    // Any quality other than Medium and High gives nearest-neighbour sampling.
    default: return CAIRO_FILTER_NEAREST;
    }
}

// cairo clips to paths only, so the mask is kept as a pattern in the state and applied by
// Composite to what is drawn later. It is placed with the present CTM and does not follow later
// changes. Several masks multiply, and RestoreGState drops those added since the save.
void CairoVectorContext::ClipToMask(const VectorRect& rect, const std::shared_ptr<const VectorImage>& mask) {
    if (!mask || !Drawable())
        return;
    std::shared_ptr<cairo_surface_t> coverage = MaskSurface(*mask);
    // A mask that cannot be made hides everything after it; ignoring it would show content that
    // was meant to be masked.
    if (!coverage || !(rect.width > 0 && rect.height > 0)) {
        states.back().clippedOut = true;
        return;
    }
    std::shared_ptr<cairo_pattern_t> pattern = Hold(cairo_pattern_create_for_surface(coverage.get()));
    // The first row lies at the top of the rectangle.
    const Matrix pixelToUser(rect.width / float(mask->width), 0, 0, -rect.height / float(mask->height), rect.x,
                             rect.y + rect.height);
    if (!PatternMatrix(pixelToUser, pattern.get())) {
        states.back().clippedOut = true;
        return;
    }
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
    // Outside the rectangle the coverage is 0, so nothing is painted there.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_NONE);
    states.back().masks.push_back(pattern);
}

// Image masks are not drawn here; an image that cannot be converted or placed is skipped and
// leaves the state unchanged.
void CairoVectorContext::DrawImage(const VectorRect& rect, const std::shared_ptr<const VectorImage>& image) {
    if (!image || image->isMask || !Drawable() || !(rect.width > 0 && rect.height > 0))
        return;
    std::shared_ptr<cairo_surface_t> pixels = ImageSurface(*image);
    if (!pixels)
        return;
    std::shared_ptr<cairo_pattern_t> pattern = Hold(cairo_pattern_create_for_surface(pixels.get()));
    const Matrix pixelToUser(rect.width / float(image->width), 0, 0, -rect.height / float(image->height), rect.x,
                             rect.y + rect.height);
    if (!PatternMatrix(pixelToUser, pattern.get()))
        return;
    cairo_pattern_set_filter(pattern.get(), cairo_filter_t(Filter()));
    // Padded, so the rectangle's edges keep the edge pixels' colour.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    const Matrix toDevice = ToDevice();
    const Point<float> corners[4] = {
        toDevice.TransformPoint(Point<float>(rect.x, rect.y)),
        toDevice.TransformPoint(Point<float>(rect.x + rect.width, rect.y)),
        toDevice.TransformPoint(Point<float>(rect.x + rect.width, rect.y + rect.height)),
        toDevice.TransformPoint(Point<float>(rect.x, rect.y + rect.height)),
    };
    Composite([&](double alpha) {
        // The padded pattern covers the whole plane, so the rectangle is cut out with a clip. The
        // save and restore keep that clip from narrowing later drawing.
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, corners[0].x, corners[0].y);
        for (int i = 1; i < 4; ++i)
            cairo_line_to(cr, corners[i].x, corners[i].y);
        cairo_close_path(cr);
        cairo_clip(cr);
        cairo_set_source(cr, pattern.get());
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    });
}

// Gives how many axis lengths a one-sided gradient must be extended to leave the page. On a 300 by
// 400 page the diagonal is 500; for an axis from device (0, 0) to (100, 0) the distance is 100, so
// the reach is (1000 + 100) / 100 + 1 = 12.
double CairoVectorContext::ExtensionReach(const Point<float>& start, const Point<float>& end) const {
    // Far enough to pass the page's diagonal from anywhere on it.
    const Matrix toDevice = ToDevice();
    const Point<float> a = toDevice.TransformPoint(start), b = toDevice.TransformPoint(end);
    const double axis = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    const double diagonal = std::hypot(width, height);
    const double distance = std::max(std::hypot(double(a.x), double(a.y)), std::hypot(double(b.x), double(b.y)));
    // Also avoids dividing by zero when both ends fall on one device point.
    if (!(axis > 0))
        return kMaxReach;
    return std::min(kMaxReach, (2 * diagonal + distance) / axis + 1);
}

void CairoVectorContext::DrawLinearGradient(const std::vector<VectorGradientStop>& stops, const Point<float>& start,
                                            const Point<float>& end, uint32_t options) {
    if (!Drawable() || !FiniteStops(stops) || !std::isfinite(start.x + start.y + end.x + end.y))
        return;
    // A gradient without an axis draws nothing.
    if (start.x == end.x && start.y == end.y)
        return;
    const bool before = options & VectorGradientOptions::DrawsBeforeStart;
    const bool after = options & VectorGradientOptions::DrawsAfterEnd;
    // cairo extends both ends or neither; one end alone is drawn as a
    // longer axis whose extra part holds that end's colour.
    const bool oneSided = before != after;
    // With a reach of 12 before the start, an axis from x = 0 to 100 is made to begin at -1200.
    // The ramp then begins at 12/13 of the new axis, which AddStops works out from the same
    // reaches.
    const double reach = oneSided ? ExtensionReach(start, end) : 0.0;
    const double reachBefore = oneSided && before ? reach : 0.0, reachAfter = oneSided && after ? reach : 0.0;
    const double dx = double(end.x) - start.x, dy = double(end.y) - start.y;
    std::shared_ptr<cairo_pattern_t> pattern =
        Hold(cairo_pattern_create_linear(start.x - reachBefore * dx, start.y - reachBefore * dy,
                                         end.x + reachAfter * dx, end.y + reachAfter * dy));
    AddStops(pattern.get(), stops, reachBefore, reachAfter);
    // Padding serves only when both ends are extended. With one end extended the longer axis
    // covers that side, and NONE keeps the other side unpainted.
    cairo_pattern_set_extend(pattern.get(), before && after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    if (!PatternMatrix(Matrix(), pattern.get()))
        return;
    Composite([&](double alpha) {
        cairo_set_source(cr, pattern.get());
        cairo_paint_with_alpha(cr, alpha);
    });
}

// Works like the linear gradient, but the radii are carried along with the centres. Two equal
// centres are accepted, as circles of different size still make a ramp. A negative radius draws
// nothing.
void CairoVectorContext::DrawRadialGradient(const std::vector<VectorGradientStop>& stops,
                                            const Point<float>& startCentre, float startRadius,
                                            const Point<float>& endCentre, float endRadius, uint32_t options) {
    if (!Drawable() || !FiniteStops(stops) ||
        !std::isfinite(startCentre.x + startCentre.y + endCentre.x + endCentre.y + startRadius + endRadius) ||
        startRadius < 0 || endRadius < 0)
        return;
    const bool before = options & VectorGradientOptions::DrawsBeforeStart;
    const bool after = options & VectorGradientOptions::DrawsAfterEnd;
    const bool oneSided = before != after;
    double reachBefore = 0, reachAfter = 0;
    // The change of radius over one axis length; its sign tells on which side the circles shrink
    // and the extension has to stop.
    const double dr = double(endRadius) - startRadius;
    if (oneSided) {
        // The second value is the number of axis lengths in which the radius changes by twice the
        // page's diagonal, plus one; the larger of the two is used, up to the cap.
        double reach = std::max(ExtensionReach(startCentre, endCentre),
                                dr != 0 ? (2 * std::hypot(width, height)) / std::fabs(dr) + 1 : 0.0);
        reach = std::min(reach, kMaxReach);
        // Circles of the extension keep a radius of at least 0.
        if (before && dr > 0)
            reachBefore = std::min(reach, startRadius / dr);
        else if (before)
            reachBefore = reach;
        if (after && dr < 0)
            reachAfter = std::min(reach, endRadius / -dr);
        else if (after)
            reachAfter = reach;
    }
    const double dx = double(endCentre.x) - startCentre.x, dy = double(endCentre.y) - startCentre.y;
    std::shared_ptr<cairo_pattern_t> pattern = Hold(cairo_pattern_create_radial(
        startCentre.x - reachBefore * dx, startCentre.y - reachBefore * dy, std::max(0.0, startRadius - reachBefore * dr),
        endCentre.x + reachAfter * dx, endCentre.y + reachAfter * dy, std::max(0.0, endRadius + reachAfter * dr)));
    AddStops(pattern.get(), stops, reachBefore, reachAfter);
    cairo_pattern_set_extend(pattern.get(), before && after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    if (!PatternMatrix(Matrix(), pattern.get()))
        return;
    Composite([&](double alpha) {
        cairo_set_source(cr, pattern.get());
        cairo_paint_with_alpha(cr, alpha);
    });
}

// Draws separate triangles, three vertices at a time, as patches of one cairo mesh with colours
// blended between the corners. Vertices left over at the end are ignored: 7 of them make 2
// triangles.
void CairoVectorContext::DrawTriangleMesh(const std::vector<VectorMeshVertex>& corners) {
    if (!Drawable() || corners.size() < 3)
        return;
    std::shared_ptr<cairo_pattern_t> pattern = Hold(cairo_pattern_create_mesh());
    int patches = 0;
    for (size_t i = 0; i + 3 <= corners.size(); i += 3) {
        bool finite = true;
        for (size_t k = i; k < i + 3; ++k)
            finite = finite && std::isfinite(corners[k].x) && std::isfinite(corners[k].y);
        // Tested before the patch is begun, so a triangle with a bad position is dropped whole and
        // the rest still draw.
        if (!finite)
            continue;
        cairo_mesh_pattern_begin_patch(pattern.get());
        cairo_mesh_pattern_move_to(pattern.get(), corners[i].x, corners[i].y);
        cairo_mesh_pattern_line_to(pattern.get(), corners[i + 1].x, corners[i + 1].y);
        cairo_mesh_pattern_line_to(pattern.get(), corners[i + 2].x, corners[i + 2].y);
        for (unsigned k = 0; k < 3; ++k) {
            const VectorMeshVertex& v = corners[i + k];
            // Corner k is the k-th point given to the patch, so colours must follow the same order
            // as the positions. Unit turns a NaN channel into 0.
            cairo_mesh_pattern_set_corner_color_rgba(pattern.get(), k, Unit(v.r), Unit(v.g), Unit(v.b), Unit(v.a));
        }
        cairo_mesh_pattern_end_patch(pattern.get());
        ++patches;
    }
    // Vertex positions are in user space; the CTM is taken in through the pattern's matrix.
    if (!patches || !PatternMatrix(Matrix(), pattern.get()))
        return;
    Composite([&](double alpha) {
        cairo_set_source(cr, pattern.get());
        cairo_paint_with_alpha(cr, alpha);
    });
}

void CairoVectorContext::Flush() { cairo_surface_flush(surface); }

}  // namespace Graphics
