// The state of an open book of PDF pages: the open spread, the leaf being
// turned, its fold and curl geometry, and the page views of the pages near
// the spread. It has no input handling and no timing: the flipper view drives
// it with picks, pulls and releases, and Draw paints it.
//
// Book frame: origin at the middle of the spine, x right, y down, one unit a
// device pixel at zoom 1 and 96 dpi. The book spans [-W, W] x [-H/2, H/2].
// Page indices are 32-bit; -1 and anything at or past the page count mean no
// page (they are compared unsigned).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "EventListener.h"
#include "LineGeometry.h"
#include "ZUVI/PDViewTypes.h"
#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "graphics/internal/RenderService.h"
#include "service-common/service_object.h"

namespace flip {
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr int32_t kNoPage = -1;
constexpr int32_t kTurnForward = 1;
constexpr int32_t kTurnBackward = -1;
constexpr int32_t kNoTurn = 0;
constexpr float kScreenDpi = 96.0f;
constexpr float kPullAreaFraction = 0.2f;
constexpr float kCurlDistance = 75.0f;
constexpr float kGeometryEpsilon = 0.0001f;
constexpr float kStackPairsPerUnit = 13.0f;
constexpr int32_t kCachedPagesAround = 4;
constexpr float kTwoPi = 6.2831855f;
constexpr double kTwoPiDouble = 6.283185307179586;
}  // namespace flip

struct FlipSize {
  float width = 0.0f;
  float height = 0.0f;
};

class Flipper {
 public:
  // One page view bound to the listener: every render start it reports is
  // matched by exactly one completion, also when the node is destroyed while
  // a renderer thread reports.
  class PageNode {
   public:
    PageNode(flip::Ptr<BLPageView> pageView, IEventListener* listener);
    ~PageNode();
    PageNode(const PageNode&) = delete;
    PageNode& operator=(const PageNode&) = delete;

    flip::Ptr<BLPageView> m_PageView;

   private:
    // Shared with the render handlers, which may still run after the node
    // unsubscribed (the page view calls a copy of its handler list).
    struct State {
      std::mutex lock;
      bool rendering = false;
      bool gone = false;
    };
    SOEvent::Subscriptions m_Subscriptions;
    IEventListener* m_Listener;
    std::shared_ptr<State> m_Rendering;
  };

  Flipper(flip::Ptr<BLDocument> document, flip::Ptr<BLPageViewService> pageViews, IEventListener* listener);
  ~Flipper();
  Flipper(const Flipper&) = delete;
  Flipper& operator=(const Flipper&) = delete;

  void CalcMaxPageSize();
  void SetRotate(PDRotate rotation);
  void SetZoom(float zoom);
  void UpdateBook();
  void UpdateLayout();

  SLSizeI GetContentSize() const;
  FlipSize GetBookSize() const;
  FlipSize GetExtent() const;
  SL::RectF GetLeftPageBounds() const;
  SL::RectF GetRightPageBounds() const;
  float GetPullAreaWidth() const;
  SL::RectF GetLeftPullArea() const;
  SL::RectF GetRightPullArea() const;
  bool HitTest(const SL::PointF& p) const;
  bool HitTestLeftPullArea(const SL::PointF& p) const;
  bool HitTestRightPullArea(const SL::PointF& p) const;
  bool HitTestLeftPage(const SL::PointF& p) const;
  bool HitTestRightPage(const SL::PointF& p) const;
  SL::PointF MapPointFromView(const SL::PointI& p) const;

  void PickPage(const SL::PointF& pick, unsigned long count);
  SL::PointF NormalizeTarget(const SL::PointF& target) const;
  void PullTo(const SL::PointF& target);
  void ReleasePage(bool complete);
  bool JumpToPage(unsigned page);
  int32_t GetCountToSeePage(unsigned page) const;
  bool IsPageExist(unsigned page) const;

  int32_t GetLeftPageIndex() const;
  int32_t GetRightPageIndex() const;
  SL::Matrix GetLeftPageMatrix() const;
  SL::Matrix GetRightPageMatrix() const;
  SL::RectF GetLeftPageVirtualRect() const;
  SL::RectF GetRightPageVirtualRect() const;

  void PreloadPage(int page);
  void FreeUnusedPageCaches();
  void CalcStackedPagesWidths();

  // Paints the book with its top-left corner at the current origin.
  void Draw(flip::Ptr<GRenderTarget> target, uint8_t flags);

  // Fields, read by the drawing and the view.
  flip::Ptr<BLDocument> m_Document;
  SOEvent::Subscriptions m_Subscriptions;
  flip::Ptr<BLPageViewService> m_PageViewService;
  FlipSize m_MaxPageSize;
  int32_t m_LeftPage = flip::kNoPage;
  int32_t m_TurnRightFace = flip::kNoPage;
  int32_t m_TurnLeftFace = flip::kNoPage;
  int32_t m_RightPage = 0;
  int32_t m_TurnDirection = flip::kNoTurn;
  SL::PointF m_PickPoint;
  SL::PointF m_PullTarget;
  float m_TurnAngle = 0.0f;
  SL::PointF m_FoldBottom, m_FoldTop;
  SL::PointF m_FlapBottomCorner, m_FlapTopCorner;
  SL::PointF m_CurlBottom;
  SL::PointF m_CurlBottomFrontCtl, m_CurlBottomBackCtl;
  SL::PointF m_FlapCurlBottom, m_FlapCurlTop;
  SL::PointF m_CurlTopBackCtl, m_CurlTopFrontCtl;
  SL::PointF m_CurlTop;
  float m_LeftStackWidth = 0.0f;
  float m_RightStackWidth = 0.0f;
  uint32_t m_TurnCount = 0;
  float m_Zoom = 1.0f;
  PDRotate m_Rotation = 0;
  bool m_RightToLeft = false;
  mutable std::mutex m_PageNodesLock;
  std::map<int32_t, std::shared_ptr<PageNode>> m_PageNodes;
  IEventListener* m_Listener;

 private:
  unsigned PageCount() const;
  bool Exists(int32_t page) const { return IsPageExist(static_cast<uint32_t>(page)); }
  SL::Matrix PageMatrix(int32_t page, bool rightSlot, SL::RectF* virtualRect) const;
  void LayoutTurn();
  void OnOCConfigChanged();

  void DrawL2R(flip::Ptr<GRenderTarget> target, uint8_t flags);
  void DrawR2L(flip::Ptr<GRenderTarget> target, uint8_t flags);
  void DrawBook(flip::Ptr<GRenderTarget> target, uint8_t flags, bool rightToLeft);
  void DrawPage(int page, flip::Ptr<GRenderTarget> target, uint8_t flags);

  // Cleared by the destructor, so a relayout posted to the main thread
  // after an optional-content change finds the model gone.
  struct Owner {
    Flipper* flipper;
  };
  std::shared_ptr<Owner> m_Owner;
};

// Saves a target's drawing state for its lifetime.
class GStateScope {
 public:
  explicit GStateScope(flip::Ptr<GRenderTarget> target);
  ~GStateScope();
  GStateScope(const GStateScope&) = delete;
  GStateScope& operator=(const GStateScope&) = delete;

 private:
  flip::Ptr<GRenderTarget> m_Target;
};

// Fills the rectangle with the gradient, its end points in the coordinates
// current at the call.
void _FillRectWithGradient(flip::Ptr<RenderService> service, flip::Ptr<GRenderTarget> target, const SLRectF& rect,
                           flip::Ptr<GGradient> gradient);
