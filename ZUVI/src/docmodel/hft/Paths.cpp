// Path elements: made segment by segment, painted by one operator,
// enumerated through callbacks; and what pattern handles read of a pattern.
#include <algorithm>
#include <exception>

#include "content/VectorImage.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "resources/Pattern.h"

namespace {

// The element as a path, or null when the record is empty or holds another kind of element. The
// type test has to come before the cast, since static_cast checks nothing at run time. The record
// itself must not be null, so callers test it first.
Core::VectorImage* AsPath(_PDEElementRec* e) {
  return e->element && e->element->GetType() == Core::kElementVectorImage
             ? static_cast<Core::VectorImage*>(e->element.get())
             : nullptr;
}

// Segments in order, a nested subpath's where it stands.
void Enumerate(const Core::CPE_Subpath& path, const PDEPathEnumProcs& procs, void* data) {
  for (const Core::CPath_Element* e : path.GetElements()) {
    if (!e) continue;
    if (e->m_Kind == Core::kPathSubpath) {
      // The same procs and data go down, so nested segments arrive in sequence with the outer ones
      // and the receiver is not told where a subpath begins or ends.
      Enumerate(static_cast<const Core::CPE_Subpath&>(*e), procs, data);
      continue;
    }
    // Kinds differ in how many numbers they store: two for a move or line, four for a V curve, Y
    // curve or rectangle, six for a C curve, none for a close. Zeroing the array lets the points
    // below be built for all kinds without reading unset values.
    float v[6] = {};
    switch (e->m_Kind) {
      case Core::kPathMove: std::copy_n(static_cast<const Core::CPE_Move*>(e)->v, 2, v); break;
      case Core::kPathLine: std::copy_n(static_cast<const Core::CPE_Line*>(e)->v, 2, v); break;
      case Core::kPathCCurve: std::copy_n(static_cast<const Core::CPE_C_Curve*>(e)->v, 6, v); break;
      case Core::kPathVCurve: std::copy_n(static_cast<const Core::CPE_V_Curve*>(e)->v, 4, v); break;
      case Core::kPathYCurve: std::copy_n(static_cast<const Core::CPE_Y_Curve*>(e)->v, 4, v); break;
      case Core::kPathRect: std::copy_n(static_cast<const Core::CPE_Rect*>(e)->v, 4, v); break;
      default: break;
    }
    const SLPointF p0{v[0], v[1]}, p1{v[2], v[3]}, p2{v[4], v[5]};
    switch (e->m_Kind) {
      case Core::kPathMove:
        // Each callback is optional; segments whose callback is null are passed over without a
        // result that says so.
        if (procs.moveTo) procs.moveTo(data, &p0);
        break;
      case Core::kPathLine:
        if (procs.lineTo) procs.lineTo(data, &p0);
        break;
      case Core::kPathCCurve:
        if (procs.curveTo) procs.curveTo(data, &p0, &p1, &p2);
        break;
      case Core::kPathVCurve:
        if (procs.curveToV) procs.curveToV(data, &p0, &p1);
        break;
      case Core::kPathYCurve:
        if (procs.curveToY) procs.curveToY(data, &p0, &p1);
        break;
      case Core::kPathRect: {
        // A rectangle is stored as corner, width and height but reported as two corners: 10, 20,
        // 30, 40 goes out as 10, 20, 40, 60. A negative width or height puts the second corner
        // below the first.
        const SLRectF r{v[0], v[1], v[0] + v[2], v[1] + v[3]};
        if (procs.rect) procs.rect(data, &r);
        break;
      }
      case Core::kPathCloser:
        if (procs.closePath) procs.closePath(data);
        break;
      default:
        break;
    }
  }
}

}  // namespace

// An empty path with default graphics parameters. There is no result code here, so a null handle
// is the sign of failure and exceptions stop at this C boundary.
extern "C" _PDEElementRec* PDECreatePath(void) {
  try {
    return new _PDEElementRec(std::make_shared<Core::VectorImage>(Core::GraphicsParams()));
  } catch (const std::exception&) {
    return nullptr;
  }
}

// One signature serves all kinds: a kind reads only its leading numbers and ignores the rest, so a
// line takes a and b, and a close takes none. Segments are appended, so call order is path order.
extern "C" int32_t PDEPathAddSegment(_PDEElementRec* element, int32_t kind, float a, float b, float c, float d,
                                     float e, float f) {
  if (!element) return PDResultInvalidArgument;
  Core::VectorImage* path = AsPath(element);
  if (!path) return PDResultWrongKind;
  switch (kind) {
    case PDEPathMoveTo: path->AddMoveElement(a, b); break;
    case PDEPathLineTo: path->AddLineElement(a, b); break;
    case PDEPathCurveTo: path->AddCCurveElement(a, b, c, d, e, f); break;
    case PDEPathCurveToV: path->AddVCurveElement(a, b, c, d); break;
    case PDEPathCurveToY: path->AddYCurveElement(a, b, c, d); break;
    case PDEPathRect: path->AddRectElement(a, b, c, d); break;
    case PDEPathClosePath: path->AddCloseElement(); break;
    // An unknown kind is refused before anything is added to the path.
    default: return PDResultInvalidArgument;
  }
  return PDResultOK;
}

// Removal is not supported; the kind is still tested, so an element that is no path gets its own
// answer.
extern "C" int32_t PDEPathRemoveSegment(_PDEElementRec* element, int32_t) {
  if (!element) return PDResultInvalidArgument;
  return AsPath(element) ? PDResultNotImplemented : PDResultWrongKind;
}

// Translates flag bits into one core paint mode. The even-odd flag on its own asks for an even-odd
// fill, and with stroke it gives fill and stroke by that rule. The tests run in order and the
// first match wins, so fill decides before even-odd; no flags leave the path unpainted.
extern "C" int32_t PDEPathSetPaintOp(_PDEElementRec* element, uint32_t flags) {
  if (!element) return PDResultInvalidArgument;
  Core::VectorImage* path = AsPath(element);
  if (!path) return PDResultWrongKind;
  const bool stroke = flags & PDEPathStroke, fill = flags & PDEPathFill, evenOdd = flags & PDEPathEvenOdd;
  int mode = Core::PaintMode_None;
  if (stroke && fill) mode = Core::PaintMode_FillStroke;
  else if (stroke && evenOdd) mode = Core::PaintMode_FillStrokeEvenOdd;
  else if (stroke) mode = Core::PaintMode_Stroke;
  else if (fill) mode = Core::PaintMode_Fill;
  else if (evenOdd) mode = Core::PaintMode_FillEvenOdd;
  path->m_PaintMode = mode;
  // Kept apart from the paint mode because PDEPathGetPaintOp reads this field, not the mode, when
  // the path is a clip.
  path->m_EvenOddClip = evenOdd;
  return PDResultOK;
}

extern "C" int32_t PDEPathGetPaintOp(_PDEElementRec* element, uint8_t* op) {
  if (!element || !op) return PDResultInvalidArgument;
  const Core::VectorImage* path = AsPath(element);
  if (!path) return PDResultWrongKind;
  // The mode indexes a nine-entry table below, so values outside the enum's range must be turned
  // away first, for clips too.
  if (path->m_PaintMode < Core::PaintMode_None || path->m_PaintMode > Core::PaintMode_CloseFillStrokeEvenOdd)
    return PDResultNotImplemented;
  // A clip reports its winding rule in place of a paint operator.
  if (path->m_IsClip) {
    *op = path->m_EvenOddClip ? PDEPathEvenOdd : PDEPathFill;
    return PDResultOK;
  }
  // Indexed by paint mode, so the entries must follow the enum's order. Each is a sum of flag
  // bits, 3 being 1 + 2 and 5 being 1 + 4. Several modes share an entry, so the exact mode cannot
  // be told from the answer.
  static const uint8_t kFlags[] = {0, 1, 1, 2, 4, 3, 5, 3, 5};
  *op = kFlags[path->m_PaintMode];
  return PDResultOK;
}

extern "C" int32_t PDEPathEnum(_PDEElementRec* element, const PDEPathEnumProcs* procs, void* data) {
  if (!element || !procs) return PDResultInvalidArgument;
  const Core::VectorImage* path = AsPath(element);
  if (!path) return PDResultWrongKind;
  // A path without segments skips this step, but its paint mode can still bring a close below.
  if (path->m_Path) Enumerate(*path->m_Path, *procs, data);
  // Operators that close the path themselves get the close after the
  // segments; B and B* leave it open.
  switch (path->m_PaintMode) {
    // The mode alone decides this: a path whose last segment is a close reports closePath for that
    // segment and once more here.
    case Core::PaintMode_CloseStroke:
    case Core::PaintMode_Fill:
    case Core::PaintMode_FillEvenOdd:
    case Core::PaintMode_CloseFillStroke:
    case Core::PaintMode_CloseFillStrokeEvenOdd:
      if (procs->closePath) procs->closePath(data);
      break;
    default:
      break;
  }
  return PDResultOK;
}

// ---------------------------------------------------------------- patterns

extern "C" int32_t PDEPatternGetType(_PDEPatternRec* pattern, int32_t* type) {
  if (!pattern || !type || !pattern->pattern) return PDResultInvalidArgument;
  *type = pattern->pattern->GetPatternType();
  return PDResultOK;
}

// Only a tiling pattern, type 1, has a paint type to read; other patterns are refused as bad
// arguments and the output is left as it was.
extern "C" int32_t PDEPatternTilingGetPaintType(_PDEPatternRec* pattern, int32_t* type) {
  if (!pattern || !type || !pattern->pattern || pattern->pattern->GetPatternType() != 1) return PDResultInvalidArgument;
  *type = pattern->pattern->GetPaintType();
  return PDResultOK;
}
