#include <array>

#include "CompositeEditObject.h"
#include "EditObjectPicker.h"
#include "ZUVI/ZUVI.h"
#include "bl/BLDocumentView.h"
#include "bl/detail/CompositeEditObjectFactory.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"

namespace {

using edit::Ptr;
using ContentRef = ZUVI::_Detail::WrapperBase<_PDEContentRec*, ZUVI::_Detail::PDEContentTraits>;
using ConfigRef = ZUVI::_Detail::WrapperBase<_PDOCConfigRec*, ZUVI::_Detail::PDOCConfigTraits>;

using SL::AtomOf;

// The vocabulary of page decorations, interned when the module is loaded.
struct DecorationAtoms {
  uint32_t artifact = AtomOf("Artifact");
  uint32_t type = AtomOf("Type");
  uint32_t pagination = AtomOf("Pagination");
  uint32_t subtype = AtomOf("Subtype");
  std::array<uint32_t, 5> subtypes{AtomOf("Background"), AtomOf("PageNumber"), AtomOf("Page numbering"),
                                   AtomOf("Watermark"), AtomOf("Header")};
  uint32_t compositeFactory = AtomOf("BLCompositeEditObjectFactory");
};
const DecorationAtoms gAtoms;

Ptr<BLDocument> DocumentOf(BLDocumentView* view) {
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

// An Artifact container marked as pagination of one of the decoration
// subtypes. A dictionary whose entries cannot be read is no decoration.
bool IsDecoration(_PDEElementRec* container) {
  uint32_t tag = SL::kNoAtom;
  if (ZUVI_READ(PDEContainerGetTag)(container, &tag) != 0 || tag != gAtoms.artifact) return false;
  _PDEMarkedPropsRec* props = nullptr;
  if (ZUVI_READ(PDEContainerGetDict)(container, &props) != 0 || !props) return false;
  uint32_t type = SL::kNoAtom;
  uint32_t subtype = SL::kNoAtom;
  const bool read = ZUVI_READ(PDEMarkedPropsGetValue)(props, gAtoms.type, &type) == 0 &&
                    ZUVI_READ(PDEMarkedPropsGetValue)(props, gAtoms.subtype, &subtype) == 0;
  ZUVI_WRITE(PDEDestroyMarkedProps)(props);
  if (!read || type != gAtoms.pagination) return false;
  for (const uint32_t s : gAtoms.subtypes) {
    if (s == subtype) return true;
  }
  return false;
}

bool IsHidden(_PDOCConfigRec* config, _PDEElementRec* container) {
  if (!config) return false;
  uint8_t visible = 1;
  ZUVI_READ(PDOCConfigIsElementVisible)(config, container, &visible);
  return visible == 0;
}

}  // namespace

int32_t EditCoreObjectPickerFactoryImpl::RegisterFactory(unsigned id, EditCoreObjectFactory* factory) {
  if (id == BL::kNoValue || !factory) return SOResult::kInvalidArgument;
  if (factories_.count(id)) return SOResult::kAlreadyPresent;
  factories_.emplace(id, Ptr<EditCoreObjectFactory>(factory));
  return SOResult::kOk;
}

int32_t EditCoreObjectPickerFactoryImpl::UnregisterFactory(unsigned id) {
  if (id == BL::kNoValue) return SOResult::kInvalidArgument;
  Ptr<EditCoreObjectFactory> released;
  if (const auto found = factories_.find(id); found != factories_.end()) {
    released = std::move(found->second);
    factories_.erase(found);
  }
  return SOResult::kOk;
}

int32_t EditCoreObjectPickerFactoryImpl::CreateEditObject(BLDocumentView* view, unsigned page,
                                                          _PDEElementRec* element, EditCoreObject** out) {
  if (!view || page == BL::kNoValue || !element || !out) return SOResult::kInvalidArgument;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  // A copy: a factory may unregister itself while it answers.
  const auto factories = factories_;
  for (const auto& [id, factory] : factories) {
    EditCoreObject* made = nullptr;
    factory->CreateEditObject(document.get(), page, element, &made);
    if (made) {
      *out = made;
      return SOResult::kOk;
    }
  }
  return SOResult::kNotFound;
}

int32_t EditCoreObjectPickerFactoryImpl::CreateEditObjectByPagePoint(BLDocumentView* view, unsigned index,
                                                                     const SLPointF* point, EditCoreObject** out) {
  if (!view || index == BL::kNoValue || !point || !out) return SOResult::kInvalidArgument;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  _PDPageRec* rawPage = nullptr;
  document->GetPage(index, &rawPage);
  const ZUVI::Page page(rawPage, true);
  if (const int32_t r = ZUVI_READ(PDPageLoadContentAsync)(page.get()); r != 0) return r;
  uint8_t loaded = 0;
  if (const int32_t r = ZUVI_READ(PDPageIsContentLoaded)(page.get(), &loaded); r != 0) return r;
  if (!loaded) {
    // Never waits for the loader: a later call finds the object.
    *out = nullptr;
    return SOResult::kOk;
  }
  _PDOCConfigRec* rawConfig = nullptr;
  document->GetOCConfig(&rawConfig);
  const ConfigRef config(rawConfig, true);
  // Held, with the page's reader lock, for the whole search.
  const auto content = page.GetReadContent();
  EditCoreObject* found = nullptr;
  if (const int32_t r = GetObjectAtPoint(document.get(), config.get(), index, content.get(), point, &found, 0);
      r != 0) {
    Ptr<EditCoreObject>::Attach(found);
    return r;
  }
  *out = found;
  return SOResult::kOk;
}

int32_t EditCoreObjectPickerFactoryImpl::GetObjectAtPoint(BLDocument* document, _PDOCConfigRec* config,
                                                          unsigned page, _PDEContentRec* content,
                                                          const SLPointF* point, EditCoreObject** out, int depth) {
  int32_t count = 0;
  if (const int32_t r = ZUVI_READ(PDEContentGetNumElements)(content, &count); r != 0) return r;
  // The last element is painted on top: it is asked first.
  for (int32_t i = count - 1; i >= 0; --i) {
    _PDEElementRec* rawElement = nullptr;
    if (const int32_t r = ZUVI_READ(PDEContentGetElement)(content, i, &rawElement); r != 0) return r;
    const edit::ElementRef element(rawElement, true);
    PDEElementType type = PDEElementOther;
    if (const int32_t r = ZUVI_READ(PDEElementGetType)(element.get(), &type); r != 0) return r;
    if (type == PDEElementContainer) {
      if (depth >= kMaxContainerDepth || IsDecoration(element.get()) || IsHidden(config, element.get())) continue;
      _PDEContentRec* rawInner = nullptr;
      if (const int32_t r = ZUVI_READ(PDEContainerGetContent)(element.get(), &rawInner); r != 0) return r;
      const ContentRef inner(rawInner, true);
      if (const int32_t r = GetObjectAtPoint(document, config, page, inner.get(), point, out, depth + 1); r != 0) {
        return r;
      }
      if (*out) return SOResult::kOk;
      continue;
    }
    const auto factories = factories_;
    for (const auto& [id, factory] : factories) {
      EditCoreObject* made = nullptr;
      factory->CreateEditObjectByPagePoint(document, page, element.get(), point, &made);
      if (made) {
        *out = made;
        return SOResult::kOk;
      }
    }
  }
  return SOResult::kOk;
}

int32_t EditCoreObjectPickerFactoryImpl::CreateEditObjectPicker(BLDocumentView* view, unsigned page,
                                                                EditCoreObjectPicker** out) {
  if (!view || page == BL::kNoValue || !out) return SOResult::kInvalidArgument;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  SP::ServiceObjectPtr object = SP::GetService(gAtoms.compositeFactory);
  if (!object) return SOResult::kFailed;
  const Ptr<BLCompositeEditObjectFactory> composites(static_cast<BLCompositeEditObjectFactory*>(object.get()));
  BLCompositeEditObject* raw = nullptr;
  composites->CreateCompositeEditObjectForPage(document.get(), page, &raw);
  const auto composite = Ptr<BLCompositeEditObject>::Attach(raw);
  if (!composite) return SOResult::kFailed;
  *out = CreateEditObjectPiker(document, page, composite.get()).Detach();
  return SOResult::kOk;
}
