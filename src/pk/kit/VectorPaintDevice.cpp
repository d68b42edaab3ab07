/*
 * Turns QPainter calls into fills, clips and images on a vector context. QPainter gets the engine
 * from the device's paintEngine(), reports state changes through updateState, which stores them,
 * then makes drawing calls that read the stored state. Shapes become paths that end in Fill; a
 * pen's line is first turned into an outline and filled too, while images go to the context
 * directly. The stored clip is in Qt device coordinates, whereas paths stay in the painter's own
 * until the context's matrix maps them. The context is borrowed and has to outlive the painting.
 */
#include "VectorPaintDevice.h"

#include <Graphics/VectorContext.h>

#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <algorithm>
#include <climits>
#include <cmath>

namespace pk {

// Each drawing call is painted alone: the painter's transform, clip, brush
// and opacity are set on the context inside a saved state, so the context's
// own state never drifts from the painter's.
class VectorPaintEngine : public QPaintEngine {
 public:
  // Claiming all features makes QPainter pass transforms, brushes and opacity on as they are,
  // instead of emulating them before the call. The height is the page's, needed by Flip.
  VectorPaintEngine(Graphics::VectorContext* context, double height)
      : QPaintEngine(QPaintEngine::AllFeatures), context_(context), height_(height) {}

  // A clip left from an earlier painting must not leak into this one. With no context the result
  // is false, which makes QPainter::begin fail.
  bool begin(QPaintDevice*) override {
    clip_ = QPainterPath();
    clipping_ = false;
    return context_ != nullptr;
  }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }

  // Takes over just the parts flagged as changed; the others keep their stored values. The enabled
  // flag is read before the clip, because the clip operations below read and overwrite clipping_.
  void updateState(const QPaintEngineState& state) override {
    const QPaintEngine::DirtyFlags f = state.state();
    if (f & DirtyTransform) transform_ = state.transform();
    if (f & DirtyBrush) brush_ = state.brush();
    if (f & DirtyPen) pen_ = state.pen();
    if (f & DirtyOpacity) opacity_ = state.opacity();
    if (f & DirtyClipEnabled) clipping_ = state.isClipEnabled();
    if (f & (DirtyClipPath | DirtyClipRegion)) {
      QPainterPath path;
      if (f & DirtyClipPath) {
        // The clip is mapped to device space now, with the transform in force when it was set, so
        // later transforms don't move it. A clip from 0 to 10 set under a shift of 5 is kept as 5
        // to 15.
        path = state.transform().map(state.clipPath());
      } else {
        path.addRegion(state.clipRegion());
        path = state.transform().map(path);
      }
      switch (state.clipOperation()) {
        case Qt::NoClip: clipping_ = false; clip_ = QPainterPath(); break;
        case Qt::ReplaceClip: clipping_ = true; clip_ = path; break;
        // With no clip active, the new path is the whole clip: intersecting with the empty clip_
        // would hide everything.
        case Qt::IntersectClip: clip_ = clipping_ ? clip_.intersected(path) : path; clipping_ = true; break;
      }
    }
  }

  // The fill goes first so that the pen's line lies on top of it.
  void drawPath(const QPainterPath& path) override {
    if (brush_.style() != Qt::NoBrush) Fill(path, brush_);
    if (pen_.style() != Qt::NoPen) Stroke(path);
  }
  // A polyline stays open and gets no fill. Other modes are closed, and convex polygons share the
  // winding rule, which gives them the same area as odd-even would.
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    if (count < 2) return;
    QPainterPath path;
    path.moveTo(points[0]);
    for (int i = 1; i < count; ++i) path.lineTo(points[i]);
    if (mode == PolylineMode) {
      if (pen_.style() != Qt::NoPen) Stroke(path);
      return;
    }
    path.closeSubpath();
    path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
    drawPath(path);
  }
  // One path per rectangle: in a shared path, overlapping rectangles would cancel out under the
  // odd-even rule.
  void drawRects(const QRectF* rects, int count) override {
    for (int i = 0; i < count; ++i) {
      QPainterPath path;
      path.addRect(rects[i]);
      drawPath(path);
    }
  }
  void drawLines(const QLineF* lines, int count) override {
    for (int i = 0; i < count; ++i) {
      QPainterPath path;
      path.moveTo(lines[i].p1());
      path.lineTo(lines[i].p2());
      if (pen_.style() != Qt::NoPen) Stroke(path);
    }
  }
  void drawEllipse(const QRectF& r) override {
    QPainterPath path;
    path.addEllipse(r);
    drawPath(path);
  }
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
  }
  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
    if (image.isNull() || r.isEmpty()) return;
    // The source rectangle grows to whole pixels: x from 0.5 to 2.5 takes pixels 0, 1 and 2. The
    // fixed format lets the loop below read every row as QRgb.
    const QImage part = image.copy(sr.toAlignedRect()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (part.isNull()) return;
    auto v = std::make_shared<Graphics::VectorImage>();
    v->width = part.width();
    v->height = part.height();
    v->bitsPerComponent = 8;
    v->bitsPerPixel = 32;
    // Rows are packed without padding, so 5 pixels take 20 bytes, whatever the QImage's own line
    // length is.
    v->bytesPerRow = part.width() * 4;
    v->colorSpace = Graphics::VectorImage::RGB;
    v->alpha = Graphics::VectorImage::AlphaPremultipliedFirst;
    v->data.resize(size_t(v->bytesPerRow) * size_t(v->height));
    // Big-endian pixel bytes: alpha, red, green, blue.
    for (int y = 0; y < part.height(); ++y) {
      // QRgb is an integer whose byte order follows the host; taking channels by value avoids
      // that. 0x80402010 is written as 80, 40, 20, 10.
      const auto* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
      uint8_t* out = &v->data[size_t(y) * size_t(v->bytesPerRow)];
      for (int x = 0; x < part.width(); ++x) {
        out[4 * x] = uint8_t(qAlpha(row[x]));
        out[4 * x + 1] = uint8_t(qRed(row[x]));
        out[4 * x + 2] = uint8_t(qGreen(row[x]));
        out[4 * x + 3] = uint8_t(qBlue(row[x]));
      }
    }
    // The image's rows run down in Qt's space: in the context's y-up user
    // space (flipped below) its first row is at the rectangle's top.
    Begin();
    // The leftmost transform applies first: mirror inside the rectangle, then the painter's
    // transform, then the page flip. On a page 100 high with no other transform, a rectangle from
    // 20 to 30 has its y = 30 edge go to 20 and then to 80, the upper edge in y-up space.
    const QTransform t = Flip(QTransform(1, 0, 0, -1, 0, r.top() + r.bottom()) * transform_);
    context_->SetCTM(ToMatrix(t));
    context_->DrawImage(Graphics::VectorRect{float(r.x()), float(r.y()), float(r.width()), float(r.height())}, v);
    context_->RestoreGState();
  }
  void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF&) override { drawPixmap(r, pm, pm.rect()); }

 private:
  // Copies the affine terms; perspective terms have no place in the matrix.
  static Graphics::Matrix ToMatrix(const QTransform& t) {
    return Graphics::Matrix(float(t.m11()), float(t.m12()), float(t.m21()), float(t.m22()), float(t.dx()),
                            float(t.dy()));
  }
  // Qt's y-down page space into the context's y-up one.
  QTransform Flip(const QTransform& t) const { return t * QTransform(1, 0, 0, -1, 0, height_); }

  // A saved state with the clip applied, the transform the page's own
  // (whatever the context's current one is: the caller's is restored after).
  void Begin() {
    // The caller must balance this with RestoreGState, or its clip and matrix stay on for the next
    // drawing call.
    context_->SaveGState();
    context_->SetCTM(Graphics::Matrix());
    context_->SetAlpha(float(std::clamp(opacity_, 0.0, 1.0)));
    if (clipping_) {
      // clip_ is already in device space, so it needs the page flip alone, and it must be applied
      // before the callers set their own matrix.
      AddPath(Flip(QTransform()).map(clip_));
      if (clip_.fillRule() == Qt::OddEvenFill)
        context_->EOClip();
      else
        context_->Clip();
    }
  }
  // Replaces the context's current path. Qt stores a cubic curve as three elements, the first
  // control point and two data elements, so a curve reads two ahead and skips them.
  void AddPath(const QPainterPath& path) {
    context_->BeginPath();
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      switch (e.type) {
        case QPainterPath::MoveToElement: context_->MoveToPoint(float(e.x), float(e.y)); break;
        case QPainterPath::LineToElement: context_->AddLineToPoint(float(e.x), float(e.y)); break;
        case QPainterPath::CurveToElement:
          if (i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1), to = path.elementAt(i + 2);
            context_->AddCurveToPoint(float(e.x), float(e.y), float(c2.x), float(c2.y), float(to.x), float(to.y));
            i += 2;
          }
          break;
        case QPainterPath::CurveToDataElement: break;
      }
    }
  }
  // A gradient is painted flat, in the colour of its first stop.
  static QColor BrushColour(const QBrush& b) {
    if (const QGradient* g = b.gradient(); g && !g->stops().isEmpty()) return g->stops().front().second;
    return b.color();
  }
  void Fill(const QPainterPath& path, const QBrush& brush) {
    if (path.isEmpty()) return;
    Begin();
    const QColor c = BrushColour(brush);
    context_->SetRGBFillColor(float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF()));
    // Begin left the page's own matrix, but the path is in painter coordinates, so the full
    // mapping has to be set before the path is added.
    context_->SetCTM(ToMatrix(Flip(transform_)));
    AddPath(path);
    if (path.fillRule() == Qt::OddEvenFill)
      context_->EOFillPath();
    else
      context_->FillPath();
    context_->RestoreGState();
  }
  // The outline is made in painter coordinates and transformed by Fill, so an ordinary pen scales
  // with the drawing.
  void Stroke(const QPainterPath& path) {
    QPainterPathStroker stroker(pen_);
    // A cosmetic pen is one device unit wide whatever the transform.
    if (pen_.isCosmetic() || pen_.widthF() <= 0) {
      // Dividing by the mean scale cancels the later transform: at scale 4 a one-unit pen becomes
      // 0.25 wide and lands as 1. A transform that collapses to nothing has scale 0 and falls back
      // to width 1.
      const double scale = std::sqrt(std::abs(transform_.determinant()));
      stroker.setWidth(scale > 0 ? std::max(pen_.widthF(), 1.0) / scale : 1.0);
    }
    QPainterPath outline = stroker.createStroke(path);
    // An outline can overlap itself at joins and crossings; odd-even would leave holes there.
    outline.setFillRule(Qt::WindingFill);
    Fill(outline, pen_.brush());
  }

  Graphics::VectorContext* context_;
  double height_;
  QTransform transform_;
  QBrush brush_;
  QPen pen_;
  double opacity_ = 1;
  // In device space, and meaningful just while clipping_ is true.
  QPainterPath clip_;
  bool clipping_ = false;
};

VectorPaintDevice::VectorPaintDevice(Graphics::VectorContext* context, double width, double height)
    : engine_(std::make_unique<VectorPaintEngine>(context, height)), width_(width), height_(height) {
  // Text is laid out as on screen: the same logical resolution as the
  // kit's window surfaces.
  dpi_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied).logicalDpiX();
}
// Defined here because the unique_ptr needs the complete engine type, which the header merely
// declares.
VectorPaintDevice::~VectorPaintDevice() = default;

QPaintEngine* VectorPaintDevice::paintEngine() const { return engine_.get(); }

// One device unit is one point. Sizes round up so that a fractional page isn't cut: 595.3 reports
// 596. Millimetres go through inches, so 612 points are 8.5 inches, 215.9 mm, reported as 216.
int VectorPaintDevice::metric(PaintDeviceMetric m) const {
  constexpr double kPointsPerInch = 72;
  constexpr double kMillimetresPerInch = 25.4;
  switch (m) {
    case PdmWidth: return int(std::ceil(width_));
    case PdmHeight: return int(std::ceil(height_));
    case PdmWidthMM: return int(std::lround(width_ / kPointsPerInch * kMillimetresPerInch));
    case PdmHeightMM: return int(std::lround(height_ / kPointsPerInch * kMillimetresPerInch));
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return dpi_;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
  }
  return 0;
}

}  // namespace pk
