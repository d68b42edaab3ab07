// The edit service and edit-core's own select-edit-object service.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "MultiSelectTransformer.h"
#include "bl/detail/EditCoreService.h"
#include "signal-service/Notifications.h"

class EditCoreServiceImpl : public SOImpl::CppEditCoreServiceBase<EditCoreServiceImpl> {
 public:
  EditCoreServiceImpl();

  int32_t SelectObject(BLDocumentView* view, EditCoreObject* object, bool keep, BLInputHandler** handler,
                       bool* selected);
  int32_t AddObjectToSelection(BLDocumentView* view, EditCoreObject* object, BLInputHandler** handler,
                               bool* selected);
  int32_t RemoveObjectFromSelection(BLDocumentView* view, EditCoreObject* object);
  int32_t CollectSnapData(BLDocumentView* view, unsigned page, BLSnapData** out);
  int32_t CollectObjectSnapData(BLDocumentView* view, EditCoreObject* object, BLSnapData** out);
  int32_t CollectAnnotSnapData(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, BLSnapData** out);
  int32_t RegisterSelectEditObjectService(unsigned type, BLSelectEditObjectService* service);
  int32_t UnregisterSelectEditObjectService(unsigned type);

 private:
  edit::Ptr<BLSelectEditObjectService> Find(unsigned type) const;
  void ClearRegistry();

  std::map<uint32_t, edit::Ptr<BLSelectEditObjectService>> registry_;
  std::unique_ptr<ns::DirectResponder<>> cleanUp_;
};

// Lets an object join the view's multiple selection; selecting and removing
// single objects is the modules' work.
class BLSelectEditObjectService_EditCoreImpl
    : public SOImpl::CppBLSelectEditObjectServiceBase<BLSelectEditObjectService_EditCoreImpl> {
 public:
  int32_t SelectObject(BLDocumentView*, EditCoreObject*, bool, BLInputHandler**, bool*);
  int32_t ExtractSelectedCompositeEditObjects(BLDocumentView* view, EditCoreObject* object,
                                              BLCompositeEditObject** out);
  int32_t RemoveObjectFromSelection(BLDocumentView*, EditCoreObject*);
};

edit::Ptr<BLSelectEditObjectService> Create_BLSelectEditObjectService_EditCore();

namespace edit {

// The snap targets of a page, leaving out one edit object or annotation
// (either may be null).
Ptr<BLSnapData> CollectPageSnapData(BLDocumentView* view, unsigned page, EditCoreObject* excludedObject,
                                    _PDAnnotRec* excludedAnnot);

}  // namespace edit
