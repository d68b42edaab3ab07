// The selector and caret of a widget whose text is edited in place, and the
// keystroke command that replaces a range of that text, shared by the text
// field and the combo box. Derived supplies GetText, GetNumChars, HitTest
// (the character index under a page point), DoKeystroke (a keystroke
// command over the selection) and ModelKeystroke (the model's replacement
// of a range), and may hide SetCaretPosition with its own, which
// every move here goes through.
#pragma once

#include <boost/signals2.hpp>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "WidgetObj.h"

namespace form_plugin {

// A selection end that was never placed.
inline constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

template <class Derived>
class CaretTextObj : public WidgetObj {
 public:
  using WidgetObj::WidgetObj;

  // (selector, caret) after each change of either end.
  boost::signals2::signal<void(unsigned, unsigned)> SelectionChanged;

  unsigned Selector() const { return selector_; }
  unsigned Caret() const { return caret_; }

  void SelectAll() {
    SetSelectorPosition(0);
    Self().SetCaretPosition(Self().GetNumChars());
  }
  void SetSelectorPosition(unsigned position) {
    if (selector_ == position) return;
    selector_ = position;
    SelectionChanged(selector_, caret_);
  }
  void SetCaretPosition(unsigned position) {
    if (caret_ == position) return;
    caret_ = position;
    SelectionChanged(selector_, caret_);
  }
  void SetSelAtPoint(const SLPointF& point) {
    const unsigned at = Self().HitTest(point);
    SetSelectorPosition(at);
    Self().SetCaretPosition(at);
  }
  void SetSelectorAtPoint(const SLPointF& point) { SetSelectorPosition(Self().HitTest(point)); }
  void SetCaretAtPoint(const SLPointF& point) { Self().SetCaretPosition(Self().HitTest(point)); }
  std::wstring GetSelectedText() const {
    if (selector_ == caret_) return {};
    const std::wstring text = static_cast<const Derived&>(*this).GetText();
    const std::size_t lo = std::min<std::size_t>(std::min(selector_, caret_), text.size());
    const std::size_t hi = std::min<std::size_t>(std::max(selector_, caret_), text.size());
    return text.substr(lo, hi - lo);
  }

  void GoLeft(bool extend) {
    if (caret_ != 0 && caret_ != kNoPosition) Self().SetCaretPosition(caret_ - 1);
    Collapse(extend);
  }
  void GoRight(bool extend) {
    if (caret_ < Self().GetNumChars()) Self().SetCaretPosition(caret_ + 1);
    Collapse(extend);
  }
  void GoToFirst(bool extend) {
    Self().SetCaretPosition(0);
    Collapse(extend);
  }
  void GoToLast(bool extend) {
    Self().SetCaretPosition(Self().GetNumChars());
    Collapse(extend);
  }
  // Deletes the selection, or the character before (backward) or after the
  // caret, as one keystroke of nothing.
  void Delete(bool backward) {
    // Before the caret has a place there is nothing to delete: a step from
    // "no position" would wrap round and take the whole text.
    if (selector_ == kNoPosition || caret_ == kNoPosition) return;
    if (selector_ == caret_) {
      if (backward && caret_ > 0)
        Self().SetCaretPosition(caret_ - 1);
      else if (!backward)
        Self().SetCaretPosition(caret_ + 1);
    }
    Self().DoKeystroke(std::wstring());
  }

 protected:
  // Without `extend` the selection shrinks to the caret.
  void Collapse(bool extend) {
    if (!extend) SetSelectorPosition(caret_);
  }

  unsigned selector_ = kNoPosition;
  unsigned caret_ = kNoPosition;

 private:
  Derived& Self() { return static_cast<Derived&>(*this); }
};

// Replaces a range of the widget's text; running it again swaps the text
// back, so Do, Undo and Redo are the same step. The model cuts an insertion
// to the room the field's maximum length leaves: the range recorded is what
// the text really grew by, so an undo removes no character the keystroke did
// not insert, and the caret stands after it.
template <class Object>
class CaretTextKeystrokeCommand : public WidgetCommand {
 public:
  CaretTextKeystrokeCommand(Object* object, unsigned start, unsigned end, std::wstring text)
      : object_(object), start_(start), end_(end), text_(std::move(text)) {}
  void Do() override {
    const std::wstring before = object_->GetText();
    const auto n = static_cast<unsigned>(before.size());
    const unsigned a = std::min(start_, n), b = std::min(end_, n);
    const unsigned lo = std::min(a, b), hi = std::max(a, b);
    std::wstring removed = before.substr(lo, hi - lo);
    _PDAnnotRec* widget = object_->GetWidget().get();
    if (widget) Object::ModelKeystroke(widget, lo, hi, text_);
    const unsigned after = object_->GetNumChars();
    const unsigned kept = n - (hi - lo);
    const unsigned inserted = after > kept ? std::min<unsigned>(after - kept, static_cast<unsigned>(text_.size())) : 0;
    start_ = lo;
    end_ = lo + inserted;
    text_ = std::move(removed);
    object_->SetSelectorPosition(end_);
    object_->SetCaretPosition(end_);
  }
  void Redo() override { Do(); }
  void Undo() override { Do(); }

 private:
  Object* object_;
  unsigned start_;
  unsigned end_;
  std::wstring text_;
};

}  // namespace form_plugin
