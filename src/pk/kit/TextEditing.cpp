/*
 * Implements text editing: an undo stack, an editable text view, and text fields that borrow their
 * window's shared text view as a field editor. Keys enter at TextView::KeyDown, become selectors
 * or inserted text, change text_ and selection_, and end in DidChange, which resizes, repaints and
 * notifies. A TextField takes the editor in SelectText, becoming its delegate, and lets go of it
 * in TextDidEndEditing or AbortEditing; in between, the editor's text is the field's value. Text
 * positions are offsets in UTF-16 units.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "KitInternal.h"
#include "pk/NotificationCenter.h"
#include "pk/TextEditing.h"
#include "pk/Window.h"

namespace pk {

// ---- UndoManager ----

void UndoManager::RegisterUndo(std::function<void()> undo) {
  // Calling an empty function later, in Undo or Redo, would throw, so it is dropped here.
  if (!undo) return;
  // What is registered while an undo or redo runs is the inverse of that step. It is collected
  // apart, and Undo then moves it to redo_, Redo to undo_.
  if (undoing_ || redoing_) {
    collecting_.push_back(std::move(undo));
    return;
  }
  // A fresh change makes the redo steps stale, because they were recorded against the content
  // before it.
  redo_.clear();
  if (depth_ > 0) {
    // The group is created by its first action, so a Begin and End pair with nothing between them
    // leaves no empty step on the stack.
    if (!open_) {
      undo_.emplace_back();
      open_ = &undo_.back();
    }
    open_->push_back(std::move(undo));
    return;
  }
  // Outside a grouping, an action is an undo step by itself.
  undo_.push_back(Group{std::move(undo)});
}

// Nested groupings merge into the outermost one: Begin, Begin, two actions, End, End gives a
// single step.
void UndoManager::BeginUndoGrouping() {
  if (depth_++ == 0) open_ = nullptr;
}
void UndoManager::EndUndoGrouping() {
  // An End without a Begin is ignored, which keeps depth_ from dropping below zero.
  if (depth_ == 0) return;
  if (--depth_ == 0) open_ = nullptr;
}

// Takes the last group off the stack before running it, and runs its actions last to first, since
// a later action was recorded on top of the result of the earlier ones. Calls made from inside a
// running undo or redo do nothing.
void UndoManager::Undo() {
  if (undo_.empty() || undoing_ || redoing_) return;
  Group g = std::move(undo_.back());
  undo_.pop_back();
  // open_ may point at the group that was just popped, so it must not be used again.
  open_ = nullptr;
  undoing_ = true;
  collecting_.clear();
  for (auto it = g.rbegin(); it != g.rend(); ++it) (*it)();
  undoing_ = false;
  // If the actions registered no inverse, there is nothing to redo and no step is added.
  if (!collecting_.empty()) redo_.push_back(std::move(collecting_));
  collecting_.clear();
}

// The mirror of Undo. Running backwards is right here too: undoing A, B runs B then A and collects
// their inverses in that order, so the reverse pass redoes A first and then B.
void UndoManager::Redo() {
  if (redo_.empty() || undoing_ || redoing_) return;
  Group g = std::move(redo_.back());
  redo_.pop_back();
  open_ = nullptr;
  redoing_ = true;
  collecting_.clear();
  for (auto it = g.rbegin(); it != g.rend(); ++it) (*it)();
  redoing_ = false;
  if (!collecting_.empty()) undo_.push_back(std::move(collecting_));
  collecting_.clear();
}

// Also closes a grouping that is still open; its later EndUndoGrouping finds a depth of zero and
// is ignored.
void UndoManager::RemoveAllActions() {
  undo_.clear();
  redo_.clear();
  open_ = nullptr;
  depth_ = 0;
}

TextViewDelegate::~TextViewDelegate() = default;
TextFieldDelegate::~TextFieldDelegate() = default;

// ---- TextView ----

struct TextView::TypingRun {
  // A run is shared between run_ and the undo action registered for it, so characters typed later
  // widen what that one undo removes. The replaced text is the selection that the run's first
  // character overwrote.
  uint32_t location = 0;
  uint32_t length = 0;
  std::u16string replaced;
};

namespace {
constexpr char16_t kBullet = u'\u2022';
constexpr double kTextInset = 2;

void Beep() { Application::Shared()->Beep(); }

// Starts of the lines (after each newline).
std::vector<uint32_t> LineStarts(const std::u16string& s) {
  // The list starts with 0, so it is never empty, and text that ends in a newline has an empty
  // last line: "a\nb\n" gives 0, 2, 4.
  std::vector<uint32_t> starts{0};
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == u'\n') starts.push_back(uint32_t(i + 1));
  return starts;
}

bool IsCommand(const char* name, const ui::Selector& s) { return s.Name() == name; }

// One unfit unit rejects the whole string. Tab and return fall below 0x20, so from the keyboard
// they enter the text through commands instead.
bool Typable(const std::u16string& s) {
  if (s.empty()) return false;
  for (char16_t c : s) {
    // Control characters and the private-use codes of function keys.
    if (c < 0x20 || c == 0x7F || (c >= 0xF700 && c <= 0xF8FF)) return false;
  }
  return true;
}

ui::Ref<Dictionary> MovementInfo(TextMovement m) {
  auto info = Dictionary::Create();
  info->Set(kTextMovementKey, static_cast<long long>(m));
  return info;
}
}  // namespace

TextView::TextView(Rect frame) : View(frame) {}
TextView::~TextView() = default;

// Puts the caret at the end and drops the typing run and marked text. Neither the delegate nor
// observers are told and no undo is recorded; TextField::SelectText empties the undo stack itself
// before it loads a new text.
void TextView::SetString(const std::u16string& text) {
  text_ = text;
  selection_ = {uint32_t(std::min<size_t>(text_.size(), UINT32_MAX)), 0};
  anchor_ = selection_.location;
  run_.reset();
  marked_.clear();
  SizeToFitText();
  SetNeedsDisplay(true);
}

// Clamps to the text: with 5 units, {3, 10} becomes {3, 2}. The length is compared with n - loc
// instead of adding location and length, a sum that could overflow.
void TextView::SetSelectedRange(Range r) {
  const uint32_t n = uint32_t(std::min<size_t>(text_.size(), UINT32_MAX));
  const uint32_t loc = std::min(r.location, n);
  const uint32_t len = std::min(r.length, n - loc);
  selection_ = {loc, len};
  anchor_ = loc;
  run_.reset();
  SetNeedsDisplay(true);
}

void TextView::SetFont(const Font* font) {
  font_ = ui::Ref<Font>(const_cast<Font*>(font));
  SizeToFitText();
  SetNeedsDisplay(true);
}

// The result is at least 1 because CharacterIndexAt and DrawRect divide by it.
double TextView::LineHeight() const {
  TextAttributes a;
  a.font = font_.get();
  a.wrap = false;
  return std::max(1.0, MeasureText(u"Xg", a).height);
}

// Secure text shows one bullet for each UTF-16 unit, so offsets into the shown string equal
// offsets into text_.
std::u16string TextView::Shown(const std::u16string& text) const {
  if (!secure_) return text;
  return std::u16string(text.size(), kBullet);
}

// A field editor is skipped because its TextField sets its frame, and without a superview there is
// no height to fill.
void TextView::SizeToFitText() {
  if (fieldEditor_ || !Superview()) return;
  // In a clip view the text view is at least as large as what it shows.
  const size_t lines = LineStarts(text_).size();
  // Lines are counted by newlines, since this view does not wrap. Ten lines of 15 need 154 with
  // the insets, so a superview 100 high gives 154 and one 200 high gives 200.
  const double h = std::max(Superview()->Bounds().size.height, double(lines) * LineHeight() + 2 * kTextInset);
  if (Frame().size.height != h) SetFrameSize({Frame().size.width, h});
}

// Opens an editing session at the first change, not when the view gets focus. A refusal leaves
// editing_ false, so the next attempt asks the delegate again. editing_ is set before the
// callbacks, so a nested call returns at once.
bool TextView::BeginEditingIfNeeded() {
  if (editing_) return true;
  if (delegate_ && !delegate_->TextShouldBeginEditing(this)) return false;
  editing_ = true;
  if (delegate_) delegate_->TextDidBeginEditing(this);
  NotificationCenter::Default().Post(kTextDidBeginEditingNotification, this);
  return true;
}

// Changes the text and leaves the caret after the new part. It neither asks the delegate nor
// reports the change: callers check TextShouldChange where it applies and call DidChange
// afterwards.
void TextView::ReplaceRange(Range range, const std::u16string& text, bool undoable) {
  const size_t n = text_.size();
  const size_t loc = std::min<size_t>(range.location, n);
  const size_t len = std::min<size_t>(range.length, n - loc);
  std::u16string old = text_.substr(loc, len);
  text_.replace(loc, len, text);
  if (undoable && allowsUndo_) {
    // The inverse covers the new text, not the old range: replacing 3 units at 5 with 2 records
    // {5, 2} and the 3 old units. It calls back here with undo enabled, which registers the
    // opposite change and so makes redo work.
    const uint32_t at = uint32_t(loc), newLength = uint32_t(text.size());
    // The view owns its undo manager, so the actions never outlive it.
    TextView* self = this;
    undo_.RegisterUndo([self, at, newLength, old] {
      self->run_.reset();
      self->ReplaceRange({at, newLength}, old, true);
      self->DidChange();
    });
  }
  selection_ = {uint32_t(loc + text.size()), 0};
  anchor_ = selection_.location;
}

// The frame is updated before anyone is told, so the delegate and observers see a view that
// already fits its text.
void TextView::DidChange() {
  SizeToFitText();
  SetNeedsDisplay(true);
  if (delegate_) delegate_->TextDidChange(this);
  NotificationCenter::Default().Post(kTextDidChangeNotification, this);
}

void TextView::InsertText(const std::u16string& text) {
  if (!editable_) {
    Beep();
    return;
  }
  if (!BeginEditingIfNeeded()) {
    Beep();
    return;
  }
  // The delegate judges the change before anything is touched, so a refusal needs no rollback.
  if (delegate_ && !delegate_->TextShouldChange(this, selection_, text)) {
    Beep();
    return;
  }
  // The delegate and observers called from DidChange may let go of the view, so it is kept alive
  // until the end.
  ui::Ref<TextView> hold(this);
  // One UTF-16 unit or one surrogate pair counts as typing. Longer text, such as a composed
  // phrase, becomes an undo step of its own.
  const bool typing = text.size() == 1 || (text.size() == 2 && QChar::isHighSurrogate(text[0]));
  // A run goes on while the caret stands right at its end: for location 4 and length 2, at 6. No
  // undo is registered here, because the action of the run reads the length when it is carried
  // out.
  if (typing && run_ && selection_.length == 0 && selection_.location == run_->location + run_->length &&
      !undo_.IsUndoing()) {
    // One more character of the same run: the run's one undo takes it back.
    text_.insert(selection_.location, text);
    run_->length += uint32_t(text.size());
    selection_ = {selection_.location + uint32_t(text.size()), 0};
    anchor_ = selection_.location;
  } else if (typing && allowsUndo_) {
    // The first character of a run also takes the place of the selection, which is saved so that
    // undo can bring it back.
    auto run = std::make_shared<TypingRun>();
    run->location = selection_.location;
    run->replaced = text_.substr(selection_.location, selection_.length);
    run->length = uint32_t(text.size());
    text_.replace(selection_.location, selection_.length, text);
    selection_ = {selection_.location + uint32_t(text.size()), 0};
    anchor_ = selection_.location;
    // The view owns its undo manager, so the actions never outlive it.
    TextView* self = this;
    undo_.RegisterUndo([self, run] {
      self->run_.reset();
      self->ReplaceRange({run->location, run->length}, run->replaced, true);
      self->DidChange();
    });
    run_ = run;
  } else {
    // Pasted or other longer text, and typing without undo, end the current run.
    run_.reset();
    ReplaceRange(selection_, text, true);
  }
  DidChange();
}

void TextView::SetMarkedText(const std::u16string& text) {
  // Marked text stays out of text_: DrawRect splices it in at the caret for display, so offsets
  // and undo are not affected by it.
  if (marked_ == text) return;
  marked_ = text;
  SetNeedsDisplay(true);
}

// Returns true when the command was dealt with, even if it had nothing to change. The delegate
// comes first and can take over any command; unknown ones and cancelOperation: return false.
bool TextView::DoCommandBySelector(const ui::Selector& command) {
  ui::Ref<TextView> hold(this);
  if (delegate_ && delegate_->TextViewDoCommandBySelector(this, command)) return true;
  const uint32_t n = uint32_t(std::min<size_t>(text_.size(), UINT32_MAX));
  auto moveTo = [&](uint32_t at, bool extend) {
    at = std::min(at, n);
    run_.reset();
    // Extending keeps the anchor and moves the other end. With the anchor at 5, going to 3 selects
    // {3, 2} and going to 8 selects {5, 3}.
    if (extend) {
      selection_ = at < anchor_ ? Range{at, anchor_ - at} : Range{anchor_, at - anchor_};
    } else {
      selection_ = {at, 0};
      anchor_ = at;
    }
    SetNeedsDisplay(true);
  };
  // The moving end is the one opposite the anchor: with the anchor at 5, it is 3 for {3, 2} and 8
  // for {5, 3}.
  const uint32_t caret = selection_.location + (selection_.location < anchor_ ? 0 : selection_.length);
  if (IsCommand("insertNewline:", command)) {
    // In a field editor, Return and Tab end the editing and carry the movement to the field
    // instead of entering a character.
    if (fieldEditor_) {
      EndEditingWithMovement(TextMovement::Return);
    } else {
      // Ending the run makes the newline start a new one, so undo takes back text line by line.
      run_.reset();
      InsertText(u"\n");
    }
  } else if (IsCommand("insertTab:", command)) {
    if (fieldEditor_) {
      EndEditingWithMovement(TextMovement::Tab);
    } else {
      run_.reset();
      InsertText(u"\t");
    }
  } else if (IsCommand("insertBacktab:", command)) {
    if (fieldEditor_) EndEditingWithMovement(TextMovement::Backtab);
  } else if (IsCommand("insertNewlineIgnoringFieldEditor:", command)) {
    // These variants enter the character even in a field editor.
    run_.reset();
    InsertText(u"\n");
  } else if (IsCommand("insertTabIgnoringFieldEditor:", command)) {
    run_.reset();
    InsertText(u"\t");
  } else if (IsCommand("deleteBackward:", command) || IsCommand("deleteForward:", command)) {
    if (!editable_) return true;
    Range r = selection_;
    // Without a selection, the unit next to the caret is deleted. At the start or end of the text
    // there is none, and the delegate is not asked.
    if (r.length == 0) {
      const bool back = IsCommand("deleteBackward:", command);
      if (back && r.location == 0) return true;
      if (!back && r.location >= n) return true;
      r = back ? Range{r.location - 1, 1} : Range{r.location, 1};
    }
    if (!BeginEditingIfNeeded() || (delegate_ && !delegate_->TextShouldChange(this, r, {}))) {
      Beep();
      return true;
    }
    // The run must end before the deletion, or typing at the same place could extend a run whose
    // length no longer matches the text.
    run_.reset();
    ReplaceRange(r, {}, true);
    DidChange();
  } else if (IsCommand("moveLeft:", command)) {
    // With a selection, the arrow collapses it to one side without a further step: from {3, 4},
    // left goes to 3 and right to 7.
    moveTo(selection_.length ? selection_.location : (selection_.location ? selection_.location - 1 : 0), false);
  } else if (IsCommand("moveRight:", command)) {
    moveTo(selection_.length ? selection_.location + selection_.length : selection_.location + 1, false);
  } else if (IsCommand("moveLeftAndModifySelection:", command)) {
    moveTo(caret ? caret - 1 : 0, true);
  } else if (IsCommand("moveRightAndModifySelection:", command)) {
    // Going past the end is harmless here because moveTo limits the target to n.
    moveTo(caret + 1, true);
  } else if (IsCommand("moveToBeginningOfDocument:", command) || IsCommand("moveUp:", command)) {
    moveTo(0, false);
  } else if (IsCommand("moveToEndOfDocument:", command) || IsCommand("moveDown:", command)) {
    moveTo(n, false);
  } else if (IsCommand("selectAll:", command)) {
    SelectAll();
  } else if (IsCommand("cancelOperation:", command)) {
    return false;
  } else {
    return false;
  }
  return true;
}

void TextView::Copy() {
  // Secure text is kept off the clipboard, here and in Cut.
  if (secure_ || selection_.length == 0) return;
  QGuiApplication::clipboard()->setText(
      QString::fromStdU16String(text_.substr(selection_.location, selection_.length)));
}
void TextView::Cut() {
  if (secure_ || selection_.length == 0 || !editable_) return;
  // Copying has to come first, while the selected text is still in place.
  Copy();
  if (!BeginEditingIfNeeded() || (delegate_ && !delegate_->TextShouldChange(this, selection_, {}))) {
    Beep();
    return;
  }
  run_.reset();
  ReplaceRange(selection_, {}, true);
  DidChange();
}
void TextView::Paste() {
  if (!editable_) return;
  const QString text = QGuiApplication::clipboard()->text();
  if (text.isEmpty()) return;
  run_.reset();
  std::u16string s = text.toStdU16String();
  // A field editor holds a single line, so line breaks turn into spaces, one for each character:
  // "a\r\nb" gets two.
  if (fieldEditor_) std::replace_if(s.begin(), s.end(), [](char16_t c) { return c == u'\n' || c == u'\r'; }, u' ');
  // A paste undoes by itself, never as part of a typing run.
  if (!BeginEditingIfNeeded() || (delegate_ && !delegate_->TextShouldChange(this, selection_, s))) {
    Beep();
    return;
  }
  ReplaceRange(selection_, s, true);
  DidChange();
}
// The anchor goes to 0, so extending with Shift and an arrow afterwards moves the end of the
// selection.
void TextView::SelectAll() {
  run_.reset();
  selection_ = {0, uint32_t(std::min<size_t>(text_.size(), UINT32_MAX))};
  anchor_ = 0;
  SetNeedsDisplay(true);
}
void TextView::Delete() { DoCommandBySelector(ui::Selector("deleteForward:")); }

namespace {
const std::vector<std::string>& EditingActions() {
  static const std::vector<std::string> names = {"cut:", "copy:", "paste:", "selectAll:", "undo:", "redo:", "delete:"};
  return names;
}
}  // namespace

// Answers by name alone, whether or not the action has anything to do at the moment. The names
// match the branches of TryToPerform and have to change together with them.
bool TextView::RespondsToAction(const ui::Selector& action) const {
  const auto& names = EditingActions();
  if (std::find(names.begin(), names.end(), action.Name()) != names.end()) return true;
  return Responder::RespondsToAction(action);
}

bool TextView::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  ui::Ref<TextView> hold(this);
  const std::string& a = action.Name();
  if (a == "cut:") Cut();
  else if (a == "copy:") Copy();
  else if (a == "paste:") Paste();
  else if (a == "selectAll:") SelectAll();
  else if (a == "delete:") Delete();
  else if (a == "undo:") {
    // Without this, the next character could join a run whose text the undo has just removed.
    run_.reset();
    if (undo_.CanUndo()) undo_.Undo(); else Beep();
  } else if (a == "redo:") {
    run_.reset();
    if (undo_.CanRedo()) undo_.Redo(); else Beep();
  } else {
    return Responder::TryToPerform(action, sender);
  }
  return true;
}

bool TextView::BecomeFirstResponder() { return true; }

bool TextView::ResignFirstResponder() {
  marked_.clear();
  // A field editor reports the end even when nothing was changed and editing_ is false, because
  // its TextField relies on that to take the editor out again.
  if (fieldEditor_ && Superview()) {
    EndEditingWithMovement(TextMovement::Other);
  } else if (editing_) {
    EndEditingWithMovement(TextMovement::Other);
  }
  return true;
}

// Ends the session and says which key or event caused it. A delegate that refuses leaves the
// session as it was. ending_ makes nested calls return, for instance when a callback takes the
// focus away from this view.
void TextView::EndEditingWithMovement(TextMovement movement) {
  if (ending_) return;
  if (delegate_ && !delegate_->TextShouldEndEditing(this)) {
    Beep();
    return;
  }
  ui::Ref<TextView> hold(this);
  ending_ = true;
  // Cleared before the callbacks, so that a later change opens a new session and asks the delegate
  // again.
  editing_ = false;
  run_.reset();
  marked_.clear();
  // Observers hear first, because the delegate call that follows lets a TextField remove this
  // editor from its view.
  NotificationCenter::Default().Post(kTextDidEndEditingNotification, this, MovementInfo(movement).get());
  if (delegate_) delegate_->TextDidEndEditing(this, movement);
  ending_ = false;
}

void TextView::KeyDown(const Event& e) {
  ui::Ref<TextView> hold(this);
  const ModifierFlags m = e.modifierFlags;
  // Command combinations do not insert text, and those without an action here are dropped.
  if (m & kCommandKeyMask) {
    std::u16string key = e.charactersIgnoringModifiers;
    // Shift or Caps Lock can deliver capitals; folding them lets "Z" match too, and Shift is then
    // read from the flags to choose redo.
    for (auto& c : key)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    const char* action = nullptr;
    if (key == u"a") action = "selectAll:";
    else if (key == u"z") action = (m & kShiftKeyMask) ? "redo:" : "undo:";
    else if (key == u"x") action = "cut:";
    else if (key == u"c") action = "copy:";
    else if (key == u"v") action = "paste:";
    if (action) SendAction(ui::Selector(action), nullptr, this);
    return;
  }
  const char* command = nullptr;
  switch (e.keyCode) {
    case keys::kReturn:
    case keys::kKeypadEnter:
      command = (m & kAlternateKeyMask) ? "insertNewlineIgnoringFieldEditor:" : "insertNewline:";
      break;
    case keys::kTab:
      command = (m & kShiftKeyMask) ? "insertBacktab:" : (m & kAlternateKeyMask) ? "insertTabIgnoringFieldEditor:"
                                                                                  : "insertTab:";
      break;
    case keys::kDelete: command = "deleteBackward:"; break;
    case keys::kForwardDelete: command = "deleteForward:"; break;
    case keys::kLeftArrow: command = (m & kShiftKeyMask) ? "moveLeftAndModifySelection:" : "moveLeft:"; break;
    case keys::kRightArrow: command = (m & kShiftKeyMask) ? "moveRightAndModifySelection:" : "moveRight:"; break;
    case keys::kUpArrow: command = "moveUp:"; break;
    case keys::kDownArrow: command = "moveDown:"; break;
    case keys::kHome: command = "moveToBeginningOfDocument:"; break;
    case keys::kEnd: command = "moveToEndOfDocument:"; break;
    case keys::kEscape: command = "cancelOperation:"; break;
    default: break;
  }
  if (command) {
    DoCommandBySelector(ui::Selector(command));
    return;
  }
  // Keys without a command enter their characters, unless Control is down or the string holds
  // something unfit for text.
  if ((m & kControlKeyMask) == 0 && Typable(e.characters)) InsertText(e.characters);
}

// Returns the offset where a caret belongs for this point, not the character under it. Points
// above the text go to the first line and points below it to the last.
uint32_t TextView::CharacterIndexAt(Point local) const {
  const auto starts = LineStarts(text_);
  const double lh = LineHeight();
  const size_t line = std::min(starts.size() - 1, size_t(std::max(0.0, (local.y - kTextInset) / lh)));
  const uint32_t begin = starts[line];
  // A line ends before its newline, so a click far to the right stays on that line.
  const uint32_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : uint32_t(text_.size());
  TextAttributes a;
  a.font = font_.get();
  a.wrap = false;
  const double x = local.x - kTextInset + scrollX_;
  const uint32_t last = std::min<uint32_t>(end, begin + uint32_t(kMaxDrawnLineCharacters));
  // The first character whose middle lies right of the point.
  uint32_t lo = begin, hi = last;
  // Prefix widths grow with the offset, so a binary search finds the place with few measurements.
  // For a character spanning 10 to 18 the middle is 14: x 13 puts the caret before it, x 15 after
  // it.
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const double w = MeasureText(Shown(text_.substr(begin, mid - begin + 1)), a).width;
    const double w0 = MeasureText(Shown(text_.substr(begin, mid - begin)), a).width;
    if ((w + w0) / 2 < x)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

Rect TextView::CaretRectInWindow() const {
  const auto starts = LineStarts(text_);
  const uint32_t caret = std::min<uint32_t>(selection_.location, uint32_t(text_.size()));
  const size_t line = size_t(std::upper_bound(starts.begin(), starts.end(), caret) - starts.begin()) - 1;
  TextAttributes a;
  a.font = font_.get();
  a.wrap = false;
  const uint32_t begin = starts[line];
  const uint32_t shown = std::min<uint32_t>(caret, begin + uint32_t(kMaxDrawnLineCharacters));
  // The marked text is measured as well, so the caret stands after what is being composed, as in
  // DrawRect.
  const double x = kTextInset - scrollX_ + MeasureText(Shown(text_.substr(begin, shown - begin) + marked_), a).width;
  const double lh = LineHeight();
  return ConvertRectToView({{x, kTextInset + double(line) * lh}, {1, lh}}, nullptr);
}

void TextView::MouseDown(const Event& e) {
  if (!selectable_) return;
  // The view takes the focus before the selection changes, since taking it can alter the selection
  // or the current editor.
  if (GetWindow() && GetWindow()->FirstResponder() != this) GetWindow()->MakeFirstResponder(this);
  const uint32_t at = CharacterIndexAt(ConvertPointFromView(e.locationInWindow, nullptr));
  if (e.clickCount >= 2) {
    SelectAll();
    return;
  }
  run_.reset();
  selection_ = {at, 0};
  // MouseDragged selects from this anchor, in either direction.
  anchor_ = at;
  SetNeedsDisplay(true);
}

void TextView::MouseDragged(const Event& e) {
  if (!selectable_) return;
  const uint32_t at = CharacterIndexAt(ConvertPointFromView(e.locationInWindow, nullptr));
  selection_ = at < anchor_ ? Range{at, anchor_ - at} : Range{anchor_, at - anchor_};
  SetNeedsDisplay(true);
}

void TextView::RightMouseDown(const Event&) {
  if (!GetWindow() || !GetWindow()->Host()) return;
  auto* menu = new QMenu(GetWindow()->Host());
  // popup returns at once while the menu stays open, so the menu deletes itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The menu's handlers copy this reference, which keeps the view alive for as long as the menu
  // can still call it.
  ui::Ref<TextView> hold(this);
  struct Entry {
    const char* title;
    const char* action;
    bool enabled;
  };
  // The entries are enabled by the state at the moment the menu opens and are not updated while it
  // is shown.
  const bool any = selection_.length > 0;
  const Entry entries[] = {{"Cut", "cut:", any && editable_ && !secure_},
                           {"Copy", "copy:", any && !secure_},
                           {"Paste", "paste:", editable_ && !QGuiApplication::clipboard()->text().isEmpty()},
                           {"Select All", "selectAll:", !text_.empty()}};
  for (const Entry& en : entries) {
    QAction* act = menu->addAction(QString::fromUtf8(en.title));
    act->setEnabled(en.enabled);
    const ui::Selector sel(en.action);
    QObject::connect(act, &QAction::triggered, menu, [hold, sel] { hold->TryToPerform(sel, hold.get()); });
  }
  menu->popup(QCursor::pos());
}

void TextView::DrawRect(const Rect& dirty) {
  GraphicsContext* c = GraphicsContext::Current();
  if (!c) return;
  const Rect b = Bounds();
  // A field editor paints no background, so that of its field shows through.
  if (!fieldEditor_) {
    c->SetFillColor(Color::White());
    c->FillRect(dirty);
  }
  TextAttributes a;
  a.font = font_.get();
  a.wrap = false;
  a.alignment = TextAlignment::Left;
  const double lh = LineHeight();
  const auto starts = LineStarts(text_);
  const bool focused = GetWindow() && GetWindow()->FirstResponder() == this;
  const uint32_t caret = selection_.location;
  auto widthOf = [&](uint32_t from, uint32_t to) {
    // Widths stop at the same limit as the drawn text, so the selection and caret stay in line
    // with it on very long lines.
    to = std::min<uint32_t>(to, from + uint32_t(kMaxDrawnLineCharacters));
    return to > from ? MeasureText(Shown(text_.substr(from, to - from)), a).width : 0.0;
  };
  // A field editor scrolls sideways to keep the caret in view.
  if (fieldEditor_) {
    const auto lineOfCaret = std::upper_bound(starts.begin(), starts.end(), caret) - 1;
    const double cx = widthOf(*lineOfCaret, caret) + MeasureText(Shown(marked_), a).width;
    const double room = std::max(0.0, b.size.width - 2 * kTextInset);
    // Scrolls just enough to show the caret: with room for 100, a caret at 130 gives an offset of
    // 30, and moving it back to 10 then gives 10.
    if (cx - scrollX_ > room) scrollX_ = cx - room;
    if (cx < scrollX_) scrollX_ = cx;
  } else {
    scrollX_ = 0;
  }
  const size_t first = size_t(std::max(0.0, (dirty.origin.y - kTextInset) / lh));
  const size_t last = std::min(starts.size(), size_t(std::max(0.0, (dirty.origin.y + dirty.size.height) / lh)) + 2);
  for (size_t line = first; line < last; ++line) {
    const uint32_t begin = starts[line];
    const uint32_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : uint32_t(text_.size());
    const double y = kTextInset + double(line) * lh;
    const double x0 = kTextInset - scrollX_;
    // The selection's part of this line.
    const uint32_t s0 = std::max(begin, selection_.location), s1 = std::min(end, selection_.location + selection_.length);
    if (selection_.length > 0 && s1 > s0) {
      c->SetFillColor(focused ? Color::SelectedTextBackground() : Color{0.85, 0.85, 0.85, 1});
      const double sx = x0 + widthOf(begin, s0);
      // When the selection goes on past the end of the line, the bar is 4 wider to show that the
      // newline is part of it.
      c->FillRect({{sx, y}, {widthOf(s0, s1) + (s1 == end && end < selection_.location + selection_.length ? 4 : 0), lh}});
    }
    const uint32_t shownEnd = std::min<uint32_t>(end, begin + uint32_t(kMaxDrawnLineCharacters));
    std::u16string text = Shown(text_.substr(begin, shownEnd - begin));
    const bool caretHere = caret >= begin && caret <= end;
    double markedX = 0, markedW = 0;
    if (caretHere && !marked_.empty()) {
      // The drawn text may be cut shorter than the caret's offset, and inserting past its end
      // would throw.
      const size_t at = std::min<size_t>(caret - begin, text.size());
      markedX = x0 + MeasureText(text.substr(0, at), a).width;
      markedW = MeasureText(Shown(marked_), a).width;
      text.insert(at, Shown(marked_));
    }
    // The rectangle is made wide enough for the whole text even when it is scrolled to the left,
    // so its end is not cut off.
    DrawText(text, a, {{x0, y}, {std::max(b.size.width, MeasureText(text, a).width + 8) + scrollX_, lh}});
    if (markedW > 0) {
      c->SetStrokeColor(Color::Black());
      c->StrokeLine({markedX, y + lh - 1.5}, {markedX + markedW, y + lh - 1.5});
    }
    // A caret is drawn just for an empty selection in the focused view, after any marked text.
    if (focused && caretHere && selection_.length == 0) {
      const double cx = x0 + widthOf(begin, caret) + markedW;
      c->SetStrokeColor(Color::Black());
      c->StrokeLine({cx + 0.5, y}, {cx + 0.5, y + lh});
    }
  }
}

// ---- The window's field editor ----

TextView* Window::FieldEditor(bool create) {
  // The editor is created on first demand and then shared by the fields of the window. A closed
  // window makes no new one, so callers must be ready for null.
  if (!fieldEditor_ && create && !IsClosed()) {
    auto editor = ui::Ref<TextView>::Adopt(new TextView());
    editor->SetFieldEditor(true);
    fieldEditor_ = ui::Ref<View>(editor.get());
  }
  return static_cast<TextView*>(fieldEditor_.get());
}

// ---- TextField ----

namespace {
constexpr double kFieldInset = 3;
// The size stops at zero: a width of 4 inset by 3 gives 0, not -2.
Rect Inset(Rect r, double dx, double dy) {
  return {{r.origin.x + dx, r.origin.y + dy}, {std::max(0.0, r.size.width - 2 * dx), std::max(0.0, r.size.height - 2 * dy)}};
}
const std::u16string kEllipsis = u"\u2026";

void Post(const char* name, ui::Object* sender, Dictionary* info = nullptr) {
  NotificationCenter::Default().Post(name, sender, info);
}
}  // namespace

TextField::TextField(Rect frame) : Control(frame) {}
TextField::~TextField() {
  // The window also holds the editor, which can therefore outlive this field and must not keep
  // pointing at it.
  if (editor_ && editor_->Delegate() == this) editor_->SetDelegate(nullptr);
}

ui::Ref<TextField> TextField::Label(const std::u16string& text, Rect frame) {
  auto f = ui::Ref<TextField>::Adopt(new TextField(frame));
  f->SetEditable(false);
  f->SetSelectable(false);
  f->SetBezeled(false);
  f->SetDrawsBackground(false);
  f->SetStringValue(text);
  return f;
}

// During editing, the value stored in Control lags behind; it is brought up to date when editing
// ends.
std::u16string TextField::StringValue() const { return editor_ ? editor_->String() : Control::StringValue(); }

// Both copies are written, so the new value holds whether editing goes on, ends or is aborted.
void TextField::SetStringValue(const std::u16string& value) {
  Control::SetStringValue(value);
  if (editor_) editor_->SetString(value);
}

// The value is stored even without a formatter, in which case the shown text stays as it is. A
// formatter that throws or gives no text leaves the field empty.
void TextField::SetObjectValue(const std::any& value) {
  objectValue_ = value;
  if (!formatter_) return;
  std::optional<std::u16string> text;
  try {
    text = formatter_->StringForObjectValue(value);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pk: a formatter failed to format a value: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "pk: a formatter failed to format a value\n");
  }
  SetStringValue(text.value_or(u""));
}

std::u16string TextField::TruncatedText(double width) const {
  // Secure text is turned into bullets before it is measured or cut.
  std::u16string text = secure_ ? std::u16string(StringValue().size(), kBullet) : StringValue();
  if (text.size() > kMaxDrawnLineCharacters) text.resize(kMaxDrawnLineCharacters);
  TextAttributes a = TitleAttributes();
  if (lineBreak_ != LineBreakMode::TruncatingHead && lineBreak_ != LineBreakMode::TruncatingTail &&
      lineBreak_ != LineBreakMode::TruncatingMiddle)
    return text;
  // Written as a negation so that a NaN width also returns the text uncut.
  if (!(width > 0) || MeasureText(text, a).width <= width) return text;
  // The longest cut with the ellipsis that fits.
  auto make = [&](size_t keep) {
    switch (lineBreak_) {
      case LineBreakMode::TruncatingHead: return kEllipsis + text.substr(text.size() - keep);
      case LineBreakMode::TruncatingMiddle: {
        // An odd count favours the head: keeping 5 of "abcdefgh" leaves "abc", the ellipsis and
        // "gh".
        const size_t head = (keep + 1) / 2;
        return text.substr(0, head) + kEllipsis + text.substr(text.size() - (keep - head));
      }
      default: return text.substr(0, keep) + kEllipsis;
    }
  };
  size_t lo = 0, hi = text.size();
  // Finds the largest count that fits. The middle is rounded up, because with lo 3 and hi 4
  // rounding down would set lo to 3 again and loop forever. If nothing fits, lo stays 0 and the
  // ellipsis stands alone.
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (MeasureText(make(mid), a).width <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return make(lo);
}

bool TextField::Wraps() const {
  return (lineBreak_ == LineBreakMode::WordWrapping || lineBreak_ == LineBreakMode::CharWrapping) && !secure_;
}

Size TextField::FittingSize(double width) const {
  TextAttributes a = TitleAttributes();
  a.wrap = Wraps();
  // Kept at 1 or more because MeasureText takes a width of zero or less as unlimited.
  const double inner = std::max(1.0, width - 2 * (kFieldInset + kTextInset));
  const Size text = MeasureText(StringValue(), a, a.wrap ? inner : 0);
  return {a.wrap ? width : text.width + 2 * (kFieldInset + kTextInset), text.height + 2 * kTextInset};
}

// One line high and centred: in bounds 30 high, a height of 19 starts at 5.5. DrawRect places
// unwrapped text by the same frame, so it does not jump when editing starts.
Rect TextField::EditorFrame() const {
  const Rect b = Bounds();
  TextAttributes a = TitleAttributes();
  const double h = std::min(b.size.height, MeasureText(u"Xg", a).height + 2 * kTextInset);
  return {{b.origin.x + kFieldInset, b.origin.y + (b.size.height - h) / 2},
          {std::max(0.0, b.size.width - 2 * kFieldInset), h}};
}

// The editor still carries the settings of the field that used it last, so whatever differs
// between fields has to be set again here.
void TextField::ConfigureEditor(TextView* editor) {
  editor->SetFieldEditor(true);
  editor->SetSecure(secure_);
  editor->SetFont(GetFont());
  editor->SetEditable(editable_);
  editor->SetSelectable(true);
  editor->SetFrame(EditorFrame());
}

// Starts editing with the whole text selected, or just selects it if this field is already being
// edited. The order of the steps below matters, since the editor is shared and its callbacks reach
// whichever delegate is set.
void TextField::SelectText() {
  Window* w = GetWindow();
  if (!w || !IsSelectable() || !IsEnabled()) return;
  ui::Ref<TextField> hold(this);
  if (editor_) {
    editor_->SelectAll();
    return;
  }
  TextView* editor = w->FieldEditor(true);
  if (!editor) return;
  ui::Ref<TextView> keep(editor);
  // The editor may still belong to another field: that one ends first.
  if (editor->Superview() && editor->Superview() != this) {
    // Losing the focus ends the editing in the old field, which saves its text before the editor
    // is loaded with another.
    if (w->FirstResponder() == editor) w->MakeFirstResponder(nullptr);
    if (editor->Superview()) editor->RemoveFromSuperview();
  }
  // No delegate is set while the editor is reloaded, so no field takes the loading for an edit.
  editor->SetDelegate(nullptr);
  // The recorded undo steps hold offsets into the previous field's text and would damage this one.
  editor->GetUndoManager()->RemoveAllActions();
  const std::u16string text = Control::StringValue();
  AddSubview(editor);
  ConfigureEditor(editor);
  editor->SetString(text);
  editor->SelectAll();
  editor->SetDelegate(this);
  // Set before the focus moves, so that anything run by that change already finds this field in
  // editing.
  editor_ = keep;
  SetNeedsDisplay(true);
  w->MakeFirstResponder(editor);
}

// Drops what was typed: the field falls back to the value stored in Control. The delegate is
// removed first, so taking the editor out does not report an end of editing.
void TextField::AbortEditing() {
  if (!editor_) return;
  ui::Ref<TextView> editor = editor_;
  editor->SetDelegate(nullptr);
  editor_ = nullptr;
  editor->RemoveFromSuperview();
  SetNeedsDisplay(true);
}

bool TextField::BecomeFirstResponder() {
  if (!IsSelectable() || !IsEnabled()) return false;
  SelectText();
  return true;
}

void TextField::MouseDown(const Event& e) {
  if (!IsEnabled() || !IsSelectable()) return;
  if (!editor_) SelectText();
  // SelectText has selected everything; a single click is passed on so that the caret lands under
  // the pointer instead.
  if (editor_ && e.clickCount < 2) editor_->MouseDown(e);
}

bool TextField::TextShouldBeginEditing(TextView*) {
  return !delegate_ || delegate_->ControlTextShouldBeginEditing(this);
}
bool TextField::TextShouldEndEditing(TextView*) { return !delegate_ || delegate_->ControlTextShouldEndEditing(this); }
void TextField::TextDidBeginEditing(TextView*) {
  ui::Ref<TextField> hold(this);
  if (delegate_) delegate_->ControlTextDidBeginEditing(this);
  Post(kControlTextDidBeginEditingNotification, this);
}
void TextField::TextDidChange(TextView*) {
  ui::Ref<TextField> hold(this);
  if (delegate_) delegate_->ControlTextDidChange(this);
  Post(kControlTextDidChangeNotification, this);
}

// The formatter judges the whole text as it would become, not just the inserted part: replacing
// {1, 1} in "12" with "a" submits "1a".
bool TextField::TextShouldChange(TextView* editor, Range range, const std::u16string& replacement) {
  if (!formatter_) return true;
  std::u16string proposed = editor->String();
  const size_t loc = std::min<size_t>(range.location, proposed.size());
  proposed.replace(loc, std::min<size_t>(range.length, proposed.size() - loc), replacement);
  std::u16string newString, error;
  try {
    return formatter_->IsPartialStringValid(proposed, &newString, &error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pk: a formatter failed on a partial string: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "pk: a formatter failed on a partial string\n");
  }
  // Reached after an exception, which counts as a refusal, so the text stays unchanged.
  return false;
}

// Turns the typed text into an object value. On success the field shows the formatter's own
// rendering of the value, or the typed text if it gives none. On failure the typed text stays, the
// object value is cleared and the caller gets false.
bool TextField::ApplyFormatter(const std::u16string& text) {
  if (!formatter_) return true;
  std::any value;
  std::u16string error;
  bool ok = false;
  try {
    ok = formatter_->GetObjectValue(&value, text, &error);
    if (ok) {
      const std::optional<std::u16string> shown = formatter_->StringForObjectValue(value);
      Control::SetStringValue(shown.value_or(text));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pk: a formatter failed to read a text: %s\n", e.what());
    ok = false;
  } catch (...) {
    std::fprintf(stderr, "pk: a formatter failed to read a text\n");
    ok = false;
  }
  if (ok) {
    objectValue_ = value;
  } else {
    objectValue_.reset();
    Control::SetStringValue(text);
  }
  return ok;
}

namespace {
// Views link just forwards, so going back means searching the tree, depth first, for the control
// whose next key view is the given one. The first match wins, and null means there is none.
View* PreviousKeyView(View* root, const View* of) {
  if (auto* c = dynamic_cast<Control*>(root); c && c->NextKeyView() == of) return root;
  for (const auto& s : root->Subviews())
    if (View* v = PreviousKeyView(s.get(), of)) return v;
  return nullptr;
}
}  // namespace

void TextField::TextDidEndEditing(TextView* editor, TextMovement movement) {
  ui::Ref<TextField> hold(this);
  // The text is read first, while the editor still holds what the user typed.
  const std::u16string text = editor->String();
  // From here on the field is out of editing: the editor no longer calls it, and StringValue reads
  // from Control.
  editor->SetDelegate(nullptr);
  editor_ = nullptr;
  Window* w = GetWindow();
  // The delegate, observers or action called below may close the window or drop it, so it is kept
  // alive for the test after them.
  ui::Ref<Window> keepWindow(w);
  if (editor->Superview() == this) editor->RemoveFromSuperview();
  if (formatter_) {
    if (!ApplyFormatter(text)) Beep();
  } else {
    Control::SetStringValue(text);
  }
  SetNeedsDisplay(true);
  if (delegate_) delegate_->ControlTextDidEndEditing(this, movement);
  Post(kControlTextDidEndEditingNotification, this, MovementInfo(movement).get());
  // Return sends the action, after the value is stored and the delegate has been told, so the
  // target reads the final value.
  if (movement == TextMovement::Return) SendAction();
  if (!w || w->IsClosed()) return;
  // The focus moves last, so a handler has finished with this field before the next one takes the
  // shared editor.
  if (movement == TextMovement::Tab && NextKeyView()) {
    w->MakeFirstResponder(NextKeyView());
  } else if (movement == TextMovement::Backtab && w->ContentView()) {
    if (View* previous = PreviousKeyView(w->ContentView(), this)) w->MakeFirstResponder(previous);
  }
}

bool TextField::TextViewDoCommandBySelector(TextView* editor, const ui::Selector& command) {
  // False lets the editor carry out the command itself.
  return delegate_ && delegate_->ControlTextViewDoCommandBySelector(this, editor, command);
}

std::u16string TextField::AccessibilityName() const {
  // A label is named by its text; a field by its tip or placeholder, never
  // by what is typed into it.
  if (!editable_) return Control::StringValue();
  if (!ToolTip().empty()) return QString::fromStdString(ToolTip()).toStdU16String();
  return placeholder_;
}

std::string TextField::AccessibilityRole() const {
  if (secure_) return "password text";
  return editable_ ? "text" : "label";
}

void TextField::DrawRect(const Rect&) {
  GraphicsContext* c = GraphicsContext::Current();
  if (!c) return;
  const Rect b = Bounds();
  if (drawsBackground_) {
    c->SetFillColor(Color::White());
    c->FillRect(b);
  }
  if (bezeled_) {
    c->SetStrokeColor({0.55, 0.55, 0.55, 1});
    // Half a unit inward, a line of width 1 lies wholly inside the bounds.
    c->StrokeRect(Inset(b, 0.5, 0.5));
  }
  // During editing the editor draws the text as a subview, and drawing it here too would show it
  // twice.
  if (editor_) return;
  if (Wraps()) {
    // A wrapping field shows its lines from the top of its whole frame.
    TextAttributes a = TitleAttributes();
    if (IsEnabled()) a.color = textColor_;
    a.wrap = true;
    DrawText(StringValue(), a, Inset(b, kFieldInset + kTextInset, kTextInset));
    return;
  }
  const Rect r = EditorFrame();
  TextAttributes a = TitleAttributes();
  if (IsEnabled()) a.color = textColor_;
  std::u16string shown = TruncatedText(r.size.width - 2 * kTextInset);
  // The placeholder stands in for empty text in a paler colour; it is not part of the field's
  // value.
  if (shown.empty() && !placeholder_.empty()) {
    shown = placeholder_;
    a.color = {0, 0, 0, 0.4};
  }
  DrawText(shown, a, {{r.origin.x + kTextInset, r.origin.y + kTextInset}, {r.size.width - 2 * kTextInset,
                                                                           r.size.height - 2 * kTextInset}});
}

// ---- SecureTextField ----

SecureTextField::SecureTextField(Rect frame) : TextField(frame) { secure_ = true; }
SecureTextField::~SecureTextField() = default;

// ---- SearchField ----

SearchField::SearchField(Rect frame) : TextField(frame) { SetPlaceholderString(u"Search"); }
SearchField::~SearchField() = default;

Rect SearchField::SearchButtonRect() const {
  const Rect b = Bounds();
  return {{b.origin.x + 4, b.origin.y + (b.size.height - kIconSide) / 2}, {kIconSide, kIconSide}};
}
Rect SearchField::CancelButtonRect() const {
  const Rect b = Bounds();
  // The empty rectangle means there is no button, and both MouseDown and DrawRect test its width
  // for that.
  if (StringValue().empty()) return {};
  return {{b.origin.x + b.size.width - 4 - kIconSide, b.origin.y + (b.size.height - kIconSide) / 2},
          {kIconSide, kIconSide}};
}
Rect SearchField::EditorFrame() const {
  Rect r = TextField::EditorFrame();
  // Room is left on both sides even while the cancel button is hidden, so the text does not shift
  // when the button appears.
  const double room = kIconSide + 4;
  r.origin.x += room;
  r.size.width = std::max(0.0, r.size.width - 2 * room);
  return r;
}
void SearchField::ConfigureEditor(TextView* editor) { TextField::ConfigureEditor(editor); }

void SearchField::TextDidChange(TextView* editor) {
  // The delegate and observers hear of the change before the search action goes out.
  TextField::TextDidChange(editor);
  // The cancel button comes and goes with the text, and it lies outside the editor's frame.
  SetNeedsDisplay(true);
  // Searches as the text changes unless only whole searches are sent.
  if (!wholeSearch_) SendAction();
}
void SearchField::TextDidEndEditing(TextView* editor, TextMovement movement) {
  TextField::TextDidEndEditing(editor, movement);
}

void SearchField::MouseDown(const Event& e) {
  if (!IsEnabled()) return;
  const Point p = ConvertPointFromView(e.locationInWindow, nullptr);
  const Rect cancel = CancelButtonRect();
  // The button is tested before the click can start editing or move the caret.
  if (cancel.size.width > 0 && PointInRect(p, cancel)) {
    ui::Ref<SearchField> hold(this);
    // This empties an active editor too, but without reporting a change, so the action is sent
    // explicitly below.
    SetStringValue(u"");
    SetNeedsDisplay(true);
    SendAction();
    return;
  }
  TextField::MouseDown(e);
}

void SearchField::DrawRect(const Rect& dirty) {
  TextField::DrawRect(dirty);
  GraphicsContext* c = GraphicsContext::Current();
  if (!c) return;
  // The magnifier: a ring and its handle.
  const Rect s = SearchButtonRect();
  c->SetStrokeColor({0.35, 0.35, 0.35, 1});
  c->SetLineWidth(1.5);
  const Rect ring{{s.origin.x + 2, s.origin.y + 5}, {9, 9}};
  std::vector<Point> pts;
  constexpr int kSteps = 16;
  // 16 steps need 17 points; the last falls on the first and closes the ring.
  for (int i = 0; i <= kSteps; ++i) {
    const double t = 2 * M_PI * i / kSteps;
    pts.push_back({ring.origin.x + 4.5 + 4.5 * std::cos(t), ring.origin.y + 4.5 + 4.5 * std::sin(t)});
  }
  for (size_t i = 1; i < pts.size(); ++i) c->StrokeLine(pts[i - 1], pts[i]);
  c->StrokeLine({ring.origin.x + 7.7, ring.origin.y + 1.3}, {s.origin.x + 14, s.origin.y + 1});
  const Rect x = CancelButtonRect();
  if (x.size.width > 0) {
    c->SetFillColor({0.6, 0.6, 0.6, 1});
    c->FillRect(Inset(x, 2, 2));
    c->SetStrokeColor(Color::White());
    c->StrokeLine({x.origin.x + 5, x.origin.y + 5}, {x.origin.x + 11, x.origin.y + 11});
    c->StrokeLine({x.origin.x + 5, x.origin.y + 11}, {x.origin.x + 11, x.origin.y + 5});
  }
  // The context goes on to be used by others, so the line width is set back to 1.
  c->SetLineWidth(1);
}

}  // namespace pk
