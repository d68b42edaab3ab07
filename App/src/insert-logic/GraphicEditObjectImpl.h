// Graphic page elements (paths, images, shadings, XObjects) as edit objects
// of the edit service: the inner object over one element, the service
// object that serves it, the factory that makes them from elements and page
// points, and the composite item that gathers a page's graphic objects.
#pragma once

#include <memory>

#include "EditObject.h"
#include "bl/BLDocumentView.h"
#include "bl/detail/CompositeEditObject.h"
#include "bl/detail/CompositeEditObjectFactoryItem.h"
#include "bl/detail/EditCoreObject.h"

namespace impl {

class GraphicEditObject : public edit::EditObject {
 public:
  GraphicEditObject(insert::Ptr<BLDocument> document, uint32_t pageIndex, insert::ElementRef element);

  uint32_t GetObjectType() const override;
  bool HitTest(const SL::PointF& point) const override;
  bool HitTest(const SL::RectF& rect) const override;
  SL::RectF GetObjectSpaceRect() const override;
  SL::Matrix GetCTM() const override;
  void ApplyEdit() override;
  void Delete() override;
  insert::ElementRef GetPDEElement() const override { return element_; }
  bool CompareInternals(const std::shared_ptr<edit::EditObject>& other) const override;

  insert::ElementRef GetElement() const { return element_; }

 private:
  insert::ElementRef element_;
};

}  // namespace impl

namespace insert {

class BLGraphicsEditObjectImpl : public SOImpl::CppEditCoreObjectBase<BLGraphicsEditObjectImpl> {
 public:
  BLGraphicsEditObjectImpl(Ptr<BLDocument> document, uint32_t pageIndex, ElementRef element);

  int32_t GetDoc(BLDocument** out);
  int32_t GetPageIndex(unsigned* out);
  int32_t GetObjectType(unsigned* out);
  int32_t IsEqual(EditCoreObject* other, bool* out);
  int32_t HitTestPoint(const SLPointF* point, bool* out);
  int32_t HitTestRect(const SLRectF* rect, bool* out);
  int32_t GetObjectSpaceRect(SLRectF* out);
  int32_t GetCTM(SLMatrix* out);
  int32_t GetBounds(SLQuad* out);
  int32_t SetEditCTM(const SLMatrix* matrix, bool* corrected);
  int32_t GetEditBounds(SLQuad* out);
  int32_t ApplyEdit();
  int32_t Delete();
  // The address of the shared inner edit object.
  int32_t GetData(const void** out);
  int32_t GetPDEElement(_PDEElementRec** out);

 private:
  std::shared_ptr<edit::EditObject> object_;
};

class BLGraphicsEditObjectFactoryImpl
    : public SOImpl::CppEditCoreObjectFactoryBase<BLGraphicsEditObjectFactoryImpl> {
 public:
  int32_t CreateEditObject(BLDocument* document, unsigned page, _PDEElementRec* element, EditCoreObject** out);
  int32_t CreateEditObjectByPagePoint(BLDocument* document, unsigned page, _PDEElementRec* element,
                                      const SLPointF* point, EditCoreObject** out);
};

class BLCompositeEditObjectFactoryItemGraphicsImpl
    : public SOImpl::CppBLCompositeEditObjectFactoryItemBase<BLCompositeEditObjectFactoryItemGraphicsImpl> {
 public:
  int32_t CreateCompositeEditObjectForPage(BLDocument* document, unsigned page, BLCompositeEditObject** out);
  int32_t GetSelectedObjectsOnPage(BLDocumentView* view, unsigned page, BLCompositeEditObject** out);
};

Ptr<EditCoreObject> CreateGraphicsEditObject(Ptr<BLDocument> document, uint32_t pageIndex, ElementRef element);
Ptr<EditCoreObjectFactory> CreateBLGraphicsEditObjectFactory();
Ptr<BLCompositeEditObjectFactoryItem> CreateBLCompositeEditObjectFactoryItemGraphics();

// A new empty composite from the "BLCompositeEditObjectFactory" service;
// empty when the service or the composite is missing.
Ptr<BLCompositeEditObject> NewComposite();

}  // namespace insert
