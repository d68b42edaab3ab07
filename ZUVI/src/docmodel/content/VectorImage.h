// Drawn elements with a graphics state, and vector paths: the path element
// tree, its visitors and the vector image that paints one path.
#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

#include "util/CoreList.h"
#include "content/GraphicsParams.h"
#include "content/PageElement.h"
#include "objects/ObjectPool.h"

namespace Core {

// A forward declaration is enough for the shared_ptr member below: the deleter is fixed where the
// object is created, so destroying a GraphicsObject does not need the full type.
class CVector_Clip_Object;
class Repository;

class GraphicsObject : public PageElement {
 public:
  // The parameters are copied into the element, so a later assignment to the caller's object does
  // not reach it. What the parameters hold by pointer, such as a fill colour, can still be shared
  // between elements.
  explicit GraphicsObject(const GraphicsParams& params) : m_Params(params) {}

  // The state differences only; subclasses write their operators after.
  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) override;
  Math::Rectangle Bound() const override;
  virtual Math::Rectangle GetRect() const = 0;
  virtual Math::Tetragon FrameTetragon() const;

  void AddCropData(const Math::Matrix& matrix, Repository& repository);
  void ResetCropData();
  bool IsIntersect(const GraphicsObject& other) const;

  GraphicsParams m_Params;
  std::shared_ptr<CVector_Clip_Object> m_CropClip;
  Math::Matrix m_CropMatrix;
};

class BaseVectorVisitor;

// The numbering starts at 1, so 0 is no kind. Comparisons cast on the kind alone, so each concrete
// class needs a value of its own.
enum PathElementKind : int {
  kPathSubpath = 1, kPathMove, kPathLine, kPathRect, kPathCCurve, kPathVCurve, kPathYCurve, kPathCloser,
};

class CPath_Element {
 public:
  explicit CPath_Element(int kind) : m_Kind(kind) {}
  // It must be virtual for the pool as well: deleting through a base pointer then passes the size
  // of the real class to operator delete, not the size of CPath_Element.
  virtual ~CPath_Element() = default;
  // One block per path operator, freed with the page: from the pool.
  static void* operator new(size_t size) { return ObjectPool::New(size); }
  static void operator delete(void* block, size_t size) noexcept { ObjectPool::Delete(block, size); }
  virtual void Save(OutputBuffer& out) const = 0;
  // The copy is a raw pointer that the caller has to delete or hand to a path that accepts it.
  virtual CPath_Element* Clone() const = 0;
  // Every concrete class overrides this itself, even those sharing CPE_Numbers, because the
  // OnElement overload is chosen by the static type of the argument.
  virtual void Visit(BaseVectorVisitor* visitor) const = 0;
  // The right side is a pointer, so contents are compared with *a == b. Writing a == b on two
  // pointers compares addresses only.
  virtual bool operator==(const CPath_Element* other) const = 0;
  virtual void GetPoints(std::vector<Math::Point>& points) const = 0;

  int m_Kind;
};

class CPE_Subpath : public CPath_Element {
 public:
  CPE_Subpath() : CPath_Element(kPathSubpath) {}
  void Save(OutputBuffer& out) const override;
  CPath_Element* Clone() const override;
  void Visit(BaseVectorVisitor* visitor) const override;
  bool operator==(const CPath_Element* other) const override;
  void GetPoints(std::vector<Math::Point>& points) const override;

  // Takes the element unless the subpath is closed; then the caller keeps it.
  bool Add_Element(CPath_Element* element);
  const CoreList<CPath_Element*>& GetElements() const { return m_Elements; }
  // Changes made through this list bypass the closed check of Add_Element.
  CoreList<CPath_Element*>& GetElements() { return m_Elements; }
  // Only the flag is set and no closer element is added. From then on Add_Element refuses
  // elements, which stay with the caller.
  void Close() { m_Closed = true; }
  bool IsClosed() const { return m_Closed; }
  Math::Point GetFirstMoveToPoint() const;

  CoreList<CPath_Element*> m_Elements;
  bool m_Closed = false;
};

// A path element of N numbers written before its operator.
template <int Kind, int N>
class CPE_Numbers : public CPath_Element {
 public:
  CPE_Numbers() : CPath_Element(Kind) {}
  void Save(OutputBuffer& out) const override;
  bool operator==(const CPath_Element* other) const override {
    // The kind has to match before the cast. It is fixed by the template argument along with N, so
    // equal kinds also mean equally long arrays.
    if (!other || other->m_Kind != m_Kind) return false;
    const auto* o = static_cast<const CPE_Numbers*>(other);
    for (int i = 0; i < N; ++i)
      if (!(v[i] == o->v[i])) return false;
    return true;
  }
  void GetPoints(std::vector<Math::Point>& points) const override {
    // Points are appended and the vector is not cleared, so several elements can gather into one.
    // Six numbers give the pairs (0,1), (2,3) and (4,5). For curves this includes control points,
    // so a box around them can be larger than the curve itself.
    for (int i = 0; i + 1 < N; i += 2) points.emplace_back(v[i], v[i + 1]);
  }
  // The numbers stand in operand order, which the derived constructors must keep because
  // comparison and GetPoints go by position.
  float v[N] = {};
};

class CPE_Move : public CPE_Numbers<kPathMove, 2> {
 public:
  CPE_Move(float x, float y) { v[0] = x; v[1] = y; }
  CPath_Element* Clone() const override { return new CPE_Move(v[0], v[1]); }
  void Visit(BaseVectorVisitor* visitor) const override;
};
class CPE_Line : public CPE_Numbers<kPathLine, 2> {
 public:
  CPE_Line(float x, float y) { v[0] = x; v[1] = y; }
  CPath_Element* Clone() const override { return new CPE_Line(v[0], v[1]); }
  void Visit(BaseVectorVisitor* visitor) const override;
};
class CPE_Rect : public CPE_Numbers<kPathRect, 4> {
 public:
  CPE_Rect(float x, float y, float width, float height) { v[0] = x; v[1] = y; v[2] = width; v[3] = height; }
  // A rectangle is stored as one corner and a size, not as two corners: from (10, 20) to (40, 60)
  // it becomes 10 20 30 40.
  explicit CPE_Rect(const Math::Rectangle& r) : CPE_Rect(r.Left(), r.Bottom(), r.Width(), r.Height()) {}
  CPath_Element* Clone() const override { return new CPE_Rect(v[0], v[1], v[2], v[3]); }
  void Visit(BaseVectorVisitor* visitor) const override;
  // The inherited version would report width and height as a point. Here 10 20 30 40 gives the
  // opposite corners (10, 20) and (40, 60); a negative size still gives opposite corners, in
  // another order.
  void GetPoints(std::vector<Math::Point>& points) const override {
    points.emplace_back(v[0], v[1]);
    points.emplace_back(v[0] + v[2], v[1] + v[3]);
  }
};
class CPE_C_Curve : public CPE_Numbers<kPathCCurve, 6> {
 public:
  CPE_C_Curve(float x1, float y1, float x2, float y2, float x3, float y3) {
    v[0] = x1; v[1] = y1; v[2] = x2; v[3] = y2; v[4] = x3; v[5] = y3;
  }
  CPath_Element* Clone() const override { return new CPE_C_Curve(v[0], v[1], v[2], v[3], v[4], v[5]); }
  void Visit(BaseVectorVisitor* visitor) const override;
};
class CPE_V_Curve : public CPE_Numbers<kPathVCurve, 4> {
 public:
  // The first control point of a v curve is the current point, so it is not stored, and GetPoints
  // does not report it either; it comes from the element before.
  CPE_V_Curve(float x2, float y2, float x3, float y3) { v[0] = x2; v[1] = y2; v[2] = x3; v[3] = y3; }
  CPath_Element* Clone() const override { return new CPE_V_Curve(v[0], v[1], v[2], v[3]); }
  void Visit(BaseVectorVisitor* visitor) const override;
};
class CPE_Y_Curve : public CPE_Numbers<kPathYCurve, 4> {
 public:
  // The second control point of a y curve coincides with its end point, so only the first control
  // point and the end are stored.
  CPE_Y_Curve(float x1, float y1, float x3, float y3) { v[0] = x1; v[1] = y1; v[2] = x3; v[3] = y3; }
  CPath_Element* Clone() const override { return new CPE_Y_Curve(v[0], v[1], v[2], v[3]); }
  void Visit(BaseVectorVisitor* visitor) const override;
};
class CPE_Closer : public CPath_Element {
 public:
  CPE_Closer() : CPath_Element(kPathCloser) {}
  void Save(OutputBuffer& out) const override;
  CPath_Element* Clone() const override { return new CPE_Closer(); }
  void Visit(BaseVectorVisitor* visitor) const override;
  bool operator==(const CPath_Element* other) const override { return other && other->m_Kind == m_Kind; }
  // Closing leads back to a point the path already has, so there is nothing to add.
  void GetPoints(std::vector<Math::Point>&) const override {}
};

class BaseVectorVisitor {
 public:
  // This overload alone has a default body. The others are pure, so a new element kind added the
  // same way makes the compiler point out each visitor that does not handle it.
  virtual void OnElement(const CPE_Subpath* e);
  virtual void OnElement(const CPE_Move* e) = 0;
  virtual void OnElement(const CPE_Line* e) = 0;
  virtual void OnElement(const CPE_Rect* e) = 0;
  virtual void OnElement(const CPE_C_Curve* e) = 0;
  virtual void OnElement(const CPE_V_Curve* e) = 0;
  virtual void OnElement(const CPE_Y_Curve* e) = 0;
  virtual void OnElement(const CPE_Closer* e) = 0;

 protected:
  // Protected and not virtual: a visitor cannot be deleted through a base pointer, only as its
  // concrete type.
  ~BaseVectorVisitor() = default;
};

// Builds a transformed copy of a path. Nested subpaths are flattened, a
// closed one ending with a closer; a rectangle becomes its four mapped corners.
class TransformVectorVisitor : public BaseVectorVisitor {
 public:
  // The result exists from the start, so GetPathElement gives an empty subpath, not null, before
  // anything is visited.
  explicit TransformVectorVisitor(const Math::Matrix& m) : m_Matrix(m), m_Result(new CPE_Subpath()) {}
  virtual ~TransformVectorVisitor() { delete m_Result; }
  // A copy would share m_Result and delete it a second time.
  TransformVectorVisitor(const TransformVectorVisitor&) = delete;
  TransformVectorVisitor& operator=(const TransformVectorVisitor&) = delete;

  void OnElement(const CPE_Subpath* e) override;
  void OnElement(const CPE_Move* e) override;
  void OnElement(const CPE_Line* e) override;
  // A rotated or skewed rectangle can no longer be written as a corner with width and height,
  // hence the separate corners.
  void OnElement(const CPE_Rect* e) override;
  void OnElement(const CPE_C_Curve* e) override;
  void OnElement(const CPE_V_Curve* e) override;
  void OnElement(const CPE_Y_Curve* e) override;
  void OnElement(const CPE_Closer* e) override;
  // The result still belongs to the visitor and goes with it; clone it to keep it longer.
  const CPE_Subpath* GetPathElement() const { return m_Result; }

 private:
  // Apply changes the point in place, so a local one is mapped and returned. Under a translation
  // by (50, 50), (10, 10) becomes (60, 60).
  Math::Point Map(float x, float y) const {
    Math::Point p(x, y);
    m_Matrix.Apply(p);
    return p;
  }
  Math::Matrix m_Matrix;
  CPE_Subpath* m_Result;
  int depth_ = 0;
};

enum PaintMode : int {
  PaintMode_None = 0, PaintMode_Stroke, PaintMode_CloseStroke, PaintMode_Fill, PaintMode_FillEvenOdd,
  PaintMode_FillStroke, PaintMode_FillStrokeEvenOdd, PaintMode_CloseFillStroke, PaintMode_CloseFillStrokeEvenOdd,
};

class VectorImage : public GraphicsObject {
 public:
  explicit VectorImage(const GraphicsParams& params) : GraphicsObject(params), m_Path(new CPE_Subpath()) {}
  ~VectorImage() override { delete m_Path; }
  // The image owns m_Path through a raw pointer, so copying is left to Clone.
  VectorImage(const VectorImage&) = delete;
  VectorImage& operator=(const VectorImage&) = delete;

  // The element is taken unless the path is closed.
  bool AddElement(CPath_Element* element);
  void AddMoveElement(float x, float y);
  void AddLineElement(float x, float y);
  void AddRectElement(float x, float y, float width, float height);
  void AddRectElement(const Math::Rectangle& r);
  void AddCCurveElement(float x1, float y1, float x2, float y2, float x3, float y3);
  void AddVCurveElement(float x2, float y2, float x3, float y3);
  void AddYCurveElement(float x1, float y1, float x3, float y3);
  void AddCloseElement();
  void Ellipse(float x, float y, float width, float height);
  void Ellipse(const Math::Rectangle& r);

  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) override;
  Math::Rectangle GetRect() const override;
  // Code walking the element tree switches on this value and then casts statically to VectorImage,
  // so the two must agree.
  int GetType() const override { return kElementVectorImage; }
  void Transform(const Math::Matrix& m);
  std::shared_ptr<VectorImage> Clone() const;
  bool operator==(const VectorImage& other) const;

  bool m_IsClip = false;
  bool m_EvenOddClip = false;
  // Owned and deleted by the destructor. Code that puts another path here must free the old one,
  // and must not leave null, since Add dereferences it.
  CPE_Subpath* m_Path;
  // With the default, PaintOperator gives "n", which ends the path without painting it.
  int m_PaintMode = PaintMode_None;

 private:
  // Ownership passes in either case: a refused element is deleted here, so a freshly allocated one
  // can be passed straight in. The caller is not told of a refusal, unlike with AddElement, which
  // returns a bool.
  void Add(CPath_Element* e) {
    if (!m_Path->Add_Element(e)) delete e;
  }
};

// The painting operator of a mode; "n" outside 1 to 8.
const char* PaintOperator(int mode);

}  // namespace Core
