// What the page layouts share: saturating pixel geometry, the count of
// page views rendering behind the animation events, and page nodes, which
// own a page's page view near the viewport and draw it on its paper.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "bl/BLDocumentView.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/Geometry.h"

namespace pdview {

template <class I>
using LPtr = SODetails::BasicServiceObjectPtr<I>;

// Whole pixels summed in 64 bits and brought back into the 32-bit range,
// so huge boxes, /UserUnit at zoom 64 or very long documents never overflow.
int32_t ClampToInt32(int64_t value);

// The page's size in pixels from its box mapped through the matrix
// (coordinates truncated toward zero, saturating).
SLSizeI PixelSizeOf(const SL::RectF& mappedBox);

// Content rectangles: strict overlap (touching edges do not overlap) and
// containment with edges included, in 64 bits.
bool Overlaps(const SLRectI& a, const SLRectI& b);
bool Contains(const SLRectI& outer, const SLRectI& inner);
SLRectI Intersection(const SLRectI& a, const SLRectI& b);
int64_t Area(const SLRectI& r);

// The number of page views rendering. Its rise from 0 and its return to 0
// are told to the layout; once the layout detaches, nothing is told.
// Renderer threads report through it; a mutex keeps the two notices in
// alternation even when reports of different threads cross.
class RenderCounter {
 public:
  using Notice = std::function<void(bool started)>;
  explicit RenderCounter(Notice notice) : notice_(std::move(notice)) {}
  void Up();
  void Down();
  void Detach();

 private:
  mutable std::mutex mutex_;
  Notice notice_;
  int count_ = 0;
};

// One page near the viewport. Its render notices hold the counter and the
// node's own flag, never the node: a notice that arrives on a renderer
// thread while the node is destroyed touches nothing freed, and each
// started render is counted down exactly once (by its completion, or by
// the node's destruction).
class PageNode {
 public:
  PageNode(LPtr<BLPageView> view, unsigned page, std::shared_ptr<RenderCounter> counter);
  ~PageNode();
  PageNode(const PageNode&) = delete;
  PageNode& operator=(const PageNode&) = delete;

  unsigned Page() const { return page_; }
  BLPageView* View() const { return view_.get(); }
  SLRectI rect{0, 0, 0, 0};

  // Paper (white fill, grey frame on the pixel boundary), then the page's
  // bitmap over it: the page was rendered on no backdrop.
  void DrawPage(GRenderTarget* target);
  void DrawAnnots(GRenderTarget* target, unsigned char flags);
  // Fires through the callback with the target in page space.
  void DrawSelection(GRenderTarget* target, const std::function<void(unsigned, GRenderTarget*)>& fire);

 private:
  // A notice may still be delivered after the node unsubscribed (the
  // event copies its subscribers before calling them): once the node is
  // gone, its flag ignores every notice.
  struct Flag {
    std::mutex mutex;
    bool rendering = false;
    bool gone = false;
  };
  void DrawPageFrame(GRenderTarget* target);

  LPtr<BLPageView> view_;
  unsigned page_;
  std::shared_ptr<RenderCounter> counter_;
  std::shared_ptr<Flag> flag_;
  SOEvent::Subscriptions subscriptions_;
  LPtr<GBrush> background_;
  LPtr<GBrush> frame_;
};

using PageNodeMap = std::map<unsigned, std::shared_ptr<PageNode>>;

// Draws a snapshot of nodes in the three passes, content coordinates
// shifted by the scroll position. Nothing touches the target without nodes.
void DrawNodes(const PageNodeMap& nodes, GRenderTarget* target, unsigned char flags, SLPointI scroll,
               const std::function<void(unsigned, GRenderTarget*)>& fireDrawPageView);

// One page of a layout: its place in the layout's space, its size in
// pixels and its page-to-device matrix (page space to pixels, the page's
// top-left corner at (0, 0)).
struct PageInfo {
  int32_t x = 0, y = 0, width = 0, height = 0;
  SL::Matrix matrix;
};
SLRectI RectOf(const PageInfo& page);

// The scroll position that shows the span [a, b] of an axis: centred when
// it fits the view, else aligned at its start (or end).
int64_t AlignAxis(int64_t a, int64_t b, int64_t view, bool alignEnd);
// A scroll position inside the extent, or the negative one that centres an
// extent smaller than the view.
int32_t NormaliseAxis(int64_t position, int64_t extent, int64_t view);

// How the facing layouts pair pages, from the document's preferences read
// once: page 0 alone ("TwoColumnRight", "TwoPageRight"), and the later page
// of a pair on the left ("Direction" "R2L"). A document model that cannot
// tell leaves both false.
struct FacingArrangement {
  bool firstPageAlone = false;
  bool rightToLeft = false;
};
FacingArrangement ReadFacingArrangement(BLDocument* document);

}  // namespace pdview
