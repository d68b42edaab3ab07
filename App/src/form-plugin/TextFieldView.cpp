/*
 * Turns pointer, key, character and clipboard input into calls on the shared text object, and
 * draws the selection and scroll bar. Pointer input is offered to the scroll bar or a running text
 * drag before plain hovering. Edits may change the number of lines, so they are followed by
 * UpdateScroll where needed and then by Invalidate. Scrolling runs the other way too: the object
 * signals a new top line and the bar follows it.
 */
#include <algorithm>

#include "TextField.h"
#include "WidgetAnnotHandler.h"

namespace form_plugin {

using namespace widget_view;

namespace {

constexpr wchar_t kCarriageReturn = 13;
constexpr wchar_t kLineFeed = 10;

}  // namespace

TextFieldView::TextFieldView(BLDocumentView* view, std::shared_ptr<TextFieldObj> object)
    : CaretTextView(view, std::move(object)) {
  topLine_ = object_->TopLineChanged.connect([this](unsigned top) { scroll_.SetTop(top); });
  UpdateScroll();
}

// The object is shared and may outlive the view, while the slot holds this. Disconnecting first
// keeps a later scroll from reaching a destroyed bar.
TextFieldView::~TextFieldView() { topLine_.disconnect(); }

void TextFieldView::UpdateScroll() {
  scroll_.Update(*object_, object_->DoesNeedScroll(), object_->GetNumLines(), object_->GetNumVisibleLines(),
                 object_->GetTopLine(), [this](SBCode code, int position) { OnScroll(code, position); });
}

void TextFieldView::OnScroll(SBCode code, int position) {
  const unsigned top = object_->GetTopLine();
  const unsigned wanted =
      ScrollTarget(code, position, top, object_->GetNumLines(), object_->GetNumVisibleLines());
  // At either end, or a drag that moved by less than a line, the text is not
  // laid out again.
  if (wanted == top) return;
  // SetTopLine signals the new top, which moves the bar, so the bar is not set here.
  object_->SetTopLine(wanted);
  Invalidate();
}

bool TextFieldView::MouseDown(const SLPointI& point, unsigned flags) {
  const SLPointF p = ToPage(point);
  if (!GetRect().Contains(SL::PointF(p))) return false;
  // The bar lies over the text, so it gets the press first; only a press it declines places the
  // caret.
  if (!scroll_.Press(p)) PressText(p, flags);
  Invalidate();
  return true;
}

// Ends both a bar drag and a text selection, wherever the button is released, and leaves the event
// to others.
bool TextFieldView::MouseUp(const SLPointI& point, unsigned) {
  scroll_.Release(ToPage(point));
  selecting_ = false;
  return false;
}

bool TextFieldView::MouseMove(const SLPointI& point, unsigned) {
  const SLPointF p = ToPage(point);
  // Both drags are tried before the rectangle test, so they can go on when the pointer leaves the
  // field.
  if (DragText(p)) return true;
  if (scroll_.Move(p)) return true;
  if (!GetRect().Contains(SL::PointF(p))) return false;
  SetPointerCursor(kBLCursorIBeam);
  return true;
}

bool TextFieldView::MouseWheel(const SLPointI& point, float delta) {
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

// Takes the key even when it has no case here, so it does not go on to act elsewhere while the
// field is edited.
bool TextFieldView::KeyDown(unsigned key, unsigned flags) {
  const bool extend = flags & kBLInputFlagShift;
  const bool command = flags & kBLInputFlagCommand;
  switch (key) {
    case kKeyA:
      if (command) object_->SelectAll();
      break;
    case kKeyBackspace:
      DeleteText(true);
      break;
    case kKeyForwardDelete:
      DeleteText(false);
      break;
    case kKeyHome:
      // With Command, Home goes to the start of the whole text; without it, to the start of the
      // caret's line.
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
    // In a single-line field Return is left untaken, matching ReturnFinishes in the tool's hooks.
    if (!IsMultiline()) return false;
    character = kLineFeed;
  } else if (character < kFirstPrintable) {
    return false;
  }
  // Read before typing, for comparison afterwards: a character that wraps the text from 3 lines to
  // 4 may call for a scroll bar.
  const unsigned before = object_->GetNumLines();
  if (TypeText(std::wstring(1, character))) {
    // A typed character over a selection may also take lines away.
    if (character == kLineFeed || object_->GetNumLines() != before) UpdateScroll();
    Invalidate();
  }
  // The character counts as taken even if the edit did not happen.
  return true;
}

void TextFieldView::Cut() {
  // Copying must come first, since Delete removes the selected text.
  Copy();
  Delete();
}

void TextFieldView::Delete() {
  if (!DeleteText(false)) return;
  UpdateScroll();
  Invalidate();
}

void TextFieldView::Paste() {
  std::wstring text;
  if (!GetClipboardText(&text)) return;
  // The clipboard text is fitted to the field, by whether it allows several lines, before it is
  // typed as one edit.
  if (!TypeText(PasteableText(std::move(text), IsMultiline()))) return;
  UpdateScroll();
  Invalidate();
}

void TextFieldView::Undo() {
  object_->Undo();
  // An undone edit can add or remove lines, so the need for a bar is worked out again.
  UpdateScroll();
  Invalidate();
}

void TextFieldView::Redo() {
  object_->Redo();
  UpdateScroll();
  Invalidate();
}

void TextFieldView::Draw(unsigned page, GRenderTarget* target) {
  if (page != GetPageIndex() || !target) return;
  // The selection is drawn before the bar, so the bar stays on top where they overlap.
  DrawSelection(target);
  scroll_.Draw(target);
}

}  // namespace form_plugin
