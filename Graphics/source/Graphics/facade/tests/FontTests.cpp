// Installed-font outlines: which face a name opens, text to glyphs,
// outlines and advances, checked against FreeType read directly.
#include "FontTestSupport.h"

#include <Graphics/Font.h>

#include "OrloTest.h"
#include "TestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace Graphics;
using FontTest::BaseName;

namespace {

// Each test gets the private font configuration before its body constructs a font, and stops early
// when a listed file is absent. The message names only the first missing file, in the order of the
// list.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        FontTest::UseTestFonts();
        const auto missing = FontTest::MissingFonts();
        if (!missing.empty())
            ORLO_SKIP_OR_FAIL("font not installed: " + missing.front());
    }
};

// FreeType read directly: the oracle for glyphs and advances.
class FreeTypeFace {
public:
    // A file that cannot be opened leaves face null, which the destructor checks before releasing
    // it.
    explicit FreeTypeFace(const std::string& path) {
        FT_Init_FreeType(&library);
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
            face = nullptr;
    }
    // The face goes before the library, because FT_Done_FreeType also destroys the faces the
    // library still owns.
    ~FreeTypeFace() {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // Selects the Unicode map on every call because GlyphIn leaves another map active on the same
    // face. The result is 0 for a character the face does not map.
    uint16_t Glyph(uint32_t c) {
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        return uint16_t(FT_Get_Char_Index(face, c));
    }
    // The glyph a code gives in the (platform, encoding) subtable.
    uint16_t GlyphIn(int platform, int encoding, uint32_t code) {
        // The two kinds of failure stay apart: 0 means the subtable exists but lacks the code,
        // 0xFFFF means the face has no such subtable.
        for (int i = 0; i < face->num_charmaps; ++i)
            if (face->charmaps[i]->platform_id == platform && face->charmaps[i]->encoding_id == encoding) {
                FT_Set_Charmap(face, face->charmaps[i]);
                return uint16_t(FT_Get_Char_Index(face, code));
            }
        return 0xFFFF;
    }
    // Unhinted advance at the size, in pixels.
    double Advance(uint16_t glyph, float size) {
        // FreeType takes sizes in 1/64 point, so 12 becomes 768. A height of 0 means the same as
        // the width, and at 72 dpi one point is one pixel.
        FT_Set_Char_Size(face, FT_F26Dot6(std::lround(size * 64)), 0, 72, 72);
        FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING);
        // linearHoriAdvance is 16.16 fixed point, so 65536 is one pixel. It is not rounded to
        // whole pixels as a hinted advance would be.
        return face->glyph->linearHoriAdvance / 65536.0;
    }
    // Both handles are public because the tests read units_per_EM, num_glyphs and the loaded glyph
    // slot themselves.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

std::string Dejavu(const char* file) { return std::string(FontTest::kDejaVuDir) + "/" + file; }

// Each row opens a font by family name and style number and compares only the file's base name, so
// the folder does not matter. The last rows show that the match is exact: a partial name, another
// letter case or an invalid character gives no face rather than a substitute.
TEST_F(Fonts, NamesOpenTheFaceOfTheirFullNameElseOfTheirFamilyStyle) {
    struct Row {
        const wchar_t* name;
        int style;
        const char* file;  // nullptr: no face
    };
    const Row rows[] = {
        {L"DejaVu Sans", 0, "DejaVuSans.ttf"},
        {L"DejaVu Sans", 1, "DejaVuSans-Bold.ttf"},
        // No "DejaVu Sans Italic": the family's slanted regular face.
        {L"DejaVu Sans", 2, "DejaVuSans-Oblique.ttf"},
        {L"DejaVu Sans", 3, "DejaVuSans-BoldOblique.ttf"},
        {L"DejaVu Serif", 2, "DejaVuSerif-Italic.ttf"},
        {L"DejaVu Serif", 3, "DejaVuSerif-BoldItalic.ttf"},
        // Styles past 3 add no suffix.
        {L"DejaVu Serif", 7, "DejaVuSerif.ttf"},
        {L"DejaVu Serif", -1, "DejaVuSerif.ttf"},
        {L"DejaVu Sans Condensed", 0, "DejaVuSansCondensed.ttf"},
        // URW faces list "NimbusSans-Regular" and "Nimbus Sans" as full names.
        {L"Nimbus Sans", 0, "NimbusSans-Regular.otf"},
        {L"NimbusSans-Regular", 0, "NimbusSans-Regular.otf"},
        {L"Nimbus Sans", 1, "NimbusSans-Bold.otf"},
        {L"Nimbus Sans", 3, "NimbusSans-BoldItalic.otf"},
        // "Noto Sans Mono Regular" is the full name: found through the family.
        {L"Noto Sans Mono", 0, "NotoSansMono-Regular.ttf"},
        {L"", 0, nullptr},
        {L"No Such Family", 0, nullptr},
        {L"DejaVu", 0, nullptr},
        {L"dejavu sans", 0, nullptr},
        {L"DejaVu Sans\xD800", 0, nullptr},
        {L"DejaVu Sans\x110000", 0, nullptr},
    };
    for (const Row& row : rows) {
        // The name is cut to one byte per character, which is enough for a trace label.
        SCOPED_TRACE(std::string(row.name, row.name + std::wcslen(row.name)) + " style " + std::to_string(row.style));
        FontBase font(row.name, FontStyle::Enum(row.style), 12.0f);
        // Rows without a file end here, as there is no path to compare.
        if (!row.file) {
            EXPECT_FALSE(font.HasFace());
            continue;
        }
        // A failed ASSERT leaves the whole test, so the rows after it are not run.
        ASSERT_TRUE(font.HasFace());
        EXPECT_EQ(row.file, BaseName(font.GetFilePath()));
    }
    // FaceName is the string the lookup starts from: style 3 appends both words, while style 7 is
    // out of range and leaves the family name as it is.
    EXPECT_EQ(L"Nimbus Sans Bold Italic", FontBase::FaceName(L"Nimbus Sans", FontStyle::BoldItalic));
    EXPECT_EQ(L"Nimbus Sans", FontBase::FaceName(L"Nimbus Sans", FontStyle::Enum(7)));
}

// A font without a face must still be usable: it returns no glyphs, sends nothing to the sink and
// leaves the pen where it was. NaN is in the list because it fails every ordered comparison, so a
// plain test for size <= 0 would let it through.
TEST_F(Fonts, SizesThatAreNoPositiveNumberGiveNoFace) {
    for (float size : {0.0f, -12.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        FontBase font(L"DejaVu Sans", FontStyle::Regular, size);
        EXPECT_FALSE(font.HasFace()) << size;
        EXPECT_TRUE(font.GetGlyphIndexes(L"abc").empty());
        // The pen starts away from the origin so that a reset to zero would show as well as a
        // move.
        Point<float> pen(1, 2);
        auto recorder = std::make_shared<GeometryTest::Recorder>();
        font.ProcessOutline(36, recorder, &pen);
        EXPECT_EQ("", recorder->text);
        EXPECT_EQ(Point<float>(1, 2), pen);
    }
    // A very large size is still a valid one. The expected advance comes from unscaled font units,
    // so FreeType is never asked to set this size.
    FontBase huge(L"DejaVu Sans", FontStyle::Regular, 1e6f);
    ASSERT_TRUE(huge.HasFace());
    FreeTypeFace ft(Dejavu("DejaVuSans.ttf"));
    Point<float> pen;
    huge.ProcessOutline(ft.Glyph('M'), std::make_shared<GeometryTest::Recorder>(), &pen);
    const double units = 1e6 / ft.face->units_per_EM;
    FT_Load_Glyph(ft.face, ft.Glyph('M'), FT_LOAD_NO_SCALE);
    // The tolerance is wide because the pen is a float: between 524288 and 1048576 neighbouring
    // floats are 1/16 apart.
    EXPECT_NEAR(ft.face->glyph->advance.x * units, pen.x, 0.5);
}

TEST_F(Fonts, TextTakesTheUnicodeMapWhenItMapsEveryCharacter) {
    FontBase font(L"DejaVu Sans", FontStyle::Regular, 12.0f);
    FreeTypeFace ft(Dejavu("DejaVuSans.ttf"));
    ASSERT_TRUE(font.HasFace());
    EXPECT_EQ((std::vector<uint16_t>{ft.Glyph(0x0416), ft.Glyph(0xE9)}), font.GetGlyphIndexes(L"\x0416\xE9"));
    // The literal is split before A because a hex escape takes every hex digit that follows, so
    // \x3B2A would be read as one character.
    EXPECT_EQ((std::vector<uint16_t>{ft.Glyph(0x3B1), ft.Glyph(0x3B2), ft.Glyph('A')}),
              font.GetGlyphIndexes(L"\x3B1\x3B2" L"A"));
    EXPECT_TRUE(font.GetGlyphIndexes(L"").empty());
}

TEST_F(Fonts, TextTheUnicodeMapCannotMapFallsToTheMacRomanSubtable) {
    FontBase font(L"DejaVu Sans", FontStyle::Regular, 12.0f);
    FreeTypeFace ft(Dejavu("DejaVuSans.ttf"));
    // Precondition for the fallback: if the face mapped U+4E2D, the Unicode map would cover the
    // whole text and the other subtable would not be consulted.
    ASSERT_EQ(0, ft.Glyph(0x4E2D));
    // é is Mac Roman 0x8E; code 0xE9 there is È.
    ASSERT_EQ(ft.Glyph(0xE9), ft.GlyphIn(1, 0, 0x8E));
    // This makes the next check decisive. Passing 0xE9 unconverted to the Mac Roman subtable would
    // give the glyph of È, so getting the glyph of é proves that the character was first turned
    // into 0x8E.
    ASSERT_EQ(ft.Glyph(0xC8), ft.GlyphIn(1, 0, 0xE9));
    const std::vector<uint16_t> glyphs = font.GetGlyphIndexes(L"\xE9\x4E2D");
    EXPECT_EQ((std::vector<uint16_t>{ft.Glyph(0xE9), 0}), glyphs);
    // The question mark has a glyph other than 0, so the 0 above cannot be a question mark put in
    // for the unmapped character.
    EXPECT_NE(ft.Glyph('?'), 0);

    // Above U+FFFF, lone surrogates and values that are no character: glyph 0
    // there, the rest mapped.
    EXPECT_EQ((std::vector<uint16_t>{ft.Glyph('a'), 0, 0, ft.Glyph(0xFC)}),
              font.GetGlyphIndexes(std::wstring{L'a', wchar_t(0x1F600), wchar_t(0xD800), wchar_t(0xFC)}));
    // A value outside the Unicode range takes the same path: glyph 0 in its place and the next
    // character still mapped.
    EXPECT_EQ((std::vector<uint16_t>{0, ft.Glyph('b')}), font.GetGlyphIndexes(std::wstring{wchar_t(-5), L'b'}));
    // The euro sign has a Mac Roman code (0xDB).
    EXPECT_EQ((std::vector<uint16_t>{ft.GlyphIn(1, 0, 0xDB), 0}), font.GetGlyphIndexes(L"\x20AC\x4E2D"));
    EXPECT_EQ(ft.Glyph(0x20AC), ft.GlyphIn(1, 0, 0xDB));
}

// Without a Mac Roman (1, 0) or a symbol (3, 0) subtable there is nothing to fall back to. The
// result is then empty as a whole, even though two of the three characters have glyphs.
TEST_F(Fonts, AFaceWithNeitherSubtableGivesNothingForTextItCannotMap) {
    FontBase font(L"Noto Sans Mono", FontStyle::Regular, 12.0f);
    ASSERT_TRUE(font.HasFace());
    FreeTypeFace ft(std::string(FontTest::kNotoDir) + "/NotoSansMono-Regular.ttf");
    // These two checks confirm the premise; a face that had either subtable would test another
    // path.
    ASSERT_EQ(0xFFFF, ft.GlyphIn(1, 0, 'a'));
    ASSERT_EQ(0xFFFF, ft.GlyphIn(3, 0, 'a'));
    EXPECT_TRUE(font.GetGlyphIndexes(L"ab\x4E2D").empty());
    // The same face still maps text that its Unicode map covers completely.
    EXPECT_EQ((std::vector<uint16_t>{ft.Glyph('a'), ft.Glyph('b')}), font.GetGlyphIndexes(L"ab"));
}

TEST_F(Fonts, OutlinesCloseEachContourAndEndWithOneMoreEndFigure) {
    FontBase font(L"DejaVu Sans", FontStyle::Regular, 100.0f);
    FreeTypeFace ft(Dejavu("DejaVuSans.ttf"));
    const int upem = ft.face->units_per_EM;

    // A space: no contour, only the final EndFigure; the pen moves.
    auto space = std::make_shared<GeometryTest::Recorder>();
    // Starting at 5 shows that the advance is added to the pen rather than stored in it.
    Point<float> pen(5, 0);
    font.ProcessOutline(ft.Glyph(' '), space, &pen);
    EXPECT_EQ("E", space->text);
    // The allowance of 1/64 pixel is one step of FreeType's 26.6 format.
    EXPECT_NEAR(5 + ft.Advance(ft.Glyph(' '), 100.0f), pen.x, 1.0 / 64);
    EXPECT_EQ(0.0f, pen.y);

    // "o": two closed contours.
    auto o = std::make_shared<GeometryTest::Recorder>();
    font.ProcessOutline(ft.Glyph('o'), o, nullptr);
    // An ASSERT, because the next line indexes both entries.
    ASSERT_EQ(2u, o->figures.size());
    EXPECT_TRUE(o->closed[0] && o->closed[1]);
    EXPECT_EQ('E', o->text.back());
    // The last contour's close (Z) comes first, then the one EndFigure (E) that ends the glyph.
    EXPECT_EQ("Z E", o->text.substr(o->text.size() - 3));

    // A glyph outside the face: nothing sent, the pen stays.
    auto none = std::make_shared<GeometryTest::Recorder>();
    pen = Point<float>(3, 4);
    // Valid indexes run from 0 to num_glyphs - 1, so this is the first one outside the face.
    font.ProcessOutline(uint16_t(ft.face->num_glyphs), none, &pen);
    font.ProcessOutline(0xFFFF, none, &pen);
    EXPECT_EQ("", none->text);
    EXPECT_EQ(Point<float>(3, 4), pen);

    // y grows downwards: "H" stands above the baseline, at its cap height.
    auto h = std::make_shared<GeometryTest::Recorder>();
    font.ProcessOutline(ft.Glyph('H'), h, nullptr);
    // Points above the baseline have negative y, so top can start at 0 and go down, while bottom
    // starts far below any real value and rises to the largest y.
    float top = 0, bottom = -1e9f;
    for (const auto& figure : h->figures)
        for (const auto& p : figure) {
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    // FreeType measures the bearing upwards in font units, hence the minus sign: in a face of 2048
    // units, a bearing of 1024 at size 100 would give a top of -50.
    FT_Load_Glyph(ft.face, ft.Glyph('H'), FT_LOAD_NO_SCALE);
    EXPECT_NEAR(-ft.face->glyph->metrics.horiBearingY * 100.0 / upem, top, 1e-3);
    EXPECT_NEAR(0.0, bottom, 1e-3);
}

// Samples a recorded stream's curves: each cubic must pass through the
// point the TrueType quadratic it stands for passes through at t = 1/2.
class CurveRecorder : public GeometrySink {
public:
    void SetFillRule(FillRule::Enum) override {}
    void BeginFigure(const Point<float>& p) override { current = p; }
    void EndFigure() override {}
    void EndFigureClose() override {}
    void LineTo(const Point<float>& p) override { current = p; }
    // A cubic arrives without its start point, so the recorder keeps the end of the previous
    // segment and stores it as p0. BeginFigure and LineTo must update it too, or the curve after
    // them would get a wrong start.
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override {
        curves.push_back({current, c1, c2, p});
        current = p;
    }
    struct Cubic {
        Point<float> p0, c1, c2, p3;
    };
    Point<float> current;
    std::vector<Cubic> curves;
};

TEST_F(Fonts, QuadraticSegmentsBecomeTheCubicsOfTheSameCurve) {
    FontBase font(L"DejaVu Sans", FontStyle::Regular, 2048.0f);  // one pixel per font unit
    FreeTypeFace ft(Dejavu("DejaVuSans.ttf"));
    // At size 2048 this makes one font unit exactly one pixel, which the grid check below relies
    // on.
    ASSERT_EQ(2048, ft.face->units_per_EM);
    auto sink = std::make_shared<CurveRecorder>();
    font.ProcessOutline(ft.Glyph('o'), sink, nullptr);
    // Without a curve the loop below would pass without checking anything.
    ASSERT_FALSE(sink->curves.empty());
    for (const auto& c : sink->curves) {
        // Degree elevation of a quadratic (p0, q, p3): c1 = p0 + 2/3 (q - p0)
        // and c2 = p3 + 2/3 (q - p3) recover the same q from both ends.
        const double q1x = c.p0.x + 1.5 * (c.c1.x - c.p0.x), q1y = c.p0.y + 1.5 * (c.c1.y - c.p0.y);
        // The factor 1.5 undoes the 2/3. On one axis with p0 = 0, q = 30 and p3 = 90, elevation
        // gives c1 = 20 and c2 = 50; going back, 0 + 1.5 * 20 = 30 and 90 + 1.5 * (50 - 90) = 30.
        const double q2x = c.p3.x + 1.5 * (c.c2.x - c.p3.x), q2y = c.p3.y + 1.5 * (c.c2.y - c.p3.y);
        EXPECT_NEAR(q1x, q2x, 1e-2);
        EXPECT_NEAR(q1y, q2y, 1e-2);
        // q is an off-curve point of the glyph: on the font-unit grid.
        EXPECT_NEAR(q1x, std::round(q1x), 1e-2);
        // Only q is tested against the grid. On-curve points that TrueType implies between two
        // off-curve ones are midpoints and may lie on half units.
        EXPECT_NEAR(q1y, std::round(q1y), 1e-2);
    }
}

TEST_F(Fonts, CubicOutlinesOfOpenTypeFacesPassUnchanged) {
    FontBase font(L"Nimbus Sans", FontStyle::Regular, 1000.0f);
    FreeTypeFace ft(std::string(FontTest::kUrwOpenTypeDir) + "/NimbusSans-Regular.otf");
    // Size 1000 on a 1000-unit face again gives one pixel per unit, so control points that pass
    // through unchanged stay whole numbers.
    ASSERT_EQ(1000, ft.face->units_per_EM);
    auto sink = std::make_shared<CurveRecorder>();
    font.ProcessOutline(ft.Glyph('o'), sink, nullptr);
    ASSERT_FALSE(sink->curves.empty());
    for (const auto& c : sink->curves)
        for (const auto& p : {c.c1, c.c2, c.p3}) {
            // Compared exactly, with no tolerance: a detour through another curve form would leave
            // fractions here.
            EXPECT_EQ(std::round(p.x), p.x);
            EXPECT_EQ(std::round(p.y), p.y);
        }
}

// Runs three faces, both TrueType and OpenType, at three sizes, and checks the pen movement
// against FreeType's unhinted advance. Hinted or rounded advances would differ by more than the
// tolerance.
TEST_F(Fonts, AdvancesAreFreeTypesUnhintedAdvancesAtTheSize) {
    struct Row {
        const wchar_t* family;
        int style;
        std::string file;
    };
    const Row rows[] = {
        {L"DejaVu Sans", 0, Dejavu("DejaVuSans.ttf")},
        {L"DejaVu Serif", 3, Dejavu("DejaVuSerif-BoldItalic.ttf")},
        {L"Nimbus Sans", 1, std::string(FontTest::kUrwOpenTypeDir) + "/NimbusSans-Bold.otf"},
    };
    for (const Row& row : rows)
        for (float size : {12.0f, 48.0f, 200.0f}) {
            FontBase font(row.family, FontStyle::Enum(row.style), size);
            FreeTypeFace ft(row.file);
            for (uint32_t c : {uint32_t('a'), uint32_t('W'), 0x3A9u, 0x0416u, uint32_t(' ')}) {
                const uint16_t g = ft.Glyph(c);
                // Glyph 0 means the face lacks the character, so there is no advance of its own to
                // compare.
                if (g == 0)
                    continue;
                Point<float> pen;
                // A null sink is allowed: no outline is delivered, but the pen still moves by the
                // advance.
                font.ProcessOutline(g, nullptr, &pen);
                EXPECT_NEAR(ft.Advance(g, size), pen.x, 1.0 / 64) << row.file << " " << size << " " << c;
            }
        }
}

// Two Font objects over one FontBase are used from four threads at once. The expected glyphs are
// computed beforehand on a single thread, so a difference points to concurrent use of the shared
// face.
TEST_F(Fonts, CopiesShareOneFaceAcrossThreads) {
    auto base = std::make_shared<FontBase>(L"DejaVu Serif", FontStyle::Regular, 30.0f);
    const Font a(base);
    const Font b = a;
    EXPECT_EQ(a.GetFontBase(), b.GetFontBase());
    const std::wstring text = L"Quartz glyph job vex \x3A9\x416";
    const std::vector<uint16_t> expected = a.GetGlyphIndexes(text);
    // One glyph per character is the premise; an empty result would leave the threads little to
    // do.
    ASSERT_EQ(text.size(), expected.size());
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counters need no lock.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // t is captured by value because the loop changes it while threads start. Odd threads
            // use a and even ones b, so both copies are in use together.
            const Font& f = t % 2 ? a : b;
            for (int i = 0; i < 50; ++i) {
                if (f.GetGlyphIndexes(text) != expected)
                    ++mismatches[size_t(t)];
                // Only the glyph lists are compared. The outline calls keep the shared face busy
                // in between, each with a pen and a geometry of the thread's own.
                Point<float> pen;
                for (uint16_t g : expected)
                    f.ProcessOutline(g, std::make_shared<Geometry>(), &pen);
            }
        });
    // Joining first makes the counters safe to read and keeps the captured locals alive until the
    // threads are done.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), mismatches);
}

}  // namespace
