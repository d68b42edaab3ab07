// The parameter records of the window's annotation commands, run by class
// name through the window's command manager ("CommandGetAnnotIndex",
// "CommandGetAnnotByIndex", "CommandAnnotationInsert", "CommandDeleteAnnot",
// "CommandNavigateToAnnotation", "CommandAddReplyStickerNote"), and the
// object in which "CommandGetAnnotByIndex" hands out its annotation.
#pragma once

#include <cstdint>
#include <utility>

#include "ZUVI/Wrappers.h"
#include "notice-hub/ObjectModel.h"

namespace UI {

// A page or annotation index that names none.
inline constexpr uint32_t kNoAnnotIndex = 0xFFFFFFFFu;

using AnnotWrapper = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

// An annotation and its page; the wrapper holds one reference.
struct AnnotCommandContext {
  uint32_t pageIndex = kNoAnnotIndex;
  AnnotWrapper annot;
};

// The position of an annotation in its page's list, which holds only until
// the page's annotations change.
struct AnnotIndexRecord {
  uint32_t pageIndex = kNoAnnotIndex;
  uint32_t annotIndex = kNoAnnotIndex;
};

// A reply note to `annot` with its lower-left corner at x, y (page space);
// isPrimaryAnnot 1 gives the parent the reply type "Group", 0 "R".
struct AddReplyStickerNoteParams {
  uint32_t pageIndex = kNoAnnotIndex;
  AnnotWrapper annot;
  uint32_t isPrimaryAnnot = 0;
  int32_t x = 0;
  int32_t y = 0;
};

// The result of "CommandGetAnnotByIndex": the annotation with the one
// reference that passes to the caller, who takes it over with Take().
class AnnotHandleResult : public ui::Object {
 public:
  static const ui::Class* ResultClass() {
    static const ui::Class* const cls = new ui::Class("AnnotHandleResult", ui::Object::RootClass(), {});
    return cls;
  }
  // Adopts the caller's reference.
  explicit AnnotHandleResult(_PDAnnotRec* annot) : ui::Object(ResultClass()), annot_(annot, true) {}
  _PDAnnotRec* Get() const { return annot_.get(); }
  AnnotWrapper Take() { return std::move(annot_); }

 private:
  AnnotWrapper annot_;
};

}  // namespace UI
