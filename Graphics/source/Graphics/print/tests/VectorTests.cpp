// The print back end on a recording context: what reaches the context for
// each render-target call.
#include "HwModule.h"
#include "RecordingVectorContext.h"

#include <Graphics/Bitmap.h>
#include <Graphics/CGContextSink.h>
#include <Graphics/CGRenderTarget.h>
#include <Graphics/Gradient.h>
#include <Graphics/NSViewRenderTarget.h>
#include <Graphics/PatternBrush.h>
#include <Graphics/RenderTarget.h>
#include <Graphics/SwTriMesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Graphics;
using PrintTest::Call;
using PrintTest::RecordingVectorContext;

namespace {

// Width and height differ so that a swap of the two would show; the height is also the offset of
// the page flip.
constexpr int kViewWidth = 300;
constexpr int kViewHeight = 500;

// A view with a settable frame that counts the images presented to it. Printing must leave that
// count at 0, because its output goes to the vector context instead.
class FrameView : public SwView {
public:
    FrameView(float w, float h) : width(w), height(h) {}
    void GetFrame(float* outX, float* outY, float* w, float* h) const override {
        *outX = x;
        *outY = y;
        *w = width;
        *h = height;
    }
    void PresentImage(const uint8_t*, int32_t, const Size<int>&) override { ++presents; }
    // The origin is off zero so that the size has to come from a difference: 307 - 7 = 300 and 509
    // - 9 = 500. It must not leak into the page transform either, which the flip test expects to
    // have dx 0.
    float x = 7, y = 9;
    float width, height;
    int presents = 0;
};

// A print target on a recording context that is current while it lives.
struct PrintFixture {
    // Members are built in the order of their declaration, so the context is already current when
    // the body makes the surface, which picks it up at construction. Destruction runs the other
    // way: the target goes before the view and the context it points to.
    PrintFixture() : scope(&context), view(kViewWidth, kViewHeight) {
        target = std::make_shared<CGRenderTarget>(std::make_shared<CGNSViewSurface>(&view));
    }
    RecordingVectorContext context;
    CurrentVectorContextScope scope;
    FrameView view;
    std::shared_ptr<CGRenderTarget> target;
};

std::shared_ptr<Geometry> Rectangle(float l, float t, float r, float b) {
    auto g = std::make_shared<Geometry>();
    g->Rectangle(Rect<float>(l, t, r, b));
    return g;
}

// The bytes are the rows from the top, packed at equal length. An empty list copies nothing, which
// also keeps a bitmap of height 0 away from the division below.
std::shared_ptr<Bitmap> MakeBitmap(int w, int h, PixelFormat::Enum format, const std::vector<uint8_t>& bytes) {
    auto bitmap = std::make_shared<Bitmap>(Size<int>(w, h), format, 96.0f, 96.0f);
    if (!bytes.empty()) {
        // Six bytes over three rows give a stride of 2. The list length must be a multiple of the
        // height, or the rows would shift.
        const int32_t stride = int32_t(bytes.size() / size_t(h));
        bitmap->CopyFromMemory(nullptr, bytes.data(), stride, stride);
    }
    return bitmap;
}

// Compares within a few units in the last place, as a transform read back may carry rounding, and
// takes -0 for 0. A mismatch is reported without ending the test.
void ExpectMatrix(const Matrix& m, const Matrix& expected) {
    EXPECT_FLOAT_EQ(m.m11, expected.m11);
    EXPECT_FLOAT_EQ(m.m12, expected.m12);
    EXPECT_FLOAT_EQ(m.m21, expected.m21);
    EXPECT_FLOAT_EQ(m.m22, expected.m22);
    EXPECT_FLOAT_EQ(m.dx, expected.dx);
    EXPECT_FLOAT_EQ(m.dy, expected.dy);
}

TEST(PrintSurface, ReportsTheViewAndItsContext) {
    PrintFixture f;
    EXPECT_EQ(f.target->GetPixelFormat(), PixelFormat::XRGB8);
    EXPECT_EQ(f.target->GetSize().width, kViewWidth);
    EXPECT_EQ(f.target->GetSize().height, kViewHeight);
    // A backing scale of 1 times 96.
    EXPECT_FLOAT_EQ(f.target->GetDpiX(), 96.0f);
    EXPECT_FLOAT_EQ(f.target->GetDpiY(), 96.0f);
    EXPECT_EQ(f.target->GetSurface()->GetContext(), &f.context);
    EXPECT_EQ(f.target->GetSurface()->GetView(), &f.view);
    EXPECT_FALSE(f.target->GetStrokeAdjustment());
    // The setter is accepted and ignored, so the getter still says false.
    f.target->SetStrokeAdjustment(true);
    EXPECT_FALSE(f.target->GetStrokeAdjustment());
    EXPECT_EQ(f.target->GetBlendMode(), BlendMode::Normal);
}

TEST(PrintSurface, BlendModesGoToTheContextByName) {
    // Pairs are matched by name because the numbers differ: passing the renderer's value straight
    // through would swap modes such as ColorBurn and ColorDodge.
    struct Row {
        BlendMode::Enum mode;
        VectorBlendMode::Enum platform;
    } rows[] = {
        {BlendMode::Normal, VectorBlendMode::Normal},         {BlendMode::Multiply, VectorBlendMode::Multiply},
        {BlendMode::Screen, VectorBlendMode::Screen},         {BlendMode::Overlay, VectorBlendMode::Overlay},
        {BlendMode::Darken, VectorBlendMode::Darken},         {BlendMode::Lighten, VectorBlendMode::Lighten},
        {BlendMode::ColorBurn, VectorBlendMode::ColorBurn},   {BlendMode::ColorDodge, VectorBlendMode::ColorDodge},
        {BlendMode::HardLight, VectorBlendMode::HardLight},   {BlendMode::SoftLight, VectorBlendMode::SoftLight},
        {BlendMode::Difference, VectorBlendMode::Difference}, {BlendMode::Exclusion, VectorBlendMode::Exclusion},
        {BlendMode::Hue, VectorBlendMode::Hue},               {BlendMode::Saturation, VectorBlendMode::Saturation},
        {BlendMode::Color, VectorBlendMode::Color},           {BlendMode::Luminosity, VectorBlendMode::Luminosity},
    };
    for (const Row& row : rows) {
        // A new fixture for each row, so that a count of one means this call alone reached the
        // context.
        PrintFixture f;
        f.target->SetBlendMode(row.mode);
        ASSERT_EQ(f.context.calls.size(), 1u) << row.mode;
        EXPECT_EQ(f.context.calls[0].name, "SetBlendMode");
        EXPECT_EQ(f.context.calls[0].args[0], float(row.platform)) << row.mode;
        EXPECT_EQ(f.target->GetBlendMode(), row.mode);
    }
    // The four modes from ColorBurn on are numbered otherwise by the context.
    EXPECT_EQ(int(VectorBlendMode::ColorBurn), 7);
    EXPECT_EQ(int(VectorBlendMode::ColorDodge), 6);

    // 16 is the first value past the range. The context hears nothing of it, yet the surface keeps
    // it and reports it back.
    PrintFixture f;
    f.target->SetBlendMode(static_cast<BlendMode::Enum>(16));
    EXPECT_TRUE(f.context.calls.empty());
    EXPECT_EQ(int(f.target->GetBlendMode()), 16);
}

TEST(PrintSurface, InterpolationIsTheContextsQuality) {
    // Modes 0 to 2 each give one call; 3 lies outside the mapping and gives none, so the quality
    // in its row is not compared.
    struct SetRow {
        int mode;
        int calls;
        VectorInterpolation::Enum quality;
    } sets[] = {
        {0, 1, VectorInterpolation::Default},
        {1, 1, VectorInterpolation::Medium},
        {2, 1, VectorInterpolation::High},
        {3, 0, VectorInterpolation::Default},
    };
    for (const SetRow& row : sets) {
        PrintFixture f;
        f.target->SetInterpolationMode(static_cast<InterpolationMode::Enum>(row.mode));
        ASSERT_EQ(int(f.context.calls.size()), row.calls) << row.mode;
        // Without a call there is no calls[0] to read.
        if (row.calls) {
            EXPECT_EQ(f.context.calls[0].args[0], float(row.quality));
        }
    }
    // The way back is not one to one: Default, None, Low and an unknown 9 read as Nearest, while
    // Medium and High have a mode of their own.
    struct GetRow {
        VectorInterpolation::Enum quality;
        InterpolationMode::Enum mode;
    } gets[] = {
        {VectorInterpolation::Default, InterpolationMode::Nearest},
        {VectorInterpolation::None, InterpolationMode::Nearest},
        {VectorInterpolation::Low, InterpolationMode::Nearest},
        {VectorInterpolation::Medium, InterpolationMode::Linear},
        {VectorInterpolation::High, InterpolationMode::HighQuality},
        {static_cast<VectorInterpolation::Enum>(9), InterpolationMode::Nearest},
    };
    for (const GetRow& row : gets) {
        PrintFixture f;
        // Set on the context directly, past the target, so the getter passes only if it reads the
        // context and not a remembered mode.
        f.context.SetInterpolationQuality(row.quality);
        EXPECT_EQ(f.target->GetInterpolationMode(), row.mode) << row.quality;
    }
}

TEST(PrintTarget, BeginPaintFlipsToTheViewsTopLeft) {
    PrintFixture f;
    f.target->BeginPaint();
    ASSERT_EQ(f.context.Names(), "SaveGState\nConcatCTM\n");
    // The flip is y' = 500 - y: the context is y-up from the bottom-left corner, the target's
    // callers work y-down from the top-left.
    ExpectMatrix(f.context.GetCTM(), Matrix(1, 0, 0, -1, 0, kViewHeight));
    // The flip is taken out again on reading, so callers see the identity right after BeginPaint.
    ExpectMatrix(f.target->GetTransform(), Matrix());
    // The user rectangle (0, 0, 10, 10) lands at the top-left corner of the
    // y-up page.
    Point<float> corner = f.context.GetCTM().TransformPoint(Point<float>(0, 10));
    // The rectangle's lower edge at user y = 10 lands at 500 - 10 = 490, which puts the rectangle
    // between 490 and 500, the top of the page.
    EXPECT_FLOAT_EQ(corner.x, 0);
    EXPECT_FLOAT_EQ(corner.y, kViewHeight - 10);
    EXPECT_TRUE(f.target->EndPaint());
    // Back to the bottom state: the save made by BeginPaint has its restore, and the context is
    // handed back with the transform it came with.
    EXPECT_EQ(f.context.Depth(), 1u);
    EXPECT_EQ(f.context.calls.back().name, "RestoreGState");
}

TEST(PrintTarget, TransformsReadBack) {
    PrintFixture f;
    f.target->BeginPaint();
    const Matrix scale = Matrix::Scale(2, 2);
    // Replaces the user transform without disturbing the flip beneath it; the read on the next
    // line would differ if the flip were lost or counted twice.
    f.target->SetTransform(scale);
    ExpectMatrix(f.target->GetTransform(), scale);
    const Matrix turned(0, 1, -1, 0, 30, 40);
    f.target->PushState();
    f.target->SetTransform(turned);
    ExpectMatrix(f.target->GetTransform(), turned);
    // Brings back the scale, not the identity, since the push came after the scale was set.
    f.target->PopState();
    ExpectMatrix(f.target->GetTransform(), scale);
    // The new matrix applies before the current one, so the shift of 10 is doubled to 20. The
    // other order would leave dx at 10.
    f.target->MultiplyTransform(Matrix::Translation(10, 0));
    ExpectMatrix(f.target->GetTransform(), Matrix(2, 0, 0, 2, 20, 0));

    // A singular and a NaN transform, and the way back from them.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Neither matrix has an inverse, so concatenating a correction cannot lead back from it; the
    // next SetTransform has to replace the context's transform as a whole. The second round also
    // starts from the translation left by the first.
    for (const Matrix& bad : {Matrix(0, 0, 0, 0, 5, 5), Matrix(nan, 0, 0, 1, 0, 0)}) {
        f.target->SetTransform(bad);
        f.target->SetTransform(Matrix::Translation(3, 4));
        ExpectMatrix(f.target->GetTransform(), Matrix::Translation(3, 4));
    }
    // Shows that the absolute call was used somewhere above, which the matching matrices alone
    // would not prove.
    EXPECT_FALSE(f.context.Of("SetCTM").empty());
    f.target->EndPaint();
}

TEST(PrintTarget, SolidFillsCarryColourAlphaTimesOpacity) {
    // The alpha sent is colour alpha times opacity, as in 0.5 * 0.5 = 0.25. An opacity of 3 is
    // limited to 1, and NaN counts as 0, so it makes the fill transparent instead of reaching the
    // context.
    struct Row {
        float alpha, opacity, expected;
    } rows[] = {
        {1.0f, 1.0f, 1.0f},
        {0.5f, 1.0f, 0.5f},
        {1.0f, 0.25f, 0.25f},
        {0.5f, 0.5f, 0.25f},
        {1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {1.0f, 3.0f, 1.0f},
    };
    for (const Row& row : rows) {
        PrintFixture f;
        f.target->BeginPaint();
        auto brush = std::make_shared<SolidBrush>(Color(0.2f, 0.4f, 0.6f, row.alpha));
        brush->SetOpacity(row.opacity);
        f.target->FillGeometry(Rectangle(1, 2, 3, 4), brush);
        std::vector<Call> colours = f.context.Of("SetRGBFillColor");
        // Stops the test here if there is no colour call, because the lines below read the first
        // one.
        ASSERT_EQ(colours.size(), 1u);
        EXPECT_FLOAT_EQ(colours[0].args[0], 0.2f);
        EXPECT_FLOAT_EQ(colours[0].args[1], 0.4f);
        EXPECT_FLOAT_EQ(colours[0].args[2], 0.6f);
        EXPECT_FLOAT_EQ(colours[0].args[3], row.expected) << row.alpha << " " << row.opacity;
        EXPECT_EQ(f.context.Of("FillPath").size(), 1u);
    }
}

TEST(PrintTarget, FiguresAreClosedAndTheFillRuleChoosesTheCall) {
    PrintFixture f;
    auto triangle = std::make_shared<Geometry>();
    triangle->BeginFigure(Point<float>(0, 0));
    triangle->LineTo(Point<float>(10, 0));
    triangle->LineTo(Point<float>(0, 10));
    // Ended without closing, yet the recording must show ClosePath: the sink closes open figures
    // as well.
    triangle->EndFigure();
    // Used directly, before BeginPaint, so the names are the sink's own. It adds no BeginPath;
    // whoever uses the sink has to start the path.
    auto sink = std::make_shared<CGContextSink>(&f.context);
    triangle->SendToSink(sink);
    EXPECT_EQ(f.context.Names(), "MoveToPoint\nAddLineToPoint\nAddLineToPoint\nClosePath\n");

    // The triangle's calls must go, or its ClosePath would spoil the count of six below.
    f.context.calls.clear();
    f.target->BeginPaint();
    auto ring = std::make_shared<Geometry>();
    // With the even-odd rule the inner square is a hole. The rule has to travel from the geometry
    // to the choice between EOClip and Clip, and between EOFillPath and FillPath.
    ring->SetFillRule(FillRule::EvenOdd);
    ring->Rectangle(Rect<float>(0, 0, 100, 100));
    ring->Rectangle(Rect<float>(25, 25, 75, 75));
    f.target->ClipGeometry(ring);
    f.target->FillGeometry(ring, std::make_shared<SolidBrush>(0xFF000000u));
    f.target->ClipGeometry(Rectangle(0, 0, 5, 5));
    f.target->FillGeometry(Rectangle(0, 0, 5, 5), std::make_shared<SolidBrush>(0xFF000000u));
    EXPECT_EQ(f.context.Of("EOClip").size(), 1u);
    EXPECT_EQ(f.context.Of("EOFillPath").size(), 1u);
    EXPECT_EQ(f.context.Of("Clip").size(), 1u);
    EXPECT_EQ(f.context.Of("FillPath").size(), 1u);
    // The ring has two figures and is sent twice, for the clip and for the fill, which makes 4;
    // the two plain rectangles add 1 each.
    EXPECT_EQ(f.context.Of("ClosePath").size(), 6u);
    std::vector<Call> curves = f.context.Of("AddCurveToPoint");
    EXPECT_TRUE(curves.empty());

    // An empty geometry clips nothing away and fills nothing.
    f.context.calls.clear();
    auto empty = std::make_shared<Geometry>();
    f.target->ClipGeometry(empty);
    f.target->FillGeometry(empty, std::make_shared<SolidBrush>(0xFF000000u));
    // Other brushes are painted over the current clip, so a bitmap fill that went ahead without a
    // shape would cover far more than the empty geometry. No image may be drawn.
    f.target->FillGeometry(empty, std::make_shared<BitmapBrush>(MakeBitmap(1, 1, PixelFormat::L8, {0})));
    EXPECT_TRUE(f.context.Of("Clip").empty());
    EXPECT_TRUE(f.context.Of("FillPath").empty());
    EXPECT_TRUE(f.context.Of("DrawImage").empty());
    f.target->EndPaint();
    EXPECT_EQ(f.context.Depth(), 1u);
}

TEST(PrintTarget, ABitmapFillClipsOnlyItself) {
    PrintFixture f;
    f.target->BeginPaint();
    auto brush = std::make_shared<BitmapBrush>(MakeBitmap(2, 2, PixelFormat::L8, {10, 20, 30, 40}));
    brush->SetTransform(Matrix(3, 0, 0, 3, 5, 6));
    brush->SetOpacity(0.5f);
    // Already 2 here, because BeginPaint has saved once.
    const size_t depth = f.context.Depth();
    f.target->FillGeometry(Rectangle(0, 0, 50, 50), brush);
    // Two nested saves: the outer one confines the clip to this fill, the inner one confines the
    // alpha and the image's transforms. Dropping either restore would leak into the next drawing.
    // The clip comes before the transforms, so the geometry is not moved by the brush.
    EXPECT_EQ(f.context.Names(),
              "SaveGState\nConcatCTM\n"
              "SaveGState\nBeginPath\nMoveToPoint\nAddLineToPoint\nAddLineToPoint\nAddLineToPoint\nClosePath\nClip\n"
              "SaveGState\nSetAlpha\nConcatCTM\nConcatCTM\nDrawImage\nRestoreGState\nRestoreGState\n");
    EXPECT_EQ(f.context.Depth(), depth);
    std::vector<Call> images = f.context.Of("DrawImage");
    ASSERT_EQ(images.size(), 1u);
    // The rectangle is the bitmap's own 2 x 2 pixels; the brush's scale by 3 and its offset belong
    // in the transform, not here.
    EXPECT_EQ(images[0].args, (std::vector<float>{0, 0, 2, 2}));
    EXPECT_FLOAT_EQ(f.context.Of("SetAlpha")[0].args[0], 0.5f);
    ExpectMatrix(f.target->GetTransform(), Matrix());
    f.target->EndPaint();
}

TEST(PrintTarget, ImagesKeepTheBitmapsBytesInTheContextsOrder) {
    // Colour pixels come with blue first and must leave in the context's order, so their bytes are
    // reversed within the pixel: 10, 20, 30, 40 becomes 40, 30, 20, 10. Grey rows pass unchanged.
    // The one-bit row has three pixels in a single byte, and the width must stay 3 and not grow to
    // 8.
    struct Row {
        const char* name;
        PixelFormat::Enum format;
        int width;
        std::vector<uint8_t> bytes;
        VectorImage::ColorSpace space;
        VectorImage::Alpha alpha;
        int bitsPerPixel;
        std::vector<uint8_t> data;
    } rows[] = {
        {"RGB8", PixelFormat::RGB8, 2, {1, 2, 3, 4, 5, 6}, VectorImage::RGB, VectorImage::AlphaNone, 24,
         {3, 2, 1, 6, 5, 4}},
        {"ARGB8p", PixelFormat::ARGB8p, 1, {10, 20, 30, 40}, VectorImage::RGB, VectorImage::AlphaPremultipliedFirst,
         32, {40, 30, 20, 10}},
        {"ARGB8", PixelFormat::ARGB8, 1, {10, 20, 30, 40}, VectorImage::RGB, VectorImage::AlphaFirst, 32,
         {40, 30, 20, 10}},
        {"XRGB8", PixelFormat::XRGB8, 1, {10, 20, 30, 40}, VectorImage::RGB, VectorImage::AlphaNoneSkipFirst, 32,
         {40, 30, 20, 10}},
        {"L8", PixelFormat::L8, 2, {7, 9}, VectorImage::Gray, VectorImage::AlphaNone, 8, {7, 9}},
        {"L1 odd width", PixelFormat::L1, 3, {0xA0}, VectorImage::Gray, VectorImage::AlphaNone, 1, {0xA0}},
    };
    for (const Row& row : rows) {
        auto image = CGRenderTarget::createImage(MakeBitmap(row.width, 1, row.format, row.bytes), false, false);
        // The lines below dereference the image, so a null one has to end the test.
        ASSERT_TRUE(image) << row.name;
        EXPECT_EQ(image->colorSpace, row.space) << row.name;
        EXPECT_EQ(image->alpha, row.alpha) << row.name;
        EXPECT_EQ(image->bitsPerPixel, row.bitsPerPixel) << row.name;
        EXPECT_EQ(image->width, row.width) << row.name;
        EXPECT_EQ(image->data, row.data) << row.name;
        EXPECT_FALSE(image->isMask);
    }

    // Indexed: the palette's red, green and blue, without alpha.
    auto indexed = MakeBitmap(2, 1, PixelFormat::P8, {1, 0});
    // Entries hold alpha in the top byte. The first, 0x80112233, must give 11, 22, 33 in
    // hexadecimal, with its alpha of 0x80 dropped.
    const uint32_t colours[] = {0x80112233u, 0xFF445566u};
    indexed->SetPalette(std::make_shared<Palette>(colours, 2));
    auto image = CGRenderTarget::createImage(indexed, false, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->colorSpace, VectorImage::Indexed);
    EXPECT_EQ(image->palette, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    // The pixels stay indices into the palette and are not expanded to colours.
    EXPECT_EQ(image->data, (std::vector<uint8_t>{1, 0}));

    // Nothing to draw: no palette, no pixels.
    EXPECT_FALSE(CGRenderTarget::createImage(MakeBitmap(2, 1, PixelFormat::P8, {1, 0}), false, false));
    // Passing no bytes leaves this bitmap without a copy; with a size of 0 x 0 the answer must be
    // null, not an empty image.
    EXPECT_FALSE(CGRenderTarget::createImage(MakeBitmap(0, 0, PixelFormat::ARGB8p, {}), false, false));
    EXPECT_FALSE(CGRenderTarget::createImage(nullptr, false, false));
}

TEST(PrintTarget, MasksBecomeImageClipsWithTheDecodeOfTheirType) {
    // An image mask paints where the decoded sample is 0. With decode 1 to 0, a full sample of 255
    // becomes 0 and paints, and a sample of 0 becomes 1 and blocks; the inverse types use 0 to 1
    // and turn this round.
    struct Row {
        SoftMaskType::Enum type;
        float decode0, decode1;
    } rows[] = {
        {SoftMaskType::Alpha, 1, 0},
        {SoftMaskType::InverseAlpha, 0, 1},
        {SoftMaskType::Luminosity, 1, 0},
        {SoftMaskType::InverseLuminosity, 0, 1},
    };
    for (const Row& row : rows) {
        PrintFixture f;
        f.target->BeginPaint();
        // Two by three so that width and height cannot be confused: six bytes over three rows, a
        // stride of 2.
        auto brush = std::make_shared<BitmapBrush>(MakeBitmap(2, 3, PixelFormat::A8, {0, 1, 2, 3, 4, 5}));
        brush->SetTransform(Matrix::Translation(10, 20));
        f.target->SetOpacityMask(brush, row.type);
        std::vector<Call> masks = f.context.Of("ClipToMask");
        ASSERT_EQ(masks.size(), 1u);
        // In the bitmap's own pixels again; the brush's translation by (10, 20) must not appear in
        // the rectangle.
        EXPECT_EQ(masks[0].args, (std::vector<float>{0, 0, 2, 3}));
        ASSERT_TRUE(masks[0].image);
        EXPECT_TRUE(masks[0].image->isMask);
        EXPECT_EQ(masks[0].image->decode[0], row.decode0) << row.type;
        EXPECT_EQ(masks[0].image->decode[1], row.decode1) << row.type;
        // The transform is back, and the mask was set under first the flip,
        // then the brush's transform.
        ExpectMatrix(f.target->GetTransform(), Matrix());
        // Clips through the same kind of mask call, so the count goes from one to two.
        f.target->SetShapeMask(brush, row.type);
        EXPECT_EQ(f.context.Of("ClipToMask").size(), 2u);
        f.target->EndPaint();
    }

    // Of a colour bitmap the mask is its alpha.
    auto colour = CGRenderTarget::createImage(MakeBitmap(1, 1, PixelFormat::ARGB8p, {1, 2, 3, 200}), true, false);
    ASSERT_TRUE(colour);
    // The alpha is the fourth byte of the pixel, 200; the colour bytes 1, 2 and 3 play no part.
    EXPECT_EQ(colour->data, (std::vector<uint8_t>{200}));
    // Decoded as 1 - 200 / 255, about 0.22: the more opaque the pixel, the nearer to 0, where the
    // mask paints.
    EXPECT_FLOAT_EQ(colour->DecodedSample(0, 0), 1.0f - 200.0f / 255.0f);

    std::shared_ptr<Gradient> gradient =
        std::make_shared<LinearGradient>(Color(0, 0, 0, 1), Color(1, 1, 1, 1), Point<float>(0, 0), Point<float>(1, 0));
    // Brushes that give no mask: none at all, a solid one, a gradient, and bitmaps that are null
    // or have no pixels. They must leave the clip alone, not clip everything away.
    std::shared_ptr<Brush> ignored[] = {
        nullptr,
        std::make_shared<SolidBrush>(0xFFFFFFFFu),
        std::make_shared<GradientBrush>(gradient),
        std::make_shared<BitmapBrush>(nullptr),
        std::make_shared<BitmapBrush>(MakeBitmap(0, 0, PixelFormat::A8, {})),
    };
    for (const auto& brush : ignored) {
        // Without BeginPaint the recording starts empty, so even a save and restore around nothing
        // would fail the check.
        PrintFixture f;
        f.target->SetOpacityMask(brush, SoftMaskType::Alpha);
        f.target->SetShapeMask(brush, SoftMaskType::Luminosity);
        EXPECT_TRUE(f.context.calls.empty());
    }
}

TEST(PrintTarget, LayersOpenOverTheirRectangleAtTheirOpacity) {
    PrintFixture f;
    f.target->BeginPaint();
    // Drops the calls of BeginPaint so that the indices below count from the layer's own save.
    f.context.calls.clear();
    LayerParameters parameters;
    parameters.bounds = Rect<float>(10, 20, 110, 70);
    parameters.opacity = 0.5f;
    f.target->BeginLayer(parameters);
    // The alpha is set outside the layer: it applies to the layer as one.
    EXPECT_EQ(f.context.Names(), "SaveGState\nSetAlpha\nBeginTransparencyLayer\n");
    EXPECT_FLOAT_EQ(f.context.calls[1].args[0], 0.5f);
    // The bounds are edges and the context wants a size: 110 - 10 = 100 and 70 - 20 = 50.
    EXPECT_EQ(f.context.calls[2].args, (std::vector<float>{10, 20, 100, 50}));
    f.target->EndLayer();
    // The layer ends before the restore, the reverse of the opening order; the other way round,
    // the save and the layer would no longer nest.
    EXPECT_EQ(f.context.calls[3].name, "EndTransparencyLayer");
    EXPECT_EQ(f.context.calls[4].name, "RestoreGState");

    // Empty and NaN layers still pair up.
    f.context.calls.clear();
    parameters.bounds = Rect<float>(5, 5, 5, 5);
    // NaN must arrive as 0, a layer that shows nothing.
    parameters.opacity = std::numeric_limits<float>::quiet_NaN();
    f.target->BeginLayer(parameters);
    f.target->EndLayer();
    EXPECT_FLOAT_EQ(f.context.Of("SetAlpha")[0].args[0], 0.0f);
    f.target->EndPaint();
    // Had the empty layer been skipped at its start but not at its end, or the reverse, the depth
    // would be off here.
    EXPECT_EQ(f.context.Depth(), 1u);
}

TEST(PrintTarget, ClearFillsTheViewInTheCurrentSpace) {
    PrintFixture f;
    f.target->BeginPaint();
    f.context.calls.clear();
    // A fully transparent colour still goes through as a fill; Clear does not treat alpha 0 as
    // nothing to do.
    f.target->Clear(Color(0, 0, 0, 0));
    // The save and restore keep the fill colour from outliving the call.
    EXPECT_EQ(f.context.Names(), "SaveGState\nSetRGBFillColor\nFillRect\nRestoreGState\n");
    // From the user origin (0, 0) over the size of the view; the view's own origin of (7, 9) has
    // no part in it.
    EXPECT_EQ(f.context.calls[2].args, (std::vector<float>{0, 0, kViewWidth, kViewHeight}));
    EXPECT_EQ(f.context.calls[1].args[3], 0.0f);
    f.target->EndPaint();
}

TEST(PrintTarget, GradientsAndMeshes) {
    PrintFixture f;
    f.target->BeginPaint();
    auto linear = std::make_shared<LinearGradient>(Color(1, 0, 0, 1), Color(0, 0, 1, 0.5f), Point<float>(10, 0),
                                                   Point<float>(90, 0));
    // Only the end is extended, so the options must hold the one bit DrawsAfterEnd. Swapped or
    // merged flags would give another number.
    linear->SetExtendStart(false);
    linear->SetExtendEnd(true);
    auto brush = std::make_shared<GradientBrush>(linear);
    brush->SetOpacity(0.75f);
    f.target->FillGeometry(Rectangle(0, 0, 100, 100), brush);
    std::vector<Call> drawn = f.context.Of("DrawLinearGradient");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].args, (std::vector<float>{10, 0, 90, 0, float(VectorGradientOptions::DrawsAfterEnd)}));
    ASSERT_EQ(drawn[0].stops.size(), 2u);
    EXPECT_FLOAT_EQ(drawn[0].stops[0].r, 1.0f);
    EXPECT_FLOAT_EQ(drawn[0].stops[1].b, 1.0f);
    // Half of 255 is 127.5, which eight bits cannot hold; the tolerance accepts the neighbouring
    // steps 127 / 255 and 128 / 255.
    EXPECT_NEAR(drawn[0].stops[1].a, 0.5f, 1.0f / 255);
    // The brush's opacity goes out as the context's alpha and is not multiplied into the stops:
    // the last stop keeps 0.5 instead of 0.375.
    EXPECT_FLOAT_EQ(f.context.Of("SetAlpha")[0].args[0], 0.75f);

    auto radial = std::make_shared<RadialGradient>(Color(1, 1, 1, 1), Color(0, 0, 0, 1), Point<float>(5, 6), 1.0f,
                                                   Point<float>(7, 8), 20.0f);
    // The end is left at its default, which must be off for the options below to equal
    // DrawsBeforeStart alone.
    radial->SetExtendStart(true);
    f.target->FillGeometry(Rectangle(0, 0, 100, 100), std::make_shared<GradientBrush>(radial));
    drawn = f.context.Of("DrawRadialGradient");
    ASSERT_EQ(drawn.size(), 1u);
    // The order is start centre, start radius, end centre, end radius, options.
    EXPECT_EQ(drawn[0].args, (std::vector<float>{5, 6, 1, 7, 8, 20, float(VectorGradientOptions::DrawsBeforeStart)}));

    // A strip of n vertices is n - 2 patches; fewer than 3 paint nothing.
    const Vertex vertices[] = {{Point<float>(0, 0), 0xFFFF0000u},
                               {Point<float>(10, 0), 0xFF00FF00u},
                               {Point<float>(0, 10), 0xFF0000FFu},
                               {Point<float>(10, 10), 0x80FFFFFFu}};
    for (unsigned long count = 0; count <= 4; ++count) {
        f.context.calls.clear();
        // A count of 0 comes with a null array, so the mesh must not read its vertices in that
        // case.
        auto mesh = std::make_shared<TriMeshGradient>(count ? vertices : nullptr, count);
        f.target->FillGeometry(Rectangle(0, 0, 100, 100), std::make_shared<GradientBrush>(mesh));
        std::vector<Call> meshes = f.context.Of("DrawTriangleMesh");
        if (count < 3) {
            EXPECT_TRUE(meshes.empty()) << count;
            continue;
        }
        ASSERT_EQ(meshes.size(), 1u);
        // Three vertices give one patch of 3 corners, four give two patches with 6. Counts below 3
        // have left the loop body already, so the unsigned subtraction cannot wrap, and the size
        // is settled before corners 3 and 5 are read.
        ASSERT_EQ(meshes[0].corners.size(), 3 * (count - 2));
        EXPECT_FLOAT_EQ(meshes[0].corners[0].r, 1.0f);
        if (count == 4) {
            EXPECT_FLOAT_EQ(meshes[0].corners[3].x, 10.0f);  // the second patch starts at vertex 1
            // The sixth corner is the strip's last vertex, whose colour 0x80FFFFFF has an alpha of
            // 128.
            EXPECT_NEAR(meshes[0].corners[5].a, 128.0f / 255, 1e-6);
        }
    }
    // A pattern brush paints nothing.
    f.context.calls.clear();
    // Neither a fill nor a colour call may follow, so the geometry is not painted in some leftover
    // colour.
    auto pattern = std::make_shared<PatternBrush>(nullptr);
    f.target->FillGeometry(Rectangle(0, 0, 100, 100), pattern);
    EXPECT_TRUE(f.context.Of("FillPath").empty());
    EXPECT_TRUE(f.context.Of("SetRGBFillColor").empty());
    f.target->EndPaint();
}

TEST(PrintTarget, AViewWithoutAContextDrawsNothing) {
    // No context scope is open in this part, so the surface finds no current context. The calls
    // below must run through without dereferencing it.
    FrameView view(100, 100);
    auto target = std::make_shared<CGRenderTarget>(std::make_shared<CGNSViewSurface>(&view));
    target->BeginPaint();
    target->SetTransform(Matrix::Scale(2, 2));
    target->SetBlendMode(BlendMode::Multiply);
    target->SetInterpolationMode(InterpolationMode::Linear);
    target->PushState();
    target->ClipGeometry(Rectangle(0, 0, 5, 5));
    target->FillGeometry(Rectangle(0, 0, 5, 5), std::make_shared<SolidBrush>(0xFF000000u));
    // A mask brush that would clip if there were a context, so the call does not end early for
    // want of a bitmap.
    target->SetOpacityMask(std::make_shared<BitmapBrush>(MakeBitmap(1, 1, PixelFormat::A8, {1})), SoftMaskType::Alpha);
    target->BeginLayer(LayerParameters{});
    target->EndLayer();
    target->Clear(Color(1, 1, 1, 1));
    target->PopState();
    target->Flush();
    // Having nothing to draw on does not count as a failed paint.
    EXPECT_TRUE(target->EndPaint());
    // The scale set above is not remembered: the transform lives on the context, and without one
    // the answer is the identity.
    ExpectMatrix(target->GetTransform(), Matrix());
    EXPECT_EQ(view.presents, 0);

    // The next paint takes the context that is current then.
    RecordingVectorContext context;
    // Opened after the target was made. EndPaint has dropped the surface's context, so the next
    // BeginPaint asks for the current one again.
    CurrentVectorContextScope scope(&context);
    target->BeginPaint();
    target->EndPaint();
    // Nothing from the paint without a context is replayed.
    EXPECT_EQ(context.Names(), "SaveGState\nConcatCTM\nRestoreGState\n");

    // The frame's corners are truncated, as the software surface's are; a
    // negative extent is an empty page.
    struct Row {
        float width, height;
        int expectedWidth, expectedHeight;
    } rows[] = {{20.9f, 10.5f, 21, 10}, {-5, 3, 0, 3}, {std::numeric_limits<float>::quiet_NaN(), 4, 0, 4}};
    // Both edges are truncated before subtracting: 2.7 + 20.9 = 23.6 gives 23 - 2 = 21, one more
    // than truncating the width, while 3.2 + 10.5 = 13.7 gives 13 - 3 = 10. A width of -5 gives -2
    // - 2 = -4, which becomes 0, and so does NaN; the height of that row is still worked out on
    // its own.
    for (const Row& row : rows) {
        FrameView fractional(row.width, row.height);
        fractional.x = 2.7f;
        fractional.y = 3.2f;
        CGNSViewSurface surface(&fractional);
        EXPECT_EQ(surface.GetSize().width, row.expectedWidth) << row.width;
        EXPECT_EQ(surface.GetSize().height, row.expectedHeight) << row.height;
    }

    // A null view is a 0 x 0 page.
    auto none = std::make_shared<CGNSViewSurface>(nullptr);
    EXPECT_EQ(none->GetSize().width, 0);
    EXPECT_EQ(none->GetSize().height, 0);
}

// Counts how often a hardware target is asked for and answers with a software one, so the test
// needs no graphics device.
class DummyFactory : public HwRenderTargetFactory {
public:
    std::shared_ptr<RenderTargetBase> CreateNSViewTarget(void* view) override {
        ++asked;
        return NSViewRenderTargetBaseFactory::CreateSoftware(view);
    }
    int asked = 0;
};

TEST(PrintChoice, ModeTwoPrintsAlsoWithAHardwareFactory) {
    auto factory = std::make_shared<DummyFactory>();
    // The creator hands out the same factory each time, so the count read below is from the object
    // that was really asked.
    HwModule::SetFactoryCreator([factory] { return factory; });
    Startup({RuntimeMode::Hardware, false}, nullptr);
    FrameView view(40, 30);
    {
        // The block ends the lives of the targets before Shutdown is called.
        NSViewRenderTarget print(&view, RuntimeMode::Print);
        // Told by the type of the back end: Print must give the vector target although the runtime
        // was started for hardware.
        EXPECT_TRUE(std::dynamic_pointer_cast<CGRenderTarget>(print.GetBackEnd()));
        NSViewRenderTarget hardware(&view, RuntimeMode::Hardware);
        EXPECT_FALSE(std::dynamic_pointer_cast<CGRenderTarget>(hardware.GetBackEnd()));
        // The one request came from the hardware target; the print target was made without asking
        // the factory.
        EXPECT_EQ(factory->asked, 1);

        // Drawn through the public target onto the current context; the
        // view itself is shown nothing.
        RecordingVectorContext context;
        CurrentVectorContextScope scope(&context);
        // Made while the scope is open, because the surface takes the context that is current at
        // its construction.
        NSViewRenderTarget drawn(&view, RuntimeMode::Print);
        drawn.BeginPaint();
        drawn.FillRectangle(Rect<float>(0, 0, 10, 10), std::make_shared<SolidBrush>(0xFF00FF00u));
        EXPECT_TRUE(drawn.EndPaint());
        EXPECT_EQ(context.Of("FillPath").size(), 1u);
        EXPECT_EQ(view.presents, 0);
    }
    Shutdown();
    // An empty creator replaces the one set above, so that later tests in the process do not get
    // this factory.
    HwModule::SetFactoryCreator({});
}

}  // namespace
