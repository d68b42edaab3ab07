#include "GraphicEditObjectImpl.h"

#include <array>

#include "Transformer.h"
#include "bl/detail/CompositeEditObjectFactory.h"
#include "graphics/internal/Geometry.h"
#include "pdview/PageRenderService.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace {

using insert::AtomOf;
using insert::ElementRef;
using insert::Ptr;

constexpr const char kSourceFile[] = __FILE__;

struct Atoms {
  uint32_t transform = AtomOf("Transform");
  uint32_t compositeFactory = AtomOf("BLCompositeEditObjectFactory");
  uint32_t changeMatrix = AtomOf("ChangeElementMatrix");
  uint32_t deleteElement = AtomOf("DeleteElement");
  uint32_t artifact = AtomOf("Artifact");
  uint32_t type = AtomOf("Type");
  uint32_t pagination = AtomOf("Pagination");
  uint32_t subtype = AtomOf("Subtype");
  std::array<uint32_t, 5> furniture{AtomOf("Background"), AtomOf("Page numbering"), AtomOf("PageNumber"),
                                    AtomOf("Watermark"), AtomOf("Header")};
};
const Atoms& Names() {
  static const Atoms atoms;
  return atoms;
}
const bool kAtomsInterned = (Names(), true);

using ConfigRef = ZUVI::_Detail::WrapperBase<_PDOCConfigRec*, ZUVI::_Detail::PDOCConfigTraits>;
using GeometryRef = Ptr<GGeometry>;

// The painted area of a path (a stroked-only path widened by its line),
// or none.
GeometryRef PaintGeometryOf(_PDEElementRec* path) {
  const auto renderer = SP::GetServiceAs<PageRenderService>("PageRenderService");
  if (!renderer) return {};
  GGeometry* raw = nullptr;
  renderer->ConvertPathToPaintGeometry(path, &raw);
  return GeometryRef::Attach(raw);
}

bool GeometryHits(const GeometryRef& geometry, const SL::PointF& point) {
  bool inside = false;
  geometry->HitTest(&point, &inside);
  return inside;
}

// Hidden by the document's optional-content configuration; an element the
// configuration cannot answer for counts as visible.
bool Hidden(_PDOCConfigRec* config, _PDEElementRec* element) {
  if (!config) return false;
  uint8_t visible = 1;
  ZUVI_READ(PDOCConfigIsElementVisible)(config, element, &visible);
  return visible == 0;
}

// Page furniture: a marked-content group tagged Artifact, of Type
// Pagination and one of the furniture subtypes.
bool IsPaginationArtifact(_PDEElementRec* container) {
  const Atoms& names = Names();
  uint32_t tag = SL::kNoAtom;
  if (ZUVI_READ(PDEContainerGetTag)(container, &tag) != 0 || tag != names.artifact) return false;
  _PDEMarkedPropsRec* props = nullptr;
  if (ZUVI_READ(PDEContainerGetDict)(container, &props) != 0 || !props) return false;
  uint32_t type = SL::kNoAtom, subtype = SL::kNoAtom;
  ZUVI_READ(PDEMarkedPropsGetValue)(props, names.type, &type);
  ZUVI_READ(PDEMarkedPropsGetValue)(props, names.subtype, &subtype);
  ZUVI_WRITE(PDEDestroyMarkedProps)(props);
  if (type != names.pagination) return false;
  for (const uint32_t kind : names.furniture) {
    if (kind == subtype) return true;
  }
  return false;
}

ConfigRef ConfigOf(BLDocument* document) {
  _PDOCConfigRec* raw = nullptr;
  document->GetOCConfig(&raw);
  return ConfigRef(raw, true);
}

ConfigRef DocConfigOf(BLDocument* document) {
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  _PDOCConfigRec* raw = nullptr;
  if (doc) ZUVI_DOC(PDDocGetOCConfig)(doc, &raw);
  return ConfigRef(raw, true);
}

int32_t Fill(BLDocument* document, uint32_t page, _PDEContentRec* content, BLCompositeEditObject* composite) {
  const ConfigRef config = DocConfigOf(document);
  int32_t count = 0;
  if (const int32_t code = ZUVI_READ(PDEContentGetNumElements)(content, &count)) return code;
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* raw = nullptr;
    if (const int32_t code = ZUVI_READ(PDEContentGetElement)(content, i, &raw)) return code;
    const ElementRef element(raw, true);
    PDEElementType type = PDEElementOther;
    if (const int32_t code = ZUVI_READ(PDEElementGetType)(element.get(), &type)) return code;
    switch (type) {
      case PDEElementXObject:
        if (Hidden(config.get(), element.get())) break;
        [[fallthrough]];
      case PDEElementPath:
      case PDEElementInlineImage:
      case PDEElementShading:
        composite->Push(insert::CreateGraphicsEditObject(Ptr<BLDocument>(document), page, element).get());
        break;
      case PDEElementContainer: {
        if (IsPaginationArtifact(element.get()) || Hidden(config.get(), element.get())) break;
        _PDEContentRec* inner = nullptr;
        if (const int32_t code = ZUVI_READ(PDEContainerGetContent)(element.get(), &inner)) return code;
        const insert::ContentRef held(inner, true);
        if (const int32_t code = Fill(document, page, held.get(), composite)) return code;
        break;
      }
      default:
        break;
    }
  }
  return SOResult::kOk;
}

}  // namespace

namespace impl {

GraphicEditObject::GraphicEditObject(Ptr<BLDocument> document, uint32_t pageIndex, ElementRef element)
    : EditObject(std::move(document), pageIndex), element_(std::move(element)) {}

uint32_t GraphicEditObject::GetObjectType() const { return Names().transform; }

bool GraphicEditObject::HitTest(const SL::PointF& point) const {
  PDEElementType type = PDEElementOther;
  ZUVI_READ(PDEElementGetType)(element_.get(), &type);
  if (type == PDEElementPath) {
    if (const GeometryRef geometry = PaintGeometryOf(element_.get())) return GeometryHits(geometry, point);
  }
  return GetBounds().Contains(point);
}

bool GraphicEditObject::HitTest(const SL::RectF& rect) const { return GetBounds().HasIntersection(rect); }

SL::RectF GraphicEditObject::GetObjectSpaceRect() const {
  SLQuad quad{};
  insert::Check(ZUVI_READ(PDEElementGetQuad)(element_.get(), &quad), "GetObjectSpaceRect", kSourceFile, __LINE__);
  return insert::BoundsOf(insert::InverseOrIdentity(GetCTM()).MapQuad(SL::Quad(quad)));
}

SL::Matrix GraphicEditObject::GetCTM() const {
  SLMatrix m{1, 0, 0, 1, 0, 0};
  insert::Check(ZUVI_READ(PDEElementGetMatrix)(element_.get(), &m), "GetCTM", kSourceFile, __LINE__);
  return SL::Matrix(m);
}

void GraphicEditObject::ApplyEdit() {
  ChangeElementMatrixParams record{GetDocument(), GetPageIndex(), element_, GetEditCTM()};
  GetDocument()->Do(Names().changeMatrix, &record, nullptr);
}

void GraphicEditObject::Delete() {
  DeleteElementParams record{GetDocument(), GetPageIndex(), element_};
  GetDocument()->Do(Names().deleteElement, &record, nullptr);
}

bool GraphicEditObject::CompareInternals(const std::shared_ptr<edit::EditObject>& other) const {
  if (!other) return false;
  const ElementRef theirs = other->GetPDEElement();
  return ZUVI_READ(PDEElementEqual)(element_.get(), theirs.get());
}

}  // namespace impl

namespace insert {

BLGraphicsEditObjectImpl::BLGraphicsEditObjectImpl(Ptr<BLDocument> document, uint32_t pageIndex, ElementRef element)
    : object_(std::make_shared<impl::GraphicEditObject>(std::move(document), pageIndex, std::move(element))) {}

int32_t BLGraphicsEditObjectImpl::GetDoc(BLDocument** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!object_) return SOResult::kFailed;
  *out = Ptr<BLDocument>(object_->GetDocument()).Detach();
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::GetPageIndex(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!object_) return SOResult::kFailed;
  *out = object_->GetPageIndex();
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::GetObjectType(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!object_) return SOResult::kFailed;
  *out = object_->GetObjectType();
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::IsEqual(EditCoreObject* other, bool* out) {
  if (!other || !out) return SOResult::kInvalidArgument;
  if (!object_) return SOResult::kFailed;
  // The data of another module's object is of another class: only an
  // object of this type is read as a graphic edit object.
  unsigned type = BL::kNoValue;
  other->GetObjectType(&type);
  if (type != object_->GetObjectType()) {
    *out = false;
    return SOResult::kOk;
  }
  const void* data = nullptr;
  other->GetData(&data);
  if (!data) return SOResult::kFailed;
  const auto theirs = *static_cast<const std::shared_ptr<edit::EditObject>*>(data);
  *out = theirs && object_->IsEqual(theirs);
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::HitTestPoint(const SLPointF* point, bool* out) {
  if (!point || !out) return SOResult::kInvalidArgument;
  if (!object_) return SOResult::kFailed;
  *out = object_->HitTest(SL::PointF(*point));
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::HitTestRect(const SLRectF* rect, bool* out) {
  if (!rect || !out) return SOResult::kInvalidArgument;
  if (!object_) return SOResult::kFailed;
  *out = object_->HitTest(SL::RectF(*rect));
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::GetObjectSpaceRect(SLRectF* out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!object_) return SOResult::kFailed;
  *out = object_->GetObjectSpaceRect();
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::GetCTM(SLMatrix* out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!object_) return SOResult::kFailed;
  *out = object_->GetCTM();
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::GetBounds(SLQuad* out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!object_) return SOResult::kFailed;
  *out = object_->GetBounds();
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::SetEditCTM(const SLMatrix* matrix, bool* corrected) {
  if (!matrix || !corrected) return SOResult::kInvalidArgument;
  if (!object_) return SOResult::kFailed;
  *corrected = object_->SetEditCTM(SL::Matrix(*matrix));
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::GetEditBounds(SLQuad* out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!object_) return SOResult::kFailed;
  *out = object_->GetEditBounds();
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::ApplyEdit() {
  if (!object_) return SOResult::kFailed;
  object_->ApplyEdit();
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::Delete() {
  if (!object_) return SOResult::kFailed;
  object_->Delete();
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::GetData(const void** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!object_) return SOResult::kFailed;
  *out = &object_;
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectImpl::GetPDEElement(_PDEElementRec** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!object_) return SOResult::kFailed;
  *out = ZUVI_READ(PDEElementAcquire)(object_->GetPDEElement().get());
  return SOResult::kOk;
}

int32_t BLGraphicsEditObjectFactoryImpl::CreateEditObject(BLDocument* document, unsigned page,
                                                          _PDEElementRec* element, EditCoreObject** out) {
  if (!document || !element || !out || page == kNoPage) return SOResult::kInvalidArgument;
  const ConfigRef config = ConfigOf(document);
  PDEElementType type = PDEElementOther;
  if (const int32_t code = ZUVI_READ(PDEElementGetType)(element, &type)) return code;
  switch (type) {
    case PDEElementXObject:
      if (Hidden(config.get(), element)) return SOResult::kOk;
      [[fallthrough]];
    case PDEElementPath:
    case PDEElementInlineImage:
    case PDEElementShading:
      *out = CreateGraphicsEditObject(Ptr<BLDocument>(document), page, ElementRef(element, false)).Detach();
      return SOResult::kOk;
    default:
      *out = nullptr;
      return SOResult::kOk;
  }
}

int32_t BLGraphicsEditObjectFactoryImpl::CreateEditObjectByPagePoint(BLDocument* document, unsigned page,
                                                                     _PDEElementRec* element, const SLPointF* point,
                                                                     EditCoreObject** out) {
  if (!document || !element || !point || !out || page == kNoPage) return SOResult::kInvalidArgument;
  const ConfigRef config = ConfigOf(document);
  PDEElementType type = PDEElementOther;
  if (const int32_t code = ZUVI_READ(PDEElementGetType)(element, &type)) return code;
  bool hit = false;
  uint8_t inBox = 0;
  switch (type) {
    case PDEElementPath: {
      if (const int32_t code = ZUVI_READ(PDEElementHitTest)(element, point, &inBox)) return code;
      if (!inBox) break;
      if (const GeometryRef geometry = PaintGeometryOf(element)) hit = GeometryHits(geometry, SL::PointF(*point));
      break;
    }
    case PDEElementXObject:
      if (Hidden(config.get(), element)) break;
      [[fallthrough]];
    case PDEElementInlineImage:
    case PDEElementShading:
      if (const int32_t code = ZUVI_READ(PDEElementHitTest)(element, point, &inBox)) return code;
      hit = inBox != 0;
      break;
    default:
      break;
  }
  *out = hit ? CreateGraphicsEditObject(Ptr<BLDocument>(document), page, ElementRef(element, false)).Detach()
             : nullptr;
  return SOResult::kOk;
}

Ptr<BLCompositeEditObject> NewComposite() {
  const auto factory = Ptr<BLCompositeEditObjectFactory>(
      static_cast<BLCompositeEditObjectFactory*>(SP::GetService(Names().compositeFactory).get()));
  if (!factory) return {};
  BLCompositeEditObject* raw = nullptr;
  factory->NewCompositeEditObject(&raw);
  return Ptr<BLCompositeEditObject>::Attach(raw);
}

int32_t BLCompositeEditObjectFactoryItemGraphicsImpl::CreateCompositeEditObjectForPage(BLDocument* document,
                                                                                       unsigned page,
                                                                                       BLCompositeEditObject** out) {
  if (!document || !out || page == kNoPage) return SOResult::kInvalidArgument;
  const auto composite = NewComposite();
  if (!composite) return SOResult::kFailed;
  const ZUVI::Page handle = PageOf(Ptr<BLDocument>(document), page);
  if (!handle) return SOResult::kFailed;
  const ContentRef content = handle.GetContent();
  if (!content) return SOResult::kFailed;
  if (const int32_t code = Fill(document, page, content.get(), composite.get())) return code;
  *out = Ptr<BLCompositeEditObject>(composite).Detach();
  return SOResult::kOk;
}

int32_t BLCompositeEditObjectFactoryItemGraphicsImpl::GetSelectedObjectsOnPage(BLDocumentView* view, unsigned page,
                                                                               BLCompositeEditObject** out) {
  if (!view || !out || page == kNoPage) return SOResult::kInvalidArgument;
  const BL::TransformerPtr transformer = BL::TransformerOfView(view);
  if (!transformer) return SOResult::kFailed;
  if (transformer->GetPageIndex() != page) return SOResult::kOk;
  BLDocument* rawDocument = nullptr;
  view->GetDocument(&rawDocument);
  const auto document = Ptr<BLDocument>::Attach(rawDocument);
  if (!document) return SOResult::kFailed;
  const auto composite = NewComposite();
  if (!composite) return SOResult::kFailed;
  composite->Push(CreateGraphicsEditObject(document, page, transformer->GetElement()).get());
  *out = Ptr<BLCompositeEditObject>(composite).Detach();
  return SOResult::kOk;
}

Ptr<EditCoreObject> CreateGraphicsEditObject(Ptr<BLDocument> document, uint32_t pageIndex, ElementRef element) {
  auto made = BLGraphicsEditObjectImpl::CreateInstance(std::move(document), pageIndex, std::move(element));
  return Ptr<EditCoreObject>::Attach(static_cast<EditCoreObject*>(made.Detach()));
}

Ptr<EditCoreObjectFactory> CreateBLGraphicsEditObjectFactory() {
  auto made = BLGraphicsEditObjectFactoryImpl::CreateInstance();
  return Ptr<EditCoreObjectFactory>::Attach(static_cast<EditCoreObjectFactory*>(made.Detach()));
}

Ptr<BLCompositeEditObjectFactoryItem> CreateBLCompositeEditObjectFactoryItemGraphics() {
  auto made = BLCompositeEditObjectFactoryItemGraphicsImpl::CreateInstance();
  return Ptr<BLCompositeEditObjectFactoryItem>::Attach(static_cast<BLCompositeEditObjectFactoryItem*>(made.Detach()));
}

}  // namespace insert
