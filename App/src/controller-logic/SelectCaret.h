// The text caret: the anchor where a selection started and the caret where
// it ends now, the moves by character, word, line, block, page and
// document, and the signals that the copied-text selection and the
// text-copy tool follow. Owned through shared pointers; used on the main
// thread.
#pragma once

#include <boost/signals2.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common.h"
#include "ZUVI/CharIterator.h"
#include "ZUVI/Page.h"
#include "bl/BLDocument.h"

namespace controller_logic {

// Available operations of a selection.
inline constexpr uint32_t kSelectionOpCopy = 1;
inline constexpr uint32_t kSelectionOpNone = 0;

class SelectCaret {
 public:
  // Code 2 "Not initialized" for an empty document.
  explicit SelectCaret(Ptr<BLDocument> document);
  SelectCaret(const SelectCaret&) = delete;
  SelectCaret& operator=(const SelectCaret&) = delete;

  // Moves the caret to a copy of the position; unless auto-selecting, the
  // anchor follows it. Signals even when the caret does not change.
  void MoveTo(const ZUVI::CharIterator& position);

  // The moves act on the caret; on a caret that was never placed they do
  // nothing. A failing document-model answer throws before anything moves.
  void MoveLeft();
  void MoveRight();
  void MoveToPrevWord();
  void MoveToNextWord();
  void MoveToWordBegin();
  void MoveUp();
  void MoveDown();
  void MoveToLineBegin();
  void MoveToLineEnd();
  void MoveToBlockBegin();
  void MoveToBlockEnd();
  void MoveToPageBegin();
  void MoveToPageEnd();
  void MoveToDocBegin();
  void MoveToDocEnd();

  // Both ends at once, whatever the auto-select flag.
  void SelectRange(const ZUVI::CharIterator& anchor, const ZUVI::CharIterator& caret);
  // The word of the character, up to the position just after it.
  void SelectWholeWordAt(const ZUVI::CharIterator& position);

  // Holds the pages from the anchor's through the caret's, either way round.
  void PreventPagesUnload();
  _PDDocRec* _GetPDDoc() const;
  ZUVI::Page _GetPage(unsigned index) const;
  void _UpdateAvailableOperations();

  // Turns the moves of one scope into extensions of the selection: with
  // enable non-zero it sets the auto-select flag and clears it at the end.
  class AutoSelect {
   public:
    AutoSelect(const std::shared_ptr<SelectCaret>& caret, int enable);
    ~AutoSelect();
    AutoSelect(const AutoSelect&) = delete;
    AutoSelect& operator=(const AutoSelect&) = delete;

   private:
    SelectCaret* caret_ = nullptr;
  };

  const Ptr<BLDocument>& Document() const { return document_; }
  ZUVI::CharRange& Range() { return range_; }
  const ZUVI::CharIterator& Anchor() const { return range_.Begin(); }
  const ZUVI::CharIterator& Caret() const { return range_.End(); }
  uint32_t AvailableOperations() const { return availableOperations_; }
  const std::vector<ZUVI::Page>& HeldPages() const { return heldPages_; }
  void SetAutoSelect(bool on) { autoSelect_ = on; }
  bool IsAutoSelect() const { return autoSelect_; }

  boost::signals2::signal<void(const ZUVI::CharIterator&)> caretMoved;
  boost::signals2::signal<void(unsigned)> operationsChanged;

 private:
  ZUVI::CharIterator DocBegin() const;
  ZUVI::CharIterator DocEnd() const;

  Ptr<BLDocument> document_;
  ZUVI::CharRange range_;
  bool autoSelect_ = false;
  std::vector<ZUVI::Page> heldPages_;
  uint32_t availableOperations_ = kSelectionOpNone;
};

// The position a document-model function derives from another (word, line,
// block bounds, the character above or below); its failure is thrown with
// the model's code and the caller's name.
using DerivePositionProc = int32_t (*)(_PDECharIteratorRec*, _PDECharIteratorRec**);
ZUVI::CharIterator DerivePosition(const ZUVI::CharIterator& from, int slot, const char* function);

}  // namespace controller_logic
