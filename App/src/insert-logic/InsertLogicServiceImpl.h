// "InsertLogicService": the view's object modes of the inserting module,
// and "BLInitInsert", which connects the module to the logic layer.
#pragma once

#include "InsertCommon.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "bl/InitService.h"
#include "bl/detail/BLSelectEditObjectService.h"
#include "bl/detail/InsertLogicService.h"

namespace insert {

// Methods return an int32_t status, and those with an answer hand it back through trailing pointer
// parameters, so a caller has to look at the status as well as the value. The class is created by
// the name "InsertLogicService", under which Module.cpp registers it.
class InsertLogicServiceImpl : public SOImpl::CppInsertLogicServiceBase<InsertLogicServiceImpl> {
 public:
  int32_t CreateAndSetTransformer(BLDocumentView* view, unsigned page, _PDEElementRec* element, bool highlightOnly,
                                  BLInputHandler** tool);
  int32_t ToggleClipEditMode(BLDocumentView* view);
  int32_t ToggleImageCropMode(BLDocumentView* view);
  int32_t CanEnterImageCropMode(BLSelection* selection, bool* canEnter);
  int32_t GetSelectedElement(BLSelection* selection, unsigned* page, _PDEElementRec** element);
};

class BLSelectEditObjectService_InsertModuleImpl
    : public SOImpl::CppBLSelectEditObjectServiceBase<BLSelectEditObjectService_InsertModuleImpl> {
 public:
  // The handled flag is reported apart from the status, so a caller has two results to check
  // besides the tool.
  int32_t SelectObject(BLDocumentView* view, EditCoreObject* object, bool highlightOnly, BLInputHandler** tool,
                       bool* handled);
  int32_t ExtractSelectedCompositeEditObjects(BLDocumentView* view, EditCoreObject* object,
                                              BLCompositeEditObject** composite);
  int32_t RemoveObjectFromSelection(BLDocumentView* view, EditCoreObject* object);
};

// Gives the caller a counted pointer typed as the interface, so users need not name the class
// above.
Ptr<BLSelectEditObjectService> Create_BLSelectEditObjectService_InsertModule();

// Module.cpp registers this class as "BLInitInsert"; whoever creates it by name depends on that
// string.
class BLInitInsertModuleServiceImpl : public SOImpl::CppInitServiceBase<BLInitInsertModuleServiceImpl> {
 public:
  int32_t Init();
  int32_t DeInit();

 private:
  int32_t RegisterEditObjects();
  int32_t UnregisterEditObjects();
};

}  // namespace insert
