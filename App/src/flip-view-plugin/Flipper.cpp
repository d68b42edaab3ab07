/*
 * Models the open spread as an odd page in m_LeftPage and the even page after it in m_RightPage,
 * and works out how a turning leaf folds. PickPage starts a turn and moves the index on the leaf's
 * side at once, PullTo drags the leaf, and ReleasePage keeps the new spread or puts the old index
 * back. An accepted step ends in UpdateLayout, which recomputes the fold and the stack widths and
 * gives the pages in use their page views. The geometry has no lock and belongs to the main
 * thread; m_PageNodesLock guards only the map of page views.
 */
#include "Flipper.h"

#include <cmath>
#include <limits>

#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/TryCall.h"
#include "ZUVI/Wrappers.h"
#include "main-queue/MainQueue.h"

namespace {

constexpr int32_t kRightToLeftDirection = 1;

bool Tiny(float v) { return v >= -flip::kGeometryEpsilon && v <= flip::kGeometryEpsilon; }

SL::PointF Add(const SL::PointF& a, const SL::PointF& b) { return {a.x + b.x, a.y + b.y}; }
SL::PointF Sub(const SL::PointF& a, const SL::PointF& b) { return {a.x - b.x, a.y - b.y}; }
SL::PointF Scale(const SL::PointF& a, float k) { return {a.x * k, a.y * k}; }
SL::PointF Mid(const SL::PointF& a, const SL::PointF& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
float Dot(const SL::PointF& a, const SL::PointF& b) { return a.x * b.x + a.y * b.y; }
float Length(const SL::PointF& a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// The crossing of two lines, (0, 0) for parallel ones.
SL::PointF Cross(const SL::LineExt& l1, const SL::LineExt& l2) {
  SL::PointF out(0.0f, 0.0f);
  SL::LineIntersect(l1, l2, &out);
  return out;
}

// Keeps v within radius of its origin.
SL::PointF Clamp(const SL::PointF& v, float radius) {
  const float len = Length(v);
  if (len > radius && len > 0.0f) return Scale(v, radius / len);
  return v;
}

// Gives an empty Page when the document reports an error or returns no record, so callers have to
// test the result before using it.
ZUVI::Page PageOf(BLDocument* document, int32_t index) {
  _PDPageRec* raw = nullptr;
  if (document->GetPage(static_cast<unsigned>(index), &raw) != 0 || !raw) return {};
  return ZUVI::Page(raw, true);
}

// The absolute value makes the size independent of which corner of the box comes first.
float BoxWidth(const SL::RectF& r) { return std::fabs(r.x2 - r.x1); }
float BoxHeight(const SL::RectF& r) { return std::fabs(r.y2 - r.y1); }

}  // namespace

// --- page nodes -------------------------------------------------------------

Flipper::PageNode::PageNode(flip::Ptr<BLPageView> pageView, IEventListener* listener)
    : m_PageView(std::move(pageView)), m_Listener(listener), m_Rendering(std::make_shared<State>()) {
  // The flag is exchanged and the listener told under the flag's lock, so
  // a completion can never reach the listener before its start, whichever
  // thread the page view reports on.
  auto state = m_Rendering;
  // The handlers capture the shared state and the listener, not this, so one that runs late
  // touches no destroyed node. The listener is called with the state's lock held and the mutex is
  // not recursive, so it must not destroy this node or make this page view report again from
  // inside the call.
  m_Subscriptions += m_PageView->SubscribeEvent_OnRenderStarted([state, listener] {
    std::lock_guard lock(state->lock);
    // A repeated start is swallowed while one is open, which keeps starts and completions paired
    // one to one.
    if (state->gone || state->rendering) return;
    state->rendering = true;
    listener->OnPageRenderStarted();
  });
  m_Subscriptions += m_PageView->SubscribeEvent_OnRenderUpdated([state, listener] {
    std::lock_guard lock(state->lock);
    if (!state->gone) listener->OnRenderUpdated();
  });
  m_Subscriptions += m_PageView->SubscribeEvent_OnRenderCompleted([state, listener] {
    std::lock_guard lock(state->lock);
    if (state->gone || !state->rendering) return;
    state->rendering = false;
    listener->OnPageRenderCompleted();
  });
}

Flipper::PageNode::~PageNode() {
  m_Subscriptions.Cleanup();
  // Whichever of this and a racing completion handler takes the flag sends
  // the one completion; a late start notice finds the node gone.
  std::lock_guard lock(m_Rendering->lock);
  m_Rendering->gone = true;
  if (m_Rendering->rendering) {
    m_Rendering->rendering = false;
    m_Listener->OnPageRenderCompleted();
  }
}

// --- model ------------------------------------------------------------------

Flipper::Flipper(flip::Ptr<BLDocument> document, flip::Ptr<BLPageViewService> pageViews, IEventListener* listener)
    : m_Document(std::move(document)),
      m_PageViewService(std::move(pageViews)),
      m_Listener(listener),
      m_Owner(std::make_shared<Owner>(Owner{this})) {
  // Construction only measures the pages; no page view exists until a later call reaches
  // PreloadPage.
  CalcMaxPageSize();
  if (m_Document) {
    _PDDocRec* doc = nullptr;
    if (m_Document->GetPDDoc(&doc) == 0 && doc) {
      // Starts at 0 so that a direction that is not filled in leaves the book reading left to
      // right.
      int32_t direction = 0;
      ZUVI_TRY_DOC(PDDocGetPageDirection, doc, &direction);
      m_RightToLeft = direction == kRightToLeftDirection;
    }
    m_Subscriptions += m_Document->SubscribeEvent_OnPageContentChanged(
        [this](unsigned page, const SLRectF* rects, unsigned long count) {
          std::lock_guard lock(m_PageNodesLock);
          // The map is keyed by signed indices, so a page number that would turn negative in the
          // cast is ignored.
          if (page > unsigned(std::numeric_limits<int32_t>::max())) return;
          const auto it = m_PageNodes.find(static_cast<int32_t>(page));
          if (it != m_PageNodes.end() && rects) it->second->m_PageView->InvalidatePageSpaceRects(rects, count);
        });
    m_Subscriptions += m_Document->SubscribeEvent_OnOCConfigChanged([this] { OnOCConfigChanged(); });
  }
}

Flipper::~Flipper() {
  // A relayout still waiting in the main queue sees null and does nothing. The pointer has no
  // lock, so the model has to be destroyed on the main thread, where that relayout reads it.
  m_Owner->flipper = nullptr;
  m_Subscriptions.Cleanup();
  std::map<int32_t, std::shared_ptr<PageNode>> nodes;
  {
    std::lock_guard lock(m_PageNodesLock);
    nodes.swap(m_PageNodes);
  }
  nodes.clear();
}

void Flipper::OnOCConfigChanged() {
  // The page views are discarded, not refreshed; UpdateLayout makes new ones for the open pages.
  // The swap lets the nodes die after the lock is released, since their destructors may call the
  // listener.
  std::map<int32_t, std::shared_ptr<PageNode>> dropped;
  {
    std::lock_guard lock(m_PageNodesLock);
    dropped.swap(m_PageNodes);
  }
  dropped.clear();
  // The geometry is main-thread state: a change reported elsewhere relays
  // out there.
  if (MainQueueIsCurrent()) {
    UpdateLayout();
    return;
  }
  // The heap copy of the shared pointer keeps Owner alive until the callback has run. The callback
  // frees it, or the line after the post does if posting fails, in which case the relayout is
  // dropped.
  auto* context = new std::shared_ptr<Owner>(m_Owner);
  const int rc = MainQueuePost(
      [](void* raw) {
        auto* owner = static_cast<std::shared_ptr<Owner>*>(raw);
        if (Flipper* flipper = (*owner)->flipper) flipper->UpdateLayout();
        delete owner;
      },
      context);
  if (rc != kMainQueueOk) delete context;
}

unsigned Flipper::PageCount() const {
  if (!m_Document) return 0;
  unsigned n = 0;
  if (m_Document->GetNumPages(&n) != 0) return 0;
  return n;
}

// The unsigned comparison also rejects kNoPage, because -1 arrives here as 4294967295.
bool Flipper::IsPageExist(unsigned page) const { return m_Document && page < PageCount(); }

// Opens every page of the document and keeps the largest width and the largest height, which may
// come from different pages. Pages that cannot be opened are skipped, and with none left the size
// is zero. Measuring at scale 1 keeps the book frame independent of the zoom.
void Flipper::CalcMaxPageSize() {
  FlipSize size;
  const unsigned n = PageCount();
  for (unsigned i = 0; i < n; ++i) {
    const ZUVI::Page page = PageOf(m_Document.get(), static_cast<int32_t>(i));
    if (!page) continue;
    const SL::RectF box = page.GetDevSpacePageBox(1.0f, m_Rotation, flip::kScreenDpi);
    size.width = std::max(size.width, BoxWidth(box));
    size.height = std::max(size.height, BoxHeight(box));
  }
  m_MaxPageSize = size;
}

void Flipper::SetRotate(PDRotate rotation) {
  if (rotation == m_Rotation) return;
  m_Rotation = rotation;
  CalcMaxPageSize();
  UpdateLayout();
}

// Book coordinates do not change with the zoom; what follows it is the viewport of the page views,
// which UpdateLayout sets through PreloadPage.
void Flipper::SetZoom(float zoom) {
  if (zoom == m_Zoom) return;
  m_Zoom = zoom;
  CalcMaxPageSize();
  UpdateLayout();
}

// Only measures again; fold points and page views stay as they are until UpdateLayout runs.
void Flipper::UpdateBook() { CalcMaxPageSize(); }

// Rounds up so that a partly covered pixel still counts: a maximum width of 612.3 at zoom 1 gives
// 1224.6 and so 1225.
SLSizeI Flipper::GetContentSize() const {
  return SLSizeI{SL::Math::Ceil(2 * m_MaxPageSize.width * m_Zoom), SL::Math::Ceil(m_MaxPageSize.height * m_Zoom)};
}
FlipSize Flipper::GetBookSize() const { return {2 * m_MaxPageSize.width, m_MaxPageSize.height}; }
// The distances from the origin to the book's edges: one page width sideways and half a page
// height up or down.
FlipSize Flipper::GetExtent() const { return {m_MaxPageSize.width, m_MaxPageSize.height / 2}; }

// Left means the lower-numbered page, not the side of the screen: in a right-to-left book it lies
// at positive x. The other left and right methods follow the same rule.
SL::RectF Flipper::GetLeftPageBounds() const {
  const float w = m_MaxPageSize.width, h = m_MaxPageSize.height / 2;
  return m_RightToLeft ? SL::RectF(0, -h, w, h) : SL::RectF(-w, -h, 0, h);
}
SL::RectF Flipper::GetRightPageBounds() const {
  const float w = m_MaxPageSize.width, h = m_MaxPageSize.height / 2;
  return m_RightToLeft ? SL::RectF(-w, -h, 0, h) : SL::RectF(0, -h, w, h);
}
float Flipper::GetPullAreaWidth() const { return flip::kPullAreaFraction * m_MaxPageSize.width; }
// The strip runs along the outer edge. With a page width of 600 the pull width is 120, so a
// left-to-right book has its left strip from -600 to -480.
SL::RectF Flipper::GetLeftPullArea() const {
  const float w = m_MaxPageSize.width, h = m_MaxPageSize.height / 2, a = GetPullAreaWidth();
  return m_RightToLeft ? SL::RectF(w - a, -h, w, h) : SL::RectF(-w, -h, a - w, h);
}
SL::RectF Flipper::GetRightPullArea() const {
  const float w = m_MaxPageSize.width, h = m_MaxPageSize.height / 2, a = GetPullAreaWidth();
  return m_RightToLeft ? SL::RectF(-w, -h, a - w, h) : SL::RectF(w - a, -h, w, h);
}

bool Flipper::HitTest(const SL::PointF& p) const {
  const float w = m_MaxPageSize.width, h = m_MaxPageSize.height / 2;
  return SL::RectF(-w, -h, w, h).Contains(p);
}

// Whether a leaf can be lifted from either side.
static bool LeftActive(const Flipper& f, unsigned n) {
  // The leaf needs both of its sides, the left page and the one before it. Index 0 fails as well
  // as -1, since 0 - 1 wraps past the page count. A leaf already in the air counts as active too.
  const uint32_t left = static_cast<uint32_t>(f.m_LeftPage);
  return (left < n && left - 1u < n) || static_cast<uint32_t>(f.m_TurnLeftFace) < n;
}
static bool RightActive(const Flipper& f, unsigned n) {
  const uint32_t right = static_cast<uint32_t>(f.m_RightPage);
  return (right < n && right + 1u < n) || static_cast<uint32_t>(f.m_TurnRightFace) < n;
}

bool Flipper::HitTestLeftPullArea(const SL::PointF& p) const {
  return GetLeftPullArea().Contains(p) && LeftActive(*this, PageCount());
}
bool Flipper::HitTestRightPullArea(const SL::PointF& p) const {
  return GetRightPullArea().Contains(p) && RightActive(*this, PageCount());
}
bool Flipper::HitTestLeftPage(const SL::PointF& p) const {
  return GetLeftPageBounds().Contains(p) && LeftActive(*this, PageCount());
}
bool Flipper::HitTestRightPage(const SL::PointF& p) const {
  return GetRightPageBounds().Contains(p) && RightActive(*this, PageCount());
}

// Takes pixels from the book's top-left corner to the book frame. With zoom 2 and a maximum page
// of 600 by 800, the point (1200, 800) becomes (0, 0), the middle of the spine. The zoom must not
// be zero.
SL::PointF Flipper::MapPointFromView(const SL::PointI& p) const {
  const float inverse = 1.0f / m_Zoom;
  return {float(p.x) * inverse - m_MaxPageSize.width, float(p.y) * inverse - m_MaxPageSize.height / 2};
}

// Lifts count leaves as one, backward from the left page's side or forward from the right page's.
// If that turn does not fit in the document, the direction stays unchanged, and without a turn
// PullTo and ReleasePage do nothing.
void Flipper::PickPage(const SL::PointF& pick, unsigned long count) {
  m_TurnCount = static_cast<uint32_t>(count);
  m_PickPoint = m_PullTarget = pick;
  const float x = m_RightToLeft ? -pick.x : pick.x;
  // The distance from the lifted face to the face on the back of the last leaf: 1 for one leaf, 3
  // for two. With right page 4 and one leaf, the faces are 4 and 5 and the new right page is 6.
  const uint32_t k = 2u * m_TurnCount - 1u;
  const unsigned n = PageCount();
  // Unsigned arithmetic covers both ends of the book: left page 1 with k = 3 wraps to 4294967294,
  // which is past any page count it is compared with here, so the turn is refused.
  if (x < 0 && m_Document && n > static_cast<uint32_t>(m_LeftPage) - k) {
    m_TurnDirection = flip::kTurnBackward;
    m_TurnLeftFace = m_LeftPage;
    m_TurnRightFace = static_cast<int32_t>(static_cast<uint32_t>(m_LeftPage) - k);
    PreloadPage(m_TurnRightFace);
    m_LeftPage = static_cast<int32_t>(static_cast<uint32_t>(m_LeftPage) - 2u * m_TurnCount);
    PreloadPage(m_LeftPage);
    // These are the pages that a further one-leaf turn in the same direction would need; indices
    // outside the book are ignored by PreloadPage.
    PreloadPage(m_LeftPage - 1);
    PreloadPage(m_LeftPage - 2);
    UpdateLayout();
  } else if (x > 0 && m_Document && n > static_cast<uint32_t>(m_RightPage) + k) {
    m_TurnDirection = flip::kTurnForward;
    m_TurnRightFace = m_RightPage;
    m_TurnLeftFace = static_cast<int32_t>(static_cast<uint32_t>(m_RightPage) + k);
    PreloadPage(m_TurnLeftFace);
    m_RightPage = static_cast<int32_t>(static_cast<uint32_t>(m_RightPage) + 2u * m_TurnCount);
    PreloadPage(m_RightPage);
    PreloadPage(m_RightPage + 1);
    PreloadPage(m_RightPage + 2);
    UpdateLayout();
  }
}

// Paper cannot stretch, so the pulled point may be no farther from either end of the spine than
// the picked point was. With h = 50, pick (100, 50) and target (200, 50), the first clamp gives
// (100, 50) and the second leaves it there.
SL::PointF Flipper::NormalizeTarget(const SL::PointF& t) const {
  const float h = m_MaxPageSize.height / 2;
  const SL::PointF bottom(0, h), top(0, -h);
  // A target that is not a number stays where the leaf was picked.
  if (!std::isfinite(t.x) || !std::isfinite(t.y)) return m_PickPoint;
  const SL::PointF v = Clamp(Sub(t, bottom), Length(Sub(m_PickPoint, bottom)));
  const SL::PointF u = Clamp(Sub(Add(v, bottom), top), Length(Sub(m_PickPoint, top)));
  return Add(u, top);
}

void Flipper::PullTo(const SL::PointF& target) {
  if (m_TurnDirection == flip::kNoTurn) return;
  m_PullTarget = NormalizeTarget(target);
  UpdateLayout();
}

// Ends the turn. Without complete, the leaf falls to the side of the spine where the pulled point
// lies. PickPage has already moved one index, so finishing sets the other one, and falling back
// restores the moved one: from spread 3 and 4, a forward turn ends at 5 and 6 or returns to 3 and
// 4.
void Flipper::ReleasePage(bool complete) {
  if (m_TurnDirection == flip::kNoTurn) return;
  const float x = m_PullTarget.x;
  if (m_TurnDirection == flip::kTurnForward) {
    const bool done = complete || (m_RightToLeft ? x > 0 : x < 0);
    if (done)
      m_LeftPage = m_TurnLeftFace;
    else
      m_RightPage = m_TurnRightFace;
  } else if (m_TurnDirection == flip::kTurnBackward) {
    const bool done = complete || (m_RightToLeft ? x < 0 : x > 0);
    if (done)
      m_RightPage = m_TurnRightFace;
    else
      m_LeftPage = m_TurnLeftFace;
  }
  m_TurnCount = 0;
  m_TurnDirection = flip::kNoTurn;
  // Cleared before UpdateLayout, which would otherwise preload the faces of the finished turn.
  m_TurnLeftFace = m_TurnRightFace = flip::kNoPage;
  UpdateLayout();
}

bool Flipper::JumpToPage(unsigned page) {
  if (!m_Document || page >= PageCount()) return false;
  // An open turn is taken back first, so that its direction and faces do not outlive the spread
  // they belong to. A page out of range returns earlier and leaves the turn alone.
  ReleasePage(false);
  // Page 5 opens spread 5 and 6, page 4 opens 3 and 4, and page 0 opens with no left page.
  const int32_t p = static_cast<int32_t>(page);
  if (p & 1) {
    m_LeftPage = p;
    m_RightPage = p + 1;
  } else {
    m_LeftPage = p - 1;
    m_RightPage = p;
  }
  PreloadPage(m_LeftPage);
  PreloadPage(m_RightPage);
  m_TurnLeftFace = m_TurnRightFace = flip::kNoPage;
  UpdateLayout();
  return true;
}

// Signed number of leaves to turn, negative for backward. With left page 3, page 7 gives (7 + 1 -
// 1 - 3) / 2 = 2 and page 2 gives -1. When the left page does not exist, the count is taken from
// the right page instead.
int32_t Flipper::GetCountToSeePage(unsigned page) const {
  const int64_t p = static_cast<int64_t>(page);
  const int64_t odd = p & 1;
  int64_t leaves = 0;
  if (m_Document && static_cast<uint32_t>(m_LeftPage) < PageCount())
    leaves = (p + odd - 1 - m_LeftPage) / 2;
  else
    leaves = (p + odd - m_RightPage) / 2;
  return static_cast<int32_t>(leaves);
}

// During a backward turn m_LeftPage already holds the page underneath, so the lifted face is
// returned and callers keep seeing the spread as it was before the turn.
int32_t Flipper::GetLeftPageIndex() const {
  return m_TurnDirection == flip::kTurnBackward ? m_TurnLeftFace : m_LeftPage;
}
int32_t Flipper::GetRightPageIndex() const {
  return m_TurnDirection == flip::kTurnForward ? m_TurnRightFace : m_RightPage;
}

// Maps page coordinates to zoomed pixels counted from the book's top-left corner, not to the book
// frame. A missing page gives a default matrix and an empty rectangle.
SL::Matrix Flipper::PageMatrix(int32_t index, bool rightSlot, SL::RectF* virtualRect) const {
  if (virtualRect) *virtualRect = SL::RectF();
  if (!Exists(index)) return SL::Matrix();
  const ZUVI::Page page = PageOf(m_Document.get(), index);
  if (!page) return SL::Matrix();
  const SL::Matrix mp = page.GetPageToDevSpaceMatrix(m_Zoom, m_Rotation, flip::kScreenDpi);
  const SL::RectF box = page.GetDevSpacePageBox(m_Zoom, m_Rotation, flip::kScreenDpi);
  // Centres a smaller page in its slot: at zoom 1, a page 400 wide in a 600 slot starts at 100, or
  // at 700 in the right slot.
  float tx = (m_MaxPageSize.width * m_Zoom - BoxWidth(box)) * 0.5f;
  const float ty = (m_MaxPageSize.height * m_Zoom - BoxHeight(box)) * 0.5f;
  if (rightSlot) tx += m_MaxPageSize.width * m_Zoom;
  if (virtualRect) *virtualRect = SL::RectF(box.x1 + tx, box.y1 + ty, box.x2 + tx, box.y2 + ty);
  return mp * SL::Matrix(1, 0, 0, 1, tx, ty);
}

SL::Matrix Flipper::GetLeftPageMatrix() const { return PageMatrix(GetLeftPageIndex(), m_RightToLeft, nullptr); }
SL::Matrix Flipper::GetRightPageMatrix() const { return PageMatrix(GetRightPageIndex(), !m_RightToLeft, nullptr); }
SL::RectF Flipper::GetLeftPageVirtualRect() const {
  SL::RectF r;
  PageMatrix(GetLeftPageIndex(), m_RightToLeft, &r);
  return r;
}
SL::RectF Flipper::GetRightPageVirtualRect() const {
  SL::RectF r;
  PageMatrix(GetRightPageIndex(), !m_RightToLeft, &r);
  return r;
}

// Makes the page's view if there is none and gives it the current zoom and rotation, also when it
// already exists. Must not be called with m_PageNodesLock held, because it takes that lock itself.
void Flipper::PreloadPage(int page) {
  if (!Exists(page)) return;
  const ZUVI::Page handle = PageOf(m_Document.get(), page);
  if (!handle) return;
  flip::Ptr<BLPageView> view;
  {
    std::lock_guard lock(m_PageNodesLock);
    auto it = m_PageNodes.find(page);
    if (it == m_PageNodes.end()) {
      BLPageView* raw = nullptr;
      if (!m_PageViewService || m_PageViewService->CreatePageView(handle.get(), &raw) != 0 || !raw) return;
      auto node = std::make_shared<PageNode>(flip::Ptr<BLPageView>::Attach(raw), m_Listener);
      it = m_PageNodes.emplace(page, std::move(node)).first;
    }
    // Copied out so that SetViewParams runs without the map's lock.
    view = it->second->m_PageView;
  }
  const SL::RectF box = handle.GetDevSpacePageBox(m_Zoom, m_Rotation, flip::kScreenDpi);
  // Rounds outward so that no partial pixel is cut off: 0.4 to 600.2 becomes 0 to 601. Only the
  // size goes into the viewport, whose origin is zero.
  const int left = SL::Math::Floor(std::min(box.x1, box.x2)), top = SL::Math::Floor(std::min(box.y1, box.y2));
  const int right = SL::Math::Ceil(std::max(box.x1, box.x2)), bottom = SL::Math::Ceil(std::max(box.y1, box.y2));
  const SLRectI viewport{0, 0, static_cast<int32_t>(std::llabs(int64_t(right) - left)),
                         static_cast<int32_t>(std::llabs(int64_t(bottom) - top))};
  view->SetViewParams(&viewport, m_Zoom, m_Rotation);
}

void Flipper::FreeUnusedPageCaches() {
  std::map<int32_t, std::shared_ptr<PageNode>> dropped;
  {
    std::lock_guard lock(m_PageNodesLock);
    // With spread 5 and 6, pages 1 to 10 stay. The faces of a turning leaf lie between the two
    // indices, so they are kept as well. The 64-bit sums cannot overflow.
    const int64_t low = int64_t(m_LeftPage) - flip::kCachedPagesAround;
    const int64_t high = int64_t(m_RightPage) + flip::kCachedPagesAround;
    for (auto it = m_PageNodes.begin(); it != m_PageNodes.end();) {
      if (it->first < low || it->first > high) {
        dropped.insert(*it);
        it = m_PageNodes.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Destroyed outside the lock: a node's last completion notice goes to the
  // listener, which must not be called under the model's lock.
  dropped.clear();
}

// Thickness of the pages lying on either side, one unit for 13 pairs: left page 27 gives 27 >> 1 =
// 13 and so 1.0. A missing left page compares as a huge number and gives 0.
void Flipper::CalcStackedPagesWidths() {
  const uint32_t n = PageCount();
  const uint32_t left = static_cast<uint32_t>(m_LeftPage);
  m_LeftStackWidth = left <= n ? float(static_cast<int32_t>(left >> 1)) / flip::kStackPairsPerUnit : 0.0f;
  // Wraps to a huge value when the right page is past the end, which the next line turns into
  // width 0.
  const uint32_t d = n - static_cast<uint32_t>(m_RightPage);
  m_RightStackWidth = d <= n ? float(static_cast<int32_t>(d >> 1)) / flip::kStackPairsPerUnit : 0.0f;
}

void Flipper::UpdateLayout() {
  const float h = m_MaxPageSize.height / 2;
  if (m_TurnDirection == flip::kNoTurn) {
    // At rest the fold coincides with the spine.
    m_FoldBottom = SL::PointF(0, h);
    m_FoldTop = SL::PointF(0, -h);
  } else {
    LayoutTurn();
  }
  CalcStackedPagesWidths();
  PreloadPage(m_LeftPage);
  PreloadPage(m_TurnRightFace);
  PreloadPage(m_TurnLeftFace);
  PreloadPage(m_RightPage);
}

// Treats the fold as the perpendicular bisector between the picked point P and the pulled point T,
// then finds where it and the start of the curl meet the page edges.
void Flipper::LayoutTurn() {
  const float W = m_MaxPageSize.width, h = m_MaxPageSize.height / 2;
  const SL::PointF P = m_PickPoint, T = m_PullTarget;
  // True when the leaf comes from the side of positive x: forward in a left-to-right book,
  // backward in a right-to-left one.
  const bool fromRight = (m_TurnDirection == flip::kTurnForward) != m_RightToLeft;
  const SL::PointF D = Sub(P, T);
  const SL::PointF M = Mid(P, T);
  const float dl = Length(D);
  const SL::PointF n = Tiny(dl) ? D : Scale(D, 1.0f / dl);
  // The curl starts kCurlDistance from the fold, on the side of the pulled point.
  const SL::PointF S = Sub(M, Scale(n, flip::kCurlDistance));

  // A level pull makes the fold parallel to the outer edge, and an upright one makes it parallel
  // to the top and bottom, so the crossings below would not exist. Both cases use an upright fold
  // through the midpoint.
  if (Tiny(D.x) || Tiny(D.y)) {
    m_TurnAngle = 0;
    m_FoldBottom = SL::PointF(M.x, h);
    m_FoldTop = SL::PointF(M.x, -h);
    m_FlapBottomCorner = SL::PointF(T.x, h);
    m_FlapTopCorner = SL::PointF(T.x, -h);
    float c = 0;
    if (fromRight) {
      // The curl stops at the spine and is no wider than the paper beyond the fold: with W = 600
      // and the fold at 570, S.x = 495 would be 75 away, but only 30 remain, so c becomes 540.
      c = std::max(0.0f, S.x);
      if (W - M.x > 0 && M.x - c > W - M.x) c = M.x - (W - M.x);
    } else {
      c = std::min(0.0f, S.x);
      if (W + M.x > 0 && c - M.x > W + M.x) c = M.x + (W + M.x);
    }
    m_CurlBottom = m_FlapCurlBottom = SL::PointF(c, h);
    m_CurlTop = m_FlapCurlTop = SL::PointF(c, -h);
    m_CurlBottomFrontCtl = m_CurlBottomBackCtl = SL::PointF((M.x + c) / 2, h);
    m_CurlTopBackCtl = m_CurlTopFrontCtl = SL::PointF((M.x + c) / 2, -h);
    return;
  }

  // Lines are given as a, b, c of ax + by + c = 0. F is the fold, A the bottom edge, B the top
  // edge and C the outer edge on the leaf's side.
  const SL::LineExt F{D.x, D.y, -Dot(D, M)};
  const SL::LineExt A{0, 1, -h};
  const SL::LineExt B{0, 1, h};
  const SL::LineExt C{1, 0, fromRight ? -W : W};
  const SL::PointF IA = Cross(F, A), IB = Cross(F, B), IC = Cross(F, C);

  // The turn from P to T around the point where the fold meets the outer edge, brought into 0 to 2
  // pi: d = -0.5 gives 0.5, and d = 0.5 gives about 5.78.
  const float d = std::atan2(P.y - IC.y, P.x - IC.x) - std::atan2(T.y - IC.y, T.x - IC.x);
  float angle = d > 0 ? flip::kTwoPi - d : -d;
  if (double(angle) > flip::kTwoPiDouble) angle -= flip::kTwoPi;
  m_TurnAngle = angle;

  // The line of the folded-over outer edge: IC lies on the fold and so stays put, while P has
  // moved to T.
  const SL::LineExt E{IC.y - T.y, T.x - IC.x, IC.x * T.y - T.x * IC.y};
  const SL::PointF along = Sub(IC, T);
  // Using the edge's direction as the normal gives lines at right angles to it: G through IA for
  // the flap's bottom edge, G2 through IB for its top edge.
  const SL::LineExt G{along.x, along.y, -Dot(IA, along)};
  const SL::LineExt G2{along.x, along.y, -Dot(IB, along)};
  m_FlapBottomCorner = Cross(E, G);
  m_FlapTopCorner = Cross(E, G2);

  const auto inside = [W](const SL::PointF& p) { return -W < p.x && p.x < W; };
  // Where the fold misses the bottom or top edge within the book's width, it ends on the outer
  // edge instead.
  m_FoldBottom = inside(IA) ? IA : IC;
  m_FoldTop = inside(IB) ? IB : IC;

  const SL::LineExt K0{D.x, D.y, -Dot(D, S)};
  SL::PointF SA = Cross(K0, A), SB = Cross(K0, B), SC = Cross(K0, C);
  // Applies the limits of the upright case to each end separately: not past the spine, and no
  // farther from the fold along the edge than the fold is from the outer edge.
  const auto clampEdge = [&](SL::PointF& s, const SL::PointF& i, float y) {
    if (fromRight) {
      if (s.x < 0) s = SL::PointF(0, y);
      if (W - i.x > 0 && i.x - s.x > W - i.x) s.x = i.x - (W - i.x);
    } else {
      if (s.x > 0) s = SL::PointF(0, y);
      if (W + i.x > 0 && s.x - i.x > W + i.x) s.x = i.x + (W + i.x);
    }
  };
  clampEdge(SA, IA, h);
  clampEdge(SB, IB, -h);
  // The same limit measured along the outer edge, towards the nearer corner: with h = 400 and IC.y
  // = 380, only 20 remain, so SC.y is not less than 360.
  if (IC.y > 0) {
    if (h - IC.y > 0 && IC.y - SC.y > h - IC.y) SC = SL::PointF(IC.x, IC.y - (h - IC.y));
    SC.y = std::min(SC.y, h);
  } else {
    if (h + IC.y > 0 && SC.y - IC.y > h + IC.y) SC = SL::PointF(IC.x, IC.y + (h + IC.y));
    SC.y = std::max(SC.y, -h);
  }
  m_CurlBottom = inside(IA) ? SA : SC;
  m_CurlTop = inside(IB) ? SB : SC;

  const SL::PointF b = m_CurlBottom, t = m_CurlTop;
  // Drawn anew through the limited end points, since limiting them can tilt the curl line away
  // from K0.
  const SL::LineExt K{t.y - b.y, b.x - t.x, b.y * t.x - b.x * t.y};
  const SL::PointF KG = Cross(K, G), KG2 = Cross(K, G2), KE = Cross(K, E);
  // The curl line leaves the flap through its bottom or top edge if that crossing is within the
  // book's width, otherwise through its outer edge.
  m_FlapCurlBottom = inside(KG) ? KG : KE;
  m_FlapCurlTop = inside(KG2) ? KG2 : KE;

  m_CurlBottomFrontCtl = Mid(m_FoldBottom, m_CurlBottom);
  m_CurlBottomBackCtl = Mid(m_FoldBottom, m_FlapCurlBottom);
  m_CurlTopBackCtl = Mid(m_FoldTop, m_FlapCurlTop);
  m_CurlTopFrontCtl = Mid(m_FoldTop, m_CurlTop);
}
