// The edit module's services: "EditLogicService", which starts text editing
// in a view, and "BLInitEditModule", which connects the module's commands,
// tools and selections to the logic layer and disconnects them again.
#pragma once

#include <mutex>

#include "bl/EditLogicService.h"
#include "bl/InitService.h"
#include "bl/OptimizedSaveSettings.h"
#include "bl/BLTextSelection.h"
#include "bl/detail/BLSelectEditObjectService.h"
#include "bl/detail/CompositeEditObjectFactoryItem.h"

namespace edit_logic {

class EditLogicServiceImpl : public SOImpl::CppEditLogicServiceBase<EditLogicServiceImpl> {
 public:
  // 3 for a missing view or character, 2 when the view has no document or,
  // to edit, no font host.
  int32_t CreateAndSetCaret(BLDocumentView* view, _PDECharIteratorRec* at, bool highlightOnly, BLInputHandler** out);
  // 3 for a missing view or point; 2 without a document, off every page,
  // or without a font host.
  int32_t SetupTextEditTool(BLDocumentView* view, const SLPointI* point);
  int32_t MergeTextBlocks(BLDocumentView* view);
  // 3 for a missing argument; the margins' own errors pass on.
  int32_t SetPageMargins(BLDocument* document, const _PDPageRange* pages, const SLRectF* margins);
  // 3 for a null out-pointer; made on the first call, the same one after.
  int32_t GetOptimizedSaveSettingsManager(BLOptimizedSaveSettingsManager** out);

 private:
  std::mutex managerMutex_;
  SODetails::BasicServiceObjectPtr<BLOptimizedSaveSettingsManager> manager_;
};

// Selecting a text block puts the view into text editing at the block's
// active character (or, for hover, only highlights it there); another object
// added while a block is edited joins it in one group.
class BLSelectEditObjectService_EditModuleImpl
    : public SOImpl::CppBLSelectEditObjectServiceBase<BLSelectEditObjectService_EditModuleImpl> {
 public:
  // 3 for a missing view, object or flag; 2 for an object that is not text,
  // without the edit-module service or without an active character.
  int32_t SelectObject(BLDocumentView* view, EditCoreObject* object, bool highlightOnly, BLInputHandler** tool,
                       bool* selected);
  // The object with the edited block of its page, unless it is that block;
  // 2 while no text block is being edited.
  int32_t ExtractSelectedCompositeEditObjects(BLDocumentView* view, EditCoreObject* object,
                                              BLCompositeEditObject** out);
  // Leaves the view editing text with an empty selection at the object's
  // active character.
  int32_t RemoveObjectFromSelection(BLDocumentView* view, EditCoreObject* object);
};

// Hands edit-core the text blocks of a page, and the block of the view's
// caret, as composites of text edit objects.
class BLCompositeEditObjectFactoryItemTextImpl
    : public SOImpl::CppBLCompositeEditObjectFactoryItemBase<BLCompositeEditObjectFactoryItemTextImpl> {
 public:
  int32_t CreateCompositeEditObjectForPage(BLDocument* document, unsigned page, BLCompositeEditObject** out);
  // 0 without a composite when the caret stands on another page.
  int32_t GetSelectedObjectsOnPage(BLDocumentView* view, unsigned page, BLCompositeEditObject** out);
};

// Select All while editing text: the whole document's text in a new caret,
// shown with the text-edit tool.
class DocumentAllTextEditSelectionFactory
    : public SOImpl::CppBLDocumentTextSelectionFactoryBase<DocumentAllTextEditSelectionFactory> {
 public:
  // 3 without a view; 2 without a document or font host.
  int32_t CreateAndSetDocumentTextSelection(BLDocumentView* view);
};

// Enters the module's commands, tools and selections with the logic layer's
// services (on) or takes them out again.
void ApplyModuleLists(bool on);

class BLInitEditModuleServiceImpl : public SOImpl::CppInitServiceBase<BLInitEditModuleServiceImpl> {
 public:
  // 2 when the hub or its text-selection service yields no object; what was
  // registered up to there stays.
  int32_t Init();
  int32_t DeInit();

  // The select service, the picking factory and the composite item under
  // "TextEdit" with edit-core's three services; 2 at the first one missing.
  int32_t RegisterEditObjects();
  int32_t UnregisterEditObjects();
};

}  // namespace edit_logic
