// The edit module's services: "EditLogicService", which starts text editing
// in a view, and "BLInitEditModule", which connects the module's commands,
// tools and selections to the logic layer and disconnects them again.
#pragma once

#include <mutex>

#include "bl/EditLogicService.h"
#include "bl/InitService.h"
#include "bl/OptimizedSaveSettings.h"
#include "bl/detail/BLSelectEditObjectService.h"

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

// Makes a text edit object the view's selection: the caret, or only the
// hover outline, at the object's active character.
class BLSelectEditObjectServiceImpl : public SOImpl::CppBLSelectEditObjectServiceBase<BLSelectEditObjectServiceImpl> {
 public:
  // 3 for a missing view, object or flag; 2 for an object that is not text
  // or has no active character.
  int32_t SelectObject(BLDocumentView* view, EditCoreObject* object, bool highlightOnly, BLInputHandler** tool,
                       bool* selected);
  // Page text is edited one block at a time: it joins no group.
  int32_t ExtractSelectedCompositeEditObjects(BLDocumentView* view, EditCoreObject* object,
                                              BLCompositeEditObject** out);
  int32_t RemoveObjectFromSelection(BLDocumentView* view, EditCoreObject* object);
};

// Enters the module's commands, tools and selections with the logic layer's
// services (on) or takes them out again.
void ApplyModuleLists(bool on);

class BLInitEditModuleServiceImpl : public SOImpl::CppInitServiceBase<BLInitEditModuleServiceImpl> {
 public:
  int32_t Init();
  int32_t DeInit();

  // The text factory with the edit service's picker and the select service
  // with the edit service, when that module is there; Init and DeInit call
  // them.
  void RegisterWithEditCore();
  void UnregisterFromEditCore();

 private:
  bool initialised_ = false;
  // What the edit service and its picker were given, to take back.
  bool pickerFactoryRegistered_ = false;
  bool selectServiceRegistered_ = false;
};

}  // namespace edit_logic
