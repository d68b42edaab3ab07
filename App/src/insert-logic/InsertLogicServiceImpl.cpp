/*
 * Switches a document view between transforming an element, editing its clip and cropping its
 * image, and answers questions about the element selected. The current mode is read from the view
 * itself: the selection's type atom names it, and the selection's data is the address of a
 * shared_ptr to that mode's object. Each switch takes page and element from the old object, builds
 * the new one and hands it to the view under the new atom. Nothing is stored here between calls.
 */
#include "InsertLogicServiceImpl.h"

#include "ClipEditObjects.h"
#include "GraphicEditObjectImpl.h"
#include "Transformer.h"
#include "image_crop_transformer.h"
#include "bl/detail/EditCoreService.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace insert {

namespace {

struct ModeAtoms {
  uint32_t transform = AtomOf("Transform");
  uint32_t clipCreate = AtomOf("ClipCreate");
  uint32_t clipEdit = AtomOf("ClipEdit");
  uint32_t imageCrop = AtomOf("ImageCrop");
  uint32_t editService = AtomOf("EditCoreService");
};
const ModeAtoms& Modes() {
  static const ModeAtoms atoms;
  return atoms;
}
// Interns the mode names during static initialisation, ahead of the first request.
const bool kModeAtomsInterned = (Modes(), true);

// The answer to a question about the selected element asked of a
// selection that is not a transformer's.
constexpr int32_t kNotTransformSelection = 19;

// Attach takes over the reference that GetDocument hands out, so the result releases it exactly
// once.
Ptr<BLDocument> DocumentOf(BLDocumentView* view) {
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

// The view's current mode: its document, selection, the selection's data
// and name; `code` is 2 when one of the first three is missing.
struct Mode {
  Ptr<BLDocument> document;
  Ptr<BLSelection> selection;
  // Untyped: which shared_ptr it points at depends on `type`, so `type` must be compared before
  // ObjectOf is used.
  void* data = nullptr;
  uint32_t type = SL::kNoAtom;
  int32_t code = SOResult::kOk;
};

// The type is read only once document, selection and data are all present. On failure it stays
// kNoAtom, and callers return `code` before looking at it.
Mode ModeOf(BLDocumentView* view) {
  Mode mode;
  mode.document = DocumentOf(view);
  BLSelection* raw = nullptr;
  view->GetSelection(&raw);
  mode.selection = Ptr<BLSelection>::Attach(raw);
  if (mode.selection) mode.selection->GetSelectionData(&mode.data);
  if (!mode.document || !mode.selection || !mode.data) {
    mode.code = SOResult::kFailed;
    return mode;
  }
  mode.selection->GetType(&mode.type);
  return mode;
}

// The cast cannot check `T`; the caller vouches for it through the selection's type. Returning a
// copy of the shared_ptr keeps the object alive even after the view drops the selection that held
// it.
template <class T>
std::shared_ptr<T> ObjectOf(void* data) {
  return data ? *static_cast<const std::shared_ptr<T>*>(data) : std::shared_ptr<T>();
}

// Leaves a mode for the transformer of the element it worked on.
void BackToTransform(BLDocumentView* view, const Ptr<BLDocument>& document, uint32_t page, ElementRef element) {
  // The transformer starts with empty snap data here, unlike the one CreateAndSetTransformer
  // builds for a selection.
  auto transformer = std::make_shared<BL::Transformer>(document, page, std::move(element), Ptr<BLSnapData>());
  view->ResetSelection();
  view->SetSelectionAndTool(Modes().transform, &transformer, nullptr);
}

}  // namespace

// With `highlightOnly` the transformer is only shown as a highlight: no snap data is collected,
// the selection stays as it is and `tool` is not written. Otherwise the old selection and
// highlight are cleared before the transformer becomes the selection.
int32_t InsertLogicServiceImpl::CreateAndSetTransformer(BLDocumentView* view, unsigned page, _PDEElementRec* element,
                                                        bool highlightOnly, BLInputHandler** tool) {
  if (!view || page == kNoPage || !element) return SOResult::kInvalidArgument;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  const ElementRef held(element, false);
  Ptr<BLSnapData> snap;
  if (!highlightOnly) {
    const auto object = CreateGraphicsEditObject(document, page, held);
    const auto service = Ptr<EditCoreService>(static_cast<EditCoreService*>(SP::GetService(Modes().editService).get()));
    // The edit service is optional at this point; without it the transformer is built with empty
    // snap data.
    if (service) {
      BLSnapData* raw = nullptr;
      service->CollectObjectSnapData(view, object.get(), &raw);
      snap = Ptr<BLSnapData>::Attach(raw);
    }
  }
  auto transformer = std::make_shared<BL::Transformer>(document, page, held, snap);
  if (highlightOnly) {
    view->SetHighlightNamed(Modes().transform, &transformer);
    return SOResult::kOk;
  }
  view->ResetSelection();
  view->SetHighlight(nullptr);
  // What is passed is the address of the shared_ptr, not of the transformer, which is the form
  // ObjectOf expects to read back.
  view->SetSelectionAndTool(Modes().transform, &transformer, tool);
  return SOResult::kOk;
}

// Transform leads to clip creation, while clip creation and clip editing both lead back to
// transform. In any other mode the view is left alone and the answer is still kOk.
int32_t InsertLogicServiceImpl::ToggleClipEditMode(BLDocumentView* view) {
  if (!view) return SOResult::kInvalidArgument;
  const Mode mode = ModeOf(view);
  if (mode.code) return mode.code;
  if (mode.type == Modes().transform) {
    const auto transformer = ObjectOf<BL::Transformer>(mode.data);
    if (!transformer) return SOResult::kFailed;
    auto collection = std::make_shared<BL::ClipEditCollection>(mode.document, transformer->GetPageIndex(),
                                                               transformer->GetElement());
    view->SetSelectionAndTool(Modes().clipCreate, &collection, nullptr);
  } else if (mode.type == Modes().clipCreate) {
    const auto collection = ObjectOf<BL::ClipEditCollection>(mode.data);
    if (!collection) return SOResult::kFailed;
    BackToTransform(view, mode.document, collection->GetPageIndex(), collection->GetElement());
  } else if (mode.type == Modes().clipEdit) {
    const auto object = ObjectOf<BL::ClipEditObject>(mode.data);
    if (!object) return SOResult::kFailed;
    BackToTransform(view, mode.document, object->GetPageIndex(), object->GetElement());
  }
  return SOResult::kOk;
}

// Enters cropping from transform and leaves it again from crop; other modes are left unchanged
// with kOk.
int32_t InsertLogicServiceImpl::ToggleImageCropMode(BLDocumentView* view) {
  if (!view) return SOResult::kInvalidArgument;
  const Mode mode = ModeOf(view);
  if (mode.code) return mode.code;
  if (mode.type == Modes().transform) {
    const auto transformer = ObjectOf<BL::Transformer>(mode.data);
    if (!transformer) return SOResult::kFailed;
    const ElementRef element = transformer->GetElement();
    bool image = false;
    if (const int32_t code = IsImageElement(element.get(), &image)) return code;
    // Refused before anything is built, so the view stays in transform mode.
    if (!image) return PDResultWrongKind;
    auto crop = std::make_shared<edit::ImageCropTransformer>(mode.document, transformer->GetPageIndex(), element);
    view->SetSelectionAndTool(Modes().imageCrop, &crop, nullptr);
  } else if (mode.type == Modes().imageCrop) {
    const auto crop = ObjectOf<edit::ImageCropTransformer>(mode.data);
    if (!crop) return SOResult::kFailed;
    // The crop is applied while its mode is still current; only then is the selection reset and a
    // transformer made for the element the crop object reports.
    crop->ApplyCrop();
    BackToTransform(view, mode.document, crop->GetPageIndex(), crop->GetElement());
  }
  return SOResult::kOk;
}

// A selection of another type is a plain "no" with kOk, not an error. When a check or query fails,
// `canEnter` is not written.
int32_t InsertLogicServiceImpl::CanEnterImageCropMode(BLSelection* selection, bool* canEnter) {
  if (!selection || !canEnter) return SOResult::kInvalidArgument;
  unsigned type = SL::kNoAtom;
  selection->GetType(&type);
  if (type != Modes().transform) {
    *canEnter = false;
    return SOResult::kOk;
  }
  void* data = nullptr;
  selection->GetSelectionData(&data);
  const auto transformer = ObjectOf<BL::Transformer>(data);
  if (!transformer) return SOResult::kFailed;
  bool image = false;
  if (const int32_t code = IsImageElement(transformer->GetElement().get(), &image)) return code;
  *canEnter = image;
  return SOResult::kOk;
}

// For a selection that is not a transformer's, neither output is written and the code is
// kNotTransformSelection, which callers can tell apart from kFailed.
int32_t InsertLogicServiceImpl::GetSelectedElement(BLSelection* selection, unsigned* page, _PDEElementRec** element) {
  if (!selection || !page || !element) return SOResult::kInvalidArgument;
  unsigned type = SL::kNoAtom;
  selection->GetType(&type);
  if (type != Modes().transform) return kNotTransformSelection;
  void* data = nullptr;
  selection->GetSelectionData(&data);
  const auto transformer = ObjectOf<BL::Transformer>(data);
  if (!transformer) return SOResult::kFailed;
  *page = transformer->GetPageIndex();
  // The local wrapper gives up its hold on return, so the caller gets a separately acquired
  // reference and has to release it. A transformer without an element gives null, still with the
  // page and kOk.
  const ElementRef held = transformer->GetElement();
  *element = held ? ZUVI_READ(PDEElementAcquire)(held.get()) : nullptr;
  return SOResult::kOk;
}

}  // namespace insert
