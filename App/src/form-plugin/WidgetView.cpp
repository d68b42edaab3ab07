/*
 * Holds the geometry, scrolling, selection and clipboard work shared by the control views.
 * LineScroll owns an optional scroll bar: Update creates, refreshes or drops it, and the pointer
 * calls do nothing while there is none. Bar requests go to the caller's callback, which can turn
 * them into a top line with ScrollTarget. Selections are built as geometry from character boxes
 * and filled under a clip, and pasted text is filtered before it is used.
 */
#include "WidgetView.h"

#include <algorithm>
#include <cmath>

#include "ScriptSupport.h"
#include "graphics/internal/Geometry.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/typed-settings/Options.h"
#include "support/HostServices.h"

namespace form_plugin::widget_view {

namespace {

constexpr wchar_t kCarriageReturn = 13;
constexpr wchar_t kLineFeed = 10;
constexpr wchar_t kTab = 9;
constexpr wchar_t kFirstSurrogate = 0xD800;
constexpr wchar_t kLastSurrogate = 0xDFFF;

// Border styles whose bevel or inset takes one more unit inside the border.
constexpr int32_t kBorderBeveled = 2;
constexpr int32_t kBorderInset = 3;

// Two boxes of one line run differ by less than this in their top and bottom.
constexpr float kSameLine = 1.0f;

// The longest text one paste brings.
constexpr std::size_t kMaxPaste = 1u << 16;

// The scroll bar counts lines in an int.
constexpr unsigned kMaxScrollLines = 0x7FFFFFFFu;

// Line counts are unsigned while the bar takes int; a larger count would turn negative in the
// cast.
int ClampLines(unsigned n) { return static_cast<int>(std::min(n, kMaxScrollLines)); }

uint32_t PlainTextFormat() {
  static const uint32_t atom = AtomOf(kPasteboardTextType);
  return atom;
}

}  // namespace

// Corners (10, 50) and (4, 20) give a rectangle from (4, 20) to (10, 50).
SL::RectF Ordered(const SLRectF& r) {
  return SL::RectF(std::fmin(r.x1, r.x2), std::fmin(r.y1, r.y2), std::fmax(r.x1, r.x2), std::fmax(r.y1, r.y2));
}

// The code is written only when the result is true, so a caller must not read it otherwise.
bool WheelStep(float delta, SBCode* code) {
  if (std::isnan(delta) || delta == 0) return false;
  *code = delta < 0 ? SBLineDown : SBLineUp;
  return true;
}

unsigned ScrollTarget(SBCode code, int position, unsigned top, unsigned lines, unsigned visible) {
  // Guards the unsigned subtraction when the text fits. With 10 lines and 4 visible the last top
  // line is 6, so a thumb at 9 gives 6 and one at -3 gives 0.
  const unsigned last = lines > visible ? lines - visible : 0;
  switch (code) {
    case SBTop:
      return 0;
    case SBBottom:
      return last;
    case SBLineDown:
    case SBPageDown:
      // A page request moves by one line, just as a line request does.
      return top < last ? top + 1 : top;
    case SBLineUp:
    case SBPageUp:
      return top != 0 ? top - 1 : top;
    case SBThumbTrack:
    case SBThumbPosition:
      // A thumb dragged past either end stops there.
      return position < 0 ? 0u : std::min(static_cast<unsigned>(position), last);
    default:
      return top;
  }
}

// The callback is cut off before the bar goes, so nothing the bar does while being destroyed
// reaches it.
LineScroll::~LineScroll() {
  scroll_.disconnect();
  bar_.reset();
}

void LineScroll::Update(const WidgetObj& object, bool needed, unsigned lines, unsigned visible, unsigned top,
                        std::function<void(SBCode, int)> onScroll) {
  if (!needed) {
    scroll_.disconnect();
    bar_.reset();
    // Forgets a press in progress, so that the release that follows is not passed to a bar created
    // later.
    pressed_ = false;
    return;
  }
  if (!bar_) {
    bar_ = std::make_unique<ScrollBar>();
    const PDBorderStyle border = object.GetBorderStyle();
    const auto rotation = float(object.GetRotate());
    // Placed only when the bar is created; later updates change the range, page size and position
    // but not the place.
    bar_->SetPlacement(ScrollBar::PlaceInWidget(object.GetRect(), rotation, border.width, border.style), rotation);
  }
  bar_->SetScrollRange(0, ClampLines(lines));
  bar_->SetPageSize(ClampLines(visible));
  bar_->SetScrollPos(ClampLines(top));
  // The previous callback is removed first, so one request reaches one callback however often
  // Update runs.
  scroll_.disconnect();
  scroll_ = bar_->Scrolled.connect(std::move(onScroll));
  bar_->SetVisible(true);
}

void LineScroll::SetTop(unsigned top) {
  if (bar_) bar_->SetScrollPos(ClampLines(top));
}

bool LineScroll::Press(const SLPointF& point) {
  if (!bar_ || !bar_->MouseDown(point)) return false;
  pressed_ = true;
  return true;
}

bool LineScroll::Move(const SLPointF& point) { return bar_ && bar_->MouseMove(point, pressed_); }

void LineScroll::Release(const SLPointF& point) {
  if (!pressed_) return;
  // Cleared whether or not a bar is left, so later moves no longer count as a drag.
  pressed_ = false;
  if (bar_) bar_->MouseUp(point);
}

void LineScroll::Draw(GRenderTarget* target) const {
  if (bar_) bar_->Draw(target);
}

BLTextCaretPosition CaretPosition(const WidgetObj& object, const SL::Quad& caretBox) {
  // In these boxes p1 is the top left and p3 the bottom left, so for upright text this is the left
  // edge, a rectangle of no width.
  const SL::RectF line(caretBox.p1.x, caretBox.p1.y, caretBox.p3.x, caretBox.p3.y);
  SL::RectF inner = Ordered(object.GetRect());
  const PDBorderStyle border = object.GetBorderStyle();
  float inset = border.width > 0 ? border.width : 0;
  // A beveled border of width 1 takes 2 units from each side.
  if (border.style == kBorderBeveled || border.style == kBorderInset) inset += 1;
  inner.Inflate(-inset, -inset);
  // A caret on a line scrolled out of the widget shows nowhere.
  SL::RectF caret;
  // The comparisons include equality because the caret line may have no width; a strict overlap
  // test would lose it at the border.
  if (inner.Left() <= std::fmax(line.x1, line.x2) && std::fmin(line.x1, line.x2) <= inner.Right() &&
      inner.Bottom() <= std::fmax(line.y1, line.y2) && std::fmin(line.y1, line.y2) <= inner.Top())
    caret = SL::RectF::Intersect(line, inner);
  return BLTextCaretPosition{object.GetPageIndex(), SLPointF{caret.x1, caret.y1}, SLPointF{caret.x2, caret.y2}};
}

Ptr<GGeometry> SelectionGeometry(RenderService* service, unsigned lo, unsigned hi,
                                 const std::function<SL::Quad(unsigned)>& charQuad) {
  if (!service || lo >= hi) return {};
  GGeometry* raw = nullptr;
  service->CreateGeometry(&raw);
  auto geometry = Ptr<GGeometry>::Attach(raw);
  if (!geometry) return {};
  bool pending = false;
  SL::RectF run;
  // Adds the run gathered so far, if there is one. It has to be called before a new run or a
  // turned box starts, and once after the loop for the last run.
  auto flush = [&] {
    if (pending) geometry->Rectangle(&run);
    pending = false;
  };
  for (unsigned i = lo; i < hi; ++i) {
    const SL::Quad q = charQuad(i);
    if (q.IsRect()) {
      const SLPointF corners[] = {q.p1, q.p2, q.p3, q.p4};
      const SL::RectF c(corners, 4);
      // A box joins the run when its top and bottom nearly match and it lies further right. Boxes
      // from 10 to 16 and from 16 to 22 on one line become a single rectangle from 10 to 22; a box
      // further left starts a new one. The run keeps the top and bottom of its first box.
      if (pending && std::fabs(run.y1 - c.y1) < kSameLine && std::fabs(run.y2 - c.y2) < kSameLine && c.x1 > run.x1 &&
          c.x2 > run.x2) {
        run.x2 = c.x2;
        continue;
      }
      flush();
      run = c;
      pending = true;
      continue;
    }
    flush();
    const SLPointF tl = q.p1, tr = q.p2, bl = q.p3, br = q.p4;
    // Goes round the outline: top left, top right, bottom right, bottom left. Taking the points in
    // their numbered order would cross the figure over itself.
    geometry->BeginFigure(&tl);
    geometry->LineTo(&tr);
    geometry->LineTo(&br);
    geometry->LineTo(&bl);
    geometry->EndFigureClose();
  }
  flush();
  return geometry;
}

void FillSelection(GRenderTarget* target, const SLRectF& clip,
                   const std::function<Ptr<GGeometry>(RenderService*)>& geometry) {
  if (!target) return;
  const auto service = ServiceIfAny<RenderService>("RenderService");
  if (!service) return;
  const auto shape = geometry(service.get());
  if (!shape) return;
  GBrush* raw = nullptr;
  service->CreateSolidBrushARGB(__TypeSettingOptions::Instance()->LookAndFeel.TextCopySelectionColor.Value(), &raw);
  const auto brush = Ptr<GBrush>::Attach(raw);
  if (!brush) return;
  // The early returns all come before this, so each PushState meets its PopState and the clip does
  // not stay on the target.
  target->PushState();
  target->ClipRect(&clip);
  target->FillGeometry(shape.get(), brush.get());
  target->PopState();
}

void PutClipboardText(const std::wstring& text) {
  Clipboard clipboard;
  clipboard.Clear();
  clipboard.PutUnicodeText(text);
}

bool GetClipboardText(std::wstring* text) {
  Clipboard clipboard;
  // Without plain text on the clipboard the caller's string is left untouched.
  if (!clipboard.CanPaste(PlainTextFormat())) return false;
  *text = clipboard.GetUnicodeText();
  return true;
}

std::wstring PasteableText(std::wstring text, bool lines) {
  // The cut comes before the filtering, so dropped characters count towards the limit.
  if (text.size() > kMaxPaste) text.resize(kMaxPaste);
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == kCarriageReturn) {
      // Of a carriage return and line feed pair only the line feed is kept, and a lone carriage
      // return becomes one. With lines, "a", CR, LF, "b", CR, "c" gives three lines; without them
      // it gives "abc".
      if (i + 1 < text.size() && text[i + 1] == kLineFeed) continue;
      c = kLineFeed;
    }
    if (c == kLineFeed && !lines) continue;
    if (c < kFirstPrintable && c != kLineFeed && c != kTab) continue;
    // Where wchar_t holds a whole code point, a character beyond the basic plane is one unit
    // outside this range, so only stray halves are dropped.
    if (c >= kFirstSurrogate && c <= kLastSurrogate) continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace form_plugin::widget_view
