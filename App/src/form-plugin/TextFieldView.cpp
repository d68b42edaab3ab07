#include <algorithm>
#include <cmath>

#include "TextField.h"
#include "WidgetAnnotHandler.h"
#include "bl/BLInputService.h"
#include "bl/Cursor.h"
#include "graphics/internal/Geometry.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/typed-settings/Options.h"
#include "support/HostServices.h"

namespace form_plugin {

namespace {

// Key codes as the document view carries them.
constexpr unsigned kKeyA = 0;
constexpr unsigned kKeyBackspace = 51;
constexpr unsigned kKeyForwardDelete = 117;
constexpr unsigned kKeyHome = 115;
constexpr unsigned kKeyEnd = 119;
constexpr unsigned kKeyLeft = 123;
constexpr unsigned kKeyRight = 124;
constexpr unsigned kKeyDown = 125;
constexpr unsigned kKeyUp = 126;

constexpr wchar_t kCarriageReturn = 13;
constexpr wchar_t kLineFeed = 10;
constexpr wchar_t kFirstPrintable = 32;

// Border styles whose bevel or inset takes one more unit inside the border.
constexpr int32_t kBorderBeveled = 2;
constexpr int32_t kBorderInset = 3;

// Two boxes of one line run differ by less than this in their top and bottom.
constexpr float kSameLine = 1.0f;

// The longest text a paste puts into a field; a longer clipboard text is cut
// there, so that one paste cannot hold the window in the layout of a huge
// text.
constexpr std::size_t kMaxPaste = 1u << 16;

// The scroll bar counts lines in an int.
constexpr unsigned kMaxScrollLines = 0x7FFFFFFFu;

void SetIBeam() {
  const auto hub = Hub();
  if (!hub) return;
  BLCursor* raw = nullptr;
  hub->GetBLCursor(&raw);
  const auto cursor = Ptr<BLCursor>::Attach(raw);
  if (cursor) cursor->SetCursor(kBLCursorIBeam);
}

uint32_t PlainTextFormat() {
  static const uint32_t atom = AtomOf(kPasteboardTextType);
  return atom;
}

SL::RectF Ordered(const SL::RectF& r) { return SL::RectF(r.Left(), r.Bottom(), r.Right(), r.Top()); }

// Control characters other than line breaks and tabs, and lone surrogates,
// leave a pasted text: the field's layout cannot show them.
std::wstring PasteableText(std::wstring text, bool multiline) {
  if (text.size() > kMaxPaste) text.resize(kMaxPaste);
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == kCarriageReturn) {
      if (i + 1 < text.size() && text[i + 1] == kLineFeed) continue;
      c = kLineFeed;
    }
    if (c == kLineFeed && !multiline) continue;
    if (c < kFirstPrintable && c != kLineFeed && c != L'\t') continue;
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace

TextFieldView::TextFieldView(BLDocumentView* view, std::shared_ptr<TextFieldObj> object)
    : view_(view), object_(std::move(object)) {
  selection_ = object_->SelectionChanged.connect([this](unsigned s, unsigned c) { OnSelChanged(s, c); });
  undoRedo_ = object_->UndoRedoChanged.connect([this](bool u, bool r) { OnUndoRedoChanged(u, r); });
  topLine_ = object_->TopLineChanged.connect([this](unsigned top) { OnScrollChanged(top); });
  UpdateScroll();
}

TextFieldView::~TextFieldView() {
  selection_.disconnect();
  undoRedo_.disconnect();
  topLine_.disconnect();
  scroll_.disconnect();
  scrollBar_.reset();
}

void TextFieldView::OnScrollChanged(unsigned top) {
  if (scrollBar_) scrollBar_->SetScrollPos(static_cast<int>(std::min<unsigned>(top, kMaxScrollLines)));
}

void TextFieldView::UpdateScroll() {
  if (!object_->DoesNeedScroll()) {
    scroll_.disconnect();
    scrollBar_.reset();
    return;
  }
  if (!scrollBar_) {
    scrollBar_ = std::make_unique<ScrollBar>();
    const PDBorderStyle border = object_->GetBorderStyle();
    scrollBar_->SetPlacement(
        ScrollBar::PlaceInWidget(object_->GetRect(), float(object_->GetRotate()), border.width, border.style),
        float(object_->GetRotate()));
  }
  const auto clampLines = [](unsigned n) { return static_cast<int>(std::min<unsigned>(n, kMaxScrollLines)); };
  scrollBar_->SetScrollRange(0, clampLines(object_->GetNumLines()));
  scrollBar_->SetPageSize(clampLines(object_->GetNumVisibleLines()));
  scrollBar_->SetScrollPos(clampLines(object_->GetTopLine()));
  scroll_.disconnect();
  scroll_ = scrollBar_->Scrolled.connect([this](SBCode code, int position) { OnScroll(code, position); });
  scrollBar_->SetVisible(true);
}

void TextFieldView::OnScroll(SBCode code, int position) {
  const unsigned top = object_->GetTopLine();
  const unsigned lines = object_->GetNumLines(), visible = object_->GetNumVisibleLines();
  const unsigned last = lines > visible ? lines - visible : 0;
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
      wanted = position < 0 ? 0u : std::min(static_cast<unsigned>(position), last);
      break;
    default:
      break;
  }
  // At either end, or a drag that moved by less than a line, the text is not
  // laid out again.
  if (wanted == top) return;
  object_->SetTopLine(wanted);
  Invalidate();
}

void TextFieldView::Invalidate() {
  if (view_) view_->Invalidate();
}

SLPointF TextFieldView::ToPage(const SLPointI& point) const {
  SLPointF at{0, 0};
  if (view_) view_->MapPointToPage(GetPageIndex(), &point, &at);
  return at;
}

bool TextFieldView::HitTest(unsigned page, const SLPointF& point) const {
  return page == GetPageIndex() && GetRect().Contains(SL::PointF(point));
}

void TextFieldView::OnSelChanged(unsigned selector, unsigned caret) {
  Invalidate();
  const SL::Quad q = object_->GetCharQuad(caret);
  const SL::RectF line(q.p1.x, q.p1.y, q.p3.x, q.p3.y);
  SL::RectF inner = Ordered(GetRect());
  const PDBorderStyle border = object_->GetBorderStyle();
  float inset = border.width > 0 ? border.width : 0;
  if (border.style == kBorderBeveled || border.style == kBorderInset) inset += 1;
  inner.Inflate(-inset, -inset);
  // A caret on a line scrolled out of the widget shows nowhere.
  SL::RectF caretRect;
  if (inner.Left() <= std::fmax(line.x1, line.x2) && std::fmin(line.x1, line.x2) <= inner.Right() &&
      inner.Bottom() <= std::fmax(line.y1, line.y2) && std::fmin(line.y1, line.y2) <= inner.Top())
    caretRect = SL::RectF::Intersect(line, inner);
  BLTextCaretPosition position{GetPageIndex(), SLPointF{caretRect.x1, caretRect.y1},
                               SLPointF{caretRect.x2, caretRect.y2}};
  CaretChanged(&position);
  if (selector != caret)
    operations_ |= kOpCopy | kOpPaste | kOpCut;
  else
    operations_ = (operations_ & ~(kOpCopy | kOpCut)) | kOpPaste;
  OperationsChanged(operations_);
}

void TextFieldView::OnUndoRedoChanged(bool canUndo, bool canRedo) {
  operations_ = (operations_ & ~(kOpUndo | kOpRedo)) | (canUndo ? kOpUndo : 0) | (canRedo ? kOpRedo : 0);
  OperationsChanged(operations_);
}

bool TextFieldView::MouseDown(const SLPointI& point, unsigned flags) {
  const SLPointF p = ToPage(point);
  if (!GetRect().Contains(SL::PointF(p))) return false;
  if (scrollBar_ && scrollBar_->MouseDown(p)) {
    scrollPressed_ = true;
    Invalidate();
    return true;
  }
  selecting_ = true;
  if (flags & kBLInputFlagShift)
    object_->SetCaretAtPoint(p);
  else
    object_->SetSelAtPoint(p);
  Invalidate();
  return true;
}

bool TextFieldView::MouseUp(const SLPointI& point, unsigned) {
  if (scrollPressed_) {
    scrollPressed_ = false;
    if (scrollBar_) scrollBar_->MouseUp(ToPage(point));
  }
  selecting_ = false;
  return false;
}

bool TextFieldView::MouseMove(const SLPointI& point, unsigned) {
  const SLPointF p = ToPage(point);
  if (selecting_) {
    object_->SetCaretAtPoint(p);
    SetIBeam();
    Invalidate();
    return true;
  }
  if (scrollBar_ && scrollBar_->MouseMove(p, scrollPressed_)) return true;
  if (!GetRect().Contains(SL::PointF(p))) return false;
  SetIBeam();
  return true;
}

bool TextFieldView::MouseWheel(const SLPointI& point, float delta) {
  const SLPointF p = ToPage(point);
  if (!object_->DoesNeedScroll() || !HitTest(GetPageIndex(), p)) return false;
  // A delta that is no number scrolls nowhere but is still taken.
  if (std::isnan(delta) || delta == 0) return true;
  OnScroll(delta < 0 ? SBLineDown : SBLineUp, 0);
  return true;
}

bool TextFieldView::KeyDown(unsigned key, unsigned flags) {
  const bool extend = flags & kBLInputFlagShift;
  const bool command = flags & kBLInputFlagCommand;
  std::wstring change;
  switch (key) {
    case kKeyA:
      if (command) object_->SelectAll();
      break;
    case kKeyBackspace:
      if (object_->OnModify(change, false)) object_->Delete(true);
      break;
    case kKeyForwardDelete:
      if (object_->OnModify(change, false)) object_->Delete(false);
      break;
    case kKeyHome:
      command ? object_->GoToFirst(extend) : object_->GoToHome(extend);
      break;
    case kKeyEnd:
      command ? object_->GoToLast(extend) : object_->GoToEnd(extend);
      break;
    case kKeyLeft:
      object_->GoLeft(extend);
      break;
    case kKeyRight:
      object_->GoRight(extend);
      break;
    case kKeyDown:
      object_->GoDown(extend);
      break;
    case kKeyUp:
      object_->GoUp(extend);
      break;
    default:
      break;
  }
  UpdateScroll();
  Invalidate();
  return true;
}

bool TextFieldView::CharReceived(wchar_t character) {
  if (character == kCarriageReturn) {
    if (!IsMultiline()) return false;
    character = kLineFeed;
  } else if (character < kFirstPrintable) {
    return false;
  }
  std::wstring change(1, character);
  if (object_->OnModify(change, false)) {
    const unsigned before = object_->GetNumLines();
    object_->Keystroke(change);
    // A typed character over a selection may also take lines away.
    if (character == kLineFeed || object_->GetNumLines() != before) UpdateScroll();
    Invalidate();
  }
  return true;
}

void TextFieldView::Copy() {
  if (object_->Selector() == object_->Caret()) return;
  const std::wstring text = object_->GetSelectedText();
  Clipboard clipboard;
  clipboard.Clear();
  clipboard.PutUnicodeText(text);
}

void TextFieldView::Cut() {
  Copy();
  Delete();
}

void TextFieldView::Delete() {
  std::wstring change;
  if (!object_->OnModify(change, false)) return;
  object_->Delete(false);
  UpdateScroll();
  Invalidate();
}

void TextFieldView::Paste() {
  std::wstring text;
  {
    Clipboard clipboard;
    if (!clipboard.CanPaste(PlainTextFormat())) return;
    text = clipboard.GetUnicodeText();
  }
  text = PasteableText(std::move(text), IsMultiline());
  if (!object_->OnModify(text, false)) return;
  object_->Keystroke(text);
  UpdateScroll();
  Invalidate();
}

void TextFieldView::Undo() {
  object_->Undo();
  UpdateScroll();
  Invalidate();
}

void TextFieldView::Redo() {
  object_->Redo();
  UpdateScroll();
  Invalidate();
}

void TextFieldView::Finalize(bool commit) {
  object_->ClearUndoRedoStack();
  if (commit && object_->CommitChanges()) return;
  object_->CancelChanges();
}

void TextFieldView::Draw(unsigned page, GRenderTarget* target) {
  if (page != GetPageIndex() || !target) return;
  DrawSelection(target);
  if (scrollBar_) scrollBar_->Draw(target);
}

void TextFieldView::DrawSelection(GRenderTarget* target) {
  const auto service = ServiceIfAny<RenderService>("RenderService");
  if (!service) return;
  const auto geometry = CreateSelectionGeom(service.get());
  if (!geometry) return;
  GBrush* raw = nullptr;
  service->CreateSolidBrushARGB(__TypeSettingOptions::Instance()->LookAndFeel.TextCopySelectionColor.Value(), &raw);
  const auto brush = Ptr<GBrush>::Attach(raw);
  if (!brush) return;
  const SLRectF clip = GetRect();
  target->PushState();
  target->ClipRect(&clip);
  target->FillGeometry(geometry.get(), brush.get());
  target->PopState();
}

Ptr<GGeometry> TextFieldView::CreateSelectionGeom(RenderService* service) const {
  const unsigned selector = object_->Selector(), caret = object_->Caret();
  if (selector == caret || !service) return {};
  const unsigned lo = std::min(selector, caret), hi = std::min(std::max(selector, caret), object_->GetNumChars());
  GGeometry* raw = nullptr;
  service->CreateGeometry(&raw);
  auto geometry = Ptr<GGeometry>::Attach(raw);
  if (!geometry) return {};
  bool pending = false;
  SL::RectF run;
  auto flush = [&] {
    if (pending) geometry->Rectangle(&run);
    pending = false;
  };
  for (unsigned i = lo; i < hi; ++i) {
    const SL::Quad q = object_->GetCharQuad(i);
    if (q.IsRect()) {
      const SLPointF corners[] = {q.p1, q.p2, q.p3, q.p4};
      const SL::RectF c(corners, 4);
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
    geometry->BeginFigure(&tl);
    geometry->LineTo(&tr);
    geometry->LineTo(&br);
    geometry->LineTo(&bl);
    geometry->EndFigureClose();
  }
  flush();
  return geometry;
}

}  // namespace form_plugin
