/*
 * Turns vector paths into PDF content operators and gives graphics objects their bounds, crop
 * outline and overlap test. A path is a tree: a subpath holds elements, which may be subpaths
 * themselves, and saving, cloning, comparing and collecting points all recurse through it.
 * Transforming goes through a visitor instead: each element calls back the handler for its own
 * type, and the handlers build a mapped, flattened path that replaces the old one. When an image
 * is saved, parameter differences come first, then the matrix if needed, the path and its paint
 * operator.
 */
#include "content/VectorImage.h"

#include "content/Clipping.h"
#include "content/ContentWriting.h"
#include "io/OutputBuffer.h"
#include "objects/ObjectPool.h"

namespace Core {

void GraphicsObject::Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack,
                          PDFFile& file) {
  m_Params.Save_Differences(out, std::move(resources), stack, file);
}

// The local rectangle is mapped by the ctm and then boxed again, so a rotated object gets an
// upright box larger than its shape: a square of side 1 turned by 45 degrees gives a box about
// 1.41 wide.
Math::Rectangle GraphicsObject::Bound() const {
  Math::Tetragon t(GetRect());
  m_Params.ctm.Apply(t);
  return t.Bound();
}

// Not reduced to an upright box as in Bound, so rotation and skew from the ctm stay visible in the
// corners.
Math::Tetragon GraphicsObject::FrameTetragon() const {
  Math::Tetragon t(1.0f, 1.0f);
  m_Params.ctm.Apply(t);
  return t;
}

// The crop outline is the unit square mapped by the matrix. Its corners are taken in order around
// the square, so the outline does not cross itself; a plain scale by 200 and 100 gives (0,100),
// (200,100), (200,0), (0,0).
void GraphicsObject::AddCropData(const Math::Matrix& matrix, Repository&) {
  auto image = MakePooled<VectorImage>(GraphicsParams());
  const Math::Point corners[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    Math::Point p = corners[i];
    matrix.Apply(p);
    if (i == 0) image->AddMoveElement(p.x, p.y);
    else image->AddLineElement(p.x, p.y);
  }
  image->AddCloseElement();
  m_CropClip = MakePooled<CVector_Clip_Object>(image);
  m_CropMatrix = matrix;
}

void GraphicsObject::ResetCropData() {
  m_CropClip.reset();
  m_CropMatrix = Math::Matrix();
}

// Compares upright boxes, not outlines, so two slanted shapes that do not touch can still count as
// intersecting.
bool GraphicsObject::IsIntersect(const GraphicsObject& other) const {
  return Math::Tetragon(Bound()).IsRectIntersectRect(Math::Tetragon(other.Bound()));
}

namespace {
// The leading space parts the operator from its last operand. Kinds without a case of their own
// fall to the y curve, so a new kind needs a case here.
template <int Kind>
constexpr const char* OperatorOf() {
  switch (Kind) {
    case kPathMove: return " m\n";
    case kPathLine: return " l\n";
    case kPathRect: return " re\n";
    case kPathCCurve: return " c\n";
    case kPathVCurve: return " v\n";
    default: return " y\n";
  }
}
}  // namespace

// PDF operators follow their operands: a line to (10, 20) is written as its two numbers, then l.
template <int Kind, int N>
void CPE_Numbers<Kind, N>::Save(OutputBuffer& out) const {
  for (int i = 0; i < N; ++i) {
    if (i) out.Save(' ');
    SaveNumber(out, v[i]);
  }
  out.Save(OperatorOf<Kind>());
}

// The body of Save is in this source file, so other sources link against these instantiations; a
// new pair of kind and operand count needs its own line.
template class CPE_Numbers<kPathMove, 2>;
template class CPE_Numbers<kPathLine, 2>;
template class CPE_Numbers<kPathRect, 4>;
template class CPE_Numbers<kPathCCurve, 6>;
template class CPE_Numbers<kPathVCurve, 4>;
template class CPE_Numbers<kPathYCurve, 4>;

void CPE_Closer::Save(OutputBuffer& out) const { out.Save("h\n"); }

// The body is repeated in each class because the static type of this selects the OnElement
// overload.
void CPE_Move::Visit(BaseVectorVisitor* v) const { v->OnElement(this); }
void CPE_Line::Visit(BaseVectorVisitor* v) const { v->OnElement(this); }
void CPE_Rect::Visit(BaseVectorVisitor* v) const { v->OnElement(this); }
void CPE_C_Curve::Visit(BaseVectorVisitor* v) const { v->OnElement(this); }
void CPE_V_Curve::Visit(BaseVectorVisitor* v) const { v->OnElement(this); }
void CPE_Y_Curve::Visit(BaseVectorVisitor* v) const { v->OnElement(this); }
void CPE_Closer::Visit(BaseVectorVisitor* v) const { v->OnElement(this); }
void CPE_Subpath::Visit(BaseVectorVisitor* v) const { v->OnElement(this); }

void CPE_Subpath::Save(OutputBuffer& out) const {
  for (const CPath_Element* e : m_Elements) e->Save(out);
  if (m_Closed) out.Save("h\n");
}

CPath_Element* CPE_Subpath::Clone() const {
  auto* copy = new CPE_Subpath();
  for (const CPath_Element* e : m_Elements) copy->m_Elements.Add(e->Clone());
  copy->m_Closed = m_Closed;
  return copy;
}

// The kind is checked before the cast and the sizes before indexing. Equality is structural: a
// rectangle element differs from the same outline made of lines.
bool CPE_Subpath::operator==(const CPath_Element* other) const {
  if (!other || other->m_Kind != m_Kind) return false;
  const auto* o = static_cast<const CPE_Subpath*>(other);
  if (o->m_Closed != m_Closed || o->m_Elements.size() != m_Elements.size()) return false;
  for (size_t i = 0; i < m_Elements.size(); ++i)
    if (!(*m_Elements[i] == o->m_Elements[i])) return false;
  return true;
}

void CPE_Subpath::GetPoints(std::vector<Math::Point>& points) const {
  for (const CPath_Element* e : m_Elements) e->GetPoints(points);
}

// A closed subpath takes nothing more. On false the list is unchanged and the element stays with
// the caller.
bool CPE_Subpath::Add_Element(CPath_Element* element) {
  if (m_Closed || !element) return false;
  m_Elements.Add(element);
  return true;
}

// Looks only at direct children, not inside nested subpaths. Without a move the result is (0, 0),
// which a real move to the origin also gives.
Math::Point CPE_Subpath::GetFirstMoveToPoint() const {
  for (const CPath_Element* e : m_Elements)
    if (e->m_Kind == kPathMove) {
      const auto* m = static_cast<const CPE_Move*>(e);
      return Math::Point(m->v[0], m->v[1]);
    }
  return Math::Point(0, 0);
}

void BaseVectorVisitor::OnElement(const CPE_Subpath* e) {
  for (const CPath_Element* child : e->GetElements()) child->Visit(this);
}

void TransformVectorVisitor::OnElement(const CPE_Subpath* e) {
  ++depth_;
  for (const CPath_Element* child : e->GetElements()) child->Visit(this);
  // Lowered before the test below, so the outermost subpath sees 0 and one nested directly in it
  // sees 1. Close comes after all children because the result refuses elements once closed.
  --depth_;
  // A closed subpath keeps its closing: a nested one as a closer in the
  // flattened list, the outermost one as the result's own flag.
  if (e->IsClosed()) {
    if (depth_ == 0) m_Result->Close();
    else m_Result->Add_Element(new CPE_Closer());
  }
}
void TransformVectorVisitor::OnElement(const CPE_Move* e) {
  const Math::Point p = Map(e->v[0], e->v[1]);
  m_Result->Add_Element(new CPE_Move(p.x, p.y));
}
void TransformVectorVisitor::OnElement(const CPE_Line* e) {
  const Math::Point p = Map(e->v[0], e->v[1]);
  m_Result->Add_Element(new CPE_Line(p.x, p.y));
}
// A rotated or skewed rectangle cannot be written as re, so the four corners are mapped one by one
// and joined by lines. For x 10, y 20, w 30, h 40 they are (10,20), (40,20), (40,60), (10,60)
// before mapping.
void TransformVectorVisitor::OnElement(const CPE_Rect* e) {
  const float x = e->v[0], y = e->v[1], w = e->v[2], h = e->v[3];
  const Math::Point a = Map(x, y), b = Map(x + w, y), c = Map(x + w, y + h), d = Map(x, y + h);
  m_Result->Add_Element(new CPE_Move(a.x, a.y));
  m_Result->Add_Element(new CPE_Line(b.x, b.y));
  m_Result->Add_Element(new CPE_Line(c.x, c.y));
  m_Result->Add_Element(new CPE_Line(d.x, d.y));
  m_Result->Add_Element(new CPE_Closer());
}
void TransformVectorVisitor::OnElement(const CPE_C_Curve* e) {
  const Math::Point p1 = Map(e->v[0], e->v[1]), p2 = Map(e->v[2], e->v[3]), p3 = Map(e->v[4], e->v[5]);
  m_Result->Add_Element(new CPE_C_Curve(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y));
}
// The first control point of a v curve is the current point, already mapped as the end of the
// preceding element, so only two points remain.
void TransformVectorVisitor::OnElement(const CPE_V_Curve* e) {
  const Math::Point p2 = Map(e->v[0], e->v[1]), p3 = Map(e->v[2], e->v[3]);
  m_Result->Add_Element(new CPE_V_Curve(p2.x, p2.y, p3.x, p3.y));
}
void TransformVectorVisitor::OnElement(const CPE_Y_Curve* e) {
  const Math::Point p1 = Map(e->v[0], e->v[1]), p3 = Map(e->v[2], e->v[3]);
  m_Result->Add_Element(new CPE_Y_Curve(p1.x, p1.y, p3.x, p3.y));
}
void TransformVectorVisitor::OnElement(const CPE_Closer*) { m_Result->Add_Element(new CPE_Closer()); }

// Modes outside 1 to 8 end the path without painting it. GetRect lists the stroking modes by
// number and must stay in step with this table.
const char* PaintOperator(int mode) {
  static const char* const kOps[] = {"n\n", "S\n", "s\n", "f\n", "f*\n", "B\n", "B*\n", "b\n", "b*\n"};
  return mode >= 1 && mode <= 8 ? kOps[mode] : kOps[0];
}

bool VectorImage::AddElement(CPath_Element* element) { return m_Path->Add_Element(element); }
void VectorImage::AddMoveElement(float x, float y) { Add(new CPE_Move(x, y)); }
void VectorImage::AddLineElement(float x, float y) { Add(new CPE_Line(x, y)); }
void VectorImage::AddRectElement(float x, float y, float w, float h) { Add(new CPE_Rect(x, y, w, h)); }
void VectorImage::AddRectElement(const Math::Rectangle& r) { Add(new CPE_Rect(r)); }
void VectorImage::AddCCurveElement(float x1, float y1, float x2, float y2, float x3, float y3) {
  Add(new CPE_C_Curve(x1, y1, x2, y2, x3, y3));
}
void VectorImage::AddVCurveElement(float x2, float y2, float x3, float y3) { Add(new CPE_V_Curve(x2, y2, x3, y3)); }
void VectorImage::AddYCurveElement(float x1, float y1, float x3, float y3) { Add(new CPE_Y_Curve(x1, y1, x3, y3)); }
void VectorImage::AddCloseElement() { Add(new CPE_Closer()); }

void VectorImage::Ellipse(float x, float y, float width, float height) {
  Ellipse(Math::Rectangle(x, y + height, x + width, y));
}

void VectorImage::Ellipse(const Math::Rectangle& r) {
  const float rx = r.Width() * 0.5f, ry = r.Height() * 0.5f;
  const float cx = r.Left() + rx, cy = r.Bottom() + ry;
  // Control points lie this fraction of the radius along the tangents, which puts the middle of
  // each quarter curve on the ellipse: (4 + 3k) / 8 is about 0.7071, the cosine of 45 degrees.
  const float k = 0.5522848f;
  AddMoveElement(cx + rx, cy);
  AddCCurveElement(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  AddCCurveElement(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  AddCCurveElement(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  AddCCurveElement(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  AddCloseElement();
}

void VectorImage::Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack,
                       PDFFile& file) {
  // Written ahead of the q, so these parameters outlast the Q below; PDF also allows no state
  // operators between building a path and painting it.
  GraphicsObject::Save(out, std::move(resources), stack, file);
  const bool cm = !IsNearIdentity(m_Params.ctm);
  if (cm) {
    out.Save("q\n");
    SaveMatrixSafe(out, m_Params.ctm);
    out.Save(" cm\n");
  }
  m_Path->Save(out);
  // Must come before the Q, since the path has to be painted while its matrix is in force.
  out.Save(PaintOperator(m_PaintMode));
  if (cm) out.Save("Q\n");
}

Math::Rectangle VectorImage::GetRect() const {
  std::vector<Math::Point> points;
  m_Path->GetPoints(points);
  if (points.empty()) return Math::Rectangle();
  Math::Rectangle r(points);
  switch (m_PaintMode) {
    case 1: case 2: case 5: case 6: case 7: case 8: {
      // A stroke reaches half the line width beyond the path on each side: with width 4, a span of
      // 0 to 10 becomes -2 to 12. This is in local space; Bound applies the ctm afterwards.
      const float h = m_Params.lineWidth * 0.5f;
      r.Set(r.Left() - h, r.Top() + h, r.Right() + h, r.Bottom() - h);
      break;
    }
    default:
      break;
  }
  return r;
}

// Changes the points themselves and leaves the ctm and line width alone. The old path is deleted
// only after the visitor has read it and the result has been cloned.
void VectorImage::Transform(const Math::Matrix& m) {
  TransformVectorVisitor visitor(m);
  visitor.OnElement(m_Path);
  CPath_Element* copy = visitor.GetPathElement()->Clone();
  delete m_Path;
  m_Path = static_cast<CPE_Subpath*>(copy);
}

std::shared_ptr<VectorImage> VectorImage::Clone() const {
  auto copy = MakePooled<VectorImage>(m_Params);
  // The new image already has a path of its own, which must be freed before the pointer is
  // replaced by the deep copy.
  delete copy->m_Path;
  copy->m_Path = static_cast<CPE_Subpath*>(m_Path->Clone());
  copy->m_PaintMode = m_PaintMode;
  copy->m_IsClip = m_IsClip;
  copy->m_EvenOddClip = m_EvenOddClip;
  return copy;
}

// The graphics parameters take no part, so images differing only in ctm or line width compare
// equal.
bool VectorImage::operator==(const VectorImage& other) const {
  return m_PaintMode == other.m_PaintMode && m_IsClip == other.m_IsClip && m_EvenOddClip == other.m_EvenOddClip &&
         *m_Path == other.m_Path;
}

}  // namespace Core
