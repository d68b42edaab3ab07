/*
 * Saves a caret position or a range before an edit and finds it again afterwards. The position
 * saver remembers the character before the position and steps forward from it on restore; the
 * range saver adds a character count and derives both ends from one position saver.
 */
#include "CaretSavers.h"

#include <utility>

namespace BL {

CaretPositionSaver::CaretPositionSaver(SODetails::BasicServiceObjectPtr<BLDocument> document,
                                       const ZUVI::CharIterator& position) {
  if (document) document->GetPDDoc(&document_);
  const ZUVI::CharIterator begin = ZUVI::CharIteratorFactory::CreateBeginDocument(document_);
  // No character stands before the first position, so a flag replaces the anchor.
  if (position == begin) {
    atDocumentBegin_ = true;
  } else {
    anchor_ = position;
    --anchor_;
  }
}

ZUVI::CharIterator CaretPositionSaver::Restore() const {
  if (atDocumentBegin_) return ZUVI::CharIteratorFactory::CreateBeginDocument(document_);
  ZUVI::CharIterator restored = anchor_;
  ++restored;
  return restored;
}

CaretRangeSaver::CaretRangeSaver(SODetails::BasicServiceObjectPtr<BLDocument> document,
                                 const ZUVI::CharIterator& first, const ZUVI::CharIterator& second) {
  ZUVI::CharIterator lower = first;
  ZUVI::CharIterator upper = second;
  if (lower > upper) {
    std::swap(lower, upper);
    reversed_ = true;
  }
  // The walk needs lower at or before upper, hence the swap: ends 7 and 4 give lower 4, length_ 3
  // and reversed_ true, and RestoreBegin steps from 4 to 7.
  for (ZUVI::CharIterator walk = lower; walk != upper; ++walk) ++length_;
  saver_ = std::make_unique<CaretPositionSaver>(std::move(document), lower);
}

ZUVI::CharIterator CaretRangeSaver::Forward(ZUVI::CharIterator it) const {
  for (uint32_t i = 0; i < length_; ++i) ++it;
  return it;
}

ZUVI::CharIterator CaretRangeSaver::RestoreBegin() const {
  ZUVI::CharIterator lower = saver_->Restore();
  return reversed_ ? Forward(std::move(lower)) : lower;
}

ZUVI::CharIterator CaretRangeSaver::RestoreEnd() const {
  ZUVI::CharIterator lower = saver_->Restore();
  return reversed_ ? lower : Forward(std::move(lower));
}

}  // namespace BL
