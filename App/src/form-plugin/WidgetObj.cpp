/*
 * Keeps the state of one control while it is edited: the handles it reads geometry and colours
 * through, a linear undo history with a cursor, and a flag that turns true when its document
 * starts to close. Commands before the cursor can be undone and those from the cursor on can be
 * redone; each change of the history is announced through UndoRedoChanged. A value leaves for the
 * document only through ValidateAndSetValue, which checks the flag, runs the validate event and
 * then sets the field.
 */
#include "WidgetObj.h"

#include "FieldEvents.h"
#include "FormFieldSetValueCommand.h"
#include "ScriptSupport.h"
#include "bl/DocManagerNotifications.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr int32_t kOk = 0;

// Without a document, or when GetPage writes nothing, the page wraps null.
ZUVI::Page PageOf(const WidgetObj::Document& document, uint32_t index) {
  _PDPageRec* raw = nullptr;
  if (document) document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

}  // namespace

WidgetObj::WidgetObj(const Document& document, uint32_t pageIndex, const Widget& widget)
    : document_(document), pageIndex_(pageIndex), page_(PageOf(document, pageIndex)), widget_(widget) {
  if (!document_) return;
  // The notice may come on another thread, and after this object is gone:
  // the callback holds the flag, and names the document only to compare.
  const BLDocument* watched = document_.get();
  // The flag is captured as a shared pointer of its own, not through this, so a late notice still
  // has something valid to store into. The watched pointer is never dereferenced, and notices
  // about other documents leave the flag alone.
  closeWatch_.Push(form_plugin::AtomOf(kDocumentPrepareToCloseNotification),
                   [closing = closing_, watched](SODetails::BasicServiceObjectPtr<ServiceObject> sender, void*, bool*) {
                     SODetails::BasicServiceObjectPtr<BLDocManagerNotification> notice;
                     notice = std::move(sender);
                     if (!notice) return;
                     BLDocument* raw = nullptr;
                     notice->GetDocument(&raw);
                     const auto closed = SODetails::BasicServiceObjectPtr<BLDocument>::Attach(raw);
                     if (closed.get() == watched) closing->store(true);
                   });
}

// The history goes first, then the widget, the page and the document.
WidgetObj::~WidgetObj() {
  history_.clear();
  widget_.reset();
  page_.reset();
  document_.reset();
}

SLRectF WidgetObj::GetRect() const {
  SLRectF rect{0, 0, 0, 0};
  // A failed call may have written part of rect, so a fresh zero rectangle is returned instead;
  // the two colour getters fall back in the same way.
  if (!widget_ || ZUVI_DOC(PDAnnotGetRect)(widget_.get(), &rect) != kOk) return SLRectF{0, 0, 0, 0};
  return rect;
}

int32_t WidgetObj::GetRotate() const {
  int32_t rotate = 0;
  if (widget_) ZUVI_FORMS(PDWidgetAnnotGetRotate)(widget_.get(), &rotate);
  return rotate;
}

PDBorderStyle WidgetObj::GetBorderStyle() const {
  PDBorderStyle style{};
  if (widget_) ZUVI_FORMS(PDWidgetAnnotGetBorderStyle)(widget_.get(), &style);
  return style;
}

uint32_t WidgetObj::GetBorderColor() const {
  uint32_t color = kOpaqueBlack;
  if (!widget_ || ZUVI_FORMS(PDWidgetAnnotGetBorderColor)(widget_.get(), &color) != kOk) return kOpaqueBlack;
  return color;
}

uint32_t WidgetObj::GetBackgroundColor() const {
  uint32_t color = kOpaqueWhite;
  if (!widget_ || ZUVI_FORMS(PDWidgetAnnotGetBgColor)(widget_.get(), &color) != kOk) return kOpaqueWhite;
  return color;
}

// The command runs before the history is touched, so one that throws is not recorded. Commands
// that could still be redone are then dropped: with three entries and the cursor at 1, entries 1
// and 2 go, the new one becomes entry 1 and the cursor ends at 2.
void WidgetObj::DoCommand(const std::shared_ptr<WidgetCommand>& command) {
  if (!command) return;
  command->Do();
  history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(cursor_), history_.end());
  history_.push_back(command);
  cursor_ = history_.size();
  UndoRedoChanged(true, false);
}

void WidgetObj::Undo() {
  if (!CanUndo()) return;
  --cursor_;
  history_[cursor_]->Undo();
  UndoRedoChanged(cursor_ != 0, cursor_ != history_.size());
}

void WidgetObj::Redo() {
  if (!CanRedo()) return;
  // The cursor names the next command to redo, so it moves after the call, while Undo steps back
  // first to reach the last one applied.
  history_[cursor_]->Redo();
  ++cursor_;
  UndoRedoChanged(cursor_ != 0, cursor_ != history_.size());
}

void WidgetObj::ClearUndoRedoStack() {
  while (!history_.empty()) history_.pop_back();
  cursor_ = 0;
  UndoRedoChanged(false, false);
}

namespace {

FormFieldHandle OwnerOf(const WidgetObj::Widget& widget) {
  _AFPDFieldRec* raw = nullptr;
  if (widget) ZUVI_FORMS(PDWidgetAnnotGetParent)(widget.get(), &raw);
  return FormFieldHandle(raw, true);
}

}  // namespace

bool WidgetObj::OnValidate(std::wstring& value) const {
  return FieldTriggerEvents::OnValidate(document_, OwnerOf(widget_), value);
}

// The value is a copy, so what the validate event makes of it is what gets stored, and the
// caller's string stays as it was.
bool WidgetObj::ValidateAndSetValue(std::wstring value) const {
  // A document the user closed takes no value, and runs no script for one.
  if (!document_ || IsDocumentClosing()) return false;
  if (!OnValidate(value)) return false;
  // Looked up after the event has run; a widget without a parent field therefore returns false
  // only after validation.
  const FormFieldHandle field = OwnerOf(widget_);
  if (!field.get()) return false;
  form_plugin::DoSetFieldValue(document_.get(), field.get(), value);
  return true;
}

void WidgetObj::OnFormat(std::wstring& value) const { FieldTriggerEvents::OnFormat(document_, OwnerOf(widget_), value); }
