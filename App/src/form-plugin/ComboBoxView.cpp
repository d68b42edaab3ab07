#include <algorithm>
#include <cmath>

#include "Choice.h"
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

constexpr unsigned kKeyA = 0;
constexpr unsigned kKeyBackspace = 51;
constexpr unsigned kKeyForwardDelete = 117;
constexpr unsigned kKeyHome = 115;
constexpr unsigned kKeyEnd = 119;
constexpr unsigned kKeyLeft = 123;
constexpr unsigned kKeyRight = 124;
constexpr unsigned kKeyDown = 125;
constexpr unsigned kKeyUp = 126;

constexpr wchar_t kFirstPrintable = 32;

constexpr int32_t kBorderBeveled = 2;
constexpr int32_t kBorderInset = 3;

// Two boxes of one line run differ by less than this in their top and bottom.
constexpr float kSameLine = 1.0f;

// The longest text a paste puts into a combo box; a longer clipboard text is
// cut there.
constexpr std::size_t kMaxPaste = 1u << 16;

void SetCursor(BLCursorType kind) {
  const auto hub = Hub();
  if (!hub) return;
  BLCursor* raw = nullptr;
  try {
    hub->GetBLCursor(&raw);
  } catch (const ServiceObjectException&) {
    return;
  }
  const auto cursor = Ptr<BLCursor>::Attach(raw);
  if (cursor) cursor->SetCursor(kind);
}

uint32_t PlainTextFormat() {
  static const uint32_t atom = AtomOf(kPasteboardTextType);
  return atom;
}

SL::RectF Ordered(const SLRectF& r) {
  return SL::RectF(std::fmin(r.x1, r.x2), std::fmin(r.y1, r.y2), std::fmax(r.x1, r.x2), std::fmax(r.y1, r.y2));
}

// A combo box's text is one line: line breaks, other control characters
// and lone surrogates leave a pasted text.
std::wstring PasteableText(std::wstring text) {
  if (text.size() > kMaxPaste) text.resize(kMaxPaste);
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c < kFirstPrintable && c != L'\t') continue;
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace

ComboBoxView::ComboBoxView(BLDocumentView* view, std::shared_ptr<ComboBoxObj> object)
    : view_(view), object_(std::move(object)) {
  selection_ = object_->SelectionChanged.connect([this](unsigned s, unsigned c) { OnSelChanged(s, c); });
  undoRedo_ = object_->UndoRedoChanged.connect([this](bool u, bool r) { OnUndoRedoChanged(u, r); });
  UpdateDropdownList();
}

ComboBoxView::~ComboBoxView() {
  selection_.disconnect();
  undoRedo_.disconnect();
  dropdown_.disconnect();
  list_.reset();
  object_.reset();
}

void ComboBoxView::Invalidate() {
  if (view_) view_->Invalidate();
}

SLPointF ComboBoxView::ToPage(const SLPointI& point) const {
  SLPointF at{0, 0};
  if (view_) view_->MapPointToPage(GetPageIndex(), &point, &at);
  return at;
}

void ComboBoxView::UpdateDropdownList() {
  dropdown_.disconnect();
  _PDAnnotRec* raw = nullptr;
  if (object_->GetWidget() &&
      ZUVI_FORMS(PDChoiceWidgetAnnotCreateComboDropdownList)(object_->GetWidget().get(), &raw) != SOResult::kOk)
    raw = nullptr;
  // Without a list widget of the model the combo box still edits and
  // chooses by keys; it only has no list to open.
  if (!raw) {
    list_.reset();
    return;
  }
  const WidgetObj::Widget widget(raw, true);
  auto object = std::make_shared<ListBoxObj>(object_->GetDocument(), object_->GetPageIndex(), widget);
  list_ = std::make_shared<ListBoxView>(view_, std::move(object));
  dropdown_ = list_->SelectionChanged.connect([this](unsigned index) { OnDropdownListSelectionChanged(index); });
}

void ComboBoxView::OnDropdownListSelectionChanged(unsigned index) {
  object_->SetSelection(index);
  open_ = false;
  Invalidate();
}

void ComboBoxView::OnSelChanged(unsigned selector, unsigned caret) {
  Invalidate();
  const SL::Quad q = object_->GetCharQuad(caret);
  const SL::RectF line(q.p1.x, q.p1.y, q.p3.x, q.p3.y);
  SL::RectF inner = Ordered(object_->GetRect());
  const PDBorderStyle border = object_->GetBorderStyle();
  float inset = border.width > 0 ? border.width : 0;
  if (border.style == kBorderBeveled || border.style == kBorderInset) inset += 1;
  inner.Inflate(-inset, -inset);
  const SL::RectF caretRect = SL::RectF::Intersect(line, inner);
  BLTextCaretPosition position{GetPageIndex(), SLPointF{caretRect.x1, caretRect.y1},
                               SLPointF{caretRect.x2, caretRect.y2}};
  CaretChanged(&position);
  if (selector != caret)
    operations_ |= kOpCopy | kOpPaste | kOpCut;
  else
    operations_ = (operations_ & ~(kOpCopy | kOpCut)) | kOpPaste;
  OperationsChanged(operations_);
}

void ComboBoxView::OnUndoRedoChanged(bool canUndo, bool canRedo) {
  operations_ = (operations_ & ~(kOpUndo | kOpRedo)) | (canUndo ? kOpUndo : 0) | (canRedo ? kOpRedo : 0);
  OperationsChanged(operations_);
}

bool ComboBoxView::HitTest(unsigned page, const SLPointF& point) const {
  if (page != GetPageIndex()) return false;
  if (open_ && list_ && list_->HitTest(page, point)) return true;
  return Ordered(object_->GetRect()).Contains(SL::PointF(point));
}

bool ComboBoxView::HitTestComboButton(const SLPointF& point) const {
  return ComboButton::HitTest(object_->GetWidget().get(), SL::PointF(point));
}

bool ComboBoxView::MouseDown(const SLPointI& point, unsigned flags) {
  if (open_ && list_ && list_->MouseDown(point, flags)) return true;
  const SLPointF p = ToPage(point);
  if (!Ordered(object_->GetRect()).Contains(SL::PointF(p))) return false;
  if (!object_->IsEditable() || HitTestComboButton(p)) {
    open_ = !open_;
  } else {
    selecting_ = true;
    if (flags & kBLInputFlagShift)
      object_->SetCaretAtPoint(p);
    else
      object_->SetSelAtPoint(p);
  }
  Invalidate();
  return true;
}

bool ComboBoxView::MouseMove(const SLPointI& point, unsigned flags) {
  const SLPointF p = ToPage(point);
  if (selecting_) {
    object_->SetCaretAtPoint(p);
    SetCursor(kBLCursorIBeam);
    Invalidate();
    return true;
  }
  if (open_ && list_ && list_->MouseMove(point, flags)) return true;
  if (!Ordered(object_->GetRect()).Contains(SL::PointF(p))) return false;
  SetCursor(!object_->IsEditable() || HitTestComboButton(p) ? kBLCursorPointingHand : kBLCursorIBeam);
  Invalidate();
  return true;
}

bool ComboBoxView::MouseUp(const SLPointI& point, unsigned flags) {
  if (open_ && list_ && list_->MouseUp(point, flags)) return true;
  selecting_ = false;
  return false;
}

bool ComboBoxView::MouseWheel(const SLPointI& point, float delta) {
  return open_ && list_ && list_->MouseWheel(point, delta);
}

bool ComboBoxView::KeyDown(unsigned key, unsigned flags) {
  const bool extend = flags & kBLInputFlagShift;
  std::wstring change;
  switch (key) {
    case kKeyA:
      if (flags & kBLInputFlagCommand) object_->SelectAll();
      break;
    case kKeyBackspace:
      if (object_->IsEditable() && object_->OnModify(change, false)) object_->Delete(true);
      break;
    case kKeyForwardDelete:
      if (object_->IsEditable() && object_->OnModify(change, false)) object_->Delete(false);
      break;
    case kKeyHome:
      object_->GoToFirst(extend);
      break;
    case kKeyEnd:
      object_->GoToLast(extend);
      break;
    case kKeyLeft:
      object_->GoLeft(extend);
      break;
    case kKeyRight:
      object_->GoRight(extend);
      break;
    case kKeyDown:
      object_->SelectNext();
      UpdateDropdownList();
      break;
    case kKeyUp:
      object_->SelectPrev();
      UpdateDropdownList();
      break;
    default:
      break;
  }
  Invalidate();
  return true;
}

bool ComboBoxView::CharReceived(wchar_t character) {
  if (!object_->IsEditable()) return true;
  if (character < kFirstPrintable) return false;
  std::wstring change(1, character);
  if (object_->OnModify(change, false)) {
    object_->Keystroke(change);
    Invalidate();
  }
  return true;
}

void ComboBoxView::Copy() {
  if (!object_->IsEditable() || object_->Selector() == object_->Caret()) return;
  const std::wstring text = object_->GetSelectedText();
  Clipboard clipboard;
  clipboard.Clear();
  clipboard.PutUnicodeText(text);
}

void ComboBoxView::Cut() {
  if (!object_->IsEditable()) return;
  Copy();
  Delete();
}

void ComboBoxView::Delete() {
  if (!object_->IsEditable()) return;
  std::wstring change;
  if (!object_->OnModify(change, false)) return;
  object_->Delete(false);
  Invalidate();
}

void ComboBoxView::Paste() {
  if (!object_->IsEditable()) return;
  std::wstring text;
  {
    Clipboard clipboard;
    if (!clipboard.CanPaste(PlainTextFormat())) return;
    text = clipboard.GetUnicodeText();
  }
  text = PasteableText(std::move(text));
  if (!object_->OnModify(text, false)) return;
  object_->Keystroke(text);
  Invalidate();
}

void ComboBoxView::Undo() {
  object_->Undo();
  Invalidate();
}

void ComboBoxView::Redo() {
  object_->Redo();
  Invalidate();
}

void ComboBoxView::Finalize(bool commit) {
  object_->ClearUndoRedoStack();
  if (commit && object_->CommitChanges()) return;
  object_->CancelChanges();
}

void ComboBoxView::Draw(unsigned page, GRenderTarget* target) {
  if (page != GetPageIndex() || !target) return;
  DrawSelection(target);
  if (open_ && list_) list_->DrawAsComboDropdownList(page, target);
}

void ComboBoxView::DrawSelection(GRenderTarget* target) {
  if (!object_->IsEditable()) return;
  const auto service = SP::GetServiceAs<RenderService>("RenderService");
  if (!service) return;
  const auto geometry = CreateSelectionGeom(service.get());
  if (!geometry) return;
  GBrush* raw = nullptr;
  service->CreateSolidBrushARGB(__TypeSettingOptions::Instance()->LookAndFeel.TextCopySelectionColor.Value(), &raw);
  const auto brush = Ptr<GBrush>::Attach(raw);
  if (brush) target->FillGeometry(geometry.get(), brush.get());
}

Ptr<GGeometry> ComboBoxView::CreateSelectionGeom(RenderService* service) const {
  const unsigned selector = object_->Selector(), caret = object_->Caret();
  if (selector == caret || !service) return {};
  // A selection end past the text (one never placed) selects to its end.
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
