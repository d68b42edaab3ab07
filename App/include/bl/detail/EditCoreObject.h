// The contract between edit-core and the modules whose page objects can be
// edited: one editable object, and the factory that makes a module's objects
// from page content elements. edit-core picks, snaps, moves and deletes
// objects only through these interfaces.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"

struct BLDocument;

namespace BL {

// The no-value marker: out-values of page index and object type are preset
// to it, and an unchanged value means that there is none.
inline constexpr uint32_t kNoValue = 0xFFFFFFFFu;

// Names of the object types, interned as atoms: a type found on an object
// or on a selection names the services of the module that registered it.
inline constexpr const char* kTextEditType = "TextEdit";
inline constexpr const char* kTransformType = "Transform";
inline constexpr const char* kMultiSelectType = "MultiSelect";

// The operation a transformer runs on its frame.
enum TransformType : int32_t {
  kTransformNone = 0,
  kTransformMove = 1,
  kTransformScale = 2,
  kTransformRotate = 3,
};

// A handle of a frame: an edge or a corner.
enum AnchorPlace : int32_t {
  kAnchorNone = -1,
  kAnchorLeft = 0,
  kAnchorTop = 1,
  kAnchorRight = 2,
  kAnchorBottom = 3,
  kAnchorTopLeft = 4,
  kAnchorTopRight = 5,
  kAnchorBottomLeft = 6,
  kAnchorBottomRight = 7,
};

}  // namespace BL

// One editable page object, in page space. Implementations answer 3 for a
// missing pointer argument and 2 once their inner object is gone.
SO_INTERFACE_BEGIN(EditCoreObject)
SO_METHOD(0, GetDoc, (BLDocument**))
SO_METHOD(1, GetPageIndex, (unsigned*))
SO_METHOD(2, GetObjectType, (unsigned*))
// Whether both stand for the same page element.
SO_METHOD(3, IsEqual, (EditCoreObject*, bool*))
SO_METHOD(4, HitTestPoint, (const SLPointF*, bool*))
SO_METHOD(5, HitTestRect, (const SLRectF*, bool*))
SO_METHOD(6, GetObjectSpaceRect, (SLRectF*))
SO_METHOD(7, GetCTM, (SLMatrix*))
SO_METHOD(8, GetBounds, (SLQuad*))
// Stores the matrix that the next ApplyEdit gives the object; true when the
// object had to correct it (for one that would leave the crop box).
SO_METHOD(9, SetEditCTM, (const SLMatrix*, bool*))
SO_METHOD(10, GetEditBounds, (SLQuad*))
// Applies the stored matrix as an undoable document command.
SO_METHOD(11, ApplyEdit, ())
// Removes the object as an undoable document command.
SO_METHOD(12, Delete, ())
SO_METHOD(13, GetData, (const void**))
// The content element behind the object, with one reference for the caller.
SO_METHOD(14, GetPDEElement, (_PDEElementRec**))
SO_INTERFACE_END(EditCoreObject)

// Makes a module's objects; the out-value stays empty for an element that
// is not of the module's kind (or, by point, that the point misses).
SO_INTERFACE_BEGIN(EditCoreObjectFactory)
SO_METHOD(0, CreateEditObject, (BLDocument*, unsigned, _PDEElementRec*, EditCoreObject**))
SO_METHOD(1, CreateEditObjectByPagePoint, (BLDocument*, unsigned, _PDEElementRec*, const SLPointF*, EditCoreObject**))
SO_INTERFACE_END(EditCoreObjectFactory)

SO_CHECK_METHOD_POSITION(EditCoreObject, GetDoc, 0);
SO_CHECK_METHOD_POSITION(EditCoreObject, GetPageIndex, 1);
SO_CHECK_METHOD_POSITION(EditCoreObject, GetObjectType, 2);
SO_CHECK_METHOD_POSITION(EditCoreObject, IsEqual, 3);
SO_CHECK_METHOD_POSITION(EditCoreObject, HitTestPoint, 4);
SO_CHECK_METHOD_POSITION(EditCoreObject, HitTestRect, 5);
SO_CHECK_METHOD_POSITION(EditCoreObject, GetObjectSpaceRect, 6);
SO_CHECK_METHOD_POSITION(EditCoreObject, GetCTM, 7);
SO_CHECK_METHOD_POSITION(EditCoreObject, GetBounds, 8);
SO_CHECK_METHOD_POSITION(EditCoreObject, SetEditCTM, 9);
SO_CHECK_METHOD_POSITION(EditCoreObject, GetEditBounds, 10);
SO_CHECK_METHOD_POSITION(EditCoreObject, ApplyEdit, 11);
SO_CHECK_METHOD_POSITION(EditCoreObject, Delete, 12);
SO_CHECK_METHOD_POSITION(EditCoreObject, GetData, 13);
SO_CHECK_METHOD_POSITION(EditCoreObject, GetPDEElement, 14);
static_assert(sizeof(EditCoreObject) == ::SODetails::kRecordHeaderSize + 15 * ::SODetails::kSlotSize,
              "EditCoreObject has fifteen slots");
SO_CHECK_METHOD_POSITION(EditCoreObjectFactory, CreateEditObject, 0);
SO_CHECK_METHOD_POSITION(EditCoreObjectFactory, CreateEditObjectByPagePoint, 1);
static_assert(sizeof(EditCoreObjectFactory) == ::SODetails::kRecordHeaderSize + 2 * ::SODetails::kSlotSize,
              "EditCoreObjectFactory has two slots");
