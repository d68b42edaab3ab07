/*
 * Builds fonts on top of QFont and measures and paints UTF-16 text with them. MeasureText and
 * DrawText both turn a TextAttributes into a QFont through FontOf and into layout settings through
 * Flags or WrapOption, so a measured size corresponds to what is painted. Wrapped text goes
 * through a QTextOption in both functions, unwrapped text through plain alignment flags. Drawing
 * goes to the current GraphicsContext and does nothing without one.
 */
#include "pk/Text.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <map>

#include "KitInternal.h"

namespace pk {

struct Font::Impl {
  QFont font;
};

Font::Font() : impl_(std::make_unique<Impl>()) {}
Font::~Font() = default;

// The lookup is exact and case-sensitive, and a name outside the table comes back unchanged:
// "Arial" gives "Liberation Sans", while "arial" stays "arial".
std::string StandInFamily(const std::string& name) {
  static const std::map<std::string, std::string> kStandIns = {
      {"Helvetica", "Liberation Sans"},      {"Helvetica Neue", "Liberation Sans"}, {"Arial", "Liberation Sans"},
      {"Lucida Grande", "Liberation Sans"},  {"LucidaGrande", "Liberation Sans"},   {".SF NS Text", "Liberation Sans"},
      {"Times", "Liberation Serif"},         {"Times New Roman", "Liberation Serif"},
      {"Courier", "Liberation Mono"},        {"Courier New", "Liberation Mono"},    {"Menlo", "Liberation Mono"},
      {"Hiragino Mincho ProN", "IPAMincho"}, {"Hiragino Kaku Gothic ProN", "IPAGothic"},
      {"PingFang SC", "WenQuanYi Micro Hei"}, {"Apple SD Gothic Neo", "Baekmuk Gulim"}};
  const auto it = kStandIns.find(name);
  return it == kStandIns.end() ? name : it->second;
}

struct FontMaker {
  static ui::Ref<Font> Make(const QFont& f) {
    auto out = ui::Ref<Font>::Adopt(new Font());
    out->impl()->font = f;
    return out;
  }
};

namespace {
// NaN, infinite, zero and negative sizes give the fallback, and large ones are capped: 5000
// becomes 4096.
double SaneSize(double size, double fallback) {
  constexpr double kMaxFontSize = 4096;
  return std::isfinite(size) && size > 0 ? std::min(size, kMaxFontSize) : fallback;
}
ui::Ref<Font> Wrap(const QFont& f) { return FontMaker::Make(f); }
}  // namespace

ui::Ref<Font> Font::WithName(const std::string& name, double size) {
  // This comes before the first use of QFontDatabase, which needs a QGuiApplication.
  Application::Shared();
  const QString family = QString::fromStdString(StandInFamily(name));
  // An unknown family gives an empty reference instead of a font that Qt would substitute, so
  // callers have to test the result.
  if (family.isEmpty() || !QFontDatabase::families().contains(family, Qt::CaseInsensitive)) return {};
  QFont f(family);
  f.setPointSizeF(SaneSize(size, kSystemFontSize));
  return Wrap(f);
}

ui::Ref<Font> Font::SystemFont(double size) {
  Application::Shared();
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPointSizeF(SaneSize(size, kSystemFontSize));
  return Wrap(f);
}

// SystemFont has no path that returns an empty reference, unlike WithName, so its result is used
// untested.
ui::Ref<Font> Font::BoldSystemFont(double size) { return SystemFont(size)->WithTraits(kBoldFontMask); }

// Adds traits to a copy and clears none: an italic font given kBoldFontMask yields a bold italic
// one, and this font stays as it was.
ui::Ref<Font> Font::WithTraits(unsigned traits) const {
  QFont f = impl_->font;
  if (traits & kBoldFontMask) f.setBold(true);
  if (traits & kItalicFontMask) f.setItalic(true);
  return Wrap(f);
}

// QFontInfo reports the family Qt matched, which can differ from the one requested.
std::string Font::FamilyName() const { return QFontInfo(impl_->font).family().toStdString(); }
double Font::PointSize() const { return impl_->font.pointSizeF(); }
unsigned Font::Traits() const {
  return (impl_->font.bold() ? kBoldFontMask : 0) | (impl_->font.italic() ? kItalicFontMask : 0);
}

namespace {
// Without a font in the attributes, the system font is used. The size is rounded to whole pixels
// and kept at 1 or more, since Qt rejects a pixel size of zero: 12.6 becomes 13, and 0.3 becomes
// 1.
QFont FontOf(const TextAttributes& a) {
  QFont f = a.font ? a.font->impl()->font : Font::SystemFont(kSystemFontSize)->impl()->font;
  f.setUnderline(a.underline);
  // Points are the drawing unit: sizes go in as pixels of the context.
  f.setPixelSize(std::max(1, int(std::lround(f.pointSizeF() > 0 ? f.pointSizeF() : kSystemFontSize))));
  return f;
}
int Flags(const TextAttributes& a) {
  int flags = 0;
  switch (a.alignment) {
    case TextAlignment::Left: flags |= Qt::AlignLeft; break;
    case TextAlignment::Right: flags |= Qt::AlignRight; break;
    case TextAlignment::Center: flags |= Qt::AlignHCenter; break;
    case TextAlignment::Justified: flags |= Qt::AlignJustify; break;
  }
  if (a.wrap) flags |= Qt::TextWordWrap;
  return flags | Qt::AlignTop;
}
}  // namespace

// Wrapped text breaks at word boundaries, and inside a word that is wider
// than the line by itself (a long path), as AppKit's word wrapping does:
// nothing is cut off at the right.
QTextOption WrapOption(const TextAttributes& a) {
  QTextOption o(Qt::Alignment(Flags(a) & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
  o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return o;
}

// A width that is zero, negative or not finite means no limit and is replaced by 1e6.
Size MeasureText(const std::u16string& text, const TextAttributes& a, double width) {
  const QFontMetricsF m(FontOf(a));
  const double w = std::isfinite(width) && width > 0 ? width : 1e6;
  if (!a.wrap) {
    const QRectF r = m.boundingRect(QRectF(0, 0, w, 1e6), Flags(a), QString::fromStdU16String(text));
    return {r.width(), r.height()};
  }
  // Line by line, as drawText lays the text out with the same option.
  QString s = QString::fromStdU16String(text);
  // QTextLayout does not break at a newline character, but it does at a line separator.
  s.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(s, FontOf(a));
  layout.setTextOption(WrapOption(a));
  layout.beginLayout();
  // Lines stack as the painter stacks them: their unrounded heights, the
  // font's leading between them.
  const double leading = m.leading();
  // Starting at minus the leading cancels what the first pass adds. With leading 2 and two lines
  // of 14, the lines sit at 0 and 16 and the height ends at 30.
  double height = -leading, widest = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    height += leading;
    line.setLineWidth(w);
    line.setPosition({0, height});
    height += line.ascent() + line.descent();
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  // Empty text still takes up one line of the font.
  if (s.isEmpty()) height = m.height();
  return {widest, height};
}

void DrawText(const std::u16string& text, const TextAttributes& a, Rect rect) {
  GraphicsContext* c = GraphicsContext::Current();
  if (!c || !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) || !std::isfinite(rect.size.width) ||
      !std::isfinite(rect.size.height))
    return;
  QPainter* p = c->Host()->painter;
  // The transform, font and pen set below are undone by restore, so later drawing does not inherit
  // them.
  p->save();
  // Text runs down the page: in a view whose y runs up, turn the rectangle
  // so its top line is at the top.
  const QTransform t = p->transform();
  // A negative m22 means y runs up. The origin moves to the rectangle's upper edge and y is
  // flipped: for y 10 and height 20, local 0 lies at 30 and local 20 at 10.
  if (t.m22() < 0) {
    p->translate(rect.origin.x, rect.origin.y + rect.size.height);
    p->scale(1, -1);
  } else {
    p->translate(rect.origin.x, rect.origin.y);
  }
  const QRectF box(0, 0, rect.size.width, rect.size.height);
  const QString s = QString::fromStdU16String(text);
  p->setFont(FontOf(a));
  // The shadow is painted first so that the text covers it; a zero offset means no shadow.
  if (a.shadowOffset.width != 0 || a.shadowOffset.height != 0) {
    p->setPen(QColor::fromRgbF(float(a.shadowColor.red), float(a.shadowColor.green), float(a.shadowColor.blue),
                               float(a.shadowColor.alpha)));
    // The shadow's y offset is upward in kit terms.
    if (a.wrap)
      p->drawText(box.translated(a.shadowOffset.width, -a.shadowOffset.height), s, WrapOption(a));
    else
      p->drawText(box.translated(a.shadowOffset.width, -a.shadowOffset.height), Flags(a), s);
  }
  p->setPen(QColor::fromRgbF(float(a.color.red), float(a.color.green), float(a.color.blue), float(a.color.alpha)));
  if (a.wrap)
    p->drawText(box, s, WrapOption(a));
  else
    p->drawText(box, Flags(a), s);
  p->restore();
}

}  // namespace pk
