// Text editing: an undo manager, formatters, the plain text view (also a
// window's field editor), text fields, secure and search fields. Committed
// text and the input method's pre-edit come from the desktop.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pk/Api.h"
#include "pk/Controls.h"
#include "pk/Text.h"

namespace pk {

// Undo and redo stacks of closures; the actions registered inside a group
// undo together.
class PK_API UndoManager {
 public:
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // The inverse of what was done; registered while undoing, it becomes the
  // redo.
  void RegisterUndo(std::function<void()> undo);
  void BeginUndoGrouping();
  void EndUndoGrouping();
  void Undo();
  void Redo();
  void RemoveAllActions();
  bool IsUndoing() const { return undoing_; }
  bool IsRedoing() const { return redoing_; }

 private:
  using Group = std::vector<std::function<void()>>;
  std::vector<Group> undo_;
  std::vector<Group> redo_;
  int depth_ = 0;
  Group* open_ = nullptr;
  bool undoing_ = false;
  bool redoing_ = false;
  Group collecting_;
};

// Between a control's text and its object value.
class PK_API Formatter : public ui::Object {
 public:
  // The text for a value; none when the value has no text.
  virtual std::optional<std::u16string> StringForObjectValue(const std::any& value) = 0;
  // The value of a finished text; false (with the reason) when it is none.
  virtual bool GetObjectValue(std::any* value, const std::u16string& text, std::u16string* error) = 0;
  // Whether a text being typed may stand; a refusal may offer a replacement.
  virtual bool IsPartialStringValid(const std::u16string&, std::u16string* /*replacement*/,
                                    std::u16string* /*error*/) {
    return true;
  }

 protected:
  ~Formatter() override = default;
};

// The movement that ended editing, under "NSTextMovement".
enum class TextMovement { Other = 0, Return = 16, Tab = 17, Backtab = 18, Cancel = 23 };
inline constexpr const char* kTextMovementKey = "NSTextMovement";
inline constexpr const char* kFieldEditorKey = "NSFieldEditor";
inline constexpr const char* kControlTextDidBeginEditingNotification = "NSControlTextDidBeginEditingNotification";
inline constexpr const char* kControlTextDidChangeNotification = "NSControlTextDidChangeNotification";
inline constexpr const char* kControlTextDidEndEditingNotification = "NSControlTextDidEndEditingNotification";
inline constexpr const char* kTextDidBeginEditingNotification = "NSTextDidBeginEditingNotification";
inline constexpr const char* kTextDidChangeNotification = "NSTextDidChangeNotification";
inline constexpr const char* kTextDidEndEditingNotification = "NSTextDidEndEditingNotification";

class TextView;

// What a text view asks and tells its delegate (not held). Every call has
// AppKit's default answer.
class PK_API TextViewDelegate {
 public:
  virtual ~TextViewDelegate();
  virtual bool TextShouldBeginEditing(TextView*) { return true; }
  virtual bool TextShouldEndEditing(TextView*) { return true; }
  virtual void TextDidBeginEditing(TextView*) {}
  // Whether range may become replacement (a refusal keeps the text).
  virtual bool TextShouldChange(TextView*, Range, const std::u16string&) { return true; }
  virtual void TextDidChange(TextView*) {}
  virtual void TextDidEndEditing(TextView*, TextMovement) {}
  // True when the delegate did the command itself (then the view does not).
  virtual bool TextViewDoCommandBySelector(TextView*, const ui::Selector&) { return false; }
};

// Characters a single paint lays out on one line; longer lines are shown cut.
inline constexpr size_t kMaxDrawnLineCharacters = 4096;

// Plain, unwrapped text with a selection, undo, the clipboard and the
// input method's pre-edit. Commands come as selectors ("insertNewline:",
// "deleteBackward:", ...): the delegate sees each first.
class PK_API TextView : public View {
 public:
  explicit TextView(Rect frame = {});
  const std::u16string& String() const { return text_; }
  // Replaces the text (not undoable), the selection at its end.
  void SetString(const std::u16string& text);
  Range SelectedRange() const { return selection_; }
  void SetSelectedRange(Range range);
  bool IsEditable() const { return editable_; }
  void SetEditable(bool on) { editable_ = on; }
  bool IsSelectable() const { return selectable_; }
  void SetSelectable(bool on) { selectable_ = on; }
  bool IsFieldEditor() const { return fieldEditor_; }
  // A field editor ends editing on Return, Tab and Backtab.
  void SetFieldEditor(bool on) { fieldEditor_ = on; }
  // Characters are drawn as bullets and never leave by copy or cut.
  bool IsSecure() const { return secure_; }
  void SetSecure(bool on) { secure_ = on; SetNeedsDisplay(true); }
  TextViewDelegate* Delegate() const { return delegate_; }
  void SetDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }
  UndoManager* GetUndoManager() { return &undo_; }
  bool AllowsUndo() const { return allowsUndo_; }
  void SetAllowsUndo(bool on) { allowsUndo_ = on; }
  const Font* GetFont() const { return font_.get(); }
  void SetFont(const Font* font);
  TextAlignment Alignment() const { return alignment_; }
  void SetAlignment(TextAlignment a) { alignment_ = a; SetNeedsDisplay(true); }
  // A text view in a scroll view grows to hold its lines.
  void SizeToFitText();

  // Replaces the selection, as typing does (undoable, delegate told).
  void InsertText(const std::u16string& text);
  // The input method's text being composed: shown at the caret, not part
  // of the string.
  void SetMarkedText(const std::u16string& text);
  const std::u16string& MarkedText() const { return marked_; }
  bool HasMarkedText() const { return !marked_.empty(); }
  void UnmarkText() { SetMarkedText({}); }
  // Asks the delegate, then does the command. Answers whether something
  // acted on it.
  bool DoCommandBySelector(const ui::Selector& command);

  // The editing actions the responder chain sends.
  void Cut();
  void Copy();
  void Paste();
  void SelectAll();
  void Delete();
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;
  bool RespondsToAction(const ui::Selector& action) const override;

  bool AcceptsFirstResponder() const override { return selectable_; }
  bool BecomeFirstResponder() override;
  bool ResignFirstResponder() override;
  void KeyDown(const Event& e) override;
  void MouseDown(const Event& e) override;
  void MouseDragged(const Event& e) override;
  void RightMouseDown(const Event& e) override;
  void DrawRect(const Rect& dirty) override;
  bool IsFlipped() const override { return true; }

  // The caret (after any pre-edit) in the window's base coordinates, where
  // an input method shows its candidates.
  Rect CaretRectInWindow() const;
  // Line height and the character index at a point (bounds coordinates).
  double LineHeight() const;
  uint32_t CharacterIndexAt(Point local) const;

  // Called by the field that uses this view as its field editor.
  void EndEditingWithMovement(TextMovement movement);

 protected:
  ~TextView() override;
  void ReplaceRange(Range range, const std::u16string& text, bool undoable);
  void DidChange();
  std::u16string Shown(const std::u16string& text) const;

 private:
  bool BeginEditingIfNeeded();
  std::u16string text_;
  Range selection_;
  std::u16string marked_;
  bool editable_ = true;
  bool selectable_ = true;
  bool fieldEditor_ = false;
  bool secure_ = false;
  bool allowsUndo_ = true;
  bool editing_ = false;
  bool ending_ = false;
  TextViewDelegate* delegate_ = nullptr;
  UndoManager undo_;
  ui::Ref<Font> font_;
  TextAlignment alignment_ = TextAlignment::Left;
  uint32_t anchor_ = 0;
  // The last typing run, which undoes as one.
  struct TypingRun;
  std::shared_ptr<TypingRun> run_;
  double scrollX_ = 0;
};

class TextField;
// What a text field tells and asks its delegate (not held).
class PK_API TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate();
  virtual bool ControlTextShouldBeginEditing(TextField*) { return true; }
  virtual bool ControlTextShouldEndEditing(TextField*) { return true; }
  virtual void ControlTextDidBeginEditing(TextField*) {}
  virtual void ControlTextDidChange(TextField*) {}
  virtual void ControlTextDidEndEditing(TextField*, TextMovement) {}
  // True when the delegate did the command of the field's editor itself.
  virtual bool ControlTextViewDoCommandBySelector(TextField*, TextView*, const ui::Selector&) { return false; }
};

enum class LineBreakMode { WordWrapping = 0, CharWrapping = 1, Clipping = 2, TruncatingHead = 3,
                           TruncatingTail = 4, TruncatingMiddle = 5 };

// A label, or an editable field edited through its window's field editor.
class PK_API TextField : public Control, public TextViewDelegate {
 public:
  explicit TextField(Rect frame = {});
  // A non-editable, non-selectable, borderless field with no background.
  static ui::Ref<TextField> Label(const std::u16string& text, Rect frame);
  bool IsEditable() const { return editable_; }
  void SetEditable(bool on) { editable_ = on; }
  bool IsSelectable() const { return selectable_ || editable_; }
  void SetSelectable(bool on) { selectable_ = on; }
  bool IsBezeled() const { return bezeled_; }
  void SetBezeled(bool on) { bezeled_ = on; SetNeedsDisplay(true); }
  bool DrawsBackground() const { return drawsBackground_; }
  void SetDrawsBackground(bool on) { drawsBackground_ = on; SetNeedsDisplay(true); }
  const std::u16string& PlaceholderString() const { return placeholder_; }
  void SetPlaceholderString(const std::u16string& s) { placeholder_ = s; SetNeedsDisplay(true); }
  LineBreakMode GetLineBreakMode() const { return lineBreak_; }
  void SetLineBreakMode(LineBreakMode mode) { lineBreak_ = mode; SetNeedsDisplay(true); }
  // The text shown in width with the line-break mode's ellipsis.
  std::u16string TruncatedText(double width) const;
  // Word and character wrapping show the text in lines from the frame's
  // top; a word wider than the field breaks where it must.
  bool Wraps() const;
  // The frame a field of this width needs to show all of its text (for a
  // field that does not wrap, its one line's width).
  Size FittingSize(double width) const;
  // The colour of an enabled field's text (black until set).
  Color TextColor() const { return textColor_; }
  void SetTextColor(Color color) { textColor_ = color; SetNeedsDisplay(true); }
  TextFieldDelegate* Delegate() const { return delegate_; }
  void SetDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
  Formatter* GetFormatter() const { return formatter_.get(); }
  void SetFormatter(Formatter* formatter) { formatter_ = ui::Ref<Formatter>(formatter); }
  // The formatter's value of the text when there is a formatter.
  const std::any& ObjectValue() const { return objectValue_; }
  void SetObjectValue(const std::any& value);
  // The text: the field editor's while editing.
  std::u16string StringValue() const override;
  void SetStringValue(const std::u16string& value) override;

  // The window's field editor while this field edits, else null.
  TextView* CurrentEditor() const { return editor_.get(); }
  // Starts editing with the whole text selected.
  void SelectText();
  // Ends editing (the value kept) with the movement given.
  void AbortEditing();

  // Overridable as in AppKit; the field's own calls are the defaults.
  bool TextShouldBeginEditing(TextView* editor) override;
  bool TextShouldEndEditing(TextView* editor) override;
  void TextDidBeginEditing(TextView* editor) override;
  void TextDidChange(TextView* editor) override;
  // Takes the editor's text, removes the editor, tells the delegate, posts
  // the end notice carrying the movement and moves on for Tab and Backtab.
  void TextDidEndEditing(TextView* editor, TextMovement movement) override;
  bool TextViewDoCommandBySelector(TextView* editor, const ui::Selector& command) override;
  // Asks the formatter whether the text may stand while typed.
  bool TextShouldChange(TextView* editor, Range range, const std::u16string& replacement) override;

  bool AcceptsFirstResponder() const override { return IsSelectable() && IsEnabled(); }
  bool BecomeFirstResponder() override;
  void MouseDown(const Event& e) override;
  void DrawRect(const Rect& dirty) override;
  std::string AccessibilityRole() const override;
  std::u16string AccessibilityName() const override;
  bool IsSecure() const { return secure_; }

 protected:
  ~TextField() override;
  bool secure_ = false;
  virtual Rect EditorFrame() const;
  virtual void ConfigureEditor(TextView* editor);

 private:
  bool ApplyFormatter(const std::u16string& text);
  bool editable_ = true;
  bool selectable_ = true;
  bool bezeled_ = true;
  bool drawsBackground_ = true;
  std::u16string placeholder_;
  LineBreakMode lineBreak_ = LineBreakMode::Clipping;
  TextFieldDelegate* delegate_ = nullptr;
  Color textColor_ = Color::Black();
  ui::Ref<Formatter> formatter_;
  std::any objectValue_;
  ui::Ref<TextView> editor_;
};

// Shows bullets; its text never goes to the clipboard.
class PK_API SecureTextField : public TextField {
 public:
  explicit SecureTextField(Rect frame = {});

 protected:
  ~SecureTextField() override;
};

// A magnifier, the text and a cancel button that empties it; Return sends
// the action (and, when sending whole searches only, nothing else does).
class PK_API SearchField : public TextField {
 public:
  explicit SearchField(Rect frame = {});
  static constexpr double kIconSide = 16;
  Rect SearchButtonRect() const;
  Rect CancelButtonRect() const;
  bool SendsWholeSearchString() const { return wholeSearch_; }
  void SetSendsWholeSearchString(bool on) { wholeSearch_ = on; }
  void TextDidChange(TextView* editor) override;
  void TextDidEndEditing(TextView* editor, TextMovement movement) override;
  void MouseDown(const Event& e) override;
  void DrawRect(const Rect& dirty) override;
  std::string AccessibilityRole() const override { return "text"; }

 protected:
  ~SearchField() override;
  Rect EditorFrame() const override;
  void ConfigureEditor(TextView* editor) override;

 private:
  bool wholeSearch_ = false;
};

}  // namespace pk
