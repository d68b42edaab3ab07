// The rubber-band picker and the picker factory of edit-core.
#pragma once

#include <cstdint>
#include <map>

#include "MultiSelectTransformer.h"
#include "bl/detail/EditObjectPicker.h"
#include "bl/detail/EditObjectPickerFactory.h"

class EditCoreObjectPickerImpl : public SOImpl::CppEditCoreObjectPickerBase<EditCoreObjectPickerImpl> {
 public:
  // Throws ServiceObjectException 2 "Not initialized" without a document or
  // page, or when the composite cannot be read.
  EditCoreObjectPickerImpl(edit::Ptr<BLDocument> document, unsigned page, BLCompositeEditObject* candidates);

  int32_t GetDoc(BLDocument** out);
  int32_t GetPageIndex(unsigned* out);
  int32_t GetSelectedObjects(BLCompositeEditObject** out);
  int32_t SelectEqual(BLCompositeEditObject* composite);
  int32_t Begin(const SLPointF* point);
  int32_t Continue(const SLPointF* point);
  int32_t End(bool* picked);
  int32_t Draw(GRenderTarget* target);

 private:
  bool IsPicked(const EditCoreObject* object) const;

  edit::Ptr<BLDocument> document_;
  unsigned page_;
  edit::EditObjectsPtr candidates_;
  edit::EditObjectsPtr picked_;
  SLPointF start_{0.0f, 0.0f};
  SLPointF current_{0.0f, 0.0f};
};

edit::Ptr<EditCoreObjectPicker> CreateEditObjectPiker(edit::Ptr<BLDocument> document, unsigned page,
                                                      BLCompositeEditObject* candidates);

class EditCoreObjectPickerFactoryImpl
    : public SOImpl::CppEditCoreObjectPickerFactoryBase<EditCoreObjectPickerFactoryImpl> {
 public:
  int32_t CreateEditObjectPicker(BLDocumentView* view, unsigned page, EditCoreObjectPicker** out);
  int32_t CreateEditObjectByPagePoint(BLDocumentView* view, unsigned page, const SLPointF* point,
                                      EditCoreObject** out);
  int32_t CreateEditObject(BLDocumentView* view, unsigned page, _PDEElementRec* element, EditCoreObject** out);
  int32_t RegisterFactory(unsigned id, EditCoreObjectFactory* factory);
  int32_t UnregisterFactory(unsigned id);

  // Containers nested deeper than this are not searched: their content
  // comes from the file and may nest without end.
  static constexpr int kMaxContainerDepth = 256;

 private:
  int32_t GetObjectAtPoint(BLDocument* document, _PDOCConfigRec* config, unsigned page, _PDEContentRec* content,
                           const SLPointF* point, EditCoreObject** out, int depth);

  // Asked in ascending id order.
  std::map<uint32_t, edit::Ptr<EditCoreObjectFactory>> factories_;
};
