// Positions carried across a text command: a command rebuilds the text
// around its edit, so an iterator taken before it may name another
// character afterwards. The savers anchor on a character the command
// leaves in place.
#pragma once

#include <cstdint>
#include <memory>

#include "ZUVI/CharIterator.h"
#include "bl/BLDocument.h"
#include "service-common/service_object.h"

namespace BL {

// One position across a deletion or an insertion at that position.
class CaretPositionSaver {
 public:
  CaretPositionSaver(SODetails::BasicServiceObjectPtr<BLDocument> document, const ZUVI::CharIterator& position);
  // May be called more than once.
  ZUVI::CharIterator Restore() const;

 private:
  _PDDocRec* document_ = nullptr;  // valid while the document lives
  bool atDocumentBegin_ = false;
  ZUVI::CharIterator anchor_;  // the character before the position
};

// Both ends of a range across a change of its characters' attributes that
// keeps their number.
class CaretRangeSaver {
 public:
  CaretRangeSaver(SODetails::BasicServiceObjectPtr<BLDocument> document, const ZUVI::CharIterator& first,
                  const ZUVI::CharIterator& second);
  // The restored first and second constructor arguments, in whichever
  // order they stood.
  ZUVI::CharIterator RestoreBegin() const;
  ZUVI::CharIterator RestoreEnd() const;

 private:
  ZUVI::CharIterator Forward(ZUVI::CharIterator it) const;

  std::unique_ptr<CaretPositionSaver> saver_;
  uint32_t length_ = 0;
  bool reversed_ = false;
};

}  // namespace BL
