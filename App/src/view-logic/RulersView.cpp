/*
 * Draws the rulers along the view's top and left edges, the guides pulled out of them and the page
 * grid, and turns left-button input into adding, moving and removing guides. Update stores where
 * the page's corner lies in view pixels, and Draw counts ticks from that stored origin, so Update
 * must run again after the page moves or scales in the view. Guides live in a zoom-independent
 * space whose matrices MakeGuideSpace builds; drawing, hit testing and dragging convert through
 * them. HandleEvent changes the guide and drag state that Draw reads, then invalidates the view.
 */
#include "pdview/RulersView.h"

#include <Graphics/SystemPreferences.h>

#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>

#include "ZUVI/Page.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "bl/TransformerPainter.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"
#include "support-proxy/typed-settings/Options.h"

namespace pdview {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// Preset before asking the view for its page, so a call that writes nothing still reads as "no
// page".
constexpr unsigned kNoPage = 0xFFFFFFFFu;
constexpr float kScreenDpi = 96.0f;
constexpr double kPointsToInches = 1.0 / 72.0;
// The label face, and the platform's stand-in for it.
constexpr const wchar_t* kLabelFace = L"Liberation Sans";
constexpr float kLabelSize = 8.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
// Smallest distance in pixels between two labelled ticks. DrawRuler enlarges its step until it
// reaches this, which also bounds the number of ticks it draws.
constexpr double kMinMajorStep = 30.0;
// Half-width in pixels of the strip that picks up a guide. The test is half-open, so a guide at
// 100 is hit from pointer positions 98 to 103.
constexpr int kGuideHit = 3;
// A dropped guide stays only this far into the view.
constexpr int kGuideKeep = 16;
constexpr float kMajorTick = 4.0f;
constexpr float kHalfTick = 2.0f;
// An interval this many pixels long or shorter gets no middle tick; a 96 pixel step is split, a 20
// pixel one is not.
constexpr double kHalvingMinSpan = 20.0;
// Applies to half of a major step, so the fine ticks in fifths appear only once the whole step is
// longer than 60 pixels.
constexpr double kFifthsMinSpan = 30.0;
// Ends the halving at ticks of length 1. The small excess over 1 keeps a rounded float from
// causing another level.
constexpr float kLastTickLength = 1.0001f;
constexpr float kQuarterTurn = -1.5707964f;
constexpr float kGridMax = 16.0f;
constexpr float kGridMin = 8.0f;
// Far beyond any step search that can end; only damaged values reach it.
constexpr int kStepSearchLimit = 4096;
const SL::Matrix kIdentity;

// The numbers are the values held in the settings, so they must keep their meaning. kNone has no
// length of its own: PointsPerUnit gives it 1.0, and rulers and grid then behave as they do for
// points.
enum Measurement : int32_t { kNone = 0, kInches = 1, kMillimetres = 2, kCentimetres = 3, kPoints = 4 };

// Looked up once during static initialisation; the constructor relies on it to find the render
// service.
const uint32_t gRenderServiceAtom = [] {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString("RenderService", &atom);
  return atom;
}();

// A stored value outside the table counts as inches, the default.
Measurement Units() {
  const int32_t value = __TypeSettingOptions::Instance()->Layout.Units.Value();
  return value >= kNone && value <= kPoints ? static_cast<Measurement>(value) : kInches;
}

// Converts a unit to points, 72 to the inch: a centimetre is 72 / 2.54, about 28.35, and a
// millimetre about 2.835.
double PointsPerUnit(Measurement unit) {
  switch (unit) {
    case kInches:
      return 72.0;
    case kMillimetres:
      return 72.0 / 25.4;
    case kCentimetres:
      return 72.0 / 2.54;
    default:
      return 1.0;
  }
}

Ptr<GBrush> Brush(const Ptr<RenderService>& service, uint32_t argb) {
  GBrush* brush = nullptr;
  service->CreateSolidBrushARGB(argb, &brush);
  return Ptr<GBrush>::Attach(brush);
}

// Half-open on both axes, so adjoining bands never share a pixel and a band of zero width or
// height contains nothing.
bool InBand(int x, int y, int x0, int y0, int x1, int y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; }

std::wstring Label(double value) {
  std::wostringstream text;
  // The classic locale keeps grouping separators and local decimal signs out of the labels,
  // whatever the global locale is.
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}

// One ruler's ticks: positions run along the ruler, `base` is the ruler's
// inner edge across it.
class RulerPainter {
 public:
  // Target and brush are held by reference, so both must outlive the painter; DrawRuler keeps it
  // as a local beside them.
  RulerPainter(const Ptr<GRenderTarget>& target, const Ptr<GBrush>& brush, bool horizontal)
      : target_(target), brush_(brush), horizontal_(horizontal) {}

  void Tick(double position, float base, float length) {
    // Moves the tick to the centre of its pixel, so 48.0 and 48.7 both give 48.5 and ticks stay
    // equally sharp while the page scrolls.
    const float c = static_cast<float>(std::floor(position)) + 0.5f;
    const SLPointF from = horizontal_ ? SLPointF{c, base} : SLPointF{base, c};
    const SLPointF to = horizontal_ ? SLPointF{c, base - length} : SLPointF{base - length, c};
    target_->StrokeLine(&from, &to, brush_.get(), 0.0f, static_cast<const GStrokeParams*>(nullptr));
  }

  // Puts a tick in the middle of the interval and repeats in both halves at half the length. A 96
  // pixel inch with length 2 gets a tick of 2 at 48, then ticks of 1 at 24 and 72, where the
  // length test stops it. With fifths set, the second level divides each half into five instead,
  // which gives ten parts per major step.
  void Halving(double start, double end, float base, float length, bool fifths) {
    const double span = end - start;
    if (span <= kHalvingMinSpan) return;
    const double mid = start + span * 0.5;
    Tick(mid, base, length);
    if (length <= kLastTickLength) return;
    if (fifths) {
      Fifths(start, mid, base, length * 0.5f);
      Fifths(mid, end, base, length * 0.5f);
    } else {
      Halving(start, mid, base, length * 0.5f, false);
      Halving(mid, end, base, length * 0.5f, false);
    }
  }

  // Draws only the four inner ticks, because both ends already carry a tick from Tick or Halving.
  // A 50 point step of 66.7 pixels has halves of 33.3, so the ticks fall about 6.7 pixels, or 5
  // points, apart.
  void Fifths(double start, double end, float base, float length) {
    const double span = end - start;
    if (span <= kFifthsMinSpan) return;
    const double f = span / 5.0;
    double position = start;
    for (int i = 0; i < 4; ++i) {
      position += f;
      Tick(position, base, length);
    }
  }

 private:
  const Ptr<GRenderTarget>& target_;
  const Ptr<GBrush>& brush_;
  bool horizontal_;
};

}  // namespace

RulersView::RulersView(BLDocumentView* view) : view_(view) {
  SP::ServiceObjectPtr service = SP::GetService(gRenderServiceAtom);
  if (!service)
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "RulersView", __FILE__, __LINE__);
  renderService_ = Ptr<RenderService>(static_cast<RenderService*>(service.get()));
  GFont* font = nullptr;
  renderService_->CreateFontFace(kLabelFace, GFontStyle_Regular, kLabelSize, &font);
  labelFont_ = Ptr<GFont>::Attach(font);
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  // The label value moves in step with the position, so three steps before the page's zero with k
  // = 10 begins at -30.
  guideBrush_ = Brush(renderService_, look.SnapGuidesColor.Value());
  activeGuideBrush_ = Brush(renderService_, look.SnapActiveGuideColor.Value());
}

SLSizeI RulersView::ViewSize() {
  SLSizeI size{0, 0};
  view_->GetViewSize(&size);
  return size;
}

// A failed query counts as 100 percent, even if the call had already written something to the
// variable.
float RulersView::Zoom() {
  float zoom = 1.0f;
  if (view_->GetZoom(&zoom) != SOResult::kOk) zoom = 1.0f;
  return zoom;
}

unsigned RulersView::FocusPage() {
  unsigned page = kNoPage;
  view_->GetFocusPage(&page);
  return page;
}

// Without a document or a page there is no guide space: guides are neither
// drawn nor picked up then, and the rulers keep their zero.
RulersView::GuideSpace RulersView::MakeGuideSpace(unsigned page) {
  GuideSpace space;
  if (page == kNoPage) return space;
  BLDocument* rawDoc = nullptr;
  view_->GetDocument(&rawDoc);
  const auto doc = Ptr<BLDocument>::Attach(rawDoc);
  if (!doc) return space;
  unsigned count = 0;
  doc->GetNumPages(&count);
  if (page >= count) return space;
  _PDPageRec* rawPage = nullptr;
  doc->GetPage(page, &rawPage);
  if (!rawPage) return space;
  const ZUVI::Page handle(rawPage, true);
  PDRotate rotation = 0;
  view_->GetPagesRotation(&rotation);
  // The zoom is fixed at 1 and the resolution at 96, so stored guide coordinates stay the same
  // while the user zooms. The rotation is part of the matrix, so coordinates are read against the
  // page as it is currently turned.
  space.matrix = handle.GetPageToDevSpaceMatrix(1.0f, rotation, kScreenDpi);
  space.inverse = kIdentity;
  space.matrix.Invert(&space.inverse);
  const SL::RectF box = space.matrix.MapRect(handle.GetPageBox());
  // Horizontal guides are stored as this height minus y. Storing and mapping back both use it, so
  // the two must change together.
  space.height = box.Top() - box.Bottom();
  space.valid = true;
  return space;
}

// Undoes the flip HandleEvent applies when it stores a horizontal guide: with a height of 1056, a
// stored 96 goes back to y = 960 in guide space, then through the inverse to the page and from
// there to a view pixel. Only y is returned, since the line spans the whole view.
int RulersView::HorzGuideToView(const GuideSpace& space, unsigned page, float coordinate) {
  const SL::PointF onPage = space.inverse.MapPoint(SL::PointF(0.0f, space.height - coordinate));
  SLPointI pixel{0, 0};
  view_->MapPointToDevice(page, &onPage, &pixel);
  return pixel.y;
}

// Vertical guides are stored as plain x, so no flip is needed here.
int RulersView::VertGuideToView(const GuideSpace& space, unsigned page, float coordinate) {
  const SL::PointF onPage = space.inverse.MapPoint(SL::PointF(coordinate, 0.0f));
  SLPointI pixel{0, 0};
  view_->MapPointToDevice(page, &onPage, &pixel);
  return pixel.x;
}

// The reverse path of the two methods above: view pixel to page point, then page point to guide
// space. The y it returns is not yet flipped.
SL::PointF RulersView::PointerToGuide(const GuideSpace& space, unsigned page, SLPointI point) {
  SLPointF onPage{0.0f, 0.0f};
  view_->MapPointToPage(page, &point, &onPage);
  return space.matrix.MapPoint(onPage);
}

// Returns the index of the first match in list order, or -1, so where guides overlap the one added
// earliest is picked. Only y is compared: a guide can be caught anywhere along its line, the
// rulers included.
long RulersView::HitHorzGuide(const GuideSpace& space, unsigned page, int y) {
  if (!space.valid) return -1;
  for (size_t i = 0; i < horizontal_.guides.size(); ++i) {
    const int at = HorzGuideToView(space, page, horizontal_.guides[i]);
    if (at >= y - kGuideHit && at < y + kGuideHit) return static_cast<long>(i);
  }
  return -1;
}

long RulersView::HitVertGuide(const GuideSpace& space, unsigned page, int x) {
  if (!space.valid) return -1;
  for (size_t i = 0; i < vertical_.guides.size(); ++i) {
    const int at = VertGuideToView(space, page, vertical_.guides[i]);
    if (at >= x - kGuideHit && at < x + kGuideHit) return static_cast<long>(i);
  }
  return -1;
}

// Takes the view pixel of the page box's top left corner as zero for both rulers. Each early
// return leaves the previous zero in place. Guides don't depend on it, as they are mapped afresh
// at each use.
void RulersView::Update() {
  const unsigned page = FocusPage();
  if (page == kNoPage) return;
  BLDocument* rawDoc = nullptr;
  view_->GetDocument(&rawDoc);
  const auto doc = Ptr<BLDocument>::Attach(rawDoc);
  if (!doc) return;
  unsigned count = 0;
  doc->GetNumPages(&count);
  if (page >= count) return;
  _PDPageRec* rawPage = nullptr;
  doc->GetPage(page, &rawPage);
  if (!rawPage) return;
  const ZUVI::Page handle(rawPage, true);
  const SL::RectF box = handle.GetPageBox();
  SLRectI r{0, 0, 0, 0};
  view_->MapRectToDevice(page, &box, &r);
  horizontal_.pageOrigin = r.left;
  vertical_.pageOrigin = r.top;
}

// The rulers come first and the guides after, so guide lines cross the rulers as well as the page.
// Guides being dragged are drawn last, in the active colour; they are not in the lists at that
// time.
void RulersView::Draw(Ptr<GRenderTarget> target) {
  if (!target) return;
  const SLSizeI size = ViewSize();
  const float zoom = Zoom();
  DrawHorzRuler(target, SLRectI{kThickness, 0, size.width, kThickness}, zoom, horizontal_.pageOrigin);
  DrawVertRuler(target, SLRectI{0, kThickness, kThickness, size.height}, zoom, vertical_.pageOrigin);

  const unsigned page = FocusPage();
  const GuideSpace space = MakeGuideSpace(page);
  if (!space.valid) return;
  const float w = static_cast<float>(size.width);
  const float h = static_cast<float>(size.height);
  auto horizontalLine = [&](float coordinate, const Ptr<GBrush>& brush) {
    const float y = static_cast<float>(HorzGuideToView(space, page, coordinate));
    BL::TransformerPainter::DrawLine(target, SL::PointF(0.0f, y), SL::PointF(w, y), brush, nullptr);
  };
  auto verticalLine = [&](float coordinate, const Ptr<GBrush>& brush) {
    const float x = static_cast<float>(VertGuideToView(space, page, coordinate));
    BL::TransformerPainter::DrawLine(target, SL::PointF(x, 0.0f), SL::PointF(x, h), brush, nullptr);
  };
  for (float g : horizontal_.guides) horizontalLine(g, guideBrush_);
  for (float g : vertical_.guides) verticalLine(g, guideBrush_);
  if (horizontal_.dragging) horizontalLine(horizontal_.dragPosition, activeGuideBrush_);
  if (vertical_.dragging) verticalLine(vertical_.dragPosition, activeGuideBrush_);
}

void RulersView::DrawHorzRuler(const Ptr<GRenderTarget>& target, const SLRectI& rect, float zoom, int pageOrigin) {
  DrawRuler(target, rect, zoom, pageOrigin, true);
}

void RulersView::DrawVertRuler(const Ptr<GRenderTarget>& target, const SLRectI& rect, float zoom, int pageOrigin) {
  DrawRuler(target, rect, zoom, pageOrigin, false);
}

// Shared by both rulers; `horizontal` selects the axis, the resolution and the edge the ticks
// stand on. The step is settled first, then the first tick is found, and one loop draws ticks and
// labels to the end.
void RulersView::DrawRuler(const Ptr<GRenderTarget>& target, const SLRectI& rect, float zoom, int pageOrigin,
                           bool horizontal) {
  const Ptr<GBrush> white = Brush(renderService_, kWhite);
  const Ptr<GBrush> black = Brush(renderService_, kBlack);
  const SLRectF area{static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.right),
                     static_cast<float>(rect.bottom)};
  target->FillRect(&area, white.get());
  const SLPointF borderFrom =
      horizontal ? SLPointF{area.x1, area.y2 - 0.5f} : SLPointF{area.x2 - 0.5f, area.y1};
  const SLPointF borderTo = horizontal ? SLPointF{area.x2, area.y2 - 0.5f} : SLPointF{area.x2 - 0.5f, area.y2};
  target->StrokeLine(&borderFrom, &borderTo, black.get(), 0.0f, static_cast<const GStrokeParams*>(nullptr));

  // Every return from here on must pop this state, or the clip would stay on the target for
  // whatever is drawn next. The clip cuts off labels and small ticks that reach beyond the ruler.
  target->PushState();
  target->ClipRect(&area);
  const Measurement unit = Units();
  const auto dpi = Graphics::SystemPreferences::Display::GetCurrentDPI();
  const double screen = std::trunc(static_cast<double>(horizontal ? dpi.first : dpi.second));
  // Pixels per unit: unit to points, to inches, to screen pixels, times zoom. At 96 dpi and zoom 1
  // an inch gives 96 and a centimetre about 37.8.
  const double perUnit = PointsPerUnit(unit) * kPointsToInches * screen * zoom;
  // A screen without a usable resolution, or a damaged zoom, shows the
  // ruler without ticks or labels.
  if (!std::isfinite(perUnit) || perUnit <= 0.0) {
    target->PopState();
    return;
  }
  // The number of units between two labels, which stays a whole number. Inches double it: at 9.6
  // pixels per inch it goes 1, 2, 4 for a step of 38.4. Other units alternate between 5 and 2:
  // millimetres at 3.78 pixels go 1, 5, 10 for a step of 37.8.
  double k = 1.0;
  int search = 0;
  if (unit == kInches) {
    while (k * perUnit < kMinMajorStep && search++ < kStepSearchLimit) k *= 2.0;
  } else {
    // 1, 5, 10, 50, 100, 500, ...
    bool five = true;
    while (k * perUnit < kMinMajorStep && search++ < kStepSearchLimit) {
      k *= five ? 5.0 : 2.0;
      five = !five;
    }
  }
  const double step = k * perUnit;
  // Catches a search that ran into its limit or overflowed. Past this point the step is finite and
  // at least 30 pixels, which the drawing loop needs in order to end.
  if (!std::isfinite(step) || !std::isfinite(k) || step < kMinMajorStep) {
    target->PopState();
    return;
  }

  const double start = horizontal ? rect.left : rect.top;
  const double stop = horizontal ? rect.right : rect.bottom;
  // Ticks start 2.5 pixels inside the edge and grow away from the page. With an edge at 20 the
  // base is 17.5, a major tick ends at 13.5 and the label's origin sits at 12, clear of the ticks.
  const float base = static_cast<float>((horizontal ? rect.bottom : rect.right) - 2.5);
  const double labelAcross = std::floor((horizontal ? rect.bottom : rect.right) - 7.5);
  // The first major tick at or before the ruler's start, counted from the
  // page's zero; far-away zeros are reached in one step instead of a walk.
  double position = pageOrigin;
  double count = 0.0;
  if (position > start) {
    // With the zero at 100, a start of 20 and a step of 30, the count is -3 and the first tick
    // lands at 10, just before the ruler.
    count = -std::ceil((position - start) / step);
  } else {
    // Two steps back, so that a label that starts before the ruler still
    // shows its end.
    count = std::max(0.0, std::floor((start - position) / step) - 2.0);
  }
  position += count * step;
  double value = 0.0 + count * k;
  const bool fifths = unit != kInches;
  RulerPainter ticks(target, black, horizontal);
  while (position <= stop) {
    ticks.Tick(position, base, kMajorTick);
    // Saved for each label, since the translation and rotation would otherwise add up from one
    // label to the next.
    target->PushState();
    const float along = static_cast<float>(std::floor(position));
    if (horizontal) {
      target->TranslateCTM(along, static_cast<float>(labelAcross));
    } else {
      target->TranslateCTM(static_cast<float>(labelAcross), along);
      target->RotateCTM(kQuarterTurn);
    }
    const std::wstring text = Label(value);
    target->FillText(labelFont_.get(), text.c_str(), black.get());
    target->PopState();
    // The last interval may run past the ruler's end; the clip removes the excess.
    ticks.Halving(position, position + step, base, kHalfTick, fifths);
    value += k;
    position += step;
  }
  target->PopState();
}

// Draws the grid for one page, as dots or lines according to the settings. Lines are handed over
// in page coordinates, so the target must already carry the page's transform; the dots read that
// same transform from it.
void RulersView::DrawGridOnPage(Ptr<GRenderTarget> target, unsigned pageIndex) {
  if (!target) return;
  const Ptr<GBrush> brush = Brush(renderService_, __TypeSettingOptions::Instance()->LookAndFeel.GridLinesColor.Value());
  BLDocument* rawDoc = nullptr;
  view_->GetDocument(&rawDoc);
  const auto doc = Ptr<BLDocument>::Attach(rawDoc);
  if (!doc) return;
  unsigned count = 0;
  doc->GetNumPages(&count);
  if (pageIndex >= count) return;
  _PDPageRec* rawPage = nullptr;
  doc->GetPage(pageIndex, &rawPage);
  if (!rawPage) return;
  const SL::RectF box = ZUVI::Page(rawPage, true).GetPageBox();
  const double x0 = box.Left(), x1 = box.Right(), y0 = box.Bottom(), y1 = box.Top();

  const Measurement unit = Units();
  const float zoom = Zoom();
  const SLSizeI size = ViewSize();
  // The step keeps 8 to 16 zoomed points; without a usable zoom there is no
  // grid.
  double s = PointsPerUnit(unit);
  int search = 0;
  if (!std::isfinite(zoom) || zoom <= 0.0f) return;
  while (s * zoom > kGridMax && search++ < kStepSearchLimit) s *= 0.5;
  while (s * zoom < kGridMin && search++ < kStepSearchLimit) s *= 2.0;
  if (!std::isfinite(s) || s <= 0.0 || s * zoom < kGridMin || s * zoom > kGridMax) return;

  // The steps i (across, x0 + i s) and j (down, y1 - j s) whose lines or dots
  // can fall inside the page-space rectangle [vx0, vx1] x [vy0, vy1].
  auto across = [&](double vx0, double vx1, double& first, double& last) {
    // Limits the work to the visible part of the page. With x0 = 0, s = 9 and a visible span of
    // 100 to 200, the steps are 12 to 22, at 108 to 198. If nothing is visible, last ends up below
    // first and the loops don't run.
    first = std::max(0.0, std::ceil((vx0 - x0) / s));
    last = std::min(std::floor((x1 - x0) / s), std::floor((vx1 - x0) / s));
  };
  auto down = [&](double vy0, double vy1, double& first, double& last) {
    // Counts downwards from the page's top, so the upper edge vy1 yields the first step and the
    // lower edge vy0 the last.
    first = std::max(0.0, std::ceil((y1 - vy1) / s));
    last = std::min(std::floor((y1 - y0) / s), std::floor((y1 - vy0) / s));
  };

  if (__TypeSettingOptions::Instance()->LookAndFeel.GridShowOnlyDots.Value()) {
    SL::Matrix t;
    target->GetCTM(&t);
    SL::Matrix back;
    // This return comes before the target's matrix is changed, so there is nothing to restore.
    if (!t.Invert(&back)) return;
    const SL::RectF visible = back.MapRect(
        SL::RectF(0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height)));
    double i0, i1, j0, j1;
    // Widened by one step on each side, so that rounding at the view's border loses no dot;
    // surplus dots are dropped per pixel below.
    across(visible.Left() - s, visible.Right() + s, i0, i1);
    down(visible.Bottom() - s, visible.Top() + s, j0, j1);
    // Dots are placed in view pixels that are mapped through t by hand, which keeps each one
    // exactly one pixel in size at any zoom. The matrix is put back after the loops.
    target->SetCTM(static_cast<const SLMatrix*>(nullptr));
    for (double j = j0; j <= j1; ++j) {
      const double y = y1 - j * s;
      for (double i = i0; i <= i1; ++i) {
        const double x = x0 + i * s;
        const SL::PointF p = t.MapPoint(SL::PointF(static_cast<float>(x), static_cast<float>(y)));
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        const double px = std::trunc(p.x), py = std::trunc(p.y);
        // On a turned page the mapped rectangle covers more than the view, so each dot is checked
        // against the view itself.
        if (px < 0 || py < 0 || px >= size.width || py >= size.height) continue;
        const float fx = static_cast<float>(px), fy = static_cast<float>(py);
        const SLRectF dot{fx, fy, fx + 1.0f, fy + 1.0f};
        target->FillRect(&dot, brush.get());
      }
    }
    target->SetCTM(static_cast<const SLMatrix*>(&t));
    return;
  }

  const SLRectI whole{0, 0, size.width, size.height};
  SLRectF mapped{0.0f, 0.0f, 0.0f, 0.0f};
  // For lines the view's rectangle is mapped back to the page to choose which lines to draw; each
  // chosen line still runs the full width or height of the page.
  view_->MapRectToPage(pageIndex, &whole, &mapped);
  const SL::RectF visible(mapped);
  double i0, i1, j0, j1;
  across(visible.Left(), visible.Right(), i0, i1);
  down(visible.Bottom(), visible.Top(), j0, j1);
  for (double i = i0; i <= i1; ++i) {
    const float x = static_cast<float>(x0 + i * s);
    BL::TransformerPainter::DrawLine(target, SL::PointF(x, static_cast<float>(y0)), SL::PointF(x, static_cast<float>(y1)),
                                     brush, nullptr);
  }
  for (double j = j0; j <= j1; ++j) {
    const float y = static_cast<float>(y1 - j * s);
    BL::TransformerPainter::DrawLine(target, SL::PointF(static_cast<float>(x0), y), SL::PointF(static_cast<float>(x1), y),
                                     brush, nullptr);
  }
}

// Returns true when a guide or the cursor was affected, and then also asks for a redraw. False
// means the event had no effect here: another event type, another button, no guide space, or a
// pointer away from rulers and guides with no drag under way.
bool RulersView::HandleEvent(const BLInputEvent* event) {
  if (!event) return false;
  const SLSizeI size = ViewSize();
  const unsigned page = FocusPage();
  if (event->type != kBLInputButtonDown && event->type != kBLInputButtonUp && event->type != kBLInputPointerMove)
    return false;
  const GuideSpace space = MakeGuideSpace(page);
  if (!space.valid) return false;
  const SLPointI pointer{event->x, event->y};
  const SL::PointF d = PointerToGuide(space, page, pointer);
  // Measured from the top, the form in which horizontal guides are stored and later mapped back by
  // HorzGuideToView.
  const float fromTop = space.height - d.y;

  switch (event->type) {
    case kBLInputButtonDown: {
      if (event->button != kBLInputLeftButton) return false;
      bool started = false;
      // A press on the top ruler starts a new horizontal guide and one on the left ruler a
      // vertical one. The corner belongs to both bands, so a press there starts both at once.
      if (InBand(pointer.x, pointer.y, 0, 0, size.width, kThickness)) {
        horizontal_.dragging = true;
        horizontal_.dragPosition = fromTop;
        started = true;
      }
      if (InBand(pointer.x, pointer.y, 0, 0, kThickness, size.height)) {
        vertical_.dragging = true;
        vertical_.dragPosition = d.x;
        started = true;
      }
      const long h = HitHorzGuide(space, page, pointer.y);
      if (h >= 0) {
        // A guide that is picked up leaves the list and lives only in the drag state. Releasing
        // the button adds it again at its new place or, outside the kept area, leaves it deleted.
        horizontal_.guides.erase(horizontal_.guides.begin() + h);
        horizontal_.dragging = true;
        horizontal_.dragPosition = fromTop;
        started = true;
      }
      const long v = HitVertGuide(space, page, pointer.x);
      if (v >= 0) {
        vertical_.guides.erase(vertical_.guides.begin() + v);
        vertical_.dragging = true;
        vertical_.dragPosition = d.x;
        started = true;
      }
      if (started) view_->ResetSelection();
      // Runs after the drag flags are set, because UpdateCursor looks at them before it looks at
      // the pointer.
      const bool cursor = UpdateCursor(page, pointer);
      if (!started && !cursor) return false;
      view_->Invalidate();
      return true;
    }
    case kBLInputButtonUp: {
      if (event->button != kBLInputLeftButton) return false;
      bool ended = false;
      if (horizontal_.dragging) {
        horizontal_.dragPosition = fromTop;
        // Dropping a guide back on its ruler or outside the view discards it: y = 15 is discarded,
        // y = 16 is kept, and y equal to the view's height is discarded.
        if (pointer.y >= kGuideKeep && pointer.y < size.height) horizontal_.guides.push_back(fromTop);
        // Cleared before UpdateCursor, so the cursor is then chosen by what lies under the pointer
        // and not by the finished drag.
        horizontal_.dragging = false;
        ended = true;
      }
      if (vertical_.dragging) {
        vertical_.dragPosition = d.x;
        if (pointer.x >= kGuideKeep && pointer.x < size.width) vertical_.guides.push_back(d.x);
        vertical_.dragging = false;
        ended = true;
      }
      const bool cursor = UpdateCursor(page, pointer);
      if (!ended && !cursor) return false;
      view_->Invalidate();
      return true;
    }
    default: {
      if (horizontal_.dragging) horizontal_.dragPosition = fromTop;
      if (vertical_.dragging) vertical_.dragPosition = d.x;
      bool cursor = false;
      // While the left button is held the cursor stays as the press set it.
      if (!(event->flags & kBLInputFlagLeftButton)) cursor = UpdateCursor(page, pointer);
      if (!horizontal_.dragging && !vertical_.dragging && !cursor) return false;
      view_->Invalidate();
      return true;
    }
  }
}

// Picks the cursor from the drag in progress or, without one, from the ruler or guide under the
// pointer. Returns false and leaves the cursor alone if there is neither; HandleEvent uses the
// result to decide whether the event counts as handled.
bool RulersView::UpdateCursor(unsigned page, SLPointI point) {
  BLCursorType kind = kBLCursorArrow;
  if (horizontal_.dragging && vertical_.dragging) {
    kind = kBLCursorBothRulers;
  } else if (horizontal_.dragging) {
    kind = kBLCursorTopRuler;
  } else if (vertical_.dragging) {
    kind = kBLCursorLeftRuler;
  } else {
    const SLSizeI size = ViewSize();
    const GuideSpace space = MakeGuideSpace(page);
    // A guide counts like the ruler it came from, so a point where a horizontal and a vertical
    // guide cross shows the same cursor as the corner.
    const bool top =
        InBand(point.x, point.y, 0, 0, size.width, kThickness) || HitHorzGuide(space, page, point.y) >= 0;
    const bool left =
        InBand(point.x, point.y, 0, 0, kThickness, size.height) || HitVertGuide(space, page, point.x) >= 0;
    if (!top && !left) return false;
    kind = top && left ? kBLCursorBothRulers : top ? kBLCursorTopRuler : kBLCursorLeftRuler;
  }
  // Without the hub or its cursor service no kind is set; the choice stands.
  Ptr<BLCursor> cursor;
  try {
    const auto hub = SP::GetServiceAs<BLService>("BLService");
    BLCursor* raw = nullptr;
    if (hub) hub->GetBLCursor(&raw);
    cursor = Ptr<BLCursor>::Attach(raw);
  } catch (const ServiceObjectException&) {
  }
  if (cursor) cursor->SetCursor(kind);
  return true;
}

}  // namespace pdview
