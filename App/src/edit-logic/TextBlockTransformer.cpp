/*
 * Keeps a block's placement as a matrix that carries the unit frame onto the page, and converts it
 * to and from position, size, angle and mirror. The constructor reads the stored placement into
 * current_. StartOperation copies that to operation_, SetOperationTransform replaces it while the
 * mouse drags, and EndOperation turns it back into numbers for the document's command. After
 * construction current_ changes solely through UpdateTransform, so a gesture that is not written
 * leaves it at the model's placement.
 */
#include "TextBlockTransformer.h"

#include <cmath>
#include <utility>

#include "ZUVI/Wrappers.h"
#include "support-proxy/atoms.h"

namespace BL {

namespace {

// The edit modules' page-artifact vocabulary, interned once with the unit.
const bool kArtifactAtomsInterned = [] {
  // The atoms are dropped; the loop runs for its effect of registering the names during static
  // initialisation.
  for (const char* name : {"Type", "Artifact", "Subtype", "Pagination", "Background", "PageNumber", "Page numbering",
                           "Watermark", "Header"}) {
    uint32_t atom = 0;
    SLGetAtomFromString(name, &atom);
  }
  return true;
}();

// A width or height below this cannot be laid out; a gesture that would
// leave one is not written back.
constexpr float kMinimumBlockExtent = 1.0f;

// Matrix products here apply the left factor first, so a chain reads in the order the steps happen
// to a point.
SL::Matrix Scale(float sx, float sy) { return SL::Matrix(sx, 0, 0, sy, 0, 0); }
SL::Matrix Translate(float dx, float dy) { return SL::Matrix(1, 0, 0, 1, dx, dy); }
SL::Matrix Rotate(float angle) {
  const float c = float(std::cos(double(angle)));
  const float s = float(std::sin(double(angle)));
  return SL::Matrix(c, s, -s, c, 0, 0);
}

// The second side runs to -1 because page y grows upward: (0, 0) is the top-left corner and the
// block hangs below it.
const SL::Quad& UnitFrame() {
  static const SL::Quad unit(SL::PointF(0, 0), SL::PointF(1, 0), SL::PointF(0, -1), SL::PointF(1, -1));
  return unit;
}

SL::PointF Midpoint(const SL::PointF& a, const SL::PointF& b) {
  return SL::PointF(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f);
}

ZUVI::Page PageOf(const SODetails::BasicServiceObjectPtr<BLDocument>& document, uint32_t index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

}  // namespace

SL::Matrix _TextBlockTransformToMatrix(const _TextBlockTransform& t) {
  // Margins go on before mirror and rotation, so the text area's own corner is the pivot and lands
  // on (x, y). A 100 by 20 text area gives a frame from (-5, 2) to (105, -22).
  SL::Matrix m = Scale(t.width + 2 * kTextBlockFrameMarginX, t.height + 2 * kTextBlockFrameMarginY) *
                 Translate(-kTextBlockFrameMarginX, kTextBlockFrameMarginY);
  if (t.reflected) m = m * Scale(1, -1);
  return m * Rotate(t.angle) * Translate(t.x, t.y);
}

_TextBlockTransform _MatrixToTextBlockTransform(const SL::Matrix& m) {
  _TextBlockTransform t{};
  // (a, b) is the image of the frame's horizontal side: its length is the text width plus both
  // margins, its direction the angle. A zero length yields NaN, which EndOperation refuses to
  // write.
  const float length = std::sqrt(m.a * m.a + m.b * m.b);
  const float ca = m.a / length;
  const float sa = m.b / length;
  t.angle = std::atan2(sa, ca);
  // Turning the second row back by the angle leaves the signed frame height: 24 for a plain block
  // 20 high, -24 for a mirrored one.
  float k = ca * m.d - sa * m.c;
  t.reflected = k < 0;
  if (t.reflected) k = -k;
  t.width = length - 2 * kTextBlockFrameMarginX;
  t.height = k - 2 * kTextBlockFrameMarginY;
  // h and v place the frame's corner, not the text's, so the offset the margins cause is rebuilt
  // at (0, 0) and subtracted. Unrotated and unmirrored, that gives x = h + 5 and y = v - 2.
  const SL::Matrix origin = _TextBlockTransformToMatrix({0, 0, t.width, t.height, t.angle, t.reflected});
  t.x = m.h - origin.h;
  t.y = m.v - origin.v;
  return t;
}

SL::Quad _MapRectToQuad(const SL::Matrix& m, const SLRectF& r) {
  return SL::Quad(m.MapPoint(SL::PointF(r.x1, r.y1)), m.MapPoint(SL::PointF(r.x2, r.y1)),
                  m.MapPoint(SL::PointF(r.x1, r.y2)), m.MapPoint(SL::PointF(r.x2, r.y2)));
}

float _DistanceToEdge(const SL::PointF& a, const SL::PointF& b, const SL::PointF& p) {
  return p.DistanceToEdge(a, b);
}

TextBlockTransformer::TextBlockTransformer(SODetails::BasicServiceObjectPtr<BLDocument> document, uint32_t pageIndex,
                                           const TextBlockHolder& block)
    : document_(std::move(document)), pageIndex_(pageIndex), block_(block) {
  page_ = PageOf(document_, pageIndex_);
  UpdateTransform();
}

void TextBlockTransformer::UpdateTransform() {
  if (!block_) return;
  SLPointF position{0, 0};
  _TextBlockTransform t{};
  uint8_t reflected = 0;
  // Reads go into locals first, so a failure halfway leaves current_ whole.
  if (ZUVI_READ(PDETextBlockGetPosition)(block_.get(), &position) != 0 ||
      ZUVI_READ(PDETextBlockGetSize)(block_.get(), &t.width, &t.height) != 0 ||
      ZUVI_READ(PDETextBlockGetRotate)(block_.get(), &t.angle) != 0 ||
      ZUVI_READ(PDETextBlockIsReflected)(block_.get(), &reflected) != 0)
    return;
  t.x = position.x;
  t.y = position.y;
  t.reflected = reflected != 0;
  current_ = _TextBlockTransformToMatrix(t);
}

SL::RectF TextBlockTransformer::GetBBox() const { return current_.MapRect(GetUserSpaceRect()); }

void TextBlockTransformer::StartOperation(TransformType type) {
  type_ = type;
  // Starting from the stored placement lets a click without a drag compare equal in EndOperation,
  // which then writes no command.
  operation_ = current_;
}

void TextBlockTransformer::SetOperationTransform(const SL::Matrix& m) {
  const SL::RectF crop = page_ ? page_.GetCropBox() : SL::RectF();
  const SL::Quad q = m.MapQuad(UnitFrame());
  if (!page_ || q.HasIntersection(crop)) {
    operation_ = m;
    return;
  }
  const SLPointF corners[] = {q.p1, q.p2, q.p3, q.p4};
  const SL::RectF box(corners, 4);
  const float cl = crop.Left(), cr = crop.Right(), ct = crop.Top(), cb = crop.Bottom();
  const float rl = box.Left(), rr = box.Right(), rt = box.Top(), rb = box.Bottom();
  float dx = 0, dy = 0;
  // For a box wholly beside the crop: with a crop from 0 to 600 and a box from -150 to -50, dx is
  // 150 and the box moves to 0 to 100.
  if (cl > rr)
    dx = cl - rl;
  else if (rl > cr)
    dx = cr - rr;
  if (cb > rt)
    dy = cb - rb;
  else if (rb > ct)
    dy = ct - rt;
  // The bounding boxes overlap here although the quad misses the crop, as a rotated frame near a
  // page corner can.
  if (dx == 0 && dy == 0) {
    if (rl < cl)
      dx = cl - rl;
    else if (rr > cr)
      dx = cr - rr;
    if (rt > ct)
      dy = ct - rt;
    else if (rb < cb)
      dy = cb - rb;
  }
  operation_ = m * Translate(dx, dy);
}

void TextBlockTransformer::EndOperation() {
  snapInfo_ = nullptr;
  const TransformType type = type_;
  // The gesture ends whatever happens below, so that a refused or failing
  // write never leaves the tool believing a drag still runs.
  type_ = kTransformNone;
  if (current_ == operation_) return;
  int32_t index = -1;
  // The command names the block by its index on the page, so the index is looked up at the moment
  // of writing.
  if (ZUVI_READ(PDPageGetTextBlockIndex)(page_.get(), block_.get(), &index) != 0 || index < 0) return;
  const _TextBlockTransform t = _MatrixToTextBlockTransform(operation_);
  const bool drawable = std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.angle) &&
                        t.width >= kMinimumBlockExtent && t.height >= kMinimumBlockExtent &&
                        t.width <= kTextBlockMaximumExtent && t.height <= kTextBlockMaximumExtent;
  if (drawable && type >= kTransformMove && type <= kTransformResize) {
    TransformTextBlockData record{document_, pageIndex_, uint32_t(index), t.x, t.y, t.angle, t.width, t.height,
                                  type == kTransformScale, t.reflected};
    static const uint32_t command = [] {
      uint32_t atom = 0;
      SLGetAtomFromString("TransformTextBlock", &atom);
      return atom;
    }();
    document_->Do(command, &record, nullptr);
  }
  // Reads back what the model now holds, whether or not the command was sent.
  UpdateTransform();
}

SL::PointF TextBlockTransformer::GetRotationOrigin() const {
  const SL::Quad q = GetBounds();
  // p1-p4 and p2-p3 are the diagonals, so this is the centre. It comes from current_ and stays
  // fixed while a gesture runs.
  return Midpoint(Midpoint(q.p1, q.p4), Midpoint(q.p2, q.p3));
}

SL::Quad TextBlockTransformer::GetBounds() const { return _MapRectToQuad(current_, GetUserSpaceRect()); }
SL::Quad TextBlockTransformer::GetOperationBounds() const { return _MapRectToQuad(operation_, GetUserSpaceRect()); }

SL::Quad TextBlockTransformer::GetSnapOperationBounds() const {
  const _TextBlockTransform t = _MatrixToTextBlockTransform(operation_);
  SL::Matrix n = Scale(t.width, t.height);
  if (t.reflected) n = n * Scale(1, -1);
  n = n * Rotate(t.angle) * Translate(t.x, t.y);
  return _MapRectToQuad(n, GetUserSpaceRect());
}

bool TextBlockTransformer::HitTest(const SL::PointF& p) const {
  const SL::Quad q = GetBounds();
  // Points deep inside the frame miss; what counts is nearness to one of the four sides.
  const std::pair<SL::PointF, SL::PointF> edges[] = {{q.p1, q.p2}, {q.p3, q.p4}, {q.p1, q.p3}, {q.p2, q.p4}};
  for (const auto& [a, b] : edges)
    if (_DistanceToEdge(a, b, p) <= kTextBlockEdgeTolerance) return true;
  return false;
}

_TextBlockTransform TextBlockTransformer::Shown() const {
  return _MatrixToTextBlockTransform(IsPerformingOperation() ? operation_ : current_);
}

SL::PointF TextBlockTransformer::GetPosition_PropertyTest() const {
  const _TextBlockTransform t = Shown();
  return SL::PointF(t.x, t.y);
}

float TextBlockTransformer::GetRotation_PropertyTest() const { return Shown().angle; }

SL::PointF TextBlockTransformer::GetScaling_PropertyTest() const {
  const _TextBlockTransform t = Shown();
  return SL::PointF(t.width, t.height);
}

}  // namespace BL
