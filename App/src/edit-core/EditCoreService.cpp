/*
 * Routes selection requests to the service registered for an object's type and gathers the
 * rectangles that something on a page can snap to. Selecting and removing look the service up by
 * the type of the object itself; adding looks it up by the type of the present selection, because
 * that service must hand over what is already selected. When there is nothing to extend, adding
 * turns into a plain selection. The registry starts with edit-core's own service under the
 * multi-select type and is emptied when the cleaning-up notification arrives, after which lookups
 * find nothing.
 */
#include "EditCoreService.h"

#include <boost/make_shared.hpp>
#include <utility>
#include <vector>

#include "CompositeEditObject.h"
#include "SnapData.h"
#include "ZUVI/ZUVI.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "bl/detail/CompositeEditObjectFactory.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"

namespace {

using edit::Ptr;

// Snap collection works at zoom 1 and screen resolution, the space in
// which the rulers give their guide coordinates.
constexpr float kGuideZoom = 1.0f;
constexpr float kGuideResolution = 96.0f;

constexpr const char* kCleaningUp = "AppIsCleaningUp";
constexpr const char* kCompositeFactory = "BLCompositeEditObjectFactory";
constexpr const char* kCollectFunction = "_CollectSnapData";

using SL::AtomOf;

const uint32_t loadedCleaningUpAtom = AtomOf(kCleaningUp);

// Attach takes over the reference that the getter hands out, so nothing here has to release it.
// The result is null when the view gives no document, and callers test for that.
Ptr<BLDocument> DocumentOf(BLDocumentView* view) {
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

ZUVI::Page PageOf(const Ptr<BLDocument>& document, unsigned index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

// The preset makes an object that writes no type come back as kNoValue, which callers treat as a
// failure.
unsigned TypeOf(EditCoreObject* object) {
  unsigned type = BL::kNoValue;
  object->GetObjectType(&type);
  return type;
}

unsigned PageIndexOf(EditCoreObject* object) {
  unsigned page = BL::kNoValue;
  object->GetPageIndex(&page);
  return page;
}

// The rectangle a guide segment covers in page space.
SLRectF GuideRect(const SL::Matrix& toPage, const SL::PointF& from, const SL::PointF& to) {
  // Both ends are mapped and the rectangle is taken around them, so a guide that is horizontal on
  // the screen still comes out right on a page shown turned by 90 degrees, where it runs
  // vertically in page space.
  const SLPointF ends[2] = {toPage.MapPoint(from), toPage.MapPoint(to)};
  return SL::RectF(ends, 2);
}

std::vector<float> Guides(BLDocumentView* view, bool horizontal) {
  unsigned count = 0;
  if (horizontal) {
    view->GetNumHorzGuides(&count);
  } else {
    view->GetNumVertGuides(&count);
  }
  std::vector<float> coords(count, 0.0f);
  // With no guides the second call is left out, since data() of an empty vector may be null.
  if (count == 0) return coords;
  if (horizontal) {
    view->GetHorzGuideCoords(coords.data());
  } else {
    view->GetVertGuideCoords(coords.data());
  }
  return coords;
}

}  // namespace

namespace edit {

// Targets go in as annotations, page objects, page box and guides. The flag given to AddRect is
// true for guides and false for the rest. Failures are thrown, not returned, and the Collect
// methods of the service let them pass.
Ptr<BLSnapData> CollectPageSnapData(BLDocumentView* view, unsigned index, EditCoreObject* excludedObject,
                                    _PDAnnotRec* excludedAnnot) {
  auto snap = CreateSnapData();
  if (!snap) throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", kCollectFunction, __FILE__, __LINE__);
  const auto document = DocumentOf(view);
  if (!document) throw ServiceObjectException(SOResult::kFailed, L"Not initialized", kCollectFunction, __FILE__, __LINE__);
  const ZUVI::Page page = PageOf(document, index);

  int32_t annots = 0;
  ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &annots);
  for (int32_t i = 0; i < annots; ++i) {
    _PDAnnotRec* raw = nullptr;
    ZUVI_DOC(PDPageGetAnnot)(page.get(), i, &raw);
    const ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits> annot(raw, true);
    if (ZUVI_DOC(PDAnnotEqual)(excludedAnnot, annot.get())) continue;
    SLRectF rect{0.0f, 0.0f, 0.0f, 0.0f};
    ZUVI_DOC(PDAnnotGetRect)(annot.get(), &rect);
    snap->AddRect(&rect, false);
  }

  const auto factory = SP::GetServiceAs<BLCompositeEditObjectFactory>(kCompositeFactory);
  if (!factory) throw ServiceObjectException(SOResult::kFailed, L"Not initialized", kCollectFunction, __FILE__, __LINE__);
  BLCompositeEditObject* rawComposite = nullptr;
  factory->CreateCompositeEditObjectForPage(document.get(), index, &rawComposite);
  const auto composite = Ptr<BLCompositeEditObject>::Attach(rawComposite);
  unsigned count = 0;
  // A page without a composite is no error: the count stays 0 and the other targets are still
  // collected.
  if (composite) composite->GetCount(&count);
  for (unsigned i = 0; i < count; ++i) {
    EditCoreObject* rawObject = nullptr;
    composite->Get(i, &rawObject);
    const auto object = Ptr<EditCoreObject>::Attach(rawObject);
    if (!object) continue;
    if (excludedObject) {
      // Preset to false, so an object that gets no answer to the comparison stays a target.
      bool same = false;
      excludedObject->IsEqual(object.get(), &same);
      if (same) continue;
    }
    SLQuad bounds{};
    object->GetBounds(&bounds);
    // The bounds are four free corners, because an object may be turned, while snapping takes
    // upright rectangles. Corners (5,0), (10,5), (5,10) and (0,5) become the box from 0 to 10 in
    // both directions.
    const SLPointF corners[4] = {bounds.p1, bounds.p2, bounds.p3, bounds.p4};
    const SLRectF rect = SL::RectF(corners, 4);
    snap->AddRect(&rect, false);
  }

  const SL::RectF box = page.GetPageBox();
  snap->SetPageBox(&box);

  PDRotate rotation = 0;
  view->GetPagesRotation(&rotation);
  const SL::Matrix toDevice = page.GetPageToDevSpaceMatrix(kGuideZoom, rotation, kGuideResolution);
  SL::Matrix toPage;
  // Without an inverse the guides are mapped with a default matrix, not with whatever the failed
  // call left behind.
  if (!toDevice.Invert(&toPage)) toPage = SL::Matrix();
  const SL::RectF frame = toDevice.MapRect(box);
  // Needed to flip horizontal guides: their coordinate runs against the frame's y. With a height
  // of 800, a guide at 100 is placed at y 700. Vertical guides need no such flip.
  const float height = frame.Top() - frame.Bottom();
  for (const float c : Guides(view, true)) {
    const SLRectF rect = GuideRect(toPage, SL::PointF(frame.Left(), height - c), SL::PointF(frame.Right(), height - c));
    snap->AddRect(&rect, true);
  }
  for (const float c : Guides(view, false)) {
    const SLRectF rect = GuideRect(toPage, SL::PointF(c, frame.Bottom()), SL::PointF(c, frame.Top()));
    snap->AddRect(&rect, true);
  }
  return snap;
}

}  // namespace edit

// --- The edit service ---------------------------------------------------

EditCoreServiceImpl::EditCoreServiceImpl() {
  // An atom that could not be had when the constant was initialized is looked up once more, before
  // the responder is bound to it.
  uint32_t atom = loadedCleaningUpAtom;
  if (atom == SL::kNoAtom) atom = AtomOf(kCleaningUp);
  // The callback holds a bare this. The responder is a member declared after the registry, so it
  // is destroyed before the registry is.
  cleanUp_ = std::make_unique<ns::DirectResponder<>>(
      atom, [this](SODetails::BasicServiceObjectPtr<ServiceObject>, void*, bool*) { ClearRegistry(); });
  // Put in directly, so a later registration for the multi-select type gets kAlreadyPresent as
  // long as this entry stands.
  registry_[edit::MultiSelectAtom()] = Create_BLSelectEditObjectService_EditCore();
}

void EditCoreServiceImpl::ClearRegistry() {
  // Released once the registry is empty: a service's destruction may call
  // back into this one.
  std::map<uint32_t, Ptr<BLSelectEditObjectService>> released;
  released.swap(registry_);
}

// Registration refuses a missing service: an entry always holds one.
Ptr<BLSelectEditObjectService> EditCoreServiceImpl::Find(unsigned type) const {
  // Returns a counted pointer, not a reference into the map: the service outlives the caller's use
  // of it even if it is unregistered meanwhile.
  const auto found = registry_.find(type);
  return found == registry_.end() ? Ptr<BLSelectEditObjectService>() : found->second;
}

// The handler may be null, for callers that have no use for the tool, and is therefore not among
// the checked arguments.
int32_t EditCoreServiceImpl::SelectObject(BLDocumentView* view, EditCoreObject* object, bool keep,
                                          BLInputHandler** handler, bool* selected) {
  if (!view || !object || !selected) return SOResult::kInvalidArgument;
  // Before anything can fail: the old selection goes whatever follows.
  if (!keep) view->ResetSelection();
  const unsigned type = TypeOf(object);
  if (type == BL::kNoValue) return SOResult::kFailed;
  const auto service = Find(type);
  // A type without a service is a normal answer, "not selected", unlike an object without a type,
  // which is a failure.
  if (!service) {
    *selected = false;
    return SOResult::kOk;
  }
  // The caller's flag is written after the service has returned, so it keeps its old value if the
  // call throws.
  bool done = false;
  service->SelectObject(view, object, keep, handler, &done);
  *selected = done;
  return SOResult::kOk;
}

int32_t EditCoreServiceImpl::AddObjectToSelection(BLDocumentView* view, EditCoreObject* object,
                                                  BLInputHandler** handler, bool* selected) {
  if (!view || !object || !selected) return SOResult::kInvalidArgument;
  // This type belongs to the present selection, not to the object. For a multiple selection it
  // leads to the edit-core service further down.
  const auto [selection, type] = edit::SelectionOf(view);
  if (!selection) return SelectObject(view, object, false, handler, selected);
  if (type == BL::kNoValue) return SOResult::kFailed;
  const auto service = Find(type);
  if (!service) return SelectObject(view, object, false, handler, selected);
  BLCompositeEditObject* rawComposite = nullptr;
  service->ExtractSelectedCompositeEditObjects(view, object, &rawComposite);
  const auto composite = Ptr<BLCompositeEditObject>::Attach(rawComposite);
  // No composite means that the object cannot join. With a multiple selection on page 2 and an
  // object on page 5, the object replaces the selection.
  if (!composite) return SelectObject(view, object, false, handler, selected);

  // A transformer works on one page, and the object's page stands for the whole group. The
  // failures here and below return before the view's selection is reset.
  const unsigned page = PageIndexOf(object);
  if (page == BL::kNoValue) return SOResult::kFailed;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;

  // A fresh list, because the composite may be built over the old transformer's own list; the new
  // transformer must not share it.
  auto objects = MakeCompositeEditObjectData();
  BL::CopyFromCompositeToEditObjectStore(composite.get(), *objects, true);
  // A multiple selection snaps to its page box only.
  auto snap = CreateSnapData();
  if (snap) {
    const SL::RectF box = PageOf(document, page).GetPageBox();
    snap->SetPageBox(&box);
  }
  edit::MultiSelectTransformerPtr transformer =
      boost::make_shared<edit::MultiSelectTransformer>(document, page, objects, snap);
  view->ResetSelection();
  // The view gets the address of the shared pointer, not of the transformer. That pointer is a
  // local, so the address is good for the length of this call.
  view->SetSelectionAndTool(edit::MultiSelectAtom(), &transformer, handler);
  *selected = true;
  return SOResult::kOk;
}

int32_t EditCoreServiceImpl::RemoveObjectFromSelection(BLDocumentView* view, EditCoreObject* object) {
  if (!view || !object) return SOResult::kInvalidArgument;
  const unsigned type = TypeOf(object);
  if (type == BL::kNoValue) return SOResult::kFailed;
  const auto service = Find(type);
  if (!service) return SOResult::kOk;
  service->RemoveObjectFromSelection(view, object);
  return SOResult::kOk;
}

int32_t EditCoreServiceImpl::CollectSnapData(BLDocumentView* view, unsigned page, BLSnapData** out) {
  // Detach passes the reference on to the caller, who has to release it. If collecting throws, the
  // output is not written.
  if (!view || !out || page == BL::kNoValue) return SOResult::kInvalidArgument;
  *out = edit::CollectPageSnapData(view, page, nullptr, nullptr).Detach();
  return SOResult::kOk;
}

int32_t EditCoreServiceImpl::CollectObjectSnapData(BLDocumentView* view, EditCoreObject* object, BLSnapData** out) {
  if (!view || !object || !out) return SOResult::kInvalidArgument;
  // The page comes from the object, which is also left out of the targets; otherwise it would snap
  // to the place it is being moved from.
  const unsigned page = PageIndexOf(object);
  if (page == BL::kNoValue) return SOResult::kFailed;
  *out = edit::CollectPageSnapData(view, page, object, nullptr).Detach();
  return SOResult::kOk;
}

int32_t EditCoreServiceImpl::CollectAnnotSnapData(BLDocumentView* view, unsigned page, _PDAnnotRec* annot,
                                                  BLSnapData** out) {
  if (!view || !annot || !out || page == BL::kNoValue) return SOResult::kInvalidArgument;
  *out = edit::CollectPageSnapData(view, page, nullptr, annot).Detach();
  return SOResult::kOk;
}

int32_t EditCoreServiceImpl::RegisterSelectEditObjectService(unsigned type, BLSelectEditObjectService* service) {
  if (type == BL::kNoValue || !service) return SOResult::kInvalidArgument;
  // An entry is not replaced: a new service for the same type has to wait until the old one is
  // unregistered.
  if (registry_.count(type)) return SOResult::kAlreadyPresent;
  // Constructed from the pointer, not attached, so the registry holds a reference of its own
  // beside the caller's.
  registry_.emplace(type, Ptr<BLSelectEditObjectService>(service));
  return SOResult::kOk;
}

int32_t EditCoreServiceImpl::UnregisterSelectEditObjectService(unsigned type) {
  if (type == BL::kNoValue) return SOResult::kInvalidArgument;
  // Declared outside the block so that the last reference goes when the method ends, after the
  // entry is erased; a service calling back from its destruction finds a consistent map.
  // Unregistering an unknown type succeeds.
  Ptr<BLSelectEditObjectService> released;
  if (const auto found = registry_.find(type); found != registry_.end()) {
    released = std::move(found->second);
    registry_.erase(found);
  }
  return SOResult::kOk;
}

// --- edit-core's select-edit-object service ------------------------------

int32_t BLSelectEditObjectService_EditCoreImpl::SelectObject(BLDocumentView*, EditCoreObject*, bool,
                                                             BLInputHandler**, bool*) {
  return SOResult::kNotPresent;
}

int32_t BLSelectEditObjectService_EditCoreImpl::RemoveObjectFromSelection(BLDocumentView*, EditCoreObject*) {
  return SOResult::kNotPresent;
}

// Has a lasting effect: the object is added to the live transformer's list, and the composite
// returned is built over that same list. Success with the output left unwritten tells
// AddObjectToSelection that the object cannot join.
int32_t BLSelectEditObjectService_EditCoreImpl::ExtractSelectedCompositeEditObjects(BLDocumentView* view,
                                                                                    EditCoreObject* object,
                                                                                    BLCompositeEditObject** out) {
  if (!view || !object || !out) return SOResult::kInvalidArgument;
  const auto [selection, type] = edit::SelectionOf(view);
  if (!selection || type != edit::MultiSelectAtom()) return SOResult::kFailed;
  void* data = nullptr;
  selection->GetSelectionData(&data);
  if (!data) return SOResult::kFailed;
  // Kept alive for the rest of the call, whatever the selection does.
  const edit::MultiSelectTransformerPtr transformer = edit::TransformerOf(selection.get());
  if (!transformer) return SOResult::kOk;
  const unsigned page = PageIndexOf(object);
  if (page == BL::kNoValue) return SOResult::kFailed;
  if (transformer->GetPageIndex() != page) return SOResult::kOk;
  const edit::EditObjectsPtr objects = transformer->GetObjects();
  if (!objects) return SOResult::kFailed;
  // The transformer's own list: the selection and the tool that show it see
  // the object from now on.
  objects->emplace_back(object);
  *out = CreateCompositeEditObjectByData(objects).Detach();
  return SOResult::kOk;
}

Ptr<BLSelectEditObjectService> Create_BLSelectEditObjectService_EditCore() {
  // Detach and Attach carry the one reference across the cast without counting it up or down.
  auto made = BLSelectEditObjectService_EditCoreImpl::CreateInstance();
  return Ptr<BLSelectEditObjectService>::Attach(static_cast<BLSelectEditObjectService*>(made.Detach()));
}
