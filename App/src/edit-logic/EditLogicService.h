// The edit module's services: "EditLogicService", which starts text editing
// in a view, and "BLInitEditModule", which connects the module's commands,
// tools and selections to the logic layer and disconnects them again.
#pragma once

#include "bl/EditLogicService.h"
#include "bl/InitService.h"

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
};

// Enters the module's commands, tools and selections with the logic layer's
// services (on) or takes them out again.
void ApplyModuleLists(bool on);

class BLInitEditModuleServiceImpl : public SOImpl::CppInitServiceBase<BLInitEditModuleServiceImpl> {
 public:
  int32_t Init();
  int32_t DeInit();

 private:
  bool initialised_ = false;
};

}  // namespace edit_logic
