// The base of the inserting module's edit objects: one page element of a
// page of a document, and the matrix that an edit proposes for it, kept on
// the page's crop box.
#pragma once

#include <memory>

#include "InsertCommon.h"

namespace edit {

class EditObjectBase {
 public:
  virtual ~EditObjectBase() = default;
};

class EditObject : public EditObjectBase {
 public:
  EditObject(insert::Ptr<BLDocument> document, uint32_t pageIndex);
  ~EditObject() override = default;

  virtual uint32_t GetObjectType() const = 0;
  virtual bool HitTest(const SL::PointF& point) const = 0;
  virtual bool HitTest(const SL::RectF& rect) const = 0;
  // The element's extent in its own coordinates.
  virtual SL::RectF GetObjectSpaceRect() const = 0;
  // From the element's own space to page space.
  virtual SL::Matrix GetCTM() const = 0;
  virtual void ApplyEdit() = 0;
  virtual void Delete() = 0;
  virtual insert::ElementRef GetPDEElement() const = 0;
  virtual bool CompareInternals(const std::shared_ptr<EditObject>& other) const = 0;

  // True when the matrix had to be shifted to keep the object on the page.
  bool SetEditCTM(const SL::Matrix& matrix);
  SL::Quad GetBounds() const;
  SL::Quad GetEditBounds() const;
  bool IsEqual(const std::shared_ptr<EditObject>& other) const;

  const insert::Ptr<BLDocument>& GetDocument() const { return document_; }
  uint32_t GetPageIndex() const { return pageIndex_; }
  const SL::Matrix& GetEditCTM() const { return edit_; }

 private:
  insert::Ptr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  SL::Matrix edit_;
};

using EditObjectPtr = std::shared_ptr<EditObject>;

}  // namespace edit
