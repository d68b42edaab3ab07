#include "CompositeEditObject.h"

#include <boost/make_shared.hpp>
#include <utility>

#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"

namespace {

using SL::AtomOf;

// Interned when the module is loaded, so that the multi-select type has its
// atom before the editing modules intern theirs; asked again while the atom
// table could not answer.
uint32_t loadedMultiSelectAtom = AtomOf(BL::kMultiSelectType);

template <class I>
edit::Ptr<I> As(SODetails::BasicServiceObjectPtr<ServiceObject> made) {
  return edit::Ptr<I>::Attach(static_cast<I*>(made.Detach()));
}

}  // namespace

namespace edit {

uint32_t MultiSelectAtom() {
  if (loadedMultiSelectAtom == SL::kNoAtom) loadedMultiSelectAtom = AtomOf(BL::kMultiSelectType);
  return loadedMultiSelectAtom;
}

std::pair<Ptr<BLSelection>, unsigned> SelectionOf(BLDocumentView* view) {
  BLSelection* raw = nullptr;
  view->GetSelection(&raw);
  auto selection = Ptr<BLSelection>::Attach(raw);
  unsigned type = BL::kNoValue;
  if (selection) selection->GetType(&type);
  return {std::move(selection), type};
}

MultiSelectTransformerPtr TransformerOf(BLSelection* selection) {
  void* data = nullptr;
  selection->GetSelectionData(&data);
  if (!data) return {};
  return *static_cast<const MultiSelectTransformerPtr*>(data);
}

}  // namespace edit

BLCompositeEditObjectImpl::BLCompositeEditObjectImpl(edit::EditObjectsPtr objects) : objects_(std::move(objects)) {
  if (!objects_) {
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "BLCompositeEditObjectImpl", __FILE__,
                                 __LINE__);
  }
}

int32_t BLCompositeEditObjectImpl::GetCount(unsigned* count) {
  if (!count) return SOResult::kInvalidArgument;
  *count = static_cast<unsigned>(objects_->size());
  return SOResult::kOk;
}

int32_t BLCompositeEditObjectImpl::Get(unsigned index, EditCoreObject** object) {
  if (!object) return SOResult::kInvalidArgument;
  if (index >= objects_->size()) return SOResult::kIndexOutOfRange;
  *object = edit::Ptr<EditCoreObject>((*objects_)[index]).Detach();
  return SOResult::kOk;
}

int32_t BLCompositeEditObjectImpl::Push(EditCoreObject* object) {
  if (!object) return SOResult::kInvalidArgument;
  objects_->emplace_back(object);
  return SOResult::kOk;
}

edit::EditObjectsPtr MakeCompositeEditObjectData() { return boost::make_shared<edit::EditObjects>(); }

edit::Ptr<BLCompositeEditObject> CreateCompositeEditObject() {
  return CreateCompositeEditObjectByData(MakeCompositeEditObjectData());
}

edit::Ptr<BLCompositeEditObject> CreateCompositeEditObjectByData(const edit::EditObjectsPtr& objects) {
  return As<BLCompositeEditObject>(BLCompositeEditObjectImpl::CreateInstance(objects));
}

edit::Ptr<BLCompositeEditObjectFactoryItem> CreateCompositeEditObjectFactoryItemMultiSelect() {
  return As<BLCompositeEditObjectFactoryItem>(
      BLCompositeEditObjectFactoryItemMultiSelectImpl::CreateInstance());
}

// --- The factory --------------------------------------------------------

BLCompositeEditObjectFactoryImpl::BLCompositeEditObjectFactoryImpl() {
  items_[edit::MultiSelectAtom()] = CreateCompositeEditObjectFactoryItemMultiSelect();
}

int32_t BLCompositeEditObjectFactoryImpl::CreateCompositeEditObjectForPage(BLDocument* document, unsigned page,
                                                                           BLCompositeEditObject** out) {
  if (!document || page == BL::kNoValue || !out) return SOResult::kInvalidArgument;
  auto objects = MakeCompositeEditObjectData();
  // A copy: an item may register or unregister others while it answers.
  const auto items = items_;
  for (const auto& [id, item] : items) {
    BLCompositeEditObject* raw = nullptr;
    item->CreateCompositeEditObjectForPage(document, page, &raw);
    const auto composite = edit::Ptr<BLCompositeEditObject>::Attach(raw);
    if (composite) BL::CopyFromCompositeToEditObjectStore(composite.get(), *objects, false);
  }
  *out = CreateCompositeEditObjectByData(objects).Detach();
  return SOResult::kOk;
}

int32_t BLCompositeEditObjectFactoryImpl::GetSelectedObjectsOnPage(BLDocumentView* view, unsigned page,
                                                                   BLCompositeEditObject** out) {
  if (!view || page == BL::kNoValue || !out) return SOResult::kInvalidArgument;
  const auto [selection, type] = edit::SelectionOf(view);
  if (!selection) {
    *out = nullptr;
    return SOResult::kOk;
  }
  const auto found = items_.find(type);
  if (found == items_.end()) return SOResult::kOk;
  const auto item = found->second;
  item->GetSelectedObjectsOnPage(view, page, out);
  return SOResult::kOk;
}

int32_t BLCompositeEditObjectFactoryImpl::RegisterFactory(unsigned id, BLCompositeEditObjectFactoryItem* item) {
  if (id == BL::kNoValue || !item) return SOResult::kInvalidArgument;
  if (items_.count(id)) return SOResult::kAlreadyPresent;
  items_.emplace(id, edit::Ptr<BLCompositeEditObjectFactoryItem>(item));
  return SOResult::kOk;
}

int32_t BLCompositeEditObjectFactoryImpl::UnregisterFactory(unsigned id) {
  if (id == BL::kNoValue) return SOResult::kInvalidArgument;
  // Released after the entry is gone, so that the item's destruction sees
  // a consistent registry.
  edit::Ptr<BLCompositeEditObjectFactoryItem> released;
  if (const auto found = items_.find(id); found != items_.end()) {
    released = std::move(found->second);
    items_.erase(found);
  }
  return SOResult::kOk;
}

int32_t BLCompositeEditObjectFactoryImpl::NewCompositeEditObject(BLCompositeEditObject** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = CreateCompositeEditObject().Detach();
  return SOResult::kOk;
}

// --- The multi-select item ----------------------------------------------

int32_t BLCompositeEditObjectFactoryItemMultiSelectImpl::CreateCompositeEditObjectForPage(BLDocument*, unsigned,
                                                                                          BLCompositeEditObject**) {
  return SOResult::kNotPresent;
}

int32_t BLCompositeEditObjectFactoryItemMultiSelectImpl::GetSelectedObjectsOnPage(BLDocumentView* view, unsigned page,
                                                                                  BLCompositeEditObject** out) {
  if (!view || page == BL::kNoValue || !out) return SOResult::kInvalidArgument;
  const auto [selection, type] = edit::SelectionOf(view);
  if (!selection || type != edit::MultiSelectAtom()) return SOResult::kOk;
  void* data = nullptr;
  selection->GetSelectionData(&data);
  if (!data) return SOResult::kFailed;
  // Kept alive for the rest of the call, whatever the selection does.
  const edit::MultiSelectTransformerPtr transformer = edit::TransformerOf(selection.get());
  if (!transformer) return SOResult::kFailed;
  if (transformer->GetPageIndex() != page) return SOResult::kOk;
  *out = CreateCompositeEditObjectByData(transformer->GetObjects()).Detach();
  return SOResult::kOk;
}
