#include "Choice.h"
#include "WidgetAnnotHandler.h"

namespace form_plugin {

using namespace widget_view;

ComboBoxView::ComboBoxView(BLDocumentView* view, std::shared_ptr<ComboBoxObj> object)
    : CaretTextView(view, std::move(object)) {
  UpdateDropdownList();
}

ComboBoxView::~ComboBoxView() {
  dropdown_.disconnect();
  list_.reset();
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

bool ComboBoxView::HitTest(unsigned page, const SLPointF& point) const {
  if (page != GetPageIndex()) return false;
  if (open_ && list_ && list_->HitTest(page, point)) return true;
  return GetRect().Contains(SL::PointF(point));
}

bool ComboBoxView::HitTestComboButton(const SLPointF& point) const {
  return ComboButton::HitTest(object_->GetWidget().get(), SL::PointF(point));
}

bool ComboBoxView::MouseDown(const SLPointI& point, unsigned flags) {
  if (open_ && list_ && list_->MouseDown(point, flags)) return true;
  const SLPointF p = ToPage(point);
  if (!GetRect().Contains(SL::PointF(p))) return false;
  if (!object_->IsEditable() || HitTestComboButton(p))
    open_ = !open_;
  else
    PressText(p, flags);
  Invalidate();
  return true;
}

bool ComboBoxView::MouseMove(const SLPointI& point, unsigned flags) {
  const SLPointF p = ToPage(point);
  if (DragText(p)) return true;
  if (open_ && list_ && list_->MouseMove(point, flags)) return true;
  if (!GetRect().Contains(SL::PointF(p))) return false;
  SetPointerCursor(!object_->IsEditable() || HitTestComboButton(p) ? kBLCursorPointingHand : kBLCursorIBeam);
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
  switch (key) {
    case kKeyA:
      if (flags & kBLInputFlagCommand) object_->SelectAll();
      break;
    case kKeyBackspace:
      if (object_->IsEditable()) DeleteText(true);
      break;
    case kKeyForwardDelete:
      if (object_->IsEditable()) DeleteText(false);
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
  if (TypeText(std::wstring(1, character))) Invalidate();
  return true;
}

void ComboBoxView::Copy() {
  if (object_->IsEditable()) CopySelection();
}

void ComboBoxView::Cut() {
  if (!object_->IsEditable()) return;
  Copy();
  Delete();
}

void ComboBoxView::Delete() {
  if (object_->IsEditable() && DeleteText(false)) Invalidate();
}

void ComboBoxView::Paste() {
  if (!object_->IsEditable()) return;
  std::wstring text;
  if (!GetClipboardText(&text)) return;
  if (TypeText(PasteableText(std::move(text), false))) Invalidate();
}

void ComboBoxView::Undo() {
  object_->Undo();
  Invalidate();
}

void ComboBoxView::Redo() {
  object_->Redo();
  Invalidate();
}

void ComboBoxView::Draw(unsigned page, GRenderTarget* target) {
  if (page != GetPageIndex() || !target) return;
  DrawSelection(target);
  if (open_ && list_) list_->DrawAsComboDropdownList(page, target);
}

void ComboBoxView::DrawSelection(GRenderTarget* target) {
  if (object_->IsEditable()) CaretTextView::DrawSelection(target);
}

}  // namespace form_plugin
