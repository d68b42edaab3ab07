// The facade with stroke adjustment off against cairo: strokes, hairlines,
// fills, clips, bitmaps, gradients and masks.
#include "RenderTestSupport.h"
#include "TestSupport.h"

#include <Graphics/RenderTarget.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Graphics;
using ColourTest::Image;

namespace {

// Scenes are square with this side, in pixels, and the shapes below are placed to fit inside it.
constexpr int kSize = 64;

// Replays a geometry stream as a cairo path.
class CairoSink : public GeometrySink {
public:
    // The context is borrowed, not referenced, so the sink must not outlive it.
    explicit CairoSink(cairo_t* cr) : cr(cr) {}
    void SetFillRule(FillRule::Enum rule) override {
        cairo_set_fill_rule(cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    }
    // cairo converts each point with the matrix in force when the call is made. A caller therefore
    // sets the transform before replaying a shape; changing it later does not move the path.
    void BeginFigure(const Point<float>& p) override { cairo_move_to(cr, p.x, p.y); }
    // An open figure needs no call: the next cairo_move_to starts a new subpath and leaves this
    // one unclosed.
    void EndFigure() override {}
    void EndFigureClose() override { cairo_close_path(cr); }
    void LineTo(const Point<float>& p) override { cairo_line_to(cr, p.x, p.y); }
    void CurveTo(const Point<float>& a, const Point<float>& b, const Point<float>& p) override {
        cairo_curve_to(cr, a.x, a.y, b.x, b.y, p.x, p.y);
    }

private:
    cairo_t* cr;
};

// Both sides compute x' = m11 x + m21 y + dx and y' = m12 x + m22 y + dy, so the fields go over in
// the same order. With the sheared placement used below, (10, 20) goes to 8 - 2 + 9 = 15 and 1.5 +
// 14 + 6 = 21.5.
cairo_matrix_t ToCairo(const Matrix& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
    return c;
}

// cairo's picture of a scene drawn with the given user-to-device matrix.
Image CairoScene(int w, int h, const std::function<void(cairo_t*)>& draw) {
    // A new image surface starts fully transparent, so alpha in the result comes only from what
    // the scene draws.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // Finer than cairo's default of 0.1, so that flattening curves adds little to the difference
    // being measured.
    cairo_set_tolerance(cr, 0.05);
    draw(cr);
    cairo_destroy(cr);
    // The pixels are taken before the surface is released, because the returned image outlives it.
    Image out = ColourTest::FromCairoSurface(surface);
    cairo_surface_destroy(surface);
    return out;
}

// The counterpart of CairoScene: it starts from an equally blank image and reads the pixels only
// after EndPaint. Stroke adjustment is switched off before the callback runs, so a scene need not
// do it.
Image OurScene(int w, int h, const std::function<void(RenderTarget&)>& draw) {
    auto bitmap = RenderTest::MakeBitmap(Image(w, h));
    BitmapRenderTarget target(bitmap);
    target.BeginPaint();
    target.SetStrokeAdjustment(false);
    draw(target);
    target.EndPaint();
    return RenderTest::Pixels(bitmap);
}

// The shapes are drawn in opaque black on a transparent ground, so the top byte alone is the
// coverage of each pixel and the colour channels add nothing.
std::vector<uint8_t> AlphaOf(const Image& image) {
    std::vector<uint8_t> a(image.pixels.size());
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = uint8_t(image.pixels[i] >> 24);
    return a;
}

std::shared_ptr<Brush> Black() { return RenderTest::Solid(0xFF000000u); }

// One description feeds both renderers, through a Geometry on one side and a CairoSink on the
// other, so they cannot drift apart. The curved flag only selects a looser tolerance.
struct Shape {
    const char* name;
    bool curved;
    std::function<void(GeometrySink&)> build;
};

// The three shapes cover an open polyline, a closed figure and an open figure that mixes a curve
// with a line.
const Shape kShapes[] = {
    {"zigzag", false,
     [](GeometrySink& s) {
         s.BeginFigure({8, 50});
         s.LineTo({20, 12});
         s.LineTo({32, 44});
         s.LineTo({44, 14});
         s.LineTo({56, 52});
         s.EndFigure();
     }},
    {"triangle", false,
     [](GeometrySink& s) {
         s.BeginFigure({10, 54});
         s.LineTo({32, 8});
         s.LineTo({54, 50});
         s.EndFigureClose();
     }},
    {"curve", true,
     [](GeometrySink& s) {
         s.BeginFigure({8, 40});
         s.CurveTo({20, 0}, {40, 70}, {56, 20});
         s.LineTo({50, 56});
         s.EndFigure();
     }},
};

std::shared_ptr<Geometry> Build(const Shape& shape) {
    auto g = std::make_shared<Geometry>();
    shape.build(*g);
    return g;
}

// The tolerance applies to alpha differences on a scale of 0 to 255. The name identifies the
// failing combination, so each caller builds a distinct one.
void Expect(const std::string& name, const Image& ours, const Image& cairo, int edgeTolerance) {
    const auto cmp = GeometryTest::CompareWithCairo(name, AlphaOf(ours), AlphaOf(cairo), ours.width, ours.height,
                                                    edgeTolerance);
    EXPECT_TRUE(cmp.ok) << cmp.message;
}

// The conditionals end in a default: a cap that is neither round nor square becomes butt, and a
// join that is neither round nor miter becomes bevel.
void CairoStrokeStyle(cairo_t* cr, float width, const StrokeParameters& p) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, p.lineCap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                           : p.lineCap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                          : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, p.lineJoin == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : p.lineJoin == LineJoin::Miter ? CAIRO_LINE_JOIN_MITER
                                                            : CAIRO_LINE_JOIN_BEVEL);
    cairo_set_miter_limit(cr, p.miterLimit);
    // cairo wants doubles and copies the array, so a local vector is enough. An empty list passes
    // a count of 0, which turns dashing off.
    std::vector<double> dashes(p.dashes.begin(), p.dashes.end());
    cairo_set_dash(cr, dashes.data(), int(dashes.size()), p.dashOffset);
}

// Each placement runs 18 style combinations on the two open shapes and 9 on the triangle, 45 in
// all, so the test makes 90 comparisons.
TEST(FacadeReference, StrokesOfEveryCapJoinAndDashMatchCairo) {
    struct Placement {
        const char* name;
        Matrix m;
    };
    const Placement placements[] = {
        {"identity", Matrix()},
        {"sheared", Matrix(0.8f, 0.15f, -0.1f, 0.7f, 9, 6)},
    };
    for (const Placement& placement : placements)
        for (const Shape& shape : kShapes)
            for (auto cap : {LineCap::Flat, LineCap::Round, LineCap::Square})
                for (auto join : {LineJoin::Miter, LineJoin::Round, LineJoin::Bevel})
                    for (int dashed = 0; dashed < 2; ++dashed) {
                        // Closed figures are dashed as open paths; cairo
                        // joins their first and last dash instead.
                        if (dashed && std::string(shape.name) == "triangle")
                            continue;
                        StrokeParameters p;
                        p.lineCap = cap;
                        p.lineJoin = join;
                        // cairo bevels a miter join when 1 / sin(angle / 2) exceeds the limit. The
                        // first corner of the zigzag, about 38 degrees, gives 3.1 and keeps its
                        // point. The curve's corner at (56, 20), about 8 degrees, gives about 14
                        // and is cut, so both outcomes occur.
                        p.miterLimit = 4;
                        if (dashed) {
                            // In cairo's terms the pattern is 9 on and 5 off. Starting 3 into it
                            // leaves a first dash of 6, then a gap of 5, then full dashes of 9.
                            p.dashes = {9, 5};
                            p.dashOffset = 3;
                        }
                        const float width = 5;
                        const std::string name = std::string("stroke-") + placement.name + "-" + shape.name + "-" +
                                                 std::to_string(cap) + std::to_string(join) + std::to_string(dashed);
                        const Image ours = OurScene(kSize, kSize, [&](RenderTarget& t) {
                            t.SetTransform(placement.m);
                            t.StrokeGeometry(Build(shape), Black(), width, p);
                        });
                        const Image cairo = CairoScene(kSize, kSize, [&](cairo_t* cr) {
                            const cairo_matrix_t m = ToCairo(placement.m);
                            // The matrix stays in force through cairo_stroke, because it shapes
                            // the pen as well as the path: under the shear a stroke of width 5 is
                            // no longer equally wide in all directions.
                            cairo_transform(cr, &m);
                            CairoSink sink(cr);
                            shape.build(sink);
                            CairoStrokeStyle(cr, width, p);
                            cairo_stroke(cr);
                        });
                        // Straight edges drawn without a transform are the strict case. Curves,
                        // round caps or joins and the sheared placement bring in approximated or
                        // slanted edges that the two rasterisers cover slightly differently.
                        const bool round = shape.curved || cap == LineCap::Round || join == LineJoin::Round ||
                                           !placement.m.IsIdentity();
                        // Round dash caps sit a little past the curve
                        // tolerance on single pixels (at most 91 seen).
                        const bool roundDash = dashed && (cap == LineCap::Round || join == LineJoin::Round);
                        // A round dash is also round, so the inner choice always sees it. An
                        // undashed zigzag with flat caps and bevel joins allows 40 at identity and
                        // 88 when sheared; with dashes and round caps it allows 96.
                        Expect(name, ours, cairo, !round ? 40 : roundDash ? 96 : 88);
                    }
}

// A width of 0 asks for a hairline, whose thickness must not follow the transform. Scaling by 10
// and by 0.25 must both give the picture cairo draws at 0.75 pixels with no transform at all.
TEST(FacadeReference, HairlinesMatchAThreeQuarterPixelCairoStroke) {
    for (float scale : {10.0f, 0.25f})
        for (const Shape& shape : kShapes) {
            const Matrix m(scale, 0, 0, scale, 0, 0);
            // The inverse scale cancels the one set on the target: at scale 10 the point (8, 50)
            // is stored as (0.8, 5) and drawn at (8, 50) again. Only the pen could then reveal the
            // scale.
            const Matrix back(1 / scale, 0, 0, 1 / scale, 0, 0);
            // The shape in user space, so that the device picture is the same.
            auto user = std::make_shared<Geometry>();
            Build(shape)->Transform(back, user);
            const Image ours = OurScene(kSize, kSize, [&](RenderTarget& t) {
                t.SetTransform(m);
                t.StrokeGeometry(user, Black(), 0.0f, StrokeParameters());
            });
            // No matrix is set here, so the shape's coordinates and the line width are both in
            // device pixels.
            const Image cairo = CairoScene(kSize, kSize, [&](cairo_t* cr) {
                CairoSink sink(cr);
                shape.build(sink);
                CairoStrokeStyle(cr, 0.75f, StrokeParameters());
                cairo_stroke(cr);
            });
            // The scale goes into the name as a whole number, 1000 or 25, which keeps the two runs
            // apart.
            Expect(std::string("hairline-") + shape.name + "-" + std::to_string(int(scale * 100)), ours, cairo, 88);
        }
}

// Each case draws the same figure through both interfaces under one skewed matrix, set before the
// case runs. Circles thus become slanted ellipses and rectangles parallelograms, so an
// implementation that handled only upright shapes would fail.
TEST(FacadeReference, FillsAndClipsMatchCairo) {
    const Matrix m(1.2f, 0.3f, -0.4f, 0.9f, 14, 2);
    struct Case {
        const char* name;
        std::function<void(RenderTarget&)> ours;
        std::function<void(cairo_t*)> cairo;
    };
    const Case cases[] = {
        {"ellipse", [&](RenderTarget& t) { t.FillEllipse({4, 6, 40, 30}, Black()); },
         [](cairo_t* cr) {
             RenderTest::CairoEllipse(cr, 4, 6, 40, 30);
             cairo_fill(cr);
         }},
        {"circle", [&](RenderTarget& t) { t.FillCircle({20, 20}, 13.3f, Black()); },
         [](cairo_t* cr) {
             // The ellipse helper takes the edges of a box, so centre 20 and radius 13.3 become
             // 6.7 and 33.3 on both axes.
             RenderTest::CairoEllipse(cr, 20 - 13.3f, 20 - 13.3f, 20 + 13.3f, 20 + 13.3f);
             cairo_fill(cr);
         }},
        {"rectangle", [&](RenderTarget& t) { t.FillRectangle({3.3f, 4.6f, 37.1f, 33.8f}, Black()); },
         [](cairo_t* cr) {
             RenderTest::CairoRect(cr, 3.3f, 4.6f, 37.1f, 33.8f);
             cairo_fill(cr);
         }},
        {"clip-ellipse",
         [&](RenderTarget& t) {
             // The clip keeps the position it had under the skewed matrix. After the reset the
             // rectangle covers the whole surface, so the edge in the picture comes from the clip
             // alone.
             t.ClipEllipse({2, 3, 44, 40});
             t.SetTransform(Matrix());
             t.FillRectangle({0, 0, kSize, kSize}, Black());
         },
         [](cairo_t* cr) {
             RenderTest::CairoEllipse(cr, 2, 3, 44, 40);
             // The path is already in device space, so resetting the matrix between building it
             // and clipping leaves it in place.
             cairo_identity_matrix(cr);
             cairo_clip(cr);
             cairo_paint(cr);
         }},
        {"clip-rectangle-and-circle",
         [&](RenderTarget& t) {
             // The result is the intersection of two shapes under the same matrix, with part of
             // the circle's edge cut off by the slanted rectangle.
             t.ClipRectangle({5.5f, 2.25f, 40.75f, 38});
             t.FillCircle({22, 22}, 20, Black());
         },
         [](cairo_t* cr) {
             RenderTest::CairoRect(cr, 5.5f, 2.25f, 40.75f, 38);
             cairo_clip(cr);
             // Centre 22 and radius 20 give the box from 2 to 42.
             RenderTest::CairoEllipse(cr, 2, 2, 42, 42);
             cairo_fill(cr);
         }},
    };
    for (const Case& c : cases) {
        const Image ours = OurScene(kSize, kSize, [&](RenderTarget& t) {
            t.SetTransform(m);
            c.ours(t);
        });
        const Image cairo = CairoScene(kSize, kSize, [&](cairo_t* cr) {
            const cairo_matrix_t cm = ToCairo(m);
            cairo_transform(cr, &cm);
            c.cairo(cr);
        });
        Expect(std::string("fill-") + c.name, ours, cairo, 88);
    }
}

// Colour pictures: every channel within the sampler's tolerance on most
// pixels, and within the edge tolerance of the rasterisers everywhere.
void ExpectColour(const std::string& name, const Image& ours, const Image& cairo) {
    // Two passes with different aims: the first holds 97 percent of the pixels to a difference of
    // 3, which leaves about 120 of the 4096 in a scene for edges, and the second limits how far
    // those few may stray.
    const auto close = ColourTest::Compare(name, ours, cairo, 3, 0.97);
    EXPECT_TRUE(close.ok) << close.message;
    const auto all = ColourTest::Compare(name + "-edges", ours, cairo, 88);
    EXPECT_TRUE(all.ok) << all.message;
}

// Fills the image from a linear congruential sequence, so a given seed produces the same picture
// on each run. Colours are stored premultiplied, as cairo's ARGB32 surfaces expect, so no channel
// exceeds the pixel's alpha.
Image Picture(int w, int h, uint32_t seed, bool translucent) {
    Image image(w, h);
    uint32_t s = seed;
    for (auto& px : image.pixels) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        s = s * 1664525u + 1013904223u;
        const uint32_t a = translucent ? (s >> 24) : 255u;
        uint32_t c = a << 24;
        // One state value supplies the whole pixel, alpha from the top byte and a channel from
        // each lower one. Seed 7 first gives 1025555898, whose top byte is 61 and lowest byte 186;
        // the lowest channel is then 186 * 61 / 255 = 44.
        for (int k = 0; k < 3; ++k)
            c |= ((((s >> (8 * k)) & 0xFF) * a) / 255) << (8 * k);
        px = c;
    }
    return image;
}

// Runs an upright and a rotated placement, both filters and two opacities, eight pictures in all.
// Both placements keep the enlarged bitmap inside the scene, so its four edges are compared too.
TEST(FacadeReference, DrawBitmapMatchesCairo) {
    const Image picture = Picture(13, 9, 7, true);
    const Matrix placements[] = {
        Matrix(3.3f, 0, 0, 3.3f, 6.25f, 8.5f),
        Matrix(2.8f, 1.1f, -1.1f, 2.8f, 20.3f, 3.7f),
    };
    for (size_t i = 0; i < std::size(placements); ++i)
        for (auto mode : {InterpolationMode::Nearest, InterpolationMode::Linear})
            for (float opacity : {1.0f, 0.6f}) {
                const Matrix& m = placements[i];
                const Image ours = OurScene(kSize, kSize, [&](RenderTarget& t) {
                    t.SetInterpolationMode(mode);
                    t.SetTransform(m);
                    t.DrawBitmap(RenderTest::MakeBitmap(picture), opacity);
                });
                const Image cairo = CairoScene(kSize, kSize, [&](cairo_t* cr) {
                    const cairo_matrix_t cm = ToCairo(m);
                    cairo_transform(cr, &cm);
                    // Padding repeats the border pixels without end, so the clip to the picture's
                    // rectangle is what stops the paint at its edge.
                    cairo_rectangle(cr, 0, 0, picture.width, picture.height);
                    cairo_clip(cr);
                    cairo_surface_t* image = ColourTest::ToCairoSurface(picture);
                    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
                    // With padding, linear filtering near the border blends with the border pixel
                    // itself and not with transparency, which would fade the edge.
                    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
                    cairo_pattern_set_filter(pattern,
                                             mode == InterpolationMode::Nearest ? CAIRO_FILTER_NEAREST
                                                                                : CAIRO_FILTER_BILINEAR);
                    // cairo fixes the pattern to the matrix in force at this call, so the
                    // transform has to be set already.
                    cairo_set_source(cr, pattern);
                    cairo_paint_with_alpha(cr, opacity);
                    // The context holds a reference to the pattern and the pattern one to the
                    // surface, so dropping ours here is safe while the context still uses them.
                    cairo_pattern_destroy(pattern);
                    cairo_surface_destroy(image);
                });
                ExpectColour("bitmap-" + std::to_string(i) + "-" + std::to_string(mode) + "-" +
                                 std::to_string(int(opacity * 10)),
                             ours, cairo);
            }
}

TEST(FacadeReference, DrawGradientCoversTheClipAndMatchesCairo) {
    // All stops are opaque, so the cairo side can leave out the alpha byte, and translucency comes
    // from the opacity argument alone.
    const GradientStop stops[] = {{0.0f, 0xFFFF0000u}, {0.4f, 0xFF20C040u}, {1.0f, 0xFF0000FFu}};
    const Matrix m(1.5f, 0.4f, -0.3f, 1.1f, 5, 3);
    for (float opacity : {1.0f, 0.45f})
        for (int clipped = 0; clipped < 2; ++clipped) {
            auto gradient = std::make_shared<LinearGradient>(stops, 3, Point<float>(4, 6), Point<float>(30, 24));
            // Extending both ends continues the end colours over the rest of the clip, which is
            // what CAIRO_EXTEND_PAD does on the other side.
            gradient->SetExtendStart(true);
            gradient->SetExtendEnd(true);
            const Image ours = OurScene(kSize, kSize, [&](RenderTarget& t) {
                // The clip comes before the transform, so it is given in device pixels. Swapping
                // the two would skew it, while cairo's clip stays upright.
                if (clipped)
                    t.ClipRectangle({10.5f, 12, 50, 41.25f});
                t.SetTransform(m);
                t.DrawGradient(gradient, opacity);
                // DrawGradient covers the clip, not a shape in user space, and must still leave
                // the caller's transform as it found it.
                EXPECT_EQ(m, t.GetTransform());
            });
            const Image cairo = CairoScene(kSize, kSize, [&](cairo_t* cr) {
                if (clipped) {
                    RenderTest::CairoRect(cr, 10.5f, 12, 50, 41.25f);
                    cairo_clip(cr);
                }
                cairo_pattern_t* p = cairo_pattern_create_linear(4, 6, 30, 24);
                for (const GradientStop& s : stops)
                    cairo_pattern_add_color_stop_rgb(p, s.position, ((s.color >> 16) & 0xFF) / 255.0,
                                                     ((s.color >> 8) & 0xFF) / 255.0, (s.color & 0xFF) / 255.0);
                cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
                // Ours are evaluated at pixel corners, cairo's at centres.
                cairo_matrix_t cm = ToCairo(m.Then(Matrix::Translation(0.5f, 0.5f)));
                // A pattern matrix maps from user space to pattern space, the opposite direction
                // to m, hence the inverse. The determinant is 1.5 * 1.1 + 0.4 * 0.3 = 1.77, so it
                // exists.
                cairo_matrix_invert(&cm);
                cairo_pattern_set_matrix(p, &cm);
                // The context itself has no transform; the pattern matrix carries all of m.
                cairo_set_source(cr, p);
                cairo_paint_with_alpha(cr, opacity);
                cairo_pattern_destroy(p);
            });
            ExpectColour("gradient-" + std::to_string(clipped) + "-" + std::to_string(int(opacity * 100)), ours,
                         cairo);
        }
}

// The facade's mask holds paint back where it is opaque, whereas cairo_mask lets paint through
// there. The cairo side is therefore given the inverse image to produce the same picture.
TEST(FacadeReference, FillMaskPaintsWhereTheMaskIsTransparent) {
    // A mask whose alpha grows from the centre outwards, and its inverse.
    Image mask(24, 20), inverse(24, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) {
            // Alpha rises with the distance from the centre (11.5, 9.5) and is capped at 12
            // pixels. At (20, 10) the distance is about 8.51, giving 181 in the mask and 74 in the
            // inverse; the corner (0, 0) lies beyond the cap and gets 255 and 0.
            const double d = std::hypot(x - 11.5, y - 9.5) / 12.0;
            const uint32_t a = uint32_t(std::lround(std::min(1.0, d) * 255));
            mask.At(x, y) = a << 24;
            inverse.At(x, y) = (255 - a) << 24;
        }
    const Matrix m(1.8f, 0, 0, 2.1f, 7.5f, 4.25f);
    const uint32_t colour = 0xFFD02060u;
    const Image ours = OurScene(kSize, kSize, [&](RenderTarget& t) {
        t.SetInterpolationMode(InterpolationMode::Linear);
        t.SetTransform(m);
        t.FillMask(RenderTest::MakeBitmap(mask), RenderTest::Solid(colour));
        EXPECT_EQ(m, t.GetTransform());
        // The mask is gone afterwards.
        t.SetTransform(Matrix());
        // The mask spans x from 7.5 to 50.7 and y from 4.25 to 46.25, so this corner square lies
        // outside it. A mask still in force would change or remove the square.
        t.FillRectangle({60, 60, 64, 64}, RenderTest::Solid(colour));
    });
    const Image cairo = CairoScene(kSize, kSize, [&](cairo_t* cr) {
        RenderTest::CairoColour(cr, colour);
        // The corner square is drawn first here, while the context has neither matrix nor clip.
        // The order does not affect the picture, since the square and the masked area do not
        // overlap.
        RenderTest::CairoRect(cr, 60, 60, 64, 64);
        cairo_fill(cr);
        const cairo_matrix_t cm = ToCairo(m);
        cairo_transform(cr, &cm);
        cairo_rectangle(cr, 0, 0, mask.width, mask.height);
        // As with bitmaps, the clip ends the padded pattern at the mask's own rectangle.
        cairo_clip(cr);
        RenderTest::CairoColour(cr, colour);
        cairo_surface_t* image = ColourTest::ToCairoSurface(inverse);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
        // Paints the current source colour weighted by the pattern's alpha, so the colour has to
        // be set before this call.
        cairo_mask(cr, pattern);
        cairo_pattern_destroy(pattern);
        cairo_surface_destroy(image);
    });
    ExpectColour("fill-mask", ours, cairo);
    // Where the mask is opaque nothing is painted; at its centre nearly all.
    EXPECT_EQ(0u, ours.At(int(m.dx + 1), int(m.dy + 1)));
    EXPECT_GT(ours.At(int(m.dx + 11.5f * m.m11), int(m.dy + 9.5f * m.m22)) >> 24, 240u);
}

}  // namespace
