// The edit service's hooks for this module's graphic objects: selecting or
// hover-highlighting one, joining one to the selected one, and the single
// selection that remains when a multiple selection shrinks.
#include "GraphicEditObjectImpl.h"
#include "InsertLogicServiceImpl.h"
#include "Transformer.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace insert {

namespace {

struct Atoms {
  uint32_t transform = AtomOf("Transform");
  uint32_t service = AtomOf("InsertLogicService");
  uint32_t compositeFactory = AtomOf("BLCompositeEditObjectFactory");
};
const Atoms& Names() {
  static const Atoms atoms;
  return atoms;
}
// Runs Names() while the module loads, so the atoms are there before the first service call. The
// static inside Names() builds them once, whichever caller comes first.
const bool kAtomsInterned = (Names(), true);

// The graphic edit object behind an edit-service object of this module's
// type; empty for any other.
std::shared_ptr<impl::GraphicEditObject> GraphicOf(EditCoreObject* object) {
  unsigned type = SL::kNoAtom;
  object->GetObjectType(&type);
  if (type != Names().transform) return {};
  const void* data = nullptr;
  object->GetData(&data);
  if (!data) return {};
  // The data is the address of a shared_ptr, not of the edit object itself. The type check above
  // is what makes this cast valid, so it has to come first. The result shares ownership and is
  // empty when the edit object is of another class.
  return std::dynamic_pointer_cast<impl::GraphicEditObject>(*static_cast<const std::shared_ptr<edit::EditObject>*>(data));
}

unsigned PageIndexOf(EditCoreObject* object) {
  // Stays kNoPage when the object sets no page, which the callers treat as a failure.
  unsigned page = kNoPage;
  object->GetPageIndex(&page);
  return page;
}

}  // namespace

// Unwraps the object to its element and page, then lets the module's service build the
// transformer. *handled is written on success alone, so the caller has to initialise it.
int32_t BLSelectEditObjectService_InsertModuleImpl::SelectObject(BLDocumentView* view, EditCoreObject* object,
                                                                 bool highlightOnly, BLInputHandler** tool,
                                                                 bool* handled) {
  if (!view || !object || !handled) return SOResult::kInvalidArgument;
  const auto graphic = GraphicOf(object);
  if (!graphic) return SOResult::kFailed;
  const ElementRef element = graphic->GetElement();
  const unsigned page = PageIndexOf(object);
  if (!element || page == kNoPage) return SOResult::kFailed;
  const auto service = Ptr<InsertLogicService>(static_cast<InsertLogicService*>(SP::GetService(Names().service).get()));
  if (!service) return SOResult::kFailed;
  service->CreateAndSetTransformer(view, page, element.get(), highlightOnly, tool);
  *handled = true;
  return SOResult::kOk;
}

// Pairs the object with the element of the current transform selection. kOk does not promise a
// composite: with an empty transformer, or with the two on different pages, *composite is left
// untouched, so the caller has to set it to null first. On success the caller receives the
// reference that Detach gives up.
int32_t BLSelectEditObjectService_InsertModuleImpl::ExtractSelectedCompositeEditObjects(
    BLDocumentView* view, EditCoreObject* object, BLCompositeEditObject** composite) {
  if (!view || !object || !composite) return SOResult::kInvalidArgument;
  BLSelection* rawSelection = nullptr;
  view->GetSelection(&rawSelection);
  const auto selection = Ptr<BLSelection>::Attach(rawSelection);
  if (!selection) return SOResult::kFailed;
  unsigned type = SL::kNoAtom;
  selection->GetType(&type);
  void* data = nullptr;
  selection->GetSelectionData(&data);
  if (type != Names().transform || !data) return SOResult::kFailed;
  const auto transformer = *static_cast<const BL::TransformerPtr*>(data);
  if (!transformer) return SOResult::kOk;
  const unsigned page = PageIndexOf(object);
  if (page == kNoPage) return SOResult::kFailed;
  // Objects of different pages are not combined.
  if (page != transformer->GetPageIndex()) return SOResult::kOk;
  BLDocument* rawDocument = nullptr;
  view->GetDocument(&rawDocument);
  const auto document = Ptr<BLDocument>::Attach(rawDocument);
  const ElementRef element = transformer->GetElement();
  if (!document || !element) return SOResult::kFailed;
  const auto made = NewComposite();
  if (!made) return SOResult::kFailed;
  made->Push(object);
  made->Push(CreateGraphicsEditObject(document, page, element).get());
  *composite = Ptr<BLCompositeEditObject>(made).Detach();
  return SOResult::kOk;
}

// The object passed in is the one that stays: it becomes the whole selection, behind a new
// transformer without snap data.
int32_t BLSelectEditObjectService_InsertModuleImpl::RemoveObjectFromSelection(BLDocumentView* view,
                                                                              EditCoreObject* object) {
  if (!view || !object) return SOResult::kInvalidArgument;
  const auto graphic = GraphicOf(object);
  if (!graphic) return SOResult::kFailed;
  const auto& document = graphic->GetDocument();
  const uint32_t page = graphic->GetPageIndex();
  // Checked before the transformer is made, because its constructor throws on an empty document.
  if (!document || page == kNoPage) return SOResult::kFailed;
  auto transformer = std::make_shared<BL::Transformer>(document, page, graphic->GetElement(), Ptr<BLSnapData>());
  // Selection data of this type is the address of a TransformerPtr; TransformerOfSelection casts
  // it back without a further check, so another pointer type here would compile and then break
  // there.
  view->SetSelectionAndTool(Names().transform, &transformer, nullptr);
  return SOResult::kOk;
}

Ptr<BLSelectEditObjectService> Create_BLSelectEditObjectService_InsertModule() {
  auto made = BLSelectEditObjectService_InsertModuleImpl::CreateInstance();
  // Detach and Attach pass the one reference on to the interface pointer, so it is neither
  // released twice nor leaked.
  return Ptr<BLSelectEditObjectService>::Attach(static_cast<BLSelectEditObjectService*>(made.Detach()));
}

}  // namespace insert
