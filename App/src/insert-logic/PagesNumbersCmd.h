// The undoable commands that write a page number on pages and take page
// numbers away again. A number is a text element inside a marked-content
// container marked as a pagination artifact, appended to the page's
// top-level elements; removal recognises numbers by that mark alone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "InsertCommon.h"
#include "bl/BasicCommandImpl.h"
#include "bl/InsertPageCommands.h"
#include "bl/internal/PagesCmdCommon.h"

namespace insert {

using GStateRef = ZUVI::_Detail::WrapperBase<_PDEGStateRec*, ZUVI::_Detail::PDEGStateTraits>;
using ColorRef = ZUVI::_Detail::WrapperBase<_PDEColorRec*, ZUVI::_Detail::PDEColorTraits>;
using TextItemRef = ZUVI::_Detail::WrapperBase<_PDETextItemRec*, ZUVI::_Detail::PDETextItemTraits>;

// The text of the number on page index `page`: N = page + start, T = start
// + pageCount - 1, both counted wide enough that no start number wraps.
std::wstring MakeNumString(int32_t format, uint32_t page, uint32_t start, uint32_t pageCount);

// The translation that puts a text box at a position (0 to 7, unrotated
// page) inside the page box, 10 units from the edges it names; the
// identity above 7. Both boxes normalised.
SL::Matrix GetTransform(int32_t position, const SL::RectF& pageBox, const SL::RectF& textBox);

// The position on the unrotated page that is seen at `position` on a page
// shown turned by `rotation` degrees.
int32_t EffectivePosition(int32_t position, int32_t rotation);

class InsertPageNumberImpl : public BLBasicCommandImpl<InsertPageNumberImpl> {
 public:
  static const uint32_t TagAtom, TypeAtom, TypeNameAtom, SubtypeAtom, SubtypeNameAtom;

  explicit InsertPageNumberImpl(const CommandParams* params);
  int Do(TaskController* controller);
  int Undo(TaskController* controller);

 private:
  GStateRef CreateGState(uint32_t color) const;
  // The element index of the page's new container; nothing when the text
  // could not be laid out.
  bool InsertPageNumber(BLDocument* document, uint32_t page, const GStateRef& gstate, int32_t* index);
  ElementRef CreateText(BLDocument* document, uint32_t page, const GStateRef& gstate);
  ElementRef CreateContainer(const ElementRef& text) const;

  InsertPageNumberParams record_{};
  // The command stack may outlive the document: held weakly.
  SODetails::ServiceObjectWeakReference document_;
  std::vector<uint32_t> pages_;
  std::shared_ptr<PagesCmdCommon::PageStatesHolder> states_;
  std::map<uint32_t, int32_t> inserted_;
};

class RemovePageNumbersImpl : public BLBasicCommandImpl<RemovePageNumbersImpl> {
 public:
  static const uint32_t TagAtom, TypeAtom, TypeNameAtom, SubtypeAtom, SubtypeNameAtom, SubtypeOldNameAtom;

  explicit RemovePageNumbersImpl(const CommandParams* params);
  int Do(TaskController* controller);
  int Undo(TaskController* controller);

 private:
  static bool IsPageNumber(_PDEElementRec* element);
  // Whether the last run took any number away: the document then differs
  // from its file.
  bool AnyRemoved() const;
  std::map<int32_t, ElementRef> RemovePageNumbers(BLDocument* document, uint32_t page);
  void RestorePageNumbers(BLDocument* document, uint32_t page, const std::map<int32_t, ElementRef>& removed);

  RemovePageNumbersParams record_{};
  SODetails::ServiceObjectWeakReference document_;
  std::vector<uint32_t> pages_;
  std::shared_ptr<PagesCmdCommon::PageStatesHolder> states_;
  std::map<uint32_t, std::map<int32_t, ElementRef>> removed_;
};

}  // namespace insert
