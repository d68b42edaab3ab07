// Painting of the book: the resting pages with their stacks and spine
// shades, and while a leaf turns its flat part, the curl's shadow, the flap
// with the leaf's other page and the shade on the page uncovered beneath.
// Nothing lasts between frames: every render object is made per call.
#include <cmath>

#include "FlipperDraw.h"
#include "ZUVI/Page.h"
#include "graphics/internal/Geometry.h"
#include "service-common/ServiceProviderClient.h"

namespace {

using flip::Ptr;

// These are 32-bit colours with alpha in the top byte: kShade is black at 0x2F of 255, and kClear
// is the same black at alpha 0, so a gradient between them changes only in opacity.
constexpr uint32_t kPaper = 0xFFFFFFFFu;
constexpr uint32_t kStackEdge = 0xFFEFEFEFu;
constexpr uint32_t kOutline = 0xFFABABABu;
constexpr uint32_t kShade = 0x2F000000u;
constexpr uint32_t kClear = 0x00000000u;
constexpr float kHairline = 0.0f;
constexpr float kShadeWidth = 50.0f;      // spine shade and highlight
constexpr float kBeneathDarkWidth = 100.0f;
// The stack's outer edge is shorter than the page by this share of its width at each end: a stack
// 10 wide begins about 3.25 below the page's top and stops 3.25 above its bottom.
constexpr float kStackSlant = 0.3249197f;  // tan 18 degrees
constexpr float kOuterEpsilon = 0.0001f;
constexpr float kCurlShadowShift = -3.0f;
constexpr float kFlapShift = -2.0f;
// With kNearlyFullTurn this bounds the angles that count as unrotated: just above 0, or just below
// 2 pi.
constexpr float kUnrotated = 1.1920929e-7f;
constexpr double kNearlyFullTurn = 6.283185187970297;
constexpr double kPi = 3.141592653589793;
constexpr float kHighlightReach = 50.0f;

const GGradientStop kS1[] = {{0.0f, kClear}, {1.0f, kShade}};
const GGradientStop kS2[] = {{0.0f, kShade}, {1.0f, kClear}};
// Painted from -50 to 100 across the fold, so the stop at a third of those 150 units falls at 0,
// on the fold. kS4 mirrors it from -100 to 50, where two thirds falls at 0. A change to
// kShadeWidth or kBeneathDarkWidth needs new stops in both.
const GGradientStop kS3[] = {{0.0f, kClear}, {0.33333334f, kShade}, {1.0f, kShade}};
const GGradientStop kS4[] = {{0.0f, kShade}, {0.6666667f, kShade}, {1.0f, kClear}};

struct Painter {
  Ptr<RenderService> service;
  Ptr<GRenderTarget> target;

  Ptr<GGeometry> Geometry() const {
    GGeometry* raw = nullptr;
    service->CreateGeometry(&raw);
    return Ptr<GGeometry>::Attach(raw);
  }
  Ptr<GBrush> Solid(uint32_t argb) const {
    GBrush* raw = nullptr;
    service->CreateSolidBrushARGB(argb, &raw);
    return Ptr<GBrush>::Attach(raw);
  }
  void Gradient(const SLRectF& rect, const GGradientStop* stops, uint32_t count, SLPointF start, SLPointF end) const {
    const GLinearGradientAttrs attrs{stops, count, start, end, false, false};
    GGradient* raw = nullptr;
    service->CreateLinearGradient(&attrs, &raw);
    _FillRectWithGradient(service, target, rect, Ptr<GGradient>::Attach(raw));
  }
};

SL::PointF Mid(const SL::PointF& a, const SL::PointF& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

}  // namespace

namespace flip {

// Beyond 50 units t stays at 1, giving white with alphas 127 and 15. At r = 25, t is 0.5: the grey
// is 127 and the alphas are 95 and 7. At r = 0 both colours are black, with alphas 63 and 0.
void FlapHighlightColours(float r, uint32_t* c0, uint32_t* c1) {
  const float t = r > kHighlightReach ? 1.0f : r / kHighlightReach;
  const uint32_t g = static_cast<uint32_t>(static_cast<int>(t * 255)) & 0xFFu;
  const uint32_t a0 = static_cast<uint32_t>(static_cast<int>((t * 0.25f + 0.25f) * 255));
  const uint32_t a1 = static_cast<uint32_t>(static_cast<int>(t * 0.06f * 255));
  const uint32_t grey = (g << 16) | (g << 8) | g;
  *c0 = (a0 << 24) | grey;
  *c1 = (a1 << 24) | grey;
}

}  // namespace flip

// Pairs a push with a pop for one C++ scope, so clips and transforms set inside end there, also on
// an early return or an exception. Scopes must nest; the inner braces in DrawBook decide how long
// each clip holds.
GStateScope::GStateScope(Ptr<GRenderTarget> target) : m_Target(std::move(target)) { m_Target->PushState(); }
GStateScope::~GStateScope() { m_Target->PopState(); }

// The brush is created with the transform the target has now, so the gradient's points are meant
// in the same local coordinates as rect. Set the transform before calling.
void _FillRectWithGradient(Ptr<RenderService> service, Ptr<GRenderTarget> target, const SLRectF& rect,
                           Ptr<GGradient> gradient) {
  SLMatrix ctm{1, 0, 0, 1, 0, 0};
  target->GetCTM(&ctm);
  GBrush* raw = nullptr;
  service->CreateGradientBrush(gradient.get(), 1.0f, &ctm, &raw);
  const auto brush = Ptr<GBrush>::Attach(raw);
  target->FillRect(&rect, brush.get());
}

void Flipper::Draw(Ptr<GRenderTarget> target, uint8_t flags) {
  FreeUnusedPageCaches();
  if (m_RightToLeft)
    DrawR2L(std::move(target), flags);
  else
    DrawL2R(std::move(target), flags);
}

void Flipper::DrawL2R(Ptr<GRenderTarget> target, uint8_t flags) { DrawBook(std::move(target), flags, false); }
void Flipper::DrawR2L(Ptr<GRenderTarget> target, uint8_t flags) { DrawBook(std::move(target), flags, true); }

// Paints back to front: resting pages, the leaf's flat part, the curl's shadow, the flap, then the
// shade on the uncovered page. The order matters, because the later layers cover parts of the
// earlier ones.
void Flipper::DrawBook(Ptr<GRenderTarget> target, uint8_t flags, bool rightToLeft) {
  Painter paint{SP::GetServiceAs<RenderService>("RenderService"), target};
  // Thrown before any state is pushed, so the target is left as it came.
  if (!paint.service) throw ServiceObjectException(flip::kNotInitialized, L"Not initialized", "Flipper::Draw");
  const float W = m_MaxPageSize.width, H = m_MaxPageSize.height, h = H / 2;
  const auto pageRect = paint.Geometry();
  const SLRectF cell{0, 0, W, H};
  pageRect->Rectangle(&cell);
  const auto paper = paint.Solid(kPaper), edge = paint.Solid(kStackEdge), outline = paint.Solid(kOutline);

  GStateScope book(target);
  target->ScaleCTM(m_Zoom, m_Zoom);
  // From here units are book units with the origin at the middle of the spine: x runs from -W to
  // W, y from -h at the top to h at the bottom.
  target->TranslateCTM(W, h);

  // Left and right in the members follow reading order, not the screen: in a right-to-left book
  // m_LeftPage is painted on the right half. The locals from here on name screen sides.
  const int32_t leftResting = rightToLeft ? m_RightPage : m_LeftPage;
  const int32_t rightResting = rightToLeft ? m_LeftPage : m_RightPage;
  const float leftStack = rightToLeft ? m_RightStackWidth : m_LeftStackWidth;
  const float rightStack = rightToLeft ? m_LeftStackWidth : m_RightStackWidth;
  const bool turning = m_TurnDirection == flip::kTurnForward || m_TurnDirection == flip::kTurnBackward;
  const bool forward = m_TurnDirection == flip::kTurnForward;
  // The half the leaf is lifted from: right for a forward turn in a left-to-right book, left for a
  // backward one, and the reverse in a right-to-left book.
  const bool turnLeftSide = turning && (forward == rightToLeft);
  const int32_t front = forward ? m_TurnRightFace : m_TurnLeftFace;
  const int32_t back = forward ? m_TurnLeftFace : m_TurnRightFace;
  const int32_t opposite = forward ? m_LeftPage : m_RightPage;

  const auto spineShade = [&](bool leftSide) {
    if (leftSide)
      paint.Gradient({W - kShadeWidth, 0, W, H}, kS1, 2, {W - kShadeWidth, 0}, {W, 0});
    else
      paint.Gradient({0, 0, kShadeWidth, H}, kS2, 2, {0, 0}, {kShadeWidth, 0});
  };
  // The stack's edge lies outside the page, so it is filled before the clip to the page's half is
  // set.
  const auto restingPage = [&](int32_t page, float stack, bool leftSide) {
    if (!Exists(page)) return;
    const float outer = leftSide ? -W : W, s = leftSide ? -stack : stack;
    const auto stackEdge = paint.Geometry();
    const SLPointF p0{outer, -h}, p1{outer + s, -h + stack * kStackSlant}, p2{outer + s, h - stack * kStackSlant},
        p3{outer, h};
    stackEdge->BeginFigure(&p0);
    stackEdge->LineTo(&p1);
    stackEdge->LineTo(&p2);
    stackEdge->LineTo(&p3);
    stackEdge->EndFigureClose();
    target->FillGeometry(stackEdge.get(), edge.get());
    GStateScope slot(target);
    const SLRectF clip = leftSide ? SLRectF{-W, -h, 0, h} : SLRectF{0, -h, W, h};
    target->ClipRect(&clip);
    target->TranslateCTM(leftSide ? -W : 0, -h);
    target->FillGeometry(pageRect.get(), paper.get());
    DrawPage(page, target, flags);
    // The half a leaf turns from gets no spine shade here; the leaf's flat part paints its own
    // below.
    if (!(turning && turnLeftSide == leftSide)) spineShade(leftSide);
    target->SetStrokeAdjustment(false);
    target->StrokeGeometry(pageRect.get(), outline.get(), kHairline, nullptr);
  };
  restingPage(leftResting, leftStack, true);
  restingPage(rightResting, rightStack, false);

  if (!turning) return;

  const float xO = turnLeftSide ? -W : W;
  const bool pastHalf = double(m_TurnAngle) >= kPi;
  // Tells which way the fold frame's x axis points: at +1 positive x leads from the fold towards
  // the flat part, at -1 away from it. The frame turns by half of m_TurnAngle, so from pi onwards
  // its x axis points the other way across the page and the sign swaps.
  const float f = (turnLeftSide && !pastHalf) || (!turnLeftSide && pastHalf) ? 1.0f : -1.0f;
  const SL::PointF jb = Mid(m_CurlBottomFrontCtl, m_CurlBottomBackCtl);
  const SL::PointF jt = Mid(m_CurlTopBackCtl, m_CurlTopFrontCtl);
  const SL::PointF foldCentre = Mid(m_FoldBottom, m_FoldTop);
  // Long enough to cover the fold after foldFrame's shift along it. With W 600 and H 800, D is
  // 2000 and the largest shift is -1200, so the band still reaches 800 past the fold's centre,
  // more than half the page's diagonal of 500.
  const float D = static_cast<float>(2 * std::sqrt(double(W) * W + double(H) * H));
  // Half the way the picked point has been pulled, so the shadow widens as the leaf is lifted:
  // from (600, 400) to (200, 100) is 500, which gives 250.
  const float L = std::hypot(m_PickPoint.x - m_PullTarget.x, m_PickPoint.y - m_PullTarget.y) / 2;
  const float cellX = turnLeftSide ? -W : 0;

  // Outlines the leaf's part still lying flat, from the curl to the inner edge xi. An xi of 0
  // stops at the spine; -xO carries the outline across the facing page.
  const auto flatOutline = [&](float xi) {
    const auto g = paint.Geometry();
    g->BeginFigure(&jb);
    g->ConicCurveTo(&m_CurlBottomFrontCtl, &m_CurlBottom);
    const SLPointF outerBottom{xO, h}, innerBottom{xi, h}, innerTop{xi, -h}, outerTop{xO, -h};
    // When the fold ends on the outer edge instead of the bottom edge, the outer bottom corner has
    // not been lifted and still belongs to the flat part. The top corner is handled alike.
    if (std::fabs(m_FoldBottom.x - xO) <= kOuterEpsilon) g->LineTo(&outerBottom);
    g->LineTo(&innerBottom);
    g->LineTo(&innerTop);
    if (std::fabs(m_FoldTop.x - xO) <= kOuterEpsilon) g->LineTo(&outerTop);
    g->LineTo(&m_CurlTop);
    g->ConicCurveTo(&m_CurlTopFrontCtl, &jt);
    g->EndFigureClose();
    return g;
  };
  // Puts the origin on the fold with y along it. A page folded over turns by twice the angle of
  // its crease, hence half of m_TurnAngle. The shift runs along the fold and leaves the colours
  // unchanged, since the gradients vary in x only.
  const auto foldFrame = [&](float shift) {
    target->TranslateCTM(foldCentre.x, foldCentre.y);
    target->RotateCTM(m_TurnAngle / 2);
    target->TranslateCTM(0, shift * h);
  };
  const auto insideOuter = [&](const SL::PointF& p) { return turnLeftSide ? p.x > -W : p.x < W; };

  if (Exists(front)) {
    const auto flat = flatOutline(0);
    {
      GStateScope layer(target);
      target->SetStrokeAdjustment(false);
      target->ClipGeometry(flat.get());
      {
        GStateScope face(target);
        target->TranslateCTM(cellX, -h);
        target->FillGeometry(pageRect.get(), paper.get());
        DrawPage(front, target, flags);
        spineShade(turnLeftSide);
      }
      target->StrokeGeometry(flat.get(), outline.get(), kHairline, nullptr);
    }
    GStateScope shadow(target);
    target->SetStrokeAdjustment(false);
    // The shadow may fall across the spine onto the facing page, but only if there is one;
    // otherwise it would darken the empty half.
    const auto reach = flatOutline(Exists(opposite) ? -xO : 0);
    target->ClipGeometry(reach.get());
    foldFrame(kCurlShadowShift);
    if (f > 0)
      paint.Gradient({-L, -D, L, D}, kS2, 2, {0, 0}, {L, 0});
    else
      paint.Gradient({-L, -D, L, D}, kS1, 2, {-L, 0}, {0, 0});
  }

  if (Exists(back)) {
    GStateScope layer(target);
    target->SetStrokeAdjustment(false);
    const auto flap = paint.Geometry();
    flap->BeginFigure(&jb);
    flap->ConicCurveTo(&m_CurlBottomBackCtl, &m_FlapCurlBottom);
    // A corner at or beyond the outer edge is left out, so the flap can have three corners or
    // fewer instead of four.
    if (insideOuter(m_FlapBottomCorner)) flap->LineTo(&m_FlapBottomCorner);
    if (insideOuter(m_FlapTopCorner)) flap->LineTo(&m_FlapTopCorner);
    flap->LineTo(&m_FlapCurlTop);
    flap->ConicCurveTo(&m_CurlTopBackCtl, &jt);
    flap->EndFigureClose();
    target->FillGeometry(flap.get(), paper.get());
    // This clip stays on for the page, the outline and the highlight, so none of them spills past
    // the flap.
    target->ClipGeometry(flap.get());
    {
      GStateScope face(target);
      const SL::PointF corner = Mid(m_FlapBottomCorner, m_FlapTopCorner);
      // Hangs the page by the middle of its outer edge: that point goes to the middle of the
      // flap's corners, then the page turns about it. For a leaf from the left half the cell
      // starts at -W, which puts its right edge there.
      target->TranslateCTM(corner.x, corner.y);
      target->RotateCTM(m_TurnAngle);
      target->TranslateCTM(cellX, -h);
      // An unrotated page needs no blending between pixels; a rotated one is drawn with linear
      // interpolation.
      const bool flat = m_TurnAngle < kUnrotated || double(m_TurnAngle) > kNearlyFullTurn;
      target->SetInterpolationMode(flat ? GInterpolationMode_Nearest : GInterpolationMode_Linear);
      DrawPage(back, target, flags);
    }
    target->StrokeGeometry(flap.get(), outline.get(), kHairline, nullptr);
    // The place where the picked point ends when the leaf is fully over: a pick at (600, 400) on
    // the right with W 600 ends at (-600, 400).
    const SL::PointF q(m_PickPoint.x + (turnLeftSide ? 2 * W : -2 * W), m_PickPoint.y);
    uint32_t c0 = 0, c1 = 0;
    flip::FlapHighlightColours(std::hypot(m_PullTarget.x - q.x, m_PullTarget.y - q.y), &c0, &c1);
    foldFrame(kFlapShift);
    if (f > 0) {
      const GGradientStop stops[] = {{0.0f, c0}, {1.0f, c1}};
      paint.Gradient({-kHighlightReach, -D, kHighlightReach, D}, stops, 2, {0, 0}, {kHighlightReach, 0});
    } else {
      // The stops are swapped with the direction, so c0 stays at the fold in both branches.
      const GGradientStop stops[] = {{0.0f, c1}, {1.0f, c0}};
      paint.Gradient({-kHighlightReach, -D, kHighlightReach, D}, stops, 2, {-kHighlightReach, 0}, {0, 0});
    }
  }

  // The page itself was already painted as a resting page; this adds only the shade beside the
  // fold, clipped to the area between the curl and the outer edge.
  const int32_t beneath = forward ? m_RightPage : m_LeftPage;
  if (Exists(beneath)) {
    GStateScope layer(target);
    target->SetStrokeAdjustment(false);
    const SLRectF whole{-W, -h, W, h};
    target->ClipRect(&whole);
    const auto uncovered = paint.Geometry();
    const SLPointF outerBottom{xO, h}, outerTop{xO, -h};
    uncovered->BeginFigure(&jb);
    uncovered->ConicCurveTo(&m_CurlBottomFrontCtl, &m_CurlBottom);
    uncovered->LineTo(&outerBottom);
    uncovered->LineTo(&outerTop);
    uncovered->LineTo(&m_CurlTop);
    uncovered->ConicCurveTo(&m_CurlTopFrontCtl, &jt);
    uncovered->EndFigureClose();
    target->ClipGeometry(uncovered.get());
    foldFrame(kFlapShift);
    if (f > 0)
      paint.Gradient({-kShadeWidth, -D, kBeneathDarkWidth, D}, kS3, 3, {-kShadeWidth, 0}, {kBeneathDarkWidth, 0});
    else
      paint.Gradient({-kBeneathDarkWidth, -D, kShadeWidth, D}, kS4, 3, {-kBeneathDarkWidth, 0}, {kShadeWidth, 0});
  }
}

// Expects the origin at the top left of the page's cell in book units. A page without a node or
// view is skipped, which leaves the blank paper the caller has filled.
void Flipper::DrawPage(int page, Ptr<GRenderTarget> target, uint8_t flags) {
  Ptr<BLPageView> view;
  {
    // The lock covers the lookup alone. The view is held by its own Ptr, so drawing goes on
    // without blocking others who use m_PageNodes.
    std::lock_guard lock(m_PageNodesLock);
    const auto it = m_PageNodes.find(page);
    if (it == m_PageNodes.end() || !it->second) return;
    view = it->second->m_PageView;
  }
  if (!view) return;
  GStateScope scope(target);
  // Takes the book's zoom out again, because the page box and matrix below already include it.
  // Offsets from here on are device pixels.
  target->ScaleCTM(1 / m_Zoom, 1 / m_Zoom);
  _PDPageRec* raw = nullptr;
  if (m_Document->GetPage(static_cast<unsigned>(page), &raw) != 0 || !raw) return;
  const ZUVI::Page handle(raw, true);
  const SL::RectF box = handle.GetDevSpacePageBox(m_Zoom, m_Rotation, flip::kScreenDpi);
  const float bw = std::fabs(box.x2 - box.x1), bh = std::fabs(box.y2 - box.y1);
  // Centres a page smaller than the largest one: at zoom 0.5, a largest width of 600 and a box 260
  // wide give a dx of 20.
  const float dx = (m_Zoom * m_MaxPageSize.width - bw) * 0.5f, dy = (m_Zoom * m_MaxPageSize.height - bh) * 0.5f;
  target->TranslateCTM(dx, dy);
  // The flag is true when the page fills its cell to within one pixel on every side.
  view->Draw(target.get(), dx <= 1.0f && dy <= 1.0f);
  view->DrawAnnots(target.get(), flags);
  // Applied after the view and annotations have drawn in device space, so the listener gets a
  // target whose coordinates are the page's own. The scope undoes it on return.
  const SL::Matrix matrix = handle.GetPageToDevSpaceMatrix(m_Zoom, m_Rotation, flip::kScreenDpi);
  target->ConcatCTM(&matrix);
  if (m_Listener) m_Listener->OnDrawPageView(static_cast<unsigned>(page), target.get());
}
