// One page of the thumbnails column: the cell (BackgroundPageView) with its
// page-number label and pointer tracking, the page's picture view
// (PageView) and the drawing behind it (frame, picture or progress ring).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "AnimationHost.h"
#include "PagePreviewBuilder.h"
#include "graphics/internal/RenderService.h"
#include "pk/TextEditing.h"
#include "pk/View.h"
#include "ui/PageRenderWindow.h"

namespace UI {

// Frame colours (ARGB) and the ring's.
inline constexpr uint32_t kActivePageFrame = 0xFF4393DFu;
inline constexpr uint32_t kPointerPageFrame = 0xFF6CABE7u;
inline constexpr uint32_t kPageFrame = 0xFFE2E6ECu;
inline constexpr uint32_t kInnerLine = 0xFFCCC5C1u;
inline constexpr uint32_t kRingPageArea = 0xFFFFFFFFu;
inline constexpr uint32_t kRingColor = 0xFF0072C6u;
// The frame band is half the stroke; the picture starts one unit inside it.
inline constexpr float kFrameStroke = 14;
inline constexpr int32_t kFrameBand = 7;
inline constexpr int32_t kPictureInset = 8;
inline constexpr int32_t kRingMinExtent = 81;
inline constexpr float kRingRadius = 20;
inline constexpr double kRingPeriod = 2.6;
// How often one drawing pass starts again after its target was lost.
inline constexpr int kMaxDrawPasses = 2;
// The innermost error of a lost render target.
inline constexpr int32_t kRenderTargetLost = 0x30002;

// The clock the rings turn on: the monotonic wall clock in seconds (the
// main queue's, which tests make virtual).
double ProgressRingClock();

class ProgressRing {
 public:
  explicit ProgressRing(uint32_t argb);
  // Five dots around a circle of the radius about the centre, placed for
  // time t in seconds.
  void _DrawProgressRing(GRenderTarget* target, GBrush* brush, SLPointF centre, float radius, double t) const;
  // Where the dots stand at time t (their centres).
  static void DotCentres(SLPointF centre, float radius, double t, SLPointF out[5]);
  GBrush* Brush() const { return brush_.get(); }

 private:
  SODetails::BasicServiceObjectPtr<RenderService> _GetGS();
  SODetails::BasicServiceObjectPtr<RenderService> render_;
  SODetails::BasicServiceObjectPtr<GBrush> brush_;
};

class PageViewInternalImplementation : public IPageViewInvalidator,
                                       public std::enable_shared_from_this<PageViewInternalImplementation> {
 public:
  PageViewInternalImplementation(uint32_t page, const IPagePreviewBuilder* builder, std::function<uint32_t()> active);
  void InvalidatePageView() const override;
  void Initialize(std::unique_ptr<IViewDrawer::ViewDrawerInitializeParams> params);
  void Draw(bool focused);
  void SetVisible(bool visible) { visible_ = visible; }
  bool IsVisible() const { return visible_; }
  uint32_t PageIndex() const { return page_; }
  // The colour the frame takes now.
  uint32_t FrameColor(bool focused) const;
  // How many passes the last Draw ran (tests).
  int LastPassCount() const { return passes_; }
  // Tests lose the target on purpose.
  void DropRenderTarget() { target_ = {}; }

 private:
  void _CompleteRenderTarget(const DrawContext& context);
  void _DrawPass(const DrawContext& context, bool focused);
  void _StrokeRect(const SLRectF& rect, uint32_t argb, float width);
  void _DrawBitmap(const SLRectI& p, GBitmap* bitmap);
  void _DrawProgressRing(const SLRectI& p);
  void _DrawRectForProgressRing(const SLRectF& rect);
  void _RenderTargetSetIdentityCTM();
  SODetails::BasicServiceObjectPtr<GBrush> _GetBrushByColor(uint32_t argb);

  uint32_t page_;
  bool drawing_ = false;
  bool visible_ = false;
  SODetails::BasicServiceObjectPtr<RenderService> render_;
  SODetails::BasicServiceObjectPtr<GRenderTarget> target_;
  float targetRatio_ = 0;
  SLMatrix identity_{1, 0, 0, 1, 0, 0};
  std::unique_ptr<IViewDrawer::ViewDrawerInitializeParams> params_;
  const IPagePreviewBuilder* builder_;
  std::unique_ptr<ProgressRing> ring_;
  std::function<uint32_t()> active_;
  SODetails::BasicServiceObjectPtr<GBrush> brushes_[5];
  int passes_ = 0;
};

// The page view's drawer.
class PageViewImpl {
 public:
  PageViewImpl(uint32_t page, const IPagePreviewBuilder* builder, std::function<uint32_t()> active);
  void InitializeViewDrawer(std::unique_ptr<IViewDrawer::ViewDrawerInitializeParams>&& params) const;
  void DrawView(const SLRectI& dirty) const;
  void DrawView(const SLRectI& dirty, signed char focused) const;
  const std::shared_ptr<PageViewInternalImplementation>& Internal() const { return impl_; }

 private:
  std::shared_ptr<PageViewInternalImplementation> impl_;
};

class PageView;

// What a page view tells the panel controller.
class PageViewControllerProtocol {
 public:
  virtual ~PageViewControllerProtocol() = default;
  virtual void mouseDown(const pk::Event& e, PageView* view) = 0;
  virtual void mouseUp(const pk::Event& e, PageView* view) = 0;
  virtual void rightMouseDown(const pk::Event& e, PageView* view) = 0;
  virtual void rightMouseUp(const pk::Event& e, PageView* view) = 0;
  virtual uint32_t activePageIndex() const = 0;
};

class PageView : public pk::View {
 public:
  // Null for an invalid page index, no controller or no builder.
  static ui::Ref<PageView> initWithPageIdex(uint32_t page, pk::Rect frame, PageViewControllerProtocol* controller,
                                            const IPagePreviewBuilder* builder);
  uint32_t GetPageIndex() const;
  // Width and height of the bounds in whole units.
  SLSizeI GetSize() const;
  // Asks for a paint from the loop (requests coalesce).
  void OnReady2Build();
  void SetVisible(bool visible);
  bool IsVisible() const;
  void setOnFocus(bool focused);
  bool isOnFocus() const { return onFocus_; }
  PageViewImpl* impl() const { return impl_.get(); }
  // The bounds as left, top, right, bottom, each cut toward zero.
  SLRectI DrawBounds() const;

  void DrawRect(const pk::Rect& dirty) override;
  void MouseDown(const pk::Event& e) override;
  void MouseUp(const pk::Event& e) override;
  void RightMouseDown(const pk::Event& e) override;
  void RightMouseUp(const pk::Event& e) override;
  // The controller goes before the view when the panel is torn down.
  void forgetController() { controller_ = nullptr; }

 protected:
  PageView() = default;
  ~PageView() override;

 private:
  std::unique_ptr<PageViewImpl> impl_;
  PageViewControllerProtocol* controller_ = nullptr;
  bool onFocus_ = false;
  bool paintPending_ = false;
  pk::Size painted_{-1, -1};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class BackgroundPageView : public pk::View {
 public:
  // Null without a page view or with page number 0xFFFFFFFF.
  static ui::Ref<BackgroundPageView> initWithFrame(pk::Rect frame, PageView* pageView, uint32_t pageNumber);
  PageView* getPageView() const;
  uint32_t getPageNumber() const;
  pk::TextField* pageLabel() const { return label_.get(); }
  pk::TrackingArea* trackingArea() const { return tracking_.get(); }

  void DrawRect(const pk::Rect& dirty) override;
  void MouseEntered(const pk::Event& e) override;
  void MouseExited(const pk::Event& e) override;
  void MouseMoved(const pk::Event& e) override;
  void MouseDown(const pk::Event& e) override;
  void MouseUp(const pk::Event& e) override;
  void RightMouseDown(const pk::Event& e) override;
  void RightMouseUp(const pk::Event& e) override;

  static constexpr unsigned kTrackingOptions =
      pk::kTrackingMouseEnteredAndExited | pk::kTrackingMouseMoved | pk::kTrackingActiveAlways;

 protected:
  explicit BackgroundPageView(pk::Rect frame);
  ~BackgroundPageView() override;

 private:
  void _initializePageLabel(uint32_t number);
  void _layoutTextFiled(pk::Size pageSize);
  void _addTrackingArea(pk::Rect rect);
  void _removeTrackingArea();
  void _setPageViewOnFocus(bool focused);

  ui::Ref<pk::TrackingArea> tracking_;
  ui::Ref<pk::TextField> label_;
};

// The spacing unit of the column and its cells.
double _PageBorder();
// The page label's height: one line of the small Helvetica.
double _PageLableHeight();

}  // namespace UI
