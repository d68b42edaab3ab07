#include <algorithm>
#include <cmath>

#include "Choice.h"
#include "WidgetAnnotHandler.h"
#include "bl/BLInputService.h"
#include "graphics/internal/RenderStateScope.h"
#include "pdview/PageRenderService.h"
#include "service-common/ServiceProviderClient.h"

namespace form_plugin {

namespace {

constexpr unsigned kKeyHome = 115;
constexpr unsigned kKeyEnd = 119;
constexpr unsigned kKeyLeft = 123;
constexpr unsigned kKeyRight = 124;
constexpr unsigned kKeyDown = 125;
constexpr unsigned kKeyUp = 126;

// The scroll bar counts lines in an int.
constexpr unsigned kMaxScrollLines = 0x7FFFFFFFu;

using XObjectW = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;

int ClampLines(unsigned n) { return static_cast<int>(std::min(n, kMaxScrollLines)); }

SL::RectF Ordered(const SLRectF& r) {
  return SL::RectF(std::fmin(r.x1, r.x2), std::fmin(r.y1, r.y2), std::fmax(r.x1, r.x2), std::fmax(r.y1, r.y2));
}

// The rectangle's bounding box through the matrix.
SL::RectF Mapped(const SLRectF& r, const SLMatrix& m) {
  const SLPointF corners[] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x1, r.y2}, {r.x2, r.y2}};
  SLPointF out[4];
  for (int i = 0; i < 4; ++i)
    out[i] = SLPointF{m.a * corners[i].x + m.c * corners[i].y + m.h, m.b * corners[i].x + m.d * corners[i].y + m.v};
  return SL::RectF(out, 4);
}

}  // namespace

ListBoxView::ListBoxView(BLDocumentView* view, std::shared_ptr<ListBoxObj> object)
    : view_(view), object_(std::move(object)) {
  UpdateScroll();
}

ListBoxView::~ListBoxView() {
  scroll_.disconnect();
  scrollBar_.reset();
  object_.reset();
}

void ListBoxView::Invalidate() {
  if (view_) view_->Invalidate();
}

SLPointF ListBoxView::ToPage(const SLPointI& point) const {
  SLPointF at{0, 0};
  if (view_) view_->MapPointToPage(GetPageIndex(), &point, &at);
  return at;
}

bool ListBoxView::HitTest(unsigned page, const SLPointF& point) const {
  return page == GetPageIndex() && Ordered(object_->GetRect()).Contains(SL::PointF(point));
}

void ListBoxView::UpdateScroll() {
  if (!object_->DoesNeedScroll()) {
    scroll_.disconnect();
    scrollBar_.reset();
    return;
  }
  if (!scrollBar_) {
    scrollBar_ = std::make_unique<ScrollBar>();
    const PDBorderStyle border = object_->GetBorderStyle();
    const auto rotation = float(object_->GetRotate());
    scrollBar_->SetPlacement(ScrollBar::PlaceInWidget(object_->GetRect(), rotation, border.width, border.style),
                             rotation);
  }
  scrollBar_->SetScrollRange(0, ClampLines(object_->GetNumLines()));
  scrollBar_->SetPageSize(ClampLines(object_->GetNumVisibleLines()));
  scrollBar_->SetScrollPos(ClampLines(object_->GetTopLine()));
  scroll_.disconnect();
  scroll_ = scrollBar_->Scrolled.connect([this](SBCode code, int position) { OnScroll(code, position); });
  scrollBar_->SetVisible(true);
}

void ListBoxView::OnScroll(SBCode code, int position) {
  const unsigned top = object_->GetTopLine();
  const unsigned n = object_->GetNumLines(), v = object_->GetNumVisibleLines();
  const unsigned last = n > v ? n - v : 0;
  unsigned wanted = top;
  switch (code) {
    case SBTop:
      wanted = 0;
      break;
    case SBBottom:
      wanted = last;
      break;
    case SBLineDown:
    case SBPageDown:
      if (top < last) wanted = top + 1;
      break;
    case SBLineUp:
    case SBPageUp:
      if (top != 0) wanted = top - 1;
      break;
    case SBThumbTrack:
    case SBThumbPosition:
      // A thumb dragged past either end stops there.
      wanted = position < 0 ? 0u : std::min(static_cast<unsigned>(position), last);
      break;
    default:
      break;
  }
  object_->SetTopLine(wanted);
  if (scrollBar_) scrollBar_->SetScrollPos(ClampLines(object_->GetTopLine()));
  Invalidate();
}

bool ListBoxView::MouseDown(const SLPointI& point, unsigned) {
  const SLPointF p = ToPage(point);
  if (!Ordered(object_->GetRect()).Contains(SL::PointF(p))) return false;
  if (scrollBar_ && scrollBar_->MouseDown(p)) {
    scrollPressed_ = true;
    Invalidate();
    return true;
  }
  listPressed_ = true;
  const int line = object_->HitTestLine(p);
  if (line != kNoLine) object_->SetSelection(static_cast<unsigned>(line));
  Invalidate();
  return true;
}

bool ListBoxView::MouseMove(const SLPointI& point, unsigned) {
  const SLPointF p = ToPage(point);
  if (listPressed_) {
    const int line = object_->HitTestLine(p);
    if (line != kNoLine) object_->SetSelection(static_cast<unsigned>(line));
    SetPointingHand();
    Invalidate();
    return true;
  }
  if (scrollBar_ && scrollBar_->MouseMove(p, scrollPressed_)) return true;
  if (!Ordered(object_->GetRect()).Contains(SL::PointF(p))) return false;
  SetPointingHand();
  Invalidate();
  return true;
}

bool ListBoxView::MouseUp(const SLPointI& point, unsigned) {
  if (scrollPressed_) {
    scrollPressed_ = false;
    if (scrollBar_) scrollBar_->MouseUp(ToPage(point));
  }
  if (listPressed_) {
    listPressed_ = false;
    SelectionChanged(object_->GetSelection());
  }
  return false;
}

bool ListBoxView::MouseWheel(const SLPointI& point, float delta) {
  const SLPointF p = ToPage(point);
  if (!object_->DoesNeedScroll() || !HitTest(GetPageIndex(), p)) return false;
  // A delta that is no number scrolls nowhere but is still taken.
  if (delta < 0)
    OnScroll(SBLineDown, 0);
  else if (delta > 0)
    OnScroll(SBLineUp, 0);
  return true;
}

bool ListBoxView::KeyDown(unsigned key, unsigned) {
  switch (key) {
    case kKeyHome:
    case kKeyLeft:
      object_->SelectFirst();
      break;
    case kKeyEnd:
    case kKeyRight:
      object_->SelectLast();
      break;
    case kKeyDown:
      object_->SelectNext();
      break;
    case kKeyUp:
      object_->SelectPrev();
      break;
    default:
      break;
  }
  UpdateScroll();
  Invalidate();
  return true;
}

void ListBoxView::Draw(unsigned page, GRenderTarget* target) {
  if (page != GetPageIndex() || !target) return;
  if (scrollBar_) scrollBar_->Draw(target);
}

void ListBoxView::DrawAsComboDropdownList(unsigned page, GRenderTarget* target) {
  if (page != GetPageIndex() || !target) return;
  _PDAnnotRec* widget = object_->GetWidget().get();
  if (widget) {
    SLRectF raw{0, 0, 0, 0};
    WidgetRect(widget, &raw);
    const SL::RectF rect = Ordered(raw);
    SLRectI device{0, 0, 0, 0};
    if (view_) view_->MapRectToDevice(page, &raw, &device);
    int32_t state = kStateNormal;
    if (ZUVI_DOC(PDAnnotGetState)(widget, &state) != SOResult::kOk) state = kStateNormal;
    uint32_t name = SL::kNoAtom;
    if (ZUVI_DOC(PDAnnotGetAppearanceState)(widget, &name) != SOResult::kOk) name = SL::kNoAtom;
    _PDEXObjectRec* rawForm = nullptr;
    if (ZUVI_READ(PDAnnotGetAppearance)(widget, state, name, &rawForm) != SOResult::kOk) rawForm = nullptr;
    const XObjectW form(rawForm, true);
    if (form) {
      SLRectF bbox{0, 0, 0, 0};
      if (ZUVI_READ(PDEFormXObjectGetBBox)(form.get(), &bbox) != SOResult::kOk) bbox = SLRectF{0, 0, 0, 0};
      SLMatrix matrix{1, 0, 0, 1, 0, 0};
      if (ZUVI_READ(PDEFormXObjectGetMatrix)(form.get(), &matrix) != SOResult::kOk) matrix = SLMatrix{1, 0, 0, 1, 0, 0};
      const SL::RectF box = Mapped(bbox, matrix);
      const auto pages = SP::GetServiceAs<PageRenderService>("PageRenderService");
      if (box.Left() != box.Right() && box.Bottom() != box.Top() && pages) {
        const GRenderStateScope saved(target);
        const float sx = (rect.Right() - rect.Left()) / (box.Right() - box.Left());
        const float sy = (rect.Top() - rect.Bottom()) / (box.Top() - box.Bottom());
        const SLMatrix fit{sx, 0, 0, sy, rect.Left() - sx * box.Left(), rect.Bottom() - sy * box.Bottom()};
        target->ConcatCTM(&fit);
        PageRenderParams params{};
        params.target = target;
        params.bounds = device;
        pages->DrawFormXObject(form.get(), &params);
      }
    }
  }
  if (scrollBar_) scrollBar_->Draw(target);
}

void ListBoxView::Undo() {
  object_->Undo();
  UpdateScroll();
  Invalidate();
}

void ListBoxView::Redo() {
  object_->Redo();
  UpdateScroll();
  Invalidate();
}

void ListBoxView::Finalize(bool commit) {
  object_->ClearUndoRedoStack();
  if (commit && object_->CommitChanges()) return;
  object_->CancelChanges();
}

}  // namespace form_plugin
