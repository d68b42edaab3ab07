// A group of edit objects of one page moved, scaled and rotated as one: the
// frame around them, the transform the user applies to it, and the commit
// that gives every object its new matrix in one undo step.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "ZUVI/Page.h"
#include "bl/BLDocument.h"
#include "bl/SnapData.h"
#include "bl/SnapInfo.h"
#include "bl/detail/EditCoreObject.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/Geometry.h"

class Clipboard;

namespace edit {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// The edit-object list: shared by the composites, pickers and transformers
// that hold it.
using EditObjects = std::vector<Ptr<EditCoreObject>>;
using EditObjectsPtr = boost::shared_ptr<EditObjects>;

using ElementRef = ZUVI::_Detail::WrapperBase<_PDEElementRec*, ZUVI::_Detail::PDEElementTraits>;

// A matrix as the properties show it: scales, rotation (radians), shear and
// translation.
struct _MatrixDecompose {
  explicit _MatrixDecompose(const SL::Matrix& m);

  float scaleX;
  float scaleY;
  float rotation;
  float shear;
  float translateX;
  float translateY;
};

// Every document command run while the scope lives is undone and redone as
// one step. A failure to close the transaction is logged: a destructor
// cannot pass it on.
class CommandTransactionScope {
 public:
  explicit CommandTransactionScope(Ptr<BLDocument> document);
  ~CommandTransactionScope();
  CommandTransactionScope(const CommandTransactionScope&) = delete;
  CommandTransactionScope& operator=(const CommandTransactionScope&) = delete;

 private:
  Ptr<BLDocument> document_;
};

class MultiSelectTransformer {
 public:
  MultiSelectTransformer(Ptr<BLDocument> document, uint32_t pageIndex, EditObjectsPtr objects,
                         Ptr<BLSnapData> snapData);
  MultiSelectTransformer(const MultiSelectTransformer&) = delete;
  MultiSelectTransformer& operator=(const MultiSelectTransformer&) = delete;

  // Fired when the operation transform is set and when an operation commits.
  boost::signals2::signal<void()>& ChangeSignal() { return changed_; }

  Ptr<BLDocument> GetDoc() const { return document_; }
  uint32_t GetPageIndex() const { return pageIndex_; }
  EditObjectsPtr GetObjects() const { return objects_; }
  // Takes out the first entry that is this very object.
  void RemoveObject(const Ptr<EditCoreObject>& object);

  bool IsPerformingOperation() const { return operation_ != BL::kTransformNone; }
  BL::TransformType GetOperationType() const { return operation_; }
  void StartOperation(BL::TransformType type);
  void SetOperationTransform(const SL::Matrix& transform);
  SL::Matrix GetOperationTransform() const { return operationTransform_; }
  void EndOperation();

  SL::RectF GetUserSpaceRect() const { return userSpaceRect_; }
  SL::Matrix GetTransform() const { return transform_; }
  SL::Quad GetBounds() const;
  SL::Quad GetOperationBounds() const;
  // The centre of the committed frame, also while an operation runs.
  SL::PointF GetRotationOrigin() const;
  bool HitTest(const SL::PointF& point) const;

  void Delete();
  bool CanCopyToClipboard() const { return !objects_->empty(); }
  void CopyToClipboard();

  // Of the transform in effect: the operation's while one runs.
  SL::PointF GetPosition_PropertyTest() const;
  float GetRotation_PropertyTest() const;
  SL::PointF GetScaling_PropertyTest() const;

  Ptr<BLSnapData> GetSnapData() const { return snapData_; }
  void SetSnapInfo(Ptr<BLSnapInfo> info) { snapInfo_ = std::move(info); }
  Ptr<BLSnapInfo> GetSnapInfo() const { return snapInfo_; }

 private:
  void ResetUserSpaceRect();
  SL::Quad FrameUnder(const SL::Matrix& m) const;
  const SL::Matrix& CurrentTransform() const { return IsPerformingOperation() ? operationTransform_ : transform_; }

  boost::signals2::signal<void()> changed_;
  Ptr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  EditObjectsPtr objects_;
  SL::RectF userSpaceRect_;
  SL::Matrix transform_;
  BL::TransformType operation_ = BL::kTransformNone;
  SL::Matrix operationTransform_;
  Ptr<BLSnapData> snapData_;
  Ptr<BLSnapInfo> snapInfo_;
};

using MultiSelectTransformerPtr = boost::shared_ptr<MultiSelectTransformer>;

// The clipboard format of copied page objects.
inline constexpr const char* kPDFDataFormat = "EditCorePDFData";

// Registers a clipboard format; one that is registered already is kept.
void RegisterFormat(Clipboard& clipboard, uint32_t format);

// The bytes of a one-page PDF whose page shows the elements, in this order
// and at their places on the source page, boxed by their union. The file
// passes through the temporary folder and is removed once read; a missing
// folder is created, and a folder that cannot be made throws
// boost::filesystem::filesystem_error.
std::string CopyElementsToDocInMemory(_PDDocRec* source, std::vector<ElementRef> elements);

}  // namespace edit
