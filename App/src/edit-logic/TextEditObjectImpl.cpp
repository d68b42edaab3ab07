/*
 * Maps a text block's position, size, angle and mirroring to a matrix and back, and builds the
 * edit object on that pair. TextEditObject reads ctm_ from the document when it is made;
 * SetEditCTM parks a proposed placement in edit_, which changes nothing in the document until
 * ApplyEdit sends it as a command and rereads ctm_. BLTextEditObjectImpl wraps one shared
 * TextEditObject for the framework, mostly checking pointers and forwarding. The factory and the
 * two CreateTextEditObject functions produce such wrappers from a point, a character or a block.
 */
#include "TextEditObjectImpl.h"

#include <cmath>

#include "ZUVI/Wrappers.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"

namespace impl {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr const char kSourceFile[] = __FILE__;
constexpr bool kScaleContent = true;

void Check(int32_t code, const char* function, uint32_t line) {
  if (code != 0) throw ServiceObjectException(code, L"", function, kSourceFile, line);
}

using SL::AtomOf;

ZUVI::Page PageOf(const Ptr<BLDocument>& document, uint32_t index) {
  _PDPageRec* raw = nullptr;
  if (document) document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

}  // namespace

// The first axis is the block's width turned by the angle, the second its height at right angles
// to it, flipped when reflected. Example: x 100, y 700, width 200, height 50, angle 0 gives (200,
// 0, 0, 50, 100, 700), which takes the unit corner (1, -1) to (300, 650).
SL::Matrix _TextBlockTransformToMatrix(const _TextBlockTransform& t) {
  const double cosine = float(std::cos(double(t.angle)));
  const double sine = float(std::sin(double(t.angle)));
  const double s = t.reflected ? -1.0 : 1.0;
  return SL::Matrix(float(t.width * cosine), float(t.width * sine), float(-s * t.height * sine),
                    float(s * t.height * cosine), t.x, t.y);
}

// Undoes _TextBlockTransformToMatrix. A placement has no room for shear, so the part of the second
// axis that runs along the first is dropped.
_TextBlockTransform _MatrixToTextBlockTransform(const SL::Matrix& m) {
  _TextBlockTransform t{};
  t.width = std::sqrt(m.a * m.a + m.b * m.b);
  // A block without width has no direction: upright, and its height is the
  // length of the other axis.
  const float ca = t.width > 0 ? m.a / t.width : 1.0f;
  const float sa = t.width > 0 ? m.b / t.width : 0.0f;
  t.angle = std::atan2(sa, ca);
  // Signed length of the second axis across the first; below zero means mirrored. Example: (-200,
  // 0, 0, 50) has width 200 and direction (-1, 0), so h is -50: a half turn, reflected, height 50.
  const float h = ca * m.d - sa * m.c;
  t.reflected = h < 0;
  t.height = t.reflected ? -h : h;
  t.x = m.h;
  t.y = m.v;
  return t;
}

// pageHandle_ is built from document_, not from the parameter, which has been moved from by then.
// This needs document_ to stay declared before pageHandle_ in the class, as members are
// initialised in that order. The document must not be null. The block's first character becomes
// the active one.
TextEditObject::TextEditObject(Ptr<BLDocument> document, uint32_t page, _PDETextBlockRec* block)
    : document_(std::move(document)), page_(page), pageHandle_(PageOf(document_, page)), block_(block, false) {
  _PDDocRec* doc = nullptr;
  document_->GetPDDoc(&doc);
  _PDECharIteratorRec* raw = nullptr;
  const int32_t code = ZUVI_READ(PDETextBlockGetCharBegin)(doc, int32_t(page), block, &raw);
  active_ = ZUVI::CharIterator(raw, true);
  Check(code, "TextEditObject", __LINE__);
  UpdateCTM();
}

// The block is found from the character, but the page number is taken as given: it must be the
// page the character is on, because ApplyEdit looks the block up there.
TextEditObject::TextEditObject(Ptr<BLDocument> document, uint32_t page, const ZUVI::CharIterator& character)
    : document_(std::move(document)), page_(page), pageHandle_(PageOf(document_, page)), active_(character) {
  _PDETextBlockRec* raw = nullptr;
  const int32_t code = ZUVI_READ(PDECharIteratorGetTextBlock)(character.getHandle(), &raw);
  block_ = TextBlockHolder(raw, true);
  Check(code, "TextEditObject", __LINE__);
  UpdateCTM();
}

uint32_t TextEditObject::GetObjectType() const {
  static const uint32_t atom = AtomOf(BL::kTextEditType);
  return atom;
}

// The unit frame hangs below its origin, so (0, 0) is the top-left corner and (1, -1) the
// bottom-right; corners go row by row, not round the edge. ctm_ is used here, so bounds and hit
// tests ignore a pending edit matrix until it is applied.
SL::Quad TextEditObject::GetBounds() const {
  const SL::Quad unit(SL::PointF(0, 0), SL::PointF(1, 0), SL::PointF(0, -1), SL::PointF(1, -1));
  return ctm_.MapQuad(unit);
}

bool TextEditObject::HitTest(const SL::PointF& point) const { return GetBounds().Contains(point); }
bool TextEditObject::HitTest(const SL::RectF& rect) const { return GetBounds().HasIntersection(rect); }

// The reads all finish before ctm_ is assigned, so a failing one throws and leaves the earlier
// matrix in place.
void TextEditObject::UpdateCTM() {
  _TextBlockTransform t{};
  SLPointF position{0, 0};
  uint8_t reflected = 0;
  Check(ZUVI_READ(PDETextBlockGetPosition)(block_.get(), &position), "UpdateCTM", __LINE__);
  Check(ZUVI_READ(PDETextBlockGetSize)(block_.get(), &t.width, &t.height), "UpdateCTM", __LINE__);
  Check(ZUVI_READ(PDETextBlockGetRotate)(block_.get(), &t.angle), "UpdateCTM", __LINE__);
  Check(ZUVI_READ(PDETextBlockIsReflected)(block_.get(), &reflected), "UpdateCTM", __LINE__);
  t.x = position.x;
  t.y = position.y;
  t.reflected = reflected != 0;
  ctm_ = _TextBlockTransformToMatrix(t);
}

void TextEditObject::ApplyEdit() {
  // The index is looked up at each commit, since adding or removing blocks can shift it.
  int32_t index = -1;
  if (ZUVI_READ(PDPageGetTextBlockIndex)(pageHandle_.get(), block_.get(), &index) != 0 || index < 0) return;
  const _TextBlockTransform t = _MatrixToTextBlockTransform(edit_);
  TransformTextBlockData record{document_, page_, uint32_t(index), t.x, t.y, t.angle, t.width, t.height,
                                kScaleContent, t.reflected};
  static const uint32_t command = AtomOf("TransformTextBlock");
  document_->Do(command, &record, nullptr);
  // Rereads what the document now holds, which can differ from edit_, for instance by the dropped
  // shear.
  UpdateCTM();
}

void TextEditObject::Delete() {
  DeleteTextBlockParams record{document_, page_, TextBlockHolder(block_.get(), false)};
  static const uint32_t command = AtomOf("DeleteTextBlock");
  document_->Do(command, &record, nullptr);
}

_PDEElementRec* TextEditObject::GetPDEElement() const {
  _PDEElementRec* element = nullptr;
  if (ZUVI_READ(PDETextBlockCreateTextElement)(block_.get(), &element) != 0) return nullptr;
  return element;
}

// Asks the model whether the blocks are the same, as two lookups of one block may give different
// handles.
bool TextEditObject::CompareInternals(const TextEditObject& other) const {
  return ZUVI_READ(PDETextBlockEqual)(block_.get(), other.block_.get());
}

void TextEditObject::SetActiveChar(const ZUVI::CharIterator& character) {
  _PDETextBlockRec* raw = nullptr;
  const int32_t code = ZUVI_READ(PDECharIteratorGetTextBlock)(character.getHandle(), &raw);
  const TextBlockHolder block(raw, true);
  Check(code, "SetActiveChar", __LINE__);
  if (ZUVI_READ(PDETextBlockEqual)(block.get(), block_.get())) active_ = character;
}

}  // namespace impl

namespace edit_logic {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr uint32_t kNoPage = 0xFFFFFFFFu;

Ptr<EditCoreObject> Wrap(std::shared_ptr<impl::TextEditObject> object) {
  auto made = BLTextEditObjectImpl::CreateInstance(std::move(object));
  return Ptr<EditCoreObject>::Attach(static_cast<EditCoreObject*>(made.Detach()));
}

}  // namespace

// The temporary pointer holds a reference of its own and Detach passes it to the caller, who has
// to release it.
int32_t BLTextEditObjectImpl::GetDoc(BLDocument** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Ptr<BLDocument>(object_->Document()).Detach();
  return SOResult::kOk;
}

int32_t BLTextEditObjectImpl::GetPageIndex(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = object_->PageIndex();
  return SOResult::kOk;
}

int32_t BLTextEditObjectImpl::GetObjectType(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = object_->GetObjectType();
  return SOResult::kOk;
}

// A mismatch is an answer, not an error: it returns kOk with false. The type has to be compared
// before GetData, because the cast below relies on the other object keeping a shared
// TextEditObject pointer behind that type.
int32_t BLTextEditObjectImpl::IsEqual(EditCoreObject* other, bool* out) {
  if (!other || !out) return SOResult::kInvalidArgument;
  *out = false;
  unsigned type = kNoPage, page = kNoPage;
  other->GetObjectType(&type);
  other->GetPageIndex(&page);
  if (type != object_->GetObjectType() || page != object_->PageIndex()) return SOResult::kOk;
  BLDocument* rawDocument = nullptr;
  other->GetDoc(&rawDocument);
  const auto document = Ptr<BLDocument>::Attach(rawDocument);
  if (document.get() != object_->Document().get()) return SOResult::kOk;
  const void* data = nullptr;
  if (other->GetData(&data) != SOResult::kOk || !data) return SOResult::kOk;
  const auto& theirs = *static_cast<const std::shared_ptr<impl::TextEditObject>*>(data);
  *out = theirs && object_->CompareInternals(*theirs);
  return SOResult::kOk;
}

int32_t BLTextEditObjectImpl::HitTestPoint(const SLPointF* point, bool* out) {
  if (!point || !out) return SOResult::kInvalidArgument;
  *out = object_->HitTest(SL::PointF(*point));
  return SOResult::kOk;
}

int32_t BLTextEditObjectImpl::HitTestRect(const SLRectF* rect, bool* out) {
  if (!rect || !out) return SOResult::kInvalidArgument;
  *out = object_->HitTest(SL::RectF(*rect));
  return SOResult::kOk;
}

int32_t BLTextEditObjectImpl::GetObjectSpaceRect(SLRectF* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = object_->GetObjectSpaceRect();
  return SOResult::kOk;
}

int32_t BLTextEditObjectImpl::GetCTM(SLMatrix* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = object_->GetCTM();
  return SOResult::kOk;
}

int32_t BLTextEditObjectImpl::GetBounds(SLQuad* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = object_->GetBounds();
  return SOResult::kOk;
}

int32_t BLTextEditObjectImpl::SetEditCTM(const SLMatrix* matrix, bool* corrected) {
  if (!matrix) return SOResult::kInvalidArgument;
  object_->SetEditCTM(SL::Matrix(*matrix));
  if (corrected) *corrected = false;
  return SOResult::kOk;
}

int32_t BLTextEditObjectImpl::GetEditBounds(SLQuad* out) {
  if (!out) return SOResult::kInvalidArgument;
  const SL::Quad unit(SL::PointF(0, 0), SL::PointF(1, 0), SL::PointF(0, -1), SL::PointF(1, -1));
  *out = object_->GetEditCTM().MapQuad(unit);
  return SOResult::kOk;
}

// Answers kOk also when the block has left its page and nothing was sent; a failing reread in
// UpdateCTM is thrown.
int32_t BLTextEditObjectImpl::ApplyEdit() {
  object_->ApplyEdit();
  return SOResult::kOk;
}

int32_t BLTextEditObjectImpl::Delete() {
  object_->Delete();
  return SOResult::kOk;
}

// The address is that of a member, valid while this object lives. A caller who needs the block
// longer copies the shared pointer behind it.
int32_t BLTextEditObjectImpl::GetData(const void** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = &object_;
  return SOResult::kOk;
}

int32_t BLTextEditObjectImpl::GetPDEElement(_PDEElementRec** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = object_->GetPDEElement();
  return SOResult::kOk;
}

int32_t BLTextEditObjectFactoryImpl::CreateEditObject(BLDocument*, unsigned, _PDEElementRec*, EditCoreObject** out) {
  // Text blocks are not page elements of their own: they are made from
  // points on their text.
  if (!out) return SOResult::kInvalidArgument;
  return SOResult::kOk;
}

// A missing page or a point without text is no error: the result is kOk with a null object.
// Otherwise the caller owns the returned reference.
int32_t BLTextEditObjectFactoryImpl::CreateEditObjectByPagePoint(BLDocument* document, unsigned page,
                                                                 _PDEElementRec*, const SLPointF* point,
                                                                 EditCoreObject** out) {
  if (!document || !point || !out) return SOResult::kInvalidArgument;
  *out = nullptr;
  _PDPageRec* rawPage = nullptr;
  document->GetPage(page, &rawPage);
  const ZUVI::Page handle(rawPage, true);
  if (!handle) return SOResult::kOk;
  _PDECharIteratorRec* raw = nullptr;
  ZUVI_READ(PDECharIteratorAtPoint)(handle.get(), point, &raw);
  const ZUVI::CharIterator hit(raw, true);
  if (!hit) return SOResult::kOk;
  *out = CreateTextEditObject(Ptr<BLDocument>(document), page, hit).Detach();
  return SOResult::kOk;
}

Ptr<EditCoreObject> CreateTextEditObject(Ptr<BLDocument> document, uint32_t page, const ZUVI::CharIterator& at) {
  return Wrap(std::make_shared<impl::TextEditObject>(std::move(document), page, at));
}

Ptr<EditCoreObject> CreateTextEditObject(Ptr<BLDocument> document, uint32_t page, _PDETextBlockRec* block) {
  return Wrap(std::make_shared<impl::TextEditObject>(std::move(document), page, block));
}

}  // namespace edit_logic
