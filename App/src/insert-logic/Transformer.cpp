/*
 * Keeps two matrices for one element, the committed one and the one a running operation proposes,
 * and turns a finished operation into a document command. StartOperation resets the proposal,
 * SetOperationTransform replaces it and EndOperation commits it if it differs. The element itself
 * is not touched until the command runs, so its quad on the page together with the inverse of the
 * committed matrix yields its shape in its own space. That holds only while the committed matrix
 * matches the element, which is why UpdateTransform reads it again.
 */
#include "Transformer.h"

#include <cmath>

#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace BL {

namespace {

constexpr const char kSourceFile[] = __FILE__;

const uint32_t kChangeMatrix = insert::AtomOf("ChangeElementMatrix");
const uint32_t kDeleteElement = insert::AtomOf("DeleteElement");
const uint32_t kTransformAtom = insert::AtomOf(kTransformType);

// A quotient whose divisor is zero: 0 rather than a value that is no number.
float Quotient(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

// Corners run top left, top right, bottom left, bottom right, so the first and last are opposite
// each other, as are the middle two.
SL::Quad CornersOf(const SL::RectF& r) {
  return SL::Quad(SL::PointF(r.Left(), r.Top()), SL::PointF(r.Right(), r.Top()), SL::PointF(r.Left(), r.Bottom()),
                  SL::PointF(r.Right(), r.Bottom()));
}

SL::PointF Midpoint(const SL::PointF& a, const SL::PointF& b) {
  return SL::PointF(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f);
}

}  // namespace

// The length of (a, b) is scaleX and its direction the rotation; scaleY is the determinant divided
// by scaleX. For (0, 2, -3, 0) this gives scaleX 2, a quarter turn and scaleY 3. A mirrored matrix
// keeps a positive scaleX and gets a negative scaleY. An all-zero matrix gives zeros throughout.
_Transform2D _MatrixDecompose(const SL::Matrix& m) {
  _Transform2D t{};
  t.scaleX = std::sqrt(m.a * m.a + m.b * m.b);
  const float a = Quotient(m.a, t.scaleX);
  const float b = Quotient(m.b, t.scaleX);
  t.rotation = std::atan2(b, a);
  t.scaleY = a * m.d - b * m.c;
  t.skew = Quotient((a + b) * ((m.c + m.d) - (a - b) * t.scaleY), t.scaleY);
  t.translateX = m.h;
  t.translateY = m.v;
  return t;
}

SL::Matrix _MatrixCompose(const _Transform2D& t) {
  const double r = double(t.rotation);
  const float c = float(std::cos(r));
  const float s = float(std::sin(r));
  // The leftmost factor applies first. Translation comes last, so it is neither scaled nor turned.
  return SL::Matrix(t.scaleX, 0, 0, t.scaleY, 0, 0) * SL::Matrix(c, s, -s, c, 0, 0) *
         SL::Matrix(1, 0, 0, 1, t.translateX, t.translateY);
}

Transformer::Transformer(insert::Ptr<BLDocument> document, uint32_t pageIndex, insert::ElementRef element,
                         insert::Ptr<BLSnapData> snapData)
    : document_(std::move(document)),
      pageIndex_(pageIndex),
      element_(std::move(element)),
      snapData_(std::move(snapData)) {
  // Tests the member, because the parameter has already been moved from.
  if (!document_) throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "Transformer", kSourceFile, __LINE__);
  page_ = insert::PageOf(document_, pageIndex_);
  committed_ = insert::MatrixOf(element_.get());
  operation_ = committed_;
}

SL::RectF Transformer::GetBBox() const {
  const insert::ContentRef content = page_.GetContent();
  return insert::BoxOf(element_.get());
}

SL::Quad Transformer::ElementQuad() const {
  SLQuad quad{};
  if (!element_ || ZUVI_READ(PDEElementGetQuad)(element_.get(), &quad) != 0) return SL::Quad();
  return SL::Quad(quad);
}

SL::Quad Transformer::GetBounds() const { return ElementQuad(); }

// Takes the committed matrix out of the page quad. With matrix (200, 0, 0, 100, 50, 30) and a quad
// from (50, 30) to (250, 130), the result is the unit square.
SL::RectF Transformer::GetUserSpaceRect() const {
  return insert::BoundsOf(insert::InverseOrIdentity(committed_).MapQuad(ElementQuad()));
}

SL::Quad Transformer::GetOperationBounds() const {
  return operation_.MapQuad(insert::InverseOrIdentity(committed_).MapQuad(ElementQuad()));
}

void Transformer::UpdateTransform() {
  if (IsPerformingOperation()) return;
  committed_ = insert::MatrixOf(element_.get());
  operation_ = committed_;
}

void Transformer::StartOperation(TransformType type) {
  operationType_ = type;
  // Starting from the committed matrix means that an operation ended without a proposal changes
  // nothing.
  operation_ = committed_;
}

void Transformer::SetOperationTransform(const SL::Matrix& matrix) {
  const SL::Quad outline = matrix.MapQuad(CornersOf(GetUserSpaceRect()));
  const SL::PointF shift = insert::ShiftOntoCropBox(outline, page_.GetCropBox());
  operation_ = matrix;
  // Multiplied on the right, the shift applies after the matrix and so is in page units. The
  // stored proposal can therefore differ from the argument.
  if (shift.x != 0 || shift.y != 0) operation_ = matrix * SL::Matrix(1, 0, 0, 1, shift.x, shift.y);
  changed_();
}

// Expects committed_ to hold the new matrix already, since the record is filled from it; the
// caller saves the old one beforehand.
void Transformer::Commit(const SL::Matrix& previous) {
  ChangeElementMatrixParams record{document_, pageIndex_, element_, committed_};
  try {
    document_->Do(kChangeMatrix, &record, nullptr);
  } catch (...) {
    // The element kept its matrix: so does the committed one, or the next
    // operation would start from a placement the page does not have.
    committed_ = previous;
    throw;
  }
}

void Transformer::EndOperation() {
  snapInfo_.reset();
  // An unchanged matrix runs no command, so a mere click adds no undo step.
  if (committed_ != operation_) {
    const SL::Matrix previous = committed_;
    committed_ = operation_;
    Commit(previous);
    changed_();
  }
  // Reset after the signal, so listeners still see the operation running, with both matrices
  // already equal.
  operationType_ = kTransformNone;
}

// The centre of the element as it stands on the page, not of the proposal, so it stays put while a
// rotation is being dragged.
SL::PointF Transformer::GetRotationOrigin() const {
  const SL::Quad q = ElementQuad();
  return Midpoint(Midpoint(q.p1, q.p4), Midpoint(q.p2, q.p3));
}

// Maps the point into the element's own space, where a turned element is an upright rectangle
// again. With the matrix (200, 0, 0, 100, 50, 30), point (150, 80) becomes (0.5, 0.5) and hits the
// unit square. Edges count as hits; a matrix without an inverse is never hit.
bool Transformer::HitTest(const SL::PointF& point) const {
  SL::Matrix inverse;
  if (!committed_.Invert(&inverse)) return false;
  const double x = double(inverse.a) * point.x + double(inverse.c) * point.y + inverse.h;
  const double y = double(inverse.b) * point.x + double(inverse.d) * point.y + inverse.v;
  const SL::RectF r = GetUserSpaceRect();
  const float px = float(x), py = float(y);
  return px >= r.Left() && px <= r.Right() && py >= r.Bottom() && py <= r.Top();
}

void Transformer::DeleteElement() {
  DeleteElementParams record{document_, pageIndex_, element_};
  document_->Do(kDeleteElement, &record, nullptr);
}

SL::PointF Transformer::GetPosition_PropertyTest() const {
  const SL::Matrix m = Current();
  return SL::PointF(m.h, m.v);
}

float Transformer::GetRotation_PropertyTest() const { return _MatrixDecompose(Current()).rotation; }

SL::PointF Transformer::GetScaling_PropertyTest() const {
  const _Transform2D t = _MatrixDecompose(Current());
  return SL::PointF(t.scaleX, t.scaleY);
}

// Sets the angle instead of adding to it and commits at once, without StartOperation or
// EndOperation. The turn is about the matrix's translation point, not about GetRotationOrigin.
void Transformer::SetRotation(float radians) {
  const SL::Matrix previous = committed_;
  _Transform2D t = _MatrixDecompose(committed_);
  t.rotation = radians;
  committed_ = _MatrixCompose(t);
  Commit(previous);
  changed_();
}

TransformerPtr TransformerOfSelection(BLSelection* selection) {
  if (!selection) return {};
  unsigned type = SL::kNoAtom;
  selection->GetType(&type);
  if (type != kTransformAtom) return {};
  void* data = nullptr;
  selection->GetSelectionData(&data);
  if (!data) return {};
  // Returns a shared copy, so the transformer stays alive even if the selection is replaced.
  return *static_cast<const TransformerPtr*>(data);
}

TransformerPtr TransformerOfView(BLDocumentView* view) {
  BLSelection* raw = nullptr;
  view->GetSelection(&raw);
  const auto selection = insert::Ptr<BLSelection>::Attach(raw);
  return TransformerOfSelection(selection.get());
}

}  // namespace BL
