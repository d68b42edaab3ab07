// One text block of a page as an editable object of the object-editing
// framework: its placement as an object-to-page matrix over the unit frame
// (0, 0)-(1, -1), hit tests on its rotated frame, and a finished move,
// resize or rotation or a removal as undoable document commands.
#pragma once

#include <memory>

#include "ZUVI/CharIterator.h"
#include "ZUVI/Page.h"
#include "bl/BLDocument.h"
#include "bl/TextCommands.h"
#include "bl/detail/EditCoreObject.h"
#include "support-proxy/SL/Geometry.h"

namespace impl {

struct _TextBlockTransform {
  float x;  // the block's top-left corner
  float y;
  float width;
  float height;
  float angle;  // radians
  bool reflected;
};

SL::Matrix _TextBlockTransformToMatrix(const _TextBlockTransform& transform);
_TextBlockTransform _MatrixToTextBlockTransform(const SL::Matrix& matrix);

class TextEditObject {
 public:
  // Document-model failures throw with the model's code.
  TextEditObject(SODetails::BasicServiceObjectPtr<BLDocument> document, uint32_t page, _PDETextBlockRec* block);
  TextEditObject(SODetails::BasicServiceObjectPtr<BLDocument> document, uint32_t page,
                 const ZUVI::CharIterator& character);

  uint32_t GetObjectType() const;
  bool HitTest(const SL::PointF& point) const;
  bool HitTest(const SL::RectF& rect) const;
  SL::RectF GetObjectSpaceRect() const { return SL::RectF(0, 0, 1, -1); }
  SL::Matrix GetCTM() const { return ctm_; }
  SL::Quad GetBounds() const;
  void SetEditCTM(const SL::Matrix& matrix) { edit_ = matrix; }
  SL::Matrix GetEditCTM() const { return edit_; }
  // Commits the edit matrix as a "TransformTextBlock" command; nothing when
  // the block has left its page.
  void ApplyEdit();
  void Delete();
  // A new text element of the block's phrases, or null.
  _PDEElementRec* GetPDEElement() const;
  bool CompareInternals(const TextEditObject& other) const;
  void UpdateCTM();
  // Only a character of this object's block is taken.
  void SetActiveChar(const ZUVI::CharIterator& character);
  ZUVI::CharIterator GetActiveChar() const { return active_; }

  const SODetails::BasicServiceObjectPtr<BLDocument>& Document() const { return document_; }
  uint32_t PageIndex() const { return page_; }
  _PDETextBlockRec* Block() const { return block_.get(); }

 private:
  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  uint32_t page_;
  ZUVI::Page pageHandle_;
  SL::Matrix edit_;
  TextBlockHolder block_;
  ZUVI::CharIterator active_;
  SL::Matrix ctm_;
};

}  // namespace impl

namespace edit_logic {

// The edit-object service object over a shared text edit object.
class BLTextEditObjectImpl : public SOImpl::CppEditCoreObjectBase<BLTextEditObjectImpl> {
 public:
  explicit BLTextEditObjectImpl(std::shared_ptr<impl::TextEditObject> object) : object_(std::move(object)) {}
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
  // The address of the shared text edit object.
  int32_t GetData(const void** out);
  int32_t GetPDEElement(_PDEElementRec** out);

  const std::shared_ptr<impl::TextEditObject>& Object() const { return object_; }

 private:
  std::shared_ptr<impl::TextEditObject> object_;
};

// Makes text edit objects from text elements and page points.
class BLTextEditObjectFactoryImpl : public SOImpl::CppEditCoreObjectFactoryBase<BLTextEditObjectFactoryImpl> {
 public:
  int32_t CreateEditObject(BLDocument* document, unsigned page, _PDEElementRec* element, EditCoreObject** out);
  int32_t CreateEditObjectByPagePoint(BLDocument* document, unsigned page, _PDEElementRec* element,
                                      const SLPointF* point, EditCoreObject** out);
};

// A text edit object for the block of the character on that page.
SODetails::BasicServiceObjectPtr<EditCoreObject> CreateTextEditObject(
    SODetails::BasicServiceObjectPtr<BLDocument> document, uint32_t page, const ZUVI::CharIterator& character);
// A text edit object for a block of that page.
SODetails::BasicServiceObjectPtr<EditCoreObject> CreateTextEditObject(
    SODetails::BasicServiceObjectPtr<BLDocument> document, uint32_t page, _PDETextBlockRec* block);

}  // namespace edit_logic
