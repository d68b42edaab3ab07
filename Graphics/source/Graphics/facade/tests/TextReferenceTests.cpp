// FillText against cairo filling the same glyphs, unhinted, at the same pen
// positions: Latin, Greek and Cyrillic in TrueType and OpenType CFF faces.
#include "FontTestSupport.h"
#include "RenderTestSupport.h"
#include "TestSupport.h"

#include <Graphics/RenderTarget.h>

#include "OrloTest.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Graphics;
using ColourTest::Image;

namespace {

// The family and style a font is requested by, and the file that request has to resolve to.
struct Face {
    const wchar_t* family;
    FontStyle::Enum style;
    std::string file;
};

std::vector<Face> Faces() {
    // The paths are compared as strings with the one the font reports, so a different spelling of
    // the same directory would fail the test.
    const std::string dejavu = std::string(FontTest::kDejaVuDir) + "/";
    return {
        {L"DejaVu Sans", FontStyle::Regular, dejavu + "DejaVuSans.ttf"},
        {L"DejaVu Sans", FontStyle::Bold, dejavu + "DejaVuSans-Bold.ttf"},
        {L"DejaVu Sans", FontStyle::Italic, dejavu + "DejaVuSans-Oblique.ttf"},
        {L"DejaVu Serif", FontStyle::Regular, dejavu + "DejaVuSerif.ttf"},
        {L"DejaVu Serif", FontStyle::Bold, dejavu + "DejaVuSerif-Bold.ttf"},
        {L"DejaVu Serif", FontStyle::Italic, dejavu + "DejaVuSerif-Italic.ttf"},
        {L"Nimbus Sans", FontStyle::Regular, std::string(FontTest::kUrwOpenTypeDir) + "/NimbusSans-Regular.otf"},
    };
}

// Both renderings are black on transparent, so alpha alone carries the coverage to compare.
std::vector<uint8_t> AlphaOf(const Image& image) {
    std::vector<uint8_t> a(image.pixels.size());
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = uint8_t(image.pixels[i] >> 24);
    return a;
}

TEST(TextReference, FillTextMatchesCairoFillingTheSameGlyphs) {
    FontTest::UseTestFonts();
    const auto missing = FontTest::MissingFonts();
    if (!missing.empty())
        ORLO_SKIP_OR_FAIL("font not installed: " + missing.front());
    const std::wstring texts[] = {L"Hamburgefonts", L"\x395\x3BB\x3BB\x3B7\x3BD\x3B9\x3BA\x3AC",
                                  L"\x41A\x438\x440\x438\x43B\x43B\x438\x446\x430"};
    FT_Library library;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    for (const Face& face : Faces()) {
        FT_Face ft = nullptr;
        ASSERT_EQ(0, FT_New_Face(library, face.file.c_str(), 0, &ft)) << face.file;
        for (float size : {12.0f, 48.0f, 200.0f})
            for (size_t t = 0; t < std::size(texts); ++t) {
                // At size 200 only the first three characters are drawn, which keeps the bitmap
                // small.
                const std::wstring text = size > 100 ? texts[t].substr(0, 3) : texts[t];
                const std::string name = FontTest::BaseName(face.file) + "-" + std::to_string(int(size)) + "-" +
                                         std::to_string(t);
                // Glyphs from FreeType's Unicode map; pens from its unhinted
                // advances at the size.
                std::vector<cairo_glyph_t> glyphs;
                // The fractional x would expose a pen rounded to whole pixels. The baseline sits a
                // little over one size below the top: 50.8 at size 48.
                const double x0 = 3.3, y0 = size * 1.05 + 0.4;
                double x = x0;
                // FreeType takes the size in 1/64 points, and at 72 dpi a point is a pixel: size
                // 12 is passed as 768.
                FT_Set_Char_Size(ft, FT_F26Dot6(std::lround(size * 64)), 0, 72, 72);
                for (wchar_t ch : text) {
                    const FT_UInt g = FT_Get_Char_Index(ft, FT_ULong(ch));
                    // Index 0 is the missing-glyph shape; comparing that would prove nothing about
                    // the text.
                    ASSERT_NE(0u, g) << name;
                    glyphs.push_back({g, x, y0});
                    FT_Load_Glyph(ft, g, FT_LOAD_NO_HINTING);
                    // The linear advance is 16.16 fixed point, so dividing by 65536 gives pixels.
                    // It is added after the glyph is stored, and no kerning enters the pen
                    // positions.
                    x += ft->glyph->linearHoriAdvance / 65536.0;
                }
                // The margins leave room for a last glyph reaching past its advance and for
                // descenders below the baseline.
                const int width = int(std::ceil(x + size * 0.3)), height = int(std::ceil(size * 1.4));

                auto font = std::make_shared<Font>(face.family, face.style, size);
                // A substituted face would make the comparison meaningless, so the test stops here
                // if another file was chosen.
                ASSERT_EQ(face.file, font->GetFontBase()->GetFilePath()) << name;
                auto bitmap = RenderTest::MakeBitmap(Image(width, height));
                BitmapRenderTarget target(bitmap);
                target.BeginPaint();
                target.TranslateTransform(float(x0), float(y0));
                target.FillText(font, text, RenderTest::Solid(0xFF000000u));
                EXPECT_EQ(Matrix(1, 0, 0, 1, float(x0), float(y0)), target.GetTransform());
                target.EndPaint();
                const Image ours = RenderTest::Pixels(bitmap);

                cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
                cairo_t* cr = cairo_create(surface);
                // Finer than cairo's default of 0.1, so flattening the curves adds less error to
                // the reference.
                cairo_set_tolerance(cr, 0.05);
                // The cairo face borrows the FreeType face, which therefore stays open until every
                // size and text is done.
                cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
                cairo_font_options_t* options = cairo_font_options_create();
                // Hinting is switched off for outlines and metrics alike; either would move the
                // reference away from the unhinted shapes.
                cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
                cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
                cairo_set_font_options(cr, options);
                cairo_set_font_face(cr, cf);
                cairo_set_font_size(cr, size);
                // The glyphs are turned into a path and filled as ordinary geometry instead of
                // being drawn as text.
                cairo_glyph_path(cr, glyphs.data(), int(glyphs.size()));
                cairo_fill(cr);
                // The context can go first because the surface is a separate reference, still
                // needed for reading the pixels.
                cairo_destroy(cr);
                cairo_font_options_destroy(options);
                cairo_font_face_destroy(cf);
                const Image theirs = ColourTest::FromCairoSurface(surface);
                cairo_surface_destroy(surface);

                // Two blank images would match, so the reference must contain some fully covered
                // pixels.
                int inked = 0;
                for (uint32_t px : theirs.pixels)
                    inked += (px >> 24) == 255;
                EXPECT_GT(inked, 0) << name;
                const auto cmp =
                    GeometryTest::CompareWithCairo("text-" + name, AlphaOf(ours), AlphaOf(theirs), width, height, 88);
                EXPECT_TRUE(cmp.ok) << cmp.message;
            }
        FT_Done_Face(ft);
    }
    FT_Done_FreeType(library);
}

}  // namespace
