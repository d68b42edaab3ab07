/*
 * Draws geometry, glyphs, layers and masks by turning them into calls on the surface's vector
 * context, looked up anew in each operation, which does nothing when there is none. BeginPaint
 * flips the y axis and records the result as base; transforms seen by callers are relative to it.
 * Solid brushes only set a fill colour, while bitmap and gradient brushes paint at once and rely
 * on a clip set beforehand. Bitmaps for brushes and masks pass through createImage. BeginPaint and
 * EndPaint, PushState and PopState, BeginLayer and EndLayer must be paired, as each pair saves and
 * restores context state.
 */
#include <Graphics/CGContextSink.h>
#include <Graphics/CGRenderTarget.h>
#include <Graphics/Gradient.h>
#include <Graphics/SwTriMesh.h>

#include <cmath>
#include <limits>

namespace Graphics {

namespace {

constexpr int kBitsPerByte = 8;
constexpr float kChannelMax = 255.0f;
// Index of the vertex that completes the first triangle of a strip.
constexpr int kFirstMeshTriangle = 2;

// Opacities from a caller: 0 to 1, NaN as nothing.
float ClampedOpacity(float opacity) {
    // Written as a negated comparison so that NaN, which fails every ordering test, lands here
    // too.
    if (!(opacity > 0.0f))
        return 0.0f;
    return opacity < 1.0f ? opacity : 1.0f;
}

// Shifts 24, 16, 8 and 0 pick alpha, red, green and blue: 0xFF804020 with shift 16 gives 0x80, or
// 128 / 255, about 0.5.
float Channel(uint32_t argb, int shift) { return float((argb >> shift) & 0xFFu) / kChannelMax; }

// The flip that puts an image's first row at y = 0 of the brush space.
Matrix ImageFlip(int32_t height) { return Matrix(1, 0, 0, -1, 0, float(height)); }

// A gradient with no stop collection gives an empty list. Stop positions are passed on unchecked
// and in their given order.
std::vector<VectorGradientStop> StopsOf(const LinearGradientBase& gradient) {
    std::vector<VectorGradientStop> stops;
    if (!gradient.GetGradientStopCollection())
        return stops;
    for (const GradientStop& stop : gradient.GetGradientStopCollection()->GetStopsCollection())
        stops.push_back({stop.position, Channel(stop.color, 16), Channel(stop.color, 8), Channel(stop.color, 0),
                         Channel(stop.color, 24)});
    return stops;
}

// Without these flags the colour stops at the gradient's ends instead of running on beyond them.
uint32_t GradientOptions(const LinearGradientBase& gradient) {
    uint32_t options = VectorGradientOptions::None;
    if (gradient.IsExtendStart())
        options |= VectorGradientOptions::DrawsBeforeStart;
    if (gradient.IsExtendEnd())
        options |= VectorGradientOptions::DrawsAfterEnd;
    return options;
}

// The weights add up to 256, so the shift by 8 divides them out and the 128 rounds. White gives
// (65280 + 128) >> 8 = 255, so the result cannot overflow a byte.
uint8_t GreyOf(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>((r * 77u + g * 151u + b * 28u + 128u) >> 8);
}

}  // namespace

CGRenderTarget::CGRenderTarget(std::shared_ptr<CGNSViewSurface> surface) : surface(std::move(surface)) {}

CGRenderTarget::~CGRenderTarget() = default;

// The context's matrix is the caller's transform followed by base; following it with the inverse
// of base leaves the caller's part. If base cannot be inverted, the whole matrix is returned.
Matrix CGRenderTarget::GetTransform() const {
    VectorContext* context = surface->GetContext();
    if (!context)
        return Matrix();
    Matrix inverseBase;
    if (!InvertVectorMatrix(base, &inverseBase))
        return context->GetCTM();
    return context->GetCTM().Then(inverseBase);
}

void CGRenderTarget::SetTransform(const Matrix& m) {
    VectorContext* context = surface->GetContext();
    if (!context)
        return;
    Matrix wanted = m.Then(base);
    Matrix inverseCurrent;
    // The step is the wanted matrix followed by the inverse of the current one; put in front of
    // the current matrix, the last two cancel and the wanted one remains.
    if (InvertVectorMatrix(context->GetCTM(), &inverseCurrent))
        context->ConcatCTM(wanted.Then(inverseCurrent));
    else
        // Under a singular transform there is no step back by concatenation.
        context->SetCTM(wanted);
}

// The surface is locked and begun even without a context, so EndPaint is due in either case.
void CGRenderTarget::BeginPaint() {
    surface->Lock();
    surface->BeginPaint();
    VectorContext* context = surface->GetContext();
    if (!context)
        return;
    context->SaveGState();
    // Turns y into height - y: on a page 800 high, y = 0 goes to 800 and y = 800 to 0, so callers
    // work with y running downwards.
    context->ConcatCTM(Matrix(1, 0, 0, -1, 0, float(surface->GetSize().height)));
    // Must be read after the flip, so that GetTransform returns the identity at the start of a
    // page and SetTransform keeps the flip.
    base = context->GetCTM();
}

bool CGRenderTarget::EndPaint() {
    // Undoes the state saved in BeginPaint, and with it the flip. States pushed in between must
    // have been popped by now, or this restores one of them instead.
    if (VectorContext* context = surface->GetContext())
        context->RestoreGState();
    surface->Unlock();
    surface->EndPaint();
    return true;
}

void CGRenderTarget::Flush() {
    if (VectorContext* context = surface->GetContext())
        context->Flush();
}

void CGRenderTarget::PushState() {
    if (VectorContext* context = surface->GetContext())
        context->SaveGState();
}

void CGRenderTarget::PopState() {
    if (VectorContext* context = surface->GetContext())
        context->RestoreGState();
}

void CGRenderTarget::BeginLayer(const LayerParameters& parameters) {
    VectorContext* context = surface->GetContext();
    if (!context)
        return;
    // The opacity is the whole layer's, applied once when it is composited:
    // set before the layer opens, it is not every inner object's alpha.
    context->SaveGState();
    context->SetAlpha(ClampedOpacity(parameters.opacity));
    const Rect<float>& b = parameters.bounds;
    // The bounds are edges, while the context wants origin and extent.
    context->BeginTransparencyLayer(VectorRect{b.left, b.top, b.right - b.left, b.bottom - b.top});
}

void CGRenderTarget::EndLayer() {
    VectorContext* context = surface->GetContext();
    if (!context)
        return;
    // The layer closes before the state is restored, the reverse of BeginLayer, whose saved state
    // lies outside the layer.
    context->EndTransparencyLayer();
    context->RestoreGState();
}

void CGRenderTarget::Clear(const Color& color) {
    VectorContext* context = surface->GetContext();
    if (!context)
        return;
    // Saving the state keeps the clear colour from becoming the fill colour of later drawing.
    context->SaveGState();
    context->SetRGBFillColor(color.r, color.g, color.b, color.a);
    Size<int> size = surface->GetSize();
    context->FillRect(VectorRect{0, 0, float(size.width), float(size.height)});
    context->RestoreGState();
}

void CGRenderTarget::SetOpacityMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) {
    SetMask(brush, type);
}

void CGRenderTarget::SetShapeMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) {
    SetMask(brush, type);
}

// Both mask setters end here. Only bitmap brushes can mask; with another brush, or a bitmap that
// gives no image, the clip stays as it was. The type decides only whether the mask is inverted;
// which channel is read follows from the pixel format.
void CGRenderTarget::SetMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) {
    VectorContext* context = surface->GetContext();
    if (!context || !brush || brush->GetType() != Brush::BitmapBrushType)
        return;
    const bool inverted = type == SoftMaskType::InverseAlpha || type == SoftMaskType::InverseLuminosity;
    std::shared_ptr<const VectorImage> image =
        createImage(static_cast<const BitmapBrush&>(*brush).GetBitmap(), true, inverted);
    if (!image)
        return;
    // The transform is put back by hand rather than with PushState and PopState, because restoring
    // the state would also drop the mask just set. The mask therefore lasts until the caller's own
    // PopState.
    Matrix saved = GetTransform();
    SetTransform(brush->GetTransform());
    MultiplyTransform(ImageFlip(image->height));
    context->ClipToMask(VectorRect{0, 0, float(image->width), float(image->height)}, image);
    SetTransform(saved);
}

// Narrows the clip until the enclosing state is restored. A geometry that yields no path leaves
// the clip unchanged instead of clipping everything away.
void CGRenderTarget::ClipGeometry(const std::shared_ptr<Geometry>& geometry) {
    VectorContext* context = surface->GetContext();
    if (!context || !geometry)
        return;
    context->BeginPath();
    auto sink = std::make_shared<CGContextSink>(context);
    geometry->SendToSink(sink);
    if (context->IsPathEmpty())
        return;
    // The fill rule is asked for only after SendToSink, since the geometry reports it to the sink
    // while sending its figures.
    if (sink->GetFillRule() == FillRule::EvenOdd)
        context->EOClip();
    else
        context->Clip();
}

// Solid brushes fill the path with a colour. Bitmap and gradient brushes have no colour to fill
// with, so the path becomes a clip and the brush is painted through it.
void CGRenderTarget::FillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush) {
    VectorContext* context = surface->GetContext();
    if (!context || !geometry || !brush)
        return;
    auto sink = std::make_shared<CGContextSink>(context);
    const int32_t type = brush->GetType();
    if (type == Brush::BitmapBrushType || type == Brush::GradientBrushType) {
        // The geometry clips the brush for this fill alone.
        PushState();
        context->BeginPath();
        geometry->SendToSink(sink);
        // Without a path there would be no clip, and the brush would spill over the whole area
        // open to drawing.
        if (!context->IsPathEmpty()) {
            if (sink->GetFillRule() == FillRule::EvenOdd)
                context->EOClip();
            else
                context->Clip();
            SetBrush(context, brush);
        }
        PopState();
        return;
    }
    // A pattern brush paints nothing: its path is not filled.
    if (type != Brush::SolidBrushType)
        return;
    // No state is saved on this route, so the brush's colour stays set as the context's fill
    // colour afterwards.
    SetBrush(context, brush);
    context->BeginPath();
    geometry->SendToSink(sink);
    if (context->IsPathEmpty())
        return;
    if (sink->GetFillRule() == FillRule::EvenOdd)
        context->EOFillPath();
    else
        context->FillPath();
}

void CGRenderTarget::FillTextGeometry(const std::shared_ptr<Geometry>& geometry,
                                      const std::shared_ptr<Brush>& brush) {
    FillGeometry(geometry, brush);
}

// A solid brush hands the glyphs over as text, with their characters and advances, so that a
// context may keep them as text. Other brushes go to the base class.
void CGRenderTarget::FillGlyphs(const std::vector<GlyphItem>& glyphs, const std::shared_ptr<Brush>& brush) {
    VectorContext* context = surface->GetContext();
    if (!context || !brush)
        return;
    if (brush->GetType() != Brush::SolidBrushType) {
        RenderTargetBase::FillGlyphs(glyphs, brush);
        return;
    }
    std::vector<VectorGlyph> run;
    run.reserve(glyphs.size());
    // Glyphs without an outline, such as blanks may be, are left out of the run; if none remain,
    // the fill colour is not touched either.
    for (const GlyphItem& glyph : glyphs)
        if (glyph.outline)
            run.push_back(VectorGlyph{glyph.outline, glyph.matrix, glyph.unicode, glyph.advance});
    if (run.empty())
        return;
    SetBrush(context, brush);
    context->ShowGlyphs(run);
}

// Does two different things: for a solid brush it sets the colour of the next fill, for a bitmap
// or gradient it paints immediately within the current clip. Calling it for the latter without a
// clip paints beyond the intended shape.
void CGRenderTarget::SetBrush(VectorContext* context, const std::shared_ptr<Brush>& brush) {
    if (!context || !brush)
        return;
    const float opacity = ClampedOpacity(brush->GetOpacity());
    switch (brush->GetType()) {
    case Brush::SolidBrushType: {
        // The page renderer carries a fill's opacity in the colour's alpha.
        const Color& color = static_cast<const SolidBrush&>(*brush).GetColor();
        // The colour's own alpha and the brush's opacity multiply: 0.5 and 0.5 give 0.25.
        context->SetRGBFillColor(color.r, color.g, color.b, ClampedOpacity(color.a) * opacity);
        break;
    }
    case Brush::BitmapBrushType: {
        std::shared_ptr<const VectorImage> image =
            createImage(static_cast<const BitmapBrush&>(*brush).GetBitmap(), false, false);
        if (!image)
            return;
        PushState();
        context->SetAlpha(opacity);
        // This replaces the current transform instead of adding to it, so a brush is placed
        // relative to the page and not to the geometry's transform. PopState brings the old one
        // back.
        SetTransform(brush->GetTransform());
        MultiplyTransform(ImageFlip(image->height));
        context->DrawImage(VectorRect{0, 0, float(image->width), float(image->height)}, image);
        PopState();
        break;
    }
    case Brush::GradientBrushType: {
        const std::shared_ptr<Gradient>& gradient = static_cast<const GradientBrush&>(*brush).GetGradient();
        if (!gradient)
            return;
        PushState();
        // Alpha is set inside the pushed state, so it does not carry over to later drawing.
        context->SetAlpha(opacity);
        SetTransform(brush->GetTransform());
        if (gradient->GetType() == Gradient::LinearType) {
            const auto& linear = static_cast<const LinearGradientBase&>(*gradient);
            context->DrawLinearGradient(StopsOf(linear), linear.GetStartPoint(), linear.GetEndPoint(),
                                        GradientOptions(linear));
        } else if (gradient->GetType() == Gradient::RadialType) {
            const auto& radial = static_cast<const RadialGradient&>(*gradient);
            context->DrawRadialGradient(StopsOf(radial), radial.GetStartPoint(), radial.GetStartRadius(),
                                        radial.GetEndPoint(), radial.GetEndRadius(), GradientOptions(radial));
        } else if (gradient->GetType() == Gradient::TriMeshType) {
            // One patch per triangle of the strip.
            const std::vector<Vertex>& vertices = static_cast<const TriMeshGradient&>(*gradient).GetVertices();
            std::vector<VectorMeshVertex> corners;
            // Each vertex from the third on forms a triangle with the two before it. Vertices 0 to
            // 3 give the triangles 0, 1, 2 and 1, 2, 3, six corners in all; fewer than three
            // vertices give none.
            for (size_t k = kFirstMeshTriangle; k < vertices.size(); ++k)
                for (size_t i = k - kFirstMeshTriangle; i <= k; ++i) {
                    const Vertex& v = vertices[i];
                    corners.push_back({v.position.x, v.position.y, Channel(v.color, 16), Channel(v.color, 8),
                                       Channel(v.color, 0), Channel(v.color, 24)});
                }
            if (!corners.empty())
                context->DrawTriangleMesh(corners);
        }
        PopState();
        break;
    }
    default:
        // Pattern brushes are not painted here.
        break;
    }
}

// Copies a bitmap's pixels into a new image, as a one-channel mask or as a picture. Returns null
// for a missing bitmap, an empty or too large size, or, for pictures, an unsupported format or a
// palette format with no colours; callers then draw nothing.
std::shared_ptr<const VectorImage> CGRenderTarget::createImage(const std::shared_ptr<BitmapSource>& bitmap,
                                                               bool asMask, bool inverted) {
    if (!bitmap)
        return {};
    const PixelFormat::Enum format = bitmap->GetPixelFormat();
    const int32_t bits = PixelFormat::GetBitsPerPixel(format);
    const Size<int> size = bitmap->GetSize();
    if (bits <= 0 || size.width <= 0 || size.height <= 0)
        return {};
    // Rows are packed to whole bytes, rounded up: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    // The 64-bit product keeps a wide row from overflowing before the limits below are checked.
    const int64_t stride64 = (int64_t(size.width) * bits + kBitsPerByte - 1) / kBitsPerByte;
    // Keeps the stride and the whole buffer within 32-bit range, which the narrowing cast and the
    // image's int fields depend on.
    if (stride64 > std::numeric_limits<int32_t>::max() / 4 ||
        stride64 * size.height > int64_t(std::numeric_limits<int32_t>::max()))
        return {};
    const int32_t stride = int32_t(stride64);
    std::vector<uint8_t> pixels(size_t(stride) * size_t(size.height));
    bitmap->CopyToMemory(nullptr, pixels.data(), stride, stride);

    auto image = std::make_shared<VectorImage>();
    image->width = size.width;
    image->height = size.height;

    if (asMask) {
        // A mask has one channel: the samples themselves, or, of the colour
        // formats, their alpha (grey when they have none).
        image->isMask = true;
        // Uninverted, a full sample decodes to 0 and an empty one to 1: 255 gives 1 + 1 * (0 - 1)
        // = 0. Inverted, samples decode to themselves.
        image->decode[0] = inverted ? 0.0f : 1.0f;
        image->decode[1] = inverted ? 1.0f : 0.0f;
        if (bits == 1 || bits == 8) {
            image->bitsPerComponent = bits;
            image->bitsPerPixel = bits;
            image->bytesPerRow = stride;
            image->data = std::move(pixels);
            return image;
        }
        image->bitsPerComponent = 8;
        image->bitsPerPixel = 8;
        // The reduced mask has one byte per pixel and no padding, so its row length is the width
        // and no longer the bitmap's stride.
        image->bytesPerRow = size.width;
        image->data.resize(size_t(size.width) * size_t(size.height));
        const int32_t bytes = bits / kBitsPerByte;
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x) {
                // Bytes lie as blue, green, red and, in four-byte formats, a fourth that counts as
                // alpha only for the two ARGB formats. Hence the reversed indices given to GreyOf.
                const uint8_t* p = &pixels[size_t(y) * stride + size_t(x) * bytes];
                uint8_t value = (format == PixelFormat::ARGB8p || format == PixelFormat::ARGB8) ? p[3]
                                                                                                : GreyOf(p[2], p[1], p[0]);
                image->data[size_t(y) * size.width + x] = value;
            }
        return image;
    }

    image->bytesPerRow = stride;
    switch (format) {
    case PixelFormat::RGB8:
        image->colorSpace = VectorImage::RGB;
        image->bitsPerPixel = 24;
        // Blue comes first in memory; the image wants red first.
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                std::swap(pixels[size_t(y) * stride + size_t(x) * 3], pixels[size_t(y) * stride + size_t(x) * 3 + 2]);
        break;
    case PixelFormat::ARGB8p:
    case PixelFormat::ARGB8:
    case PixelFormat::XRGB8:
        image->colorSpace = VectorImage::RGB;
        image->bitsPerPixel = 32;
        // The colour values are not converted; the image is only told whether they are already
        // multiplied by alpha, or that the first byte is to be ignored.
        image->alpha = format == PixelFormat::ARGB8p  ? VectorImage::AlphaPremultipliedFirst
                       : format == PixelFormat::ARGB8 ? VectorImage::AlphaFirst
                                                      : VectorImage::AlphaNoneSkipFirst;
        // Words of alpha, red, green, blue are stored low byte first; the
        // image reads them alpha first.
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x) {
                uint8_t* p = &pixels[size_t(y) * stride + size_t(x) * 4];
                std::swap(p[0], p[3]);
                std::swap(p[1], p[2]);
            }
        break;
    // In a picture, alpha-only samples are shown as grey levels, just like luminance samples.
    case PixelFormat::A8:
    case PixelFormat::L8:
    case PixelFormat::A1:
    case PixelFormat::L1:
        image->colorSpace = VectorImage::Gray;
        image->bitsPerComponent = bits;
        image->bitsPerPixel = bits;
        break;
    case PixelFormat::P8:
    case PixelFormat::P1: {
        std::shared_ptr<Palette> palette = bitmap->GetPalette();
        // Indices mean nothing without colours, so such a bitmap gives no image.
        if (!palette || palette->GetCount() == 0)
            return {};
        image->colorSpace = VectorImage::Indexed;
        image->bitsPerComponent = bits;
        image->bitsPerPixel = bits;
        // Three bytes per entry, red first; the entry's alpha is dropped, so indexed pictures are
        // drawn opaque.
        for (uint32_t argb : palette->colors) {
            image->palette.push_back(uint8_t(argb >> 16));
            image->palette.push_back(uint8_t(argb >> 8));
            image->palette.push_back(uint8_t(argb));
        }
        break;
    }
    default:
        return {};
    }
    // Moved only after the byte swaps above, which work on this buffer in place.
    image->data = std::move(pixels);
    return image;
}

}  // namespace Graphics
