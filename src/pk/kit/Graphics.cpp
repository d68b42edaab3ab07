/*
 * Draws on a Qt painter through an AppKit-like interface, and holds the colours and images this
 * needs. A GraphicsContext makes itself the thread's current one when constructed and hands the
 * place back when destroyed. Image::LockFocus sets up a painter and a context on the image's own
 * pixels, and UnlockFocus must take them down again before the pixels go away. Sizes are in
 * points, with a scale giving pixels per point, and y grows upwards in a focused image while Qt's
 * image rows run down. Non-finite numbers are mostly dropped before they reach the painter.
 */
#include <QFile>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPalette>
#include <QScreen>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <map>

#include "KitInternal.h"
#include "pk/Graphics.h"

namespace pk {

namespace {
constexpr double kChannelMax = 255;
// Clamps to 0..1. NaN and both infinities give 0, so positive infinity does not become full
// intensity.
double Unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0; }
QColor ToQt(const Color& c) { return QColor::fromRgbF(float(Unit(c.red)), float(Unit(c.green)), float(Unit(c.blue)), float(Unit(c.alpha))); }
QRectF ToQt(const Rect& r) { return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height); }
bool Finite(const Rect& r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}
// One per thread, so drawing in one thread does not change what Current returns in another.
thread_local GraphicsContext* gCurrent = nullptr;

QPainter::CompositionMode ModeOf(CompositingOperation op) {
  switch (op) {
    case CompositingOperation::Clear: return QPainter::CompositionMode_Clear;
    case CompositingOperation::Copy: return QPainter::CompositionMode_Source;
    case CompositingOperation::SourceOver: return QPainter::CompositionMode_SourceOver;
    case CompositingOperation::SourceIn: return QPainter::CompositionMode_SourceIn;
    case CompositingOperation::SourceOut: return QPainter::CompositionMode_SourceOut;
    case CompositingOperation::SourceAtop: return QPainter::CompositionMode_SourceAtop;
    case CompositingOperation::DestinationOver: return QPainter::CompositionMode_DestinationOver;
    case CompositingOperation::DestinationIn: return QPainter::CompositionMode_DestinationIn;
    case CompositingOperation::DestinationOut: return QPainter::CompositionMode_DestinationOut;
    case CompositingOperation::DestinationAtop: return QPainter::CompositionMode_DestinationAtop;
    case CompositingOperation::Xor: return QPainter::CompositionMode_Xor;
    // Qt has no mode of this name; Darken keeps the darker of source and destination per channel.
    case CompositingOperation::PlusDarker: return QPainter::CompositionMode_Darken;
    case CompositingOperation::PlusLighter: return QPainter::CompositionMode_Plus;
    case CompositingOperation::Multiply: return QPainter::CompositionMode_Multiply;
    case CompositingOperation::Screen: return QPainter::CompositionMode_Screen;
    case CompositingOperation::Difference: return QPainter::CompositionMode_Difference;
  }
  // Reached just by a value outside the enumeration, which then draws normally.
  return QPainter::CompositionMode_SourceOver;
}
}  // namespace

Color Color::FromARGB(uint32_t argb) {
  // Alpha sits in the top byte but comes last in Color: 0xFF336699 gives red 51/255 = 0.2, green
  // 0.4, blue 0.6 and alpha 1.
  return {((argb >> 16) & 0xFF) / kChannelMax, ((argb >> 8) & 0xFF) / kChannelMax, (argb & 0xFF) / kChannelMax,
          ((argb >> 24) & 0xFF) / kChannelMax};
}
uint32_t Color::ToARGB() const {
  // Rounds, not truncates, so a colour from FromARGB comes back unchanged; 0.5 gives 127.5 and so
  // 128.
  const auto ch = [](double v) { return uint32_t(std::lround(Unit(v) * kChannelMax)); };
  return ch(alpha) << 24 | ch(red) << 16 | ch(green) << 8 | ch(blue);
}
Color Color::SelectedTextBackground() {
  const QColor c = QGuiApplication::palette().color(QPalette::Highlight);
  return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}
Color Color::Named(const std::string& name) {
  static const std::map<std::string, uint32_t> kNamed = {
      {"black", 0xFF000000}, {"white", 0xFFFFFFFF}, {"red", 0xFFFF0000}, {"green", 0xFF00FF00},
      {"blue", 0xFF0000FF}, {"gray", 0xFF808080}, {"lightGray", 0xFFAAAAAA}, {"darkGray", 0xFF555555},
      {"yellow", 0xFFFFFF00}, {"clear", 0x00000000}, {"controlColor", 0xFFECECEC},
      {"windowBackgroundColor", 0xFFECECEC}, {"textColor", 0xFF000000}, {"textBackgroundColor", 0xFFFFFFFF},
      {"controlTextColor", 0xFF000000}};
  // Kept out of the table because it follows the palette, which can change while the program runs;
  // the table is filled once.
  if (name == "selectedTextBackgroundColor") return SelectedTextBackground();
  const auto it = kNamed.find(name);
  return it == kNamed.end() ? Black() : FromARGB(it->second);
}

// ---- Image ----

struct Image::Impl {
  QImage image;
  // Pixels per point: an image 32 pixels wide at scale 2 measures 16 points.
  double scale = 1;
  PainterHost host;
  // Non-null just between LockFocus and UnlockFocus, the same span in which host.painter is set.
  // The image owns both.
  GraphicsContext* focus = nullptr;
};

Image::Image() : impl_(std::make_unique<Impl>()) {}
Image::~Image() {
  // The painter works on impl_->image, so it has to end before the QImage is destroyed.
  if (impl_->focus) UnlockFocus();
}

ui::Ref<Image> Image::FromFile(const std::string& path) {
  QImage img;
  if (!img.load(QString::fromStdString(path)) || img.isNull()) return {};
  auto out = ui::Ref<Image>::Adopt(new Image());
  // One pixel format for each image, four bytes with premultiplied alpha. PixelAt depends on it
  // when it reads a row as uint32_t.
  out->impl_->image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return out;
}

ui::Ref<Image> Image::Named(const std::string& dir, const std::string& name) {
  constexpr double kRetinaScale = 2;
  if (auto one = FromFile(dir + "/" + name + ".png")) return one;
  auto two = FromFile(dir + "/" + name + "@2x.png");
  // The file has twice the pixels for the same size in points, so without this it would be drawn
  // twice as large.
  if (two) two->impl_->scale = kRetinaScale;
  return two;
}

std::string ExecutableFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  // readlink writes no closing NUL, so the length has to come from n.
  std::string p(buf, size_t(n));
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

ui::Ref<Image> Image::ImageNamed(const std::string& name) {
  static std::map<std::string, ui::Ref<Image>> loaded;
  // Successful loads are kept until the program ends; a failed name is not remembered and is tried
  // again on the next call.
  if (const auto it = loaded.find(name); it != loaded.end()) return it->second;
  // The kit's names and the bundle's own images, whose names are plain
  // words: a name never becomes a path outside Resources/Images.
  constexpr size_t kLongestName = 128;
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  };
  if (name.empty() || name.size() > kLongestName || !std::all_of(name.begin(), name.end(), plain)) return {};
  constexpr double kRetinaScale = 2;
  const std::string dir = ExecutableFolder() + "/../Resources/Images/";
  // There may be no application object yet, and without one there is no screen to ask.
  const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
  ui::Ref<Image> image;
  if (screen && screen->devicePixelRatio() > 1) {
    image = FromFile(dir + name + "@2x.png");
    if (image) image->impl_->scale = kRetinaScale;
  }
  // Covers ordinary screens and a missing @2x file alike. Named tries the plain file first and
  // then the @2x one, so either file alone is enough.
  if (!image) image = Named(dir, name);
  if (!image) return {};
  constexpr const char kTemplateSuffix[] = "Template";
  const size_t n = sizeof kTemplateSuffix - 1;
  // AppKit's naming rule: "ArrowTemplate" is a template image, to be drawn as a shape in a tint.
  // The size test comes first so that the subtraction cannot wrap.
  image->SetTemplate(name.size() >= n && name.compare(name.size() - n, n, kTemplateSuffix) == 0);
  loaded[name] = image;
  return image;
}

ui::Ref<Image> Image::FromBytes(const void* data, size_t size) {
  // loadFromData is given the length as an int, so a larger size must be refused before the cast.
  if (!data || size == 0 || size > size_t(std::numeric_limits<int>::max())) return {};
  QImage img;
  if (!img.loadFromData(static_cast<const uchar*>(data), int(size)) || img.isNull()) return {};
  auto out = ui::Ref<Image>::Adopt(new Image());
  out->impl_->image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return out;
}

ui::Ref<Image> Image::WithSize(Size size, double scale) {
  constexpr double kMaxImageExtent = 16384;
  if (!std::isfinite(scale) || scale <= 0) scale = 1;
  // Works in whole pixels, rounding down: 10.6 points at scale 2 is 21.2 and becomes 21. Clamping
  // before the cast keeps the value within int; negative sizes become 0 and yield no image.
  const auto px = [&](double v) { return std::isfinite(v) ? int(std::clamp(std::floor(v * scale), 0.0, kMaxImageExtent)) : 0; };
  const int w = px(size.width), h = px(size.height);
  if (w == 0 || h == 0) return {};
  auto out = ui::Ref<Image>::Adopt(new Image());
  out->impl_->image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, so it must be cleared before anything is blended onto it.
  out->impl_->image.fill(Qt::transparent);
  out->impl_->scale = scale;
  return out;
}

Size Image::GetSize() const { return {impl_->image.width() / impl_->scale, impl_->image.height() / impl_->scale}; }
int Image::PixelWidth() const { return impl_->image.width(); }
int Image::PixelHeight() const { return impl_->image.height(); }
// Takes pixels, not points, with row 0 at the top, unlike drawing under LockFocus. The colour is
// premultiplied by its alpha, and 0 is returned outside the image.
uint32_t Image::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= impl_->image.width() || y >= impl_->image.height()) return 0;
  return reinterpret_cast<const uint32_t*>(impl_->image.constScanLine(y))[x];
}

bool Image::LockFocus() {
  // Focus does not nest: a second lock is refused and leaves the first in place.
  if (impl_->focus || impl_->image.isNull()) return false;
  impl_->host.painter = new QPainter(&impl_->image);
  // Image coordinates are not flipped: origin at the bottom left, in points.
  impl_->host.painter->setTransform(
      QTransform(impl_->scale, 0, 0, -impl_->scale, 0, impl_->image.height()));
  // Constructing the context makes it current. With 20 pixel rows at scale 2, the transform above
  // puts y 0 at the bottom edge, row 20, and y 10 at the top edge, row 0.
  impl_->focus = new GraphicsContext(&impl_->host, false, impl_->scale);
  return true;
}

void Image::UnlockFocus() {
  if (!impl_->focus) return;
  // The context goes first: it draws through the host's painter, and its destructor makes the
  // earlier context current again.
  delete impl_->focus;
  impl_->focus = nullptr;
  impl_->host.painter->end();
  delete impl_->host.painter;
  impl_->host.painter = nullptr;
}

// ---- GraphicsContext ----

GraphicsContext::GraphicsContext(PainterHost* host, bool toScreen, double scale)
    : host_(host), toScreen_(toScreen), scale_(scale), previous_(gCurrent) {
  gCurrent = this;
}
GraphicsContext::~GraphicsContext() {
  // Contexts form a stack linked through previous_, so they have to be destroyed in the reverse
  // order of their creation.
  if (gCurrent == this) gCurrent = previous_;
}

GraphicsContext* GraphicsContext::Current() { return gCurrent; }

// Maps onto the painter's own stack, so each save needs its matching restore on the same painter.
void GraphicsContext::SaveGraphicsState() { host_->painter->save(); }
void GraphicsContext::RestoreGraphicsState() { host_->painter->restore(); }
void GraphicsContext::TranslateBy(double dx, double dy) {
  // A single NaN in the transform would carry into all later drawing, so such a call is ignored;
  // scaling and rotation do likewise.
  if (std::isfinite(dx) && std::isfinite(dy)) host_->painter->translate(dx, dy);
}
void GraphicsContext::ScaleBy(double sx, double sy) {
  if (std::isfinite(sx) && std::isfinite(sy)) host_->painter->scale(sx, sy);
}
void GraphicsContext::RotateByDegrees(double d) {
  if (std::isfinite(d)) host_->painter->rotate(d);
}
void GraphicsContext::GetTransform(double m[6]) const {
  const QTransform t = host_->painter->transform();
  m[0] = t.m11();
  m[1] = t.m12();
  m[2] = t.m21();
  m[3] = t.m22();
  m[4] = t.dx();
  m[5] = t.dy();
}
void GraphicsContext::SetTransform(const double m[6]) {
  // All six values are checked before the painter is touched, so a bad matrix leaves the old one
  // whole.
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(m[i])) return;
  // Replaces the transform and does not add to it, the base flip included; pass values that came
  // from GetTransform or contain that flip.
  host_->painter->setTransform(QTransform(m[0], m[1], m[2], m[3], m[4], m[5]));
}
void GraphicsContext::ClipToRect(Rect r) {
  // Intersects with the present clip, so it can just shrink. To widen it again, restore a state
  // saved earlier.
  if (Finite(r)) host_->painter->setClipRect(ToQt(r), Qt::IntersectClip);
}
void GraphicsContext::SetCompositingOperation(CompositingOperation op) {
  host_->painter->setCompositionMode(ModeOf(op));
}
void GraphicsContext::SetImageInterpolation(ImageInterpolation i) {
  host_->painter->setRenderHint(QPainter::SmoothPixmapTransform, i != ImageInterpolation::None);
}
void GraphicsContext::SetFillColor(Color c) { fill_ = c; }
void GraphicsContext::SetStrokeColor(Color c) { stroke_ = c; }
// A negative or non-finite width becomes 1. Zero is accepted, and Qt draws it as a line one pixel
// wide at any scale.
void GraphicsContext::SetLineWidth(double w) { lineWidth_ = std::isfinite(w) && w >= 0 ? w : 1; }
void GraphicsContext::FillRect(Rect r) {
  if (Finite(r)) host_->painter->fillRect(ToQt(r), ToQt(fill_));
}
void GraphicsContext::StrokeRect(Rect r) {
  if (!Finite(r)) return;
  QPen pen(ToQt(stroke_));
  pen.setWidthF(lineWidth_);
  host_->painter->setPen(pen);
  // drawRect would otherwise fill the inside with whatever brush the painter holds. The line is
  // centred on the edge, half its width falling outside r.
  host_->painter->setBrush(Qt::NoBrush);
  host_->painter->drawRect(ToQt(r));
}
void GraphicsContext::StrokeLine(Point a, Point b) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  QPen pen(ToQt(stroke_));
  pen.setWidthF(lineWidth_);
  // Qt's default cap is square and would lengthen the line by half its width at both ends.
  pen.setCapStyle(Qt::FlatCap);
  host_->painter->setPen(pen);
  host_->painter->drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
}
void GraphicsContext::FillPolygon(const std::vector<Point>& points) {
  if (points.size() < 3) return;
  QPainterPath path;
  path.moveTo(points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
  // The path is filled by Qt's default odd-even rule, so parts that a polygon covers twice stay
  // empty.
  path.closeSubpath();
  host_->painter->fillPath(path, ToQt(fill_));
}
void GraphicsContext::DrawImage(const Image* image, Rect into, Rect from, CompositingOperation op, double fraction) {
  if (!image || !Finite(into) || !Finite(from)) return;
  // The source rectangle is in points from the bottom left, while Qt wants pixels from the top.
  // With 40 rows at scale 2, y 5 and height 10 start at row 40 - 15 * 2 = 10 and span 20 rows.
  const QImage& img = image->impl()->image;
  const double s = image->impl()->scale;
  // An empty source rectangle means the whole image.
  QRectF src = from.size.width > 0 && from.size.height > 0
                   ? QRectF(from.origin.x * s, img.height() - (from.origin.y + from.size.height) * s,
                            from.size.width * s, from.size.height * s)
                   : QRectF(0, 0, img.width(), img.height());
  QPainter* p = host_->painter;
  // Mode, opacity and the flip below apply to this one image; the restore at the end gives the
  // caller's state back.
  p->save();
  p->setCompositionMode(ModeOf(op));
  p->setOpacity(Unit(fraction));
  // The painter's y runs up in kit coordinates: draw the image upright.
  p->translate(into.origin.x, into.origin.y + into.size.height);
  // The origin now lies on the top edge and y runs down. For y 10 and height 20 the edge is at 30,
  // and the image's rows run from there down to 10.
  p->scale(1, -1);
  p->drawImage(QRectF(0, 0, into.size.width, into.size.height), img, src);
  p->restore();
}

void GraphicsContext::DrawTemplateImage(const Image* image, Rect into, Color tint) {
  if (!image) return;
  // The shape in the tint's colour: the image's alpha kept, its colour not.
  QImage shape = image->impl()->image.copy();
  {
    QPainter p(&shape);
    // Keeps the fill just where the shape has alpha, in proportion to it, so soft edges stay soft
    // in the new colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shape.rect(), ToQt(tint));
  }
  // Used as a carrier with the right scale; its blank pixels are replaced by the shape. An image
  // without pixels gives none, and nothing is drawn.
  auto tinted = Image::WithSize(image->GetSize(), image->impl()->scale);
  if (!tinted) return;
  tinted->impl()->image = shape;
  DrawImage(tinted.get(), into, {}, CompositingOperation::SourceOver, 1);
}

}  // namespace pk
