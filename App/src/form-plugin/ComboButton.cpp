#include <algorithm>
#include <cmath>

#include "Choice.h"
#include "WidgetAnnotHandler.h"
#include "graphics/internal/Geometry.h"
#include "service-common/ServiceProviderClient.h"

namespace form_plugin {

namespace {

constexpr int32_t kBorderBeveled = 2;
constexpr int32_t kBorderInset = 3;
// The strip is at most this wide, and never more than two thirds of the
// inner width.
constexpr float kMaxButtonWidth = 12.0f;
constexpr float kWidthShare = 1.5f;
// The chevron's half width is a quarter of the strip's smaller side.
constexpr float kChevronShare = 4.0f;
constexpr uint32_t kButtonFill = 0x8FFFFFFFu;
constexpr uint32_t kChevronColor = 0x8F000000u;
constexpr float kChevronLineWidth = 1.0f;
constexpr int32_t kJoinMiter = 0;
constexpr int32_t kCapRound = 1;
constexpr float kMiterLimit = 10.0f;
constexpr double kDegreesToRadians = M_PI / 180.0;

struct Turn {
  float c, s;
  SLPointF origin;
  // Turns p about the origin by the angle this turn was made with.
  SLPointF Apply(const SLPointF& p) const {
    const float x = p.x - origin.x, y = p.y - origin.y;
    return SLPointF{origin.x + x * c - y * s, origin.y + x * s + y * c};
  }
};

Turn MakeTurn(double degrees, const SLPointF& origin) {
  const double radians = degrees * kDegreesToRadians;
  return Turn{float(std::cos(radians)), float(std::sin(radians)), origin};
}

SL::RectF TurnedBounds(const SL::RectF& r, const Turn& turn) {
  const SLPointF corners[] = {turn.Apply({r.Left(), r.Bottom()}), turn.Apply({r.Right(), r.Bottom()}),
                              turn.Apply({r.Left(), r.Top()}), turn.Apply({r.Right(), r.Top()})};
  return SL::RectF(corners, 4);
}

struct Placed {
  SL::RectF button;
  float size;
};

Placed PlaceButton(const SLRectF& raw, int32_t rotation, float inset) {
  const SL::RectF r(raw);
  const SLPointF corner{r.Left(), r.Bottom()};
  const Turn upright = MakeTurn(-double(rotation), corner);
  const Turn back = MakeTurn(double(rotation), corner);
  SL::RectF inner(r.Left(), r.Bottom(), r.Right(), r.Top());
  inner.Inflate(-inset, -inset);
  const SL::RectF u = TurnedBounds(inner, upright);
  const float size = std::min((u.Right() - u.Left()) / kWidthShare, kMaxButtonWidth);
  const SL::RectF strip(u.Right() - size, u.Bottom(), u.Right(), u.Top());
  return Placed{TurnedBounds(strip, back), size};
}

bool Deep(int32_t style) { return style == kBorderBeveled || style == kBorderInset; }

struct WidgetLook {
  SLRectF rect{0, 0, 0, 0};
  PDBorderStyle border{};
  int32_t rotation = 0;
};

WidgetLook LookOf(_PDAnnotRec* widget) {
  WidgetLook look;
  if (!widget) return look;
  WidgetRect(widget, &look.rect);
  ZUVI_FORMS(PDWidgetAnnotGetBorderStyle)(widget, &look.border);
  ZUVI_FORMS(PDWidgetAnnotGetRotate)(widget, &look.rotation);
  return look;
}

// Whether a widget of the look leaves room for a button inside a border of
// width w.
bool Fits(const WidgetLook& look, float w) {
  const SL::RectF r(look.rect);
  return !(2 * w > r.Top() - r.Bottom() || 2 * w > r.Right() - r.Left());
}

Ptr<GBrush> Brush(RenderService* service, uint32_t argb) {
  GBrush* raw = nullptr;
  service->CreateSolidBrushARGB(argb, &raw);
  return Ptr<GBrush>::Attach(raw);
}

}  // namespace

SL::RectF ComboButton::Place(const SLRectF& rect, int32_t rotation, float inset) {
  return PlaceButton(rect, rotation, inset).button;
}

bool ComboButton::HitTest(_PDAnnotRec* widget, const SL::PointF& point) {
  const WidgetLook look = LookOf(widget);
  const float w = look.border.width;
  if (!Fits(look, w)) return false;
  const float d = w + (Deep(look.border.style) ? 1.0f : 0.0f);
  return PlaceButton(look.rect, look.rotation, d).button.Contains(point);
}

void ComboButton::Draw(_PDAnnotRec* widget, GRenderTarget* target, bool) {
  if (!target) return;
  const WidgetLook look = LookOf(widget);
  const float w = look.border.width + 1.0f;
  if (!Fits(look, w)) return;
  const float d = w + (Deep(look.border.style) ? 1.0f : 0.0f);
  const auto service = SP::GetServiceAs<RenderService>("RenderService");
  if (!service) return;
  SLMatrix kept{1, 0, 0, 1, 0, 0};
  target->GetCTM(&kept);
  const Placed placed = PlaceButton(look.rect, look.rotation, d);
  const SL::RectF& b = placed.button;
  if (const auto fill = Brush(service.get(), kButtonFill)) target->FillRect(&b, fill.get());

  const SLPointF centre{(b.Left() + b.Right()) / 2, (b.Bottom() + b.Top()) / 2};
  const float e = std::min(placed.size, b.Top() - b.Bottom()) / kChevronShare;
  const Turn turn = MakeTurn(double(look.rotation), SLPointF{0, 0});
  const auto at = [&](float dx, float dy) {
    const SLPointF o = turn.Apply(SLPointF{dx, dy});
    return SLPointF{centre.x + o.x, centre.y + o.y};
  };
  const SLPointF left = at(-e, e / 2), bottom = at(0, -e / 2), right = at(e, e / 2);
  GGeometry* rawGeometry = nullptr;
  service->CreateGeometry(&rawGeometry);
  const auto geometry = Ptr<GGeometry>::Attach(rawGeometry);
  const auto ink = Brush(service.get(), kChevronColor);
  if (geometry && ink) {
    geometry->BeginFigure(&left);
    geometry->LineTo(&bottom);
    geometry->LineTo(&right);
    geometry->EndFigure();
    const GStrokeParams stroke{kJoinMiter, kCapRound, kMiterLimit, {}};
    target->StrokeGeometry(geometry.get(), ink.get(), kChevronLineWidth, &stroke);
  }
  target->SetCTM(&kept);
}

}  // namespace form_plugin
