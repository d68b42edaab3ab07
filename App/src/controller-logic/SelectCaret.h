// The text caret: the anchor where a selection started and the caret where
// it ends now, with the signals that the copied-text selection and the
// text-copy tool follow. Owned through shared pointers; used on the main
// thread.
#pragma once

#include <boost/signals2.hpp>
#include <cstdint>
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

  // Moves the caret to a copy of the position; unless selecting, the anchor
  // follows it.
  void MoveTo(const ZUVI::CharIterator& position);

  // Holds the pages from the anchor's through the caret's, either way round.
  void PreventPagesUnload();
  ZUVI::Page _GetPage(unsigned index) const;
  void _UpdateAvailableOperations();

  const Ptr<BLDocument>& Document() const { return document_; }
  const ZUVI::CharIterator& Anchor() const { return range_.Begin(); }
  const ZUVI::CharIterator& Caret() const { return range_.End(); }
  uint32_t AvailableOperations() const { return availableOperations_; }
  const std::vector<ZUVI::Page>& HeldPages() const { return heldPages_; }
  void SetSelecting(bool selecting) { selecting_ = selecting; }
  bool Selecting() const { return selecting_; }

  boost::signals2::signal<void()> changed;
  boost::signals2::signal<void(const ZUVI::CharIterator&)> caretMoved;
  boost::signals2::signal<void(unsigned)> operationsChanged;

 private:
  Ptr<BLDocument> document_;
  ZUVI::CharRange range_;
  bool selecting_ = false;
  std::vector<ZUVI::Page> heldPages_;
  uint32_t availableOperations_ = kSelectionOpNone;
};

}  // namespace controller_logic
