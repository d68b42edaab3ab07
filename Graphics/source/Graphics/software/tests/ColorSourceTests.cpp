/*
 * Checks the words that brushes, colour sources and soft masks produce, from the channel
 * arithmetic up to the pipeline setters. The first tests pin the integer scaling, premultiplying
 * and blending on which the expected solid colours further down rest. The mask tests feed a
 * constant-colour source through a mask operation into small shape and colour buffers, then
 * compare the buffers and the lengths of the spans fetched. Expected words are premultiplied
 * 0xAARRGGBB, with fractions dropped rather than rounded.
 */
#include "tests/TestSupport.h"

#include <Graphics/BitmapBrush.h>
#include <Graphics/SwBitmapColorSource.h>
#include <Graphics/SwColorSource.h>
#include <Graphics/SwSoftMask.h>
#include <Graphics/SwPipeLine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Graphics;

namespace {

// The opacity is set before the source is built, so the word returned has been both premultiplied
// and scaled by opacity.
uint32_t SolidWord(const Color& c, float opacity) {
    auto brush = std::make_shared<SolidBrush>(c);
    brush->SetOpacity(opacity);
    return SwSolidColorSource(brush).GetPixel();
}

// A brush that reports whatever kind it is given while being neither a SolidBrush nor a
// BitmapBrush, so a factory that trusted the number alone would cast it to the wrong class.
class GradientLike : public Brush {
public:
    explicit GradientLike(int32_t type) : m_type(type) {}
    int32_t GetType() const override { return m_type; }

private:
    int32_t m_type;
};

}  // namespace

TEST(SwPixel, SharedArithmetic) {
    // The factor counts in 256ths: 255 * 128 / 256 is 127.5, cut to 127 or 0x7F. A factor of 256
    // has to return the word unchanged.
    EXPECT_EQ(0x7F7F7F7Fu, SwPixel::Scale(0xFFFFFFFFu, 128));
    EXPECT_EQ(0x12345678u, SwPixel::Scale(0x12345678u, 256));
    // Factor 1 must clear even a full channel (255 / 256 drops to 0), because it is the factor
    // expected for zero opacity below.
    for (uint32_t c : {0xFFFFFFFFu, 0x12345678u, 0x80FF0001u})
        EXPECT_EQ(0u, SwPixel::Scale(c, 1)) << std::hex << c;
    // Alpha 0x7F is 127, so red becomes 255 * 127 / 255 = 127 (0x7F) and green 127 * 127 / 255 =
    // 63.25, cut to 63 (0x3F). Alpha itself is kept.
    EXPECT_EQ(0x7F7F3F00u, SwPixel::Premultiply(0x7FFF7F00u));
    EXPECT_EQ(0xFF123456u, SwPixel::Premultiply(0xFF123456u));
    EXPECT_EQ(0x00000000u, SwPixel::Premultiply(0x00FFFFFFu));
    // Two channels of 255 stay 255 for every weight.
    for (uint32_t w = 1; w < 256; ++w)
        ASSERT_EQ(0xFFFFFFFFu, SwPixel::Lerp(0xFFFFFFFFu, 0xFFFFFFFFu, w)) << w;
    EXPECT_EQ(0x007F0000u, SwPixel::Lerp(0, 0x00FF0000u, 128));

    struct Case {
        float opacity;
        uint32_t factor;
    };
    // Factors run from 1 to 256, not from 0. NaN needs its own row because it fails every ordered
    // comparison, so a plain clamp can let it through; it has to end at 1, like zero opacity.
    const Case cases[] = {{1.0f, 256}, {0.5f, 128}, {0.0f, 1},     {1.5f, 256},
                          {1.004f, 256}, {-0.2f, 1}, {NAN, 1},     {std::numeric_limits<float>::infinity(), 256},
                          {-std::numeric_limits<float>::infinity(), 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.factor, SwPixel::OpacityFactor(c.opacity)) << c.opacity;
}

TEST(SwSolidColorSource, PixelWords) {
    struct Case {
        Color colour;
        float opacity;
        uint32_t word;
    };
    // The first row traces both steps: 0.5 * 255 is cut to 127 for alpha and green, then
    // premultiplying takes green to 63, giving 0x7F7F3F00.
    const Case cases[] = {
        {Color(1, 0.5f, 0, 0.5f), 1.0f, 0x7F7F3F00u},
        {Color(0.2f, 0.9f, 0.4f, 1), 0.0f, 0u},
        {Color(1, 1, 1, 1), 1.0f, 0xFFFFFFFFu},
        // Opacities outside 0..1 are clamped; NaN draws nothing.
        {Color(1, 1, 1, 1), 1.5f, 0xFFFFFFFFu},
        {Color(1, 1, 1, 1), 1.004f, 0xFFFFFFFFu},
        {Color(1, 1, 1, 1), -0.2f, 0u},
        {Color(1, 1, 1, 1), NAN, 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.word, SolidWord(c.colour, c.opacity)) << std::hex << SolidWord(c.colour, c.opacity);

    const SwSolidColorSource source(0x80402010u);
    std::vector<uint32_t> out(6, 0xDEADBEEFu);
    // An empty span and a reversed one (x1 below x0) must both leave the buffer alone; the filler
    // word 0xDEADBEEF shows up any stray write.
    source.FillSpan(3, 3, 0, reinterpret_cast<uint8_t*>(out.data()));
    source.FillSpan(3, 1, 0, reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(std::vector<uint32_t>(6, 0xDEADBEEFu), out);
    // Output starts at the buffer's first word whatever x0 is: -2 to 3 is five pixels, written to
    // indexes 0 to 4, and the sixth keeps its filler. Indexing by x itself would write before the
    // buffer.
    source.FillSpan(-2, 3, 7, reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ((std::vector<uint32_t>{0x80402010u, 0x80402010u, 0x80402010u, 0x80402010u, 0x80402010u, 0xDEADBEEFu}),
              out);
}

TEST(SwColorSource, CreateFromBrushDispatchesOnTheKind) {
    auto solid = SwColorSource::CreateFromBrush(std::make_shared<SolidBrush>(Color(0, 0, 1, 1)), Rect<float>(),
                                                Matrix());
    // Asserted rather than expected, since the next line dereferences the cast pointer.
    ASSERT_TRUE(std::dynamic_pointer_cast<SwSolidColorSource>(solid));
    EXPECT_EQ(0xFF0000FFu, std::static_pointer_cast<SwSolidColorSource>(solid)->GetPixel());

    auto bitmap = std::make_shared<SysMemBitmap>(Size<int>(2, 2), PixelFormat::ARGB8p, 96, 96);
    auto source = SwColorSource::CreateFromBrush(std::make_shared<BitmapBrush>(bitmap), Rect<float>(), Matrix());
    EXPECT_TRUE(std::dynamic_pointer_cast<SwBitmapColorSource>(source));

    // Patterns, unknown kinds, and brushes that claim a kind they are not.
    for (int32_t kind : {2, 3, 4, -1}) {
        // Each kind must raise the library's error instead of returning a null source that a
        // caller would only trip over later.
        auto brush = std::make_shared<GradientLike>(kind);
        GraphicsTest::ExpectLibraryError([&] { SwColorSource::CreateFromBrush(brush, Rect<float>(), Matrix()); },
                                         "Not implemented", "CreateFromBrush");
    }
    // A brush that claims a kind it is not.
    GraphicsTest::ExpectLibraryError(
        [&] { SwColorSource::CreateFromBrush(std::make_shared<GradientLike>(0), Rect<float>(), Matrix()); },
        "Not implemented", "CreateFromBrush");
}

// ---- soft masks ----

namespace {

// Stands in for a mask's picture: every pixel has the same word, and the length of each request is
// recorded so that tests can see how a run was split.
struct CountingSource : SwColorSource {
    explicit CountingSource(uint32_t w) : word(w) {}
    void FillSpan(int x0, int x1, int, uint8_t* out) const override {
        // Recorded before the loop, so a request of zero pixels is counted too.
        lengths.push_back(x1 - x0);
        for (int x = x0; x < x1; ++x)
            reinterpret_cast<uint32_t*>(out)[x - x0] = word;
    }
    uint32_t word;
    // Mutable because FillSpan is const in the interface.
    mutable std::vector<int> lengths;
};

// One horizontal run with the buffers a mask operation works on. The context points into this
// object's own members, so a copy would still refer to the original's buffers; keep each instance
// where it was made.
struct MaskRun {
    MaskRun(int n, uint8_t shape, uint32_t colour) : shapes(size_t(n), shape), colours(size_t(n), colour) {
        // The run starts at 10 rather than 0, so an operation that indexed the buffers by x
        // instead of by distance from x0 would miss the first pixels and run past the end.
        params.x0 = 10;
        params.x1 = 10 + n;
        context.params = &params;
        context.shapeBuffer = shapes.data();
        context.colorBuffer = colours.data();
    }
    std::vector<uint8_t> shapes;
    std::vector<uint32_t> colours;
    Params params;
    OperationContext context;
};

// Takes a plain int so that tests can pass values outside the enumeration.
std::shared_ptr<SwSoftMask> Mask(std::shared_ptr<SwColorSource> source, int type) {
    return std::make_shared<SwSoftMask>(SwSoftMask{std::move(source), static_cast<SoftMaskType::Enum>(type)});
}

}  // namespace

TEST(SwSoftMask, MaskValues) {
    struct Case {
        const char* what;
        int type;
        uint32_t maskWord;
        uint8_t shape;          // of 255
        uint32_t colour;        // of 0xFFFFFFFF
    };
    // Alpha types read only the mask's top byte, so the colour in 0xFF123456 has no effect. For
    // mid grey the luminosity is 128, and 255 * 128 / 255 leaves 128 (0x80) in the shape or in
    // every colour channel.
    const Case cases[] = {
        {"opaque alpha", 0, 0xFF000000u, 255, 0xFFFFFFFFu},
        {"transparent alpha", 0, 0, 0, 0},
        {"inverse alpha over opaque", 1, 0xFF123456u, 0, 0},
        {"inverse alpha over transparent", 1, 0, 255, 0xFFFFFFFFu},
        {"luminosity of mid grey", 2, 0xFF808080u, 128, 0x80808080u},
        {"luminosity of white", 2, 0xFFFFFFFFu, 255, 0xFFFFFFFFu},
        {"inverse luminosity of white", 3, 0xFFFFFFFFu, 0, 0},
        {"inverse luminosity of black", 3, 0xFF000000u, 255, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<CountingSource>(c.maskWord);
        MaskRun shape(3, 255, 0xFFFFFFFFu);
        // The shape operation may change only the shapes and the opacity operation only the
        // colours, so each run also checks that the other buffer is still full.
        SwSoftShapeMaskOp(Mask(source, c.type))(shape.context);
        EXPECT_EQ(std::vector<uint8_t>(3, c.shape), shape.shapes) << c.what;
        EXPECT_EQ(std::vector<uint32_t>(3, 0xFFFFFFFFu), shape.colours) << c.what;
        MaskRun opacity(3, 255, 0xFFFFFFFFu);
        SwSoftOpacityMaskOp(Mask(source, c.type))(opacity.context);
        EXPECT_EQ(std::vector<uint32_t>(3, c.colour), opacity.colours) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(3, 255), opacity.shapes) << c.what;
    }
    EXPECT_EQ(OperationStage::ShapeMask, SwSoftShapeMaskOp(Mask(nullptr, 0)).stage);
    EXPECT_EQ(OperationStage::OpacityMask, SwSoftOpacityMaskOp(Mask(nullptr, 0)).stage);
}

TEST(SwSoftMask, SpansAreFetchedInChunksOf1024) {
    struct Case {
        int n;
        std::vector<int> lengths;
    };
    // 5000 pixels split into four chunks of 1024 and a rest of 904. An empty run still makes one
    // request, of length 0.
    const Case cases[] = {{0, {0}},           {1, {1}},
                          {1024, {1024}},     {1025, {1024, 1}},
                          {5000, {1024, 1024, 1024, 1024, 904}}};
    for (const Case& c : cases) {
        auto source = std::make_shared<CountingSource>(0xFF808080u);
        MaskRun run(c.n, 255, 0xFFFFFFFFu);
        SwSoftShapeMaskOp(Mask(source, SoftMaskType::Luminosity))(run.context);
        EXPECT_EQ(c.lengths, source->lengths) << c.n;
        for (uint8_t s : run.shapes)
            ASSERT_EQ(128, s) << c.n;  // every pixel, the last chunk's included
    }
}

TEST(SwSoftMask, AnUnknownTypeFailsInTheSetter) {
    // The setter must reject the type before it adds an operation; otherwise the pipeline would be
    // left holding a mask it cannot run, which the final check on the operation list rules out.
    auto pipeline = std::make_shared<SwPipeLine>(nullptr, Rect<int>(0, 0, 4, 4));
    for (int type : {4, -1}) {
        GraphicsTest::ExpectLibraryError(
            [&] { pipeline->SetSoftMaskShape(Mask(std::make_shared<SwSolidColorSource>(0u), type)); },
            "Unsupported soft mask type.", "SwSoftMaskOp");
        GraphicsTest::ExpectLibraryError(
            [&] { pipeline->SetSoftMaskOpacity(Mask(std::make_shared<SwSolidColorSource>(0u), type)); },
            "Unsupported soft mask type.", "SwSoftMaskOp");
    }
    EXPECT_TRUE(pipeline->GetOperations().empty());
}
