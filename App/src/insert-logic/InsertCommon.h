// Small helpers every unit of the inserting module uses: counted pointers,
// atoms, pages of a document, and the check that turns a failing
// document-model call into an exception.
#pragma once

#include <cstdint>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "bl/PageModified.h"
#include "bl/PageElementCommands.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/Geometry.h"
#include "support-proxy/atom_of.h"

namespace insert {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using ElementRef = PageElementRef;
using ClipRef = ZUVI::_Detail::WrapperBase<_PDEClipRec*, ZUVI::_Detail::PDEClipTraits>;
using ContentRef = ZUVI::ContentWrapper;

inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;
// What PDEXObjectGetType answers for an image XObject.
inline constexpr int32_t kImageXObject = 1;
using XObjectRef = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;

using SL::AtomOf;

// The page, or an empty wrapper when the document gives none.
ZUVI::Page PageOf(const Ptr<BLDocument>& document, uint32_t index);

// Throws the call's code with the unit's source file and the caller's line.
void Check(int32_t code, const char* function, const char* file, uint32_t line, const wchar_t* message = L"");

// The element's matrix, its quadrilateral and its bounding box; failures
// of the two reads that may fail are left to the caller.
SL::Matrix MatrixOf(_PDEElementRec* element);
SL::RectF BoxOf(_PDEElementRec* element);

// The inverse, or the identity for a matrix that cannot be inverted.
SL::Matrix InverseOrIdentity(const SL::Matrix& m);

// The quadrilateral of a rectangle's corners (x1, y1), (x2, y1), (x1, y2),
// (x2, y2), and the bounding rectangle (left, bottom, right, top) of one.
SL::Quad QuadOf(const SL::RectF& r);
SL::RectF BoundsOf(const SL::Quad& q);

// The translation that brings an outline which misses the crop box back
// onto it: flush with the edge it left by, or, when its bounding box still
// overlaps the box on both axes, pulled in where the box sticks out.
// (0, 0) when the outline meets the box.
SL::PointF ShiftOntoCropBox(const SL::Quad& outline, const SL::RectF& crop);


// Image elements: inline images and XObjects whose XObject is an image.
// The answer is written only when every query succeeds.
int32_t IsImageElement(_PDEElementRec* element, bool* image);

}  // namespace insert
