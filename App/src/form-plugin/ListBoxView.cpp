/*
 * Turns pointer, wheel and key input on a list box into calls on its ListBoxObj, and draws the
 * scroll bar beside the lines. Points arrive in view coordinates and go through ToPage before any
 * hit test. The object holds the selection and the top line; scroll_ mirrors the line counts and
 * the top line, so code that may move them calls UpdateScroll or SetTop and then Invalidate.
 * DrawAsComboDropdownList paints the widget's appearance too.
 */
#include <algorithm>
#include <cmath>

#include "Choice.h"
#include "WidgetAnnotHandler.h"
#include "bl/BLInputService.h"
#include "graphics/internal/RenderStateScope.h"
#include "pdview/PageRenderService.h"
#include "service-common/ServiceProviderClient.h"

namespace form_plugin {

using namespace widget_view;

namespace {

using XObjectW = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;

// The rectangle's bounding box through the matrix.
SL::RectF Mapped(const SLRectF& r, const SLMatrix& m) {
  // A rotation or a skew can make any corner the outermost one, so all four are mapped. A quarter
  // turn with b = 1 and c = -1 takes a box of 0..2 by 0..1 to -1..0 by 0..2.
  const SLPointF corners[] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x1, r.y2}, {r.x2, r.y2}};
  SLPointF out[4];
  for (int i = 0; i < 4; ++i)
    out[i] = SLPointF{m.a * corners[i].x + m.c * corners[i].y + m.h, m.b * corners[i].x + m.d * corners[i].y + m.v};
  return SL::RectF(out, 4);
}

}  // namespace

ListBoxView::ListBoxView(BLDocumentView* view, std::shared_ptr<ListBoxObj> object)
    : WidgetView(view, std::move(object)) {
  UpdateScroll();
}

ListBoxView::~ListBoxView() = default;

void ListBoxView::UpdateScroll() {
  scroll_.Update(*object_, object_->DoesNeedScroll(), object_->GetNumLines(), object_->GetNumVisibleLines(),
                 object_->GetTopLine(), [this](SBCode code, int position) { OnScroll(code, position); });
}

void ListBoxView::OnScroll(SBCode code, int position) {
  object_->SetTopLine(
      ScrollTarget(code, position, object_->GetTopLine(), object_->GetNumLines(), object_->GetNumVisibleLines()));
  // The top line is read back from the object, so the bar shows the line the widget really took
  // and not the one asked for.
  scroll_.SetTop(object_->GetTopLine());
  Invalidate();
}

bool ListBoxView::MouseDown(const SLPointI& point, unsigned) {
  const SLPointF p = ToPage(point);
  if (!GetRect().Contains(SL::PointF(p))) return false;
  // The scroll bar lies inside the widget's rectangle and gets the press first; otherwise a press
  // on it could also select the line at that point.
  if (scroll_.Press(p)) {
    Invalidate();
    return true;
  }
  // Set even when the press hits no line, so that a drag from there can still select.
  listPressed_ = true;
  const int line = object_->HitTestLine(p);
  if (line != kNoLine) object_->SetSelection(static_cast<unsigned>(line));
  Invalidate();
  return true;
}

bool ListBoxView::MouseMove(const SLPointI& point, unsigned) {
  const SLPointF p = ToPage(point);
  // A drag comes before the rectangle test, so it goes on outside the list; where no line is hit
  // the selection stays.
  if (listPressed_) {
    const int line = object_->HitTestLine(p);
    if (line != kNoLine) object_->SetSelection(static_cast<unsigned>(line));
    SetPointingHand();
    Invalidate();
    return true;
  }
  if (scroll_.Move(p)) return true;
  if (!GetRect().Contains(SL::PointF(p))) return false;
  SetPointingHand();
  Invalidate();
  return true;
}

bool ListBoxView::MouseUp(const SLPointI& point, unsigned) {
  scroll_.Release(ToPage(point));
  if (listPressed_) {
    // The drag is over before SelectionChanged runs, and the choice is reported once per press,
    // not for each line passed on the way.
    listPressed_ = false;
    SelectionChanged(object_->GetSelection());
  }
  return false;
}

bool ListBoxView::MouseWheel(const SLPointI& point, float delta) {
  if (!object_->DoesNeedScroll() || !HitTest(GetPageIndex(), ToPage(point))) return false;
  // A delta that is no number scrolls nowhere but is still taken; a step
  // past the first or the last line is left to the page.
  SBCode code = SBLineDown;
  if (!WheelStep(delta, &code)) return true;
  const unsigned top = object_->GetTopLine();
  if (ScrollTarget(code, 0, top, object_->GetNumLines(), object_->GetNumVisibleLines()) == top) return false;
  OnScroll(code, 0);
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
  // A new choice can move the top line, so the bar is brought up to date after the key.
  UpdateScroll();
  Invalidate();
  return true;
}

void ListBoxView::Draw(unsigned page, GRenderTarget* target) {
  if (page != GetPageIndex() || !target) return;
  scroll_.Draw(target);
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
    // A failed call may have written to its output, so the default is set again here and in the
    // reads below.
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
      // A box without width or height would divide by zero in the scales below. It skips the
      // appearance, as a missing render service does, but the scroll bar is still drawn.
      if (box.Left() != box.Right() && box.Bottom() != box.Top() && pages) {
        // Ends with this block, so the fit matrix does not reach the scroll bar drawn afterwards.
        const GRenderStateScope saved(target);
        const float sx = (rect.Right() - rect.Left()) / (box.Right() - box.Left());
        const float sy = (rect.Top() - rect.Bottom()) / (box.Top() - box.Bottom());
        // Scales the box to the widget's size, then moves its lower left corner onto the widget's.
        // With a box from 5 to 105 and a widget from 10 to 210, sx is 2 and the shift 10 - 2 * 5 =
        // 0, so 5 lands on 10 and 105 on 210.
        const SLMatrix fit{sx, 0, 0, sy, rect.Left() - sx * box.Left(), rect.Bottom() - sy * box.Bottom()};
        target->ConcatCTM(&fit);
        PageRenderParams params{};
        params.target = target;
        params.bounds = device;
        pages->DrawFormXObject(form.get(), &params);
      }
    }
  }
  scroll_.Draw(target);
}

void ListBoxView::Undo() {
  object_->Undo();
  // The step taken back may have moved the list, so the bar reads its lines again, as in Redo.
  UpdateScroll();
  Invalidate();
}

void ListBoxView::Redo() {
  object_->Redo();
  UpdateScroll();
  Invalidate();
}

}  // namespace form_plugin
