/*
 * Paints one page's thumbnail with its frames and wraps it in a cell with a number label and mouse
 * tracking. A change of focus, size or picture asks for a paint, which is posted to the main
 * thread and merged with others still waiting. The paint gets a render target for the view,
 * strokes the frames and asks the builder for the picture; while there is none it draws the
 * progress ring. The builder receives a weak reference to the drawing object, through which it can
 * ask for another paint. The cell turns pointer movement into focus and passes clicks through the
 * page view to the controller.
 */
#include "PageView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "main-queue/MainQueue.h"
#include "pk/Event.h"
#include "pk/Graphics.h"
#include "pk/RunLoop.h"
#include "pk/TableView.h"
#include "pk/Text.h"
#include "service-common/ServiceProviderClient.h"

namespace UI {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr int32_t kNotInitialized = 2;
constexpr double kPageBorder = 2.0;
constexpr double kNoFontLabelWidth = 20;
constexpr double kNoFontLabelHeight = 28;
constexpr const char* kLabelFont = "Helvetica";
constexpr double kNsPerSecond = 1e9;
constexpr float kDotHalf = 2;
constexpr float kInnerLineWidth = 1;
constexpr float kOpaque = 1;
constexpr int kDots = 5;
// The ring's dots: their phase shifts and their angle pads.
constexpr double t_shift[kDots] = {-0.8, -0.4, 0.0, 0.4, 0.8};
constexpr double a_pad[kDots] = {-0.4, -0.2, 0.0, 0.2, 0.4};
constexpr double kSpread = 0.7999999999999999;

[[noreturn]] void Raise(const char* step) {
  throw ServiceObjectException(kNotInitialized, L"Not initialized", step, __FILE__, __LINE__);
}

// Cuts toward zero: 2.9 gives 2 and -0.5 gives 0. The value must fit an int32_t.
int32_t Trunc(double v) { return int32_t(std::trunc(v)); }

// The slot of a colour in the brush cache; -1 for a colour without one.
int BrushSlot(uint32_t argb) {
  // The numbers index brushes_, so a further cached colour needs both a case here and room in that
  // array. A colour without a slot makes _StrokeRect raise.
  switch (argb) {
    case kActivePageFrame: return 0;
    case kPointerPageFrame: return 1;
    case kPageFrame: return 2;
    case kInnerLine: return 3;
    case kRingPageArea: return 4;
    default: return -1;
  }
}

// Ends the paint whichever way a step is left.
class ScopedRender {
 public:
  explicit ScopedRender(GRenderTarget* target) : target_(target) { target_->BeginPaint(); }
  ~ScopedRender() {
    // The destructor may run while another exception unwinds, and one leaving it would end the
    // program.
    try {
      target_->EndPaint();
    } catch (...) {
      // A paint that cannot finish shows nothing new; the next one starts over.
    }
  }
  ScopedRender(const ScopedRender&) = delete;
  ScopedRender& operator=(const ScopedRender&) = delete;

 private:
  GRenderTarget* target_;
};

// The small Helvetica; null when no font answers.
ui::Ref<pk::Font> LabelFont() { return pk::Font::WithName(kLabelFont, pk::kSmallSystemFontSize); }

// Lets a text cell measure the string in the label font. Without a font, or for empty text, the
// fixed 20 by 28 is used.
pk::Size LabelSize(const std::u16string& text) {
  ui::Ref<pk::Font> font = LabelFont();
  if (!font || text.empty()) return {kNoFontLabelWidth, kNoFontLabelHeight};
  ui::Ref<pk::Cell> cell = pk::Cell::InitTextCell(text);
  cell->SetFont(font.get());
  return cell->CellSize();
}

}  // namespace

// Nanoseconds to seconds: 2,500,000,000 gives 2.5.
double ProgressRingClock() { return double(MainQueueNow()) / kNsPerSecond; }

double _PageBorder() { return kPageBorder; }

double _PageLableHeight() {
  if (!LabelFont()) return kNoFontLabelHeight;
  return LabelSize(u"0").height;
}

// ---- the ring ----

ProgressRing::ProgressRing(uint32_t argb) {
  // Without the service brush_ stays empty, and _DrawProgressRing then draws nothing.
  render_ = _GetGS();
  if (!render_) return;
  GBrush* raw = nullptr;
  render_->CreateSolidBrushARGB(argb, &raw);
  brush_ = Ptr<GBrush>::Attach(raw);
}

Ptr<RenderService> ProgressRing::_GetGS() {
  if (!render_) render_ = SP::GetServiceAs<RenderService>("RenderService");
  return render_;
}

// Places the five dots for time t, which wraps at kRingPeriod; a negative or non-finite time
// counts as 0. At t = 0 the middle dot has u = -1.3, so its angle is (-1.95 + 0.011) * 0.8, about
// -1.55, which puts it almost exactly one radius from the centre toward larger y.
void ProgressRing::DotCentres(SLPointF centre, float radius, double t, SLPointF out[5]) {
  double T = std::isfinite(t) && t > 0 ? std::fmod(t, kRingPeriod) : 0;
  const double s = 2 * T - 1.3;
  for (int i = 0; i < kDots; ++i) {
    const double u = t_shift[i] + s;
    // The cosine makes the speed vary: the bracket's slope, 1.5 - 1.2 * sin(1.2 * u), stays
    // between 0.3 and 2.7, so the dots slow down and hurry on but do not turn back within a
    // period.
    const float a = float((1.5 * u + std::cos(1.2 * u)) * kSpread + a_pad[i]);
    // Both terms are subtracted, so angle 0 lies on the side of smaller x.
    out[i] = SLPointF{centre.x - std::cos(a) * radius, centre.y - std::sin(a) * radius};
  }
}

void ProgressRing::_DrawProgressRing(GRenderTarget* target, GBrush* brush, SLPointF centre, float radius,
                                     double t) const {
  if (!target || !brush) return;
  SLPointF dots[kDots];
  DotCentres(centre, radius, t, dots);
  for (const SLPointF& d : dots) {
    // The box reaches 2 to each side of the centre, which gives a dot 4 across.
    const SLRectF box{d.x - kDotHalf, d.y - kDotHalf, d.x + kDotHalf, d.y + kDotHalf};
    target->FillEllipse(&box, brush);
  }
}

// ---- the drawing ----

PageViewInternalImplementation::PageViewInternalImplementation(uint32_t page, const IPagePreviewBuilder* builder,
                                                               std::function<uint32_t()> active)
    : page_(page), builder_(builder), active_(std::move(active)) {}

// Does nothing until Initialize has supplied the callbacks.
void PageViewInternalImplementation::InvalidatePageView() const {
  if (params_ && params_->invalidate) params_->invalidate();
}

void PageViewInternalImplementation::Initialize(std::unique_ptr<IViewDrawer::ViewDrawerInitializeParams> params) {
  params_ = std::move(params);
}

// The pointer wins over the active page: a focused active page shows the pointer colour.
uint32_t PageViewInternalImplementation::FrameColor(bool focused) const {
  if (focused) return kPointerPageFrame;
  if (active_ && active_() == page_) return kActivePageFrame;
  return kPageFrame;
}

// Does nothing before Initialize, for a hidden page, or when called again from inside a running
// draw; drawing_ guards against the last. No exception leaves it, so the flag is cleared on every
// way out.
void PageViewInternalImplementation::Draw(bool focused) {
  if (!params_ || !params_->invalidate || !params_->drawContext || drawing_ || !visible_) return;
  drawing_ = true;
  passes_ = 0;
  try {
    if (!render_) render_ = SP::GetServiceAs<RenderService>("RenderService");
    const DrawContext context = params_->drawContext();
    // A lost target is made again once; a pass never loops.
    for (int pass = 0; pass < kMaxDrawPasses; ++pass) {
      ++passes_;
      try {
        _CompleteRenderTarget(context);
      } catch (const ServiceObjectException&) {
        // Without a target there is nothing to draw on, and trying again at once would not help.
        break;
      }
      try {
        _DrawPass(context, focused);
      } catch (const ServiceObjectException& e) {
        // Only a lost target is dropped, which sends the loop into another pass. After any other
        // service error the target stays and the loop ends below.
        if (e.GetCode() == kRenderTargetLost) target_ = {};
      }
      if (target_) break;
    }
  } catch (...) {
    // Anything else ends the pass; the next draw starts over.
  }
  drawing_ = false;
}

void PageViewInternalImplementation::_CompleteRenderTarget(const DrawContext& context) {
  // A target draws at the scale its view had when it was made.
  const float ratio = context.view ? context.view->GetBackingScale() : 1.0f;
  // Kept from draw to draw while the scale is unchanged; a view that moves from a display of scale
  // 1 to one of scale 2 gets a new target.
  if (target_ && ratio == targetRatio_) return;
  target_ = {};
  GRenderTarget* raw = nullptr;
  if (render_ && context.view) render_->CreateNSViewRenderTarget(context.view, GRuntimeMode_Software, &raw);
  target_ = Ptr<GRenderTarget>::Attach(raw);
  targetRatio_ = ratio;
  // Reached with no view, no render service or a failed creation. Draw catches this and gives up
  // until the next paint.
  if (!target_) Raise("_CompleteRenderTarget");
}

void PageViewInternalImplementation::_DrawPass(const DrawContext& context, bool focused) {
  // Declared before the paint so that it is destroyed after it: ScopedRender keeps only the bare
  // pointer and still needs it for EndPaint.
  const Ptr<GRenderTarget> target = target_;
  ScopedRender paint(target.get());
  // The pass starts at the identity in view points (the device scale on a
  // device-sized target): that is what the drawing resets to.
  target->GetCTM(&identity_);
  const SLRectI b = context.frame;
  _StrokeRect(SLRectF{float(b.left), float(b.top), float(b.right), float(b.bottom)}, FrameColor(focused),
              kFrameStroke);
  _StrokeRect(SLRectF{float(b.left + kFrameBand), float(b.top + kFrameBand), float(b.right - kFrameBand),
                      float(b.bottom - kFrameBand)},
              kInnerLine, kInnerLineWidth);
  const SLRectI p{b.left + kPictureInset, b.top + kPictureInset, b.right - kPictureInset, b.bottom - kPictureInset};
  // Pictures are asked for in device pixels.
  const double ratio = targetRatio_ > 0 ? targetRatio_ : 1.0;
  // An area of 150 by 200 points at scale 2 asks for a picture of 300 by 400 pixels.
  const SLSizeI size{int32_t(std::lround(std::abs(p.right - p.left) * ratio)),
                     int32_t(std::lround(std::abs(p.bottom - p.top) * ratio))};
  Ptr<GBitmap> bitmap;
  // An area without extent is not requested; it falls through to the ring, which has its own
  // minimum size.
  if (builder_ && size.width > 0 && size.height > 0)
    bitmap = builder_->GetPageBitmapByIndex(page_, size, weak_from_this());
  if (bitmap)
    _DrawBitmap(p, bitmap.get());
  else
    _DrawProgressRing(p);
}

// Makes each brush on first use and keeps it. Brushes come from the render service, not from the
// target, so they are not rebuilt when the target is replaced.
Ptr<GBrush> PageViewInternalImplementation::_GetBrushByColor(uint32_t argb) {
  const int slot = BrushSlot(argb);
  if (slot < 0) return {};
  if (!brushes_[slot] && render_) {
    GBrush* raw = nullptr;
    render_->CreateSolidBrushARGB(argb, &raw);
    brushes_[slot] = Ptr<GBrush>::Attach(raw);
  }
  return brushes_[slot];
}

void PageViewInternalImplementation::_StrokeRect(const SLRectF& rect, uint32_t argb, float width) {
  const Ptr<GBrush> brush = _GetBrushByColor(argb);
  // Raising leaves the whole pass; ScopedRender still ends the paint and Draw catches the
  // exception.
  if (!brush) Raise("_StrokeRect");
  target_->StrokeRect(&rect, brush.get(), width, nullptr);
}

void PageViewInternalImplementation::_RenderTargetSetIdentityCTM() { target_->SetCTM(&identity_); }

// Stretches the picture over the area with a separate scale for each axis: 300 by 400 pixels in
// 150 by 200 points gives 0.5 both ways. An empty bitmap raises, which also keeps the divisions
// below from dividing by zero.
void PageViewInternalImplementation::_DrawBitmap(const SLRectI& p, GBitmap* bitmap) {
  if (!bitmap) Raise("_DrawBitmap");
  SLSizeI size{0, 0};
  bitmap->GetSize(&size);
  if (size.width <= 0 || size.height <= 0) Raise("_DrawBitmap");
  // Puts back the transform read at the start of the pass, so that the offset and scale below do
  // not build on earlier ones.
  _RenderTargetSetIdentityCTM();
  target_->TranslateCTM(float(std::min(p.left, p.right)), float(std::min(p.top, p.bottom)));
  target_->ScaleCTM(float(std::abs(p.right - p.left)) / float(size.width),
                    float(std::abs(p.bottom - p.top)) / float(size.height));
  target_->SetInterpolationMode(GInterpolationMode_HighQuality);
  target_->DrawBitmap(bitmap, kOpaque);
}

void PageViewInternalImplementation::_DrawRectForProgressRing(const SLRectF& rect) {
  const Ptr<GBrush> brush = _GetBrushByColor(kRingPageArea);
  if (!brush) Raise("_DrawRectForProgressRing");
  target_->FillRect(&rect, brush.get());
}

void PageViewInternalImplementation::_DrawProgressRing(const SLRectI& p) {
  const int32_t minX = std::min(p.left, p.right), maxX = std::max(p.left, p.right);
  const int32_t minY = std::min(p.top, p.bottom), maxY = std::max(p.top, p.bottom);
  // Too small for the ring: only the frames already stroked are shown.
  if (maxX - minX < kRingMinExtent || maxY - minY < kRingMinExtent) return;
  _RenderTargetSetIdentityCTM();
  target_->Clear(kPageFrame);
  _DrawRectForProgressRing(SLRectF{float(minX), float(minY), float(maxX), float(maxY)});
  target_->TranslateCTM(float(minX), float(minY));
  // Made on first need and kept for later paints.
  if (!ring_ && render_) ring_ = std::make_unique<ProgressRing>(kRingColor);
  if (!ring_) return;
  // The centre is given in the translated space with P's offset once more:
  // the ring sits that far right of and below the middle of P.
  const SLPointF centre{float(minX + (maxX - minX) / 2), float(minY + (maxY - minY) / 2)};
  // The dots' positions follow from the clock alone, so no animation state is stored and each
  // repaint shows the current moment.
  ring_->_DrawProgressRing(target_.get(), ring_->Brush(), centre, kRingRadius, ProgressRingClock());
}

// The drawing object must be owned by a shared_ptr, because _DrawPass hands out weak_from_this to
// the builder.
PageViewImpl::PageViewImpl(uint32_t page, const IPagePreviewBuilder* builder, std::function<uint32_t()> active)
    : impl_(std::make_shared<PageViewInternalImplementation>(page, builder, std::move(active))) {}

void PageViewImpl::InitializeViewDrawer(std::unique_ptr<IViewDrawer::ViewDrawerInitializeParams>&& params) const {
  impl_->Initialize(std::move(params));
}

// Both overloads ignore the rectangle passed in; the drawing asks the drawContext callback for the
// current bounds.
void PageViewImpl::DrawView(const SLRectI&) const { impl_->Draw(false); }

void PageViewImpl::DrawView(const SLRectI&, signed char focused) const { impl_->Draw(focused != 0); }

// ---- the page view ----

ui::Ref<PageView> PageView::initWithPageIdex(uint32_t page, pk::Rect frame, PageViewControllerProtocol* controller,
                                             const IPagePreviewBuilder* builder) {
  // Gives an empty reference without a page, controller or builder. The controller and the builder
  // are kept as bare pointers, so both must outlive the view's use of them.
  if (page == kNoPage || !controller || !builder) return {};
  auto view = ui::Ref<PageView>::Adopt(new PageView());
  view->controller_ = controller;
  // The callbacks hold the view by a bare pointer: a counted reference would form a cycle, as the
  // view owns the object that stores them.
  PageView* self = view.get();
  view->impl_ = std::make_unique<PageViewImpl>(page, builder, [self]() -> uint32_t {
    return self->controller_ ? self->controller_->activePageIndex() : kNoPage;
  });
  auto params = std::make_unique<IViewDrawer::ViewDrawerInitializeParams>();
  params->invalidate = [self] { self->OnReady2Build(); };
  params->drawContext = [self] { return DrawContext{self, self->DrawBounds()}; };
  view->impl_->InitializeViewDrawer(std::move(params));
  view->SetFrame(frame);
  return view;
}

// The flag goes false before anything is torn down, so a posted paint that still finds it turns
// back too.
PageView::~PageView() {
  *alive_ = false;
  impl_.reset();
}

// A paint presents its pixels to the window at once, so it runs from the
// loop rather than inside the window's own drawing.
void PageView::OnReady2Build() {
  SetNeedsDisplay(true);
  // Several requests before the posted paint runs lead to a single paint.
  if (paintPending_) return;
  paintPending_ = true;
  // Not held: a view that goes before its paint ran is not painted.
  std::weak_ptr<bool> alive = alive_;
  PageView* self = this;
  pk::PostToMainThread([self, alive] {
    if (auto on = alive.lock(); !on || !*on) return;
    // Cleared before the drawing, so that a request made while it runs posts a new paint instead
    // of being swallowed.
    self->paintPending_ = false;
    // DrawRect compares against this size and asks for no further paint while it is unchanged.
    self->painted_ = self->Frame().size;
    if (self->impl_) self->impl_->DrawView(self->DrawBounds(), static_cast<signed char>(self->onFocus_));
  });
}

void PageView::setOnFocus(bool focused) {
  // MouseMoved calls this for every movement, so only a real change may cause a repaint.
  if (onFocus_ == focused) return;
  onFocus_ = focused;
  OnReady2Build();
}

uint32_t PageView::GetPageIndex() const { return impl_ ? impl_->Internal()->PageIndex() : kNoPage; }

// Each edge is cut on its own, not the width: an origin of 0.5 with a width of 10.5 gives edges 0
// and 11, so the result is 11 wide.
SLRectI PageView::DrawBounds() const {
  const pk::Rect b = Bounds();
  return SLRectI{Trunc(b.origin.x), Trunc(b.origin.y), Trunc(b.origin.x + b.size.width),
                 Trunc(b.origin.y + b.size.height)};
}

// The size is in view points; _DrawPass applies the device scale itself.
SLSizeI PageView::GetSize() const {
  const SLRectI b = DrawBounds();
  return SLSizeI{std::abs(b.right - b.left), std::abs(b.bottom - b.top)};
}

// Draw returns at once for a hidden page, so such a page requests no picture from the builder.
void PageView::SetVisible(bool visible) {
  if (impl_) impl_->Internal()->SetVisible(visible);
}

bool PageView::IsVisible() const { return impl_ && impl_->Internal()->IsVisible(); }

// The window shows the pixels the last paint presented; only a view that
// was never painted at its size asks for a paint here.
void PageView::DrawRect(const pk::Rect&) {
  // A view last painted at 120 by 160 and now 150 by 200 gets a new paint; at an unchanged size
  // nothing is posted.
  const pk::Size now = Frame().size;
  if (now.width != painted_.width || now.height != painted_.height) OnReady2Build();
}

void PageView::MouseDown(const pk::Event& e) {
  if (controller_) controller_->mouseDown(e, this);
}
void PageView::MouseUp(const pk::Event& e) {
  if (controller_) controller_->mouseUp(e, this);
}
void PageView::RightMouseDown(const pk::Event& e) {
  if (controller_) controller_->rightMouseDown(e, this);
}
void PageView::RightMouseUp(const pk::Event& e) {
  if (controller_) controller_->rightMouseUp(e, this);
}

// ---- the cell ----

BackgroundPageView::BackgroundPageView(pk::Rect frame) : pk::View(frame) {}

// The tracking area names this cell as its owner, so it is taken off before the cell goes.
BackgroundPageView::~BackgroundPageView() { _removeTrackingArea(); }

ui::Ref<BackgroundPageView> BackgroundPageView::initWithFrame(pk::Rect frame, PageView* pageView,
                                                              uint32_t pageNumber) {
  if (!pageView || pageNumber == kNoPage) return {};
  auto cell = ui::Ref<BackgroundPageView>::Adopt(new BackgroundPageView(frame));
  cell->AddSubview(pageView);
  // The order matters: the label must exist before it is laid out, and the tracking rectangle is
  // derived from its final frame.
  cell->_initializePageLabel(pageNumber);
  cell->_layoutTextFiled(pageView->Frame().size);
  const pk::Rect label = cell->label_->Frame();
  const double border = _PageBorder();
  // Covers the page above the label across the cell's full width. With a label at y 4 and 14 high,
  // a border of 2 and a page 200 high, it starts at 4 + 14 + 4 = 22 and is 196 high.
  cell->_addTrackingArea({{label.origin.x, label.origin.y + label.size.height + 2 * border},
                          {cell->Bounds().size.width, pageView->Frame().size.height - 2 * border}});
  return cell;
}

void BackgroundPageView::_initializePageLabel(uint32_t number) {
  const std::string digits = std::to_string(int32_t(number));
  // The digits are plain ASCII, so each char widens directly to one UTF-16 unit.
  const std::u16string text(digits.begin(), digits.end());
  label_ = pk::TextField::Label(text, {{0, 0}, LabelSize(text)});
  label_->SetControlSize(pk::ControlSize::Small);
  label_->SetBezeled(false);
  label_->SetDrawsBackground(false);
  label_->SetEditable(false);
  label_->SetSelectable(false);
  label_->SetAlignment(pk::TextAlignment::Center);
  if (ui::Ref<pk::Font> font = LabelFont()) label_->SetFont(font.get());
  label_->SetTextColor(pk::Color::Named("grayColor"));
  AddSubview(label_.get());
}

void BackgroundPageView::_layoutTextFiled(pk::Size pageSize) {
  if (!label_) return;
  const double height = label_->Frame().size.height;
  // Halves the height left beside page and label, then moves down by four borders: a cell of 240
  // with a page of 200 and a label of 14 gives 26 * 0.5 - 8 = 5.
  const double y = (Frame().size.height - pageSize.height - height) * 0.5 - 4 * _PageBorder();
  // The label takes the page's width, so its centred text sits in the middle of that width.
  label_->SetFrame({{0, y}, {pageSize.width, height}});
}

void BackgroundPageView::_addTrackingArea(pk::Rect rect) {
  // A cell has at most one area; a second call keeps the first rectangle, so remove the area
  // before setting another.
  if (tracking_) return;
  tracking_ = ui::Ref<pk::TrackingArea>::Adopt(new pk::TrackingArea(rect, kTrackingOptions, this));
  AddTrackingArea(tracking_.get());
}

void BackgroundPageView::_removeTrackingArea() {
  if (!tracking_) return;
  RemoveTrackingArea(tracking_.get());
  tracking_ = {};
}

// Finds the page view by type among the subviews, since the cell keeps no pointer of its own; null
// when there is none.
PageView* BackgroundPageView::getPageView() const {
  for (const auto& view : Subviews()) {
    if (dynamic_cast<pk::TextField*>(view.get())) continue;
    if (auto* page = dynamic_cast<PageView*>(view.get())) return page;
  }
  return nullptr;
}

// Reads the number back from the label's text: "12" gives 1 * 10 + 2 = 12. Reading stops at the
// first character that is not a digit, empty text gives 0, and a missing label gives kNoPage.
uint32_t BackgroundPageView::getPageNumber() const {
  if (!label_) return kNoPage;
  const std::u16string text = label_->StringValue();
  uint32_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + uint32_t(c - u'0');
  }
  return value;
}

void BackgroundPageView::DrawRect(const pk::Rect&) {
  // A redraw of the cell is passed on, so the label and the page view are redrawn with it.
  for (const auto& view : Subviews()) view->SetNeedsDisplay(true);
}

void BackgroundPageView::_setPageViewOnFocus(bool focused) {
  if (PageView* page = getPageView()) page->setOnFocus(focused);
}

void BackgroundPageView::MouseEntered(const pk::Event&) {
  _setPageViewOnFocus(true);
  SetNeedsDisplay(true);
}

void BackgroundPageView::MouseExited(const pk::Event&) {
  _setPageViewOnFocus(false);
  SetNeedsDisplay(true);
}

void BackgroundPageView::MouseMoved(const pk::Event& e) {
  const pk::Point p = ConvertPointFromView(e.locationInWindow, nullptr);
  // Focus is decided again from the position, here against the whole cell, which is larger than
  // the tracked rectangle.
  _setPageViewOnFocus(pk::PointInRect(p, Bounds()));
  SetNeedsDisplay(true);
}

void BackgroundPageView::MouseDown(const pk::Event& e) {
  // A click that lands on the cell beside the page view is handed to it, so it reaches the
  // controller like a click on the page itself.
  if (PageView* page = getPageView()) page->MouseDown(e);
}
void BackgroundPageView::MouseUp(const pk::Event& e) {
  if (PageView* page = getPageView()) page->MouseUp(e);
}
void BackgroundPageView::RightMouseDown(const pk::Event& e) {
  if (PageView* page = getPageView()) page->RightMouseDown(e);
}
void BackgroundPageView::RightMouseUp(const pk::Event& e) {
  if (PageView* page = getPageView()) page->RightMouseUp(e);
}

}  // namespace UI
