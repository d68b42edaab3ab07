// Composite edit objects, the composite factory with its registry of
// factory items, and the multi-select item it holds from the start.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "MultiSelectTransformer.h"
#include "bl/detail/CompositeEditObject.h"
#include "bl/detail/CompositeEditObjectFactory.h"
#include "bl/detail/CompositeEditObjectFactoryItem.h"

struct BLDocumentView;
struct BLSelection;

// One shared edit-object list; every change through one holder is seen by
// the others.
class BLCompositeEditObjectImpl : public SOImpl::CppBLCompositeEditObjectBase<BLCompositeEditObjectImpl> {
 public:
  explicit BLCompositeEditObjectImpl(edit::EditObjectsPtr objects);

  int32_t GetCount(unsigned* count);
  int32_t Get(unsigned index, EditCoreObject** object);
  int32_t Push(EditCoreObject* object);

 private:
  edit::EditObjectsPtr objects_;
};

class BLCompositeEditObjectFactoryImpl
    : public SOImpl::CppBLCompositeEditObjectFactoryBase<BLCompositeEditObjectFactoryImpl> {
 public:
  BLCompositeEditObjectFactoryImpl();

  int32_t CreateCompositeEditObjectForPage(BLDocument* document, unsigned page, BLCompositeEditObject** out);
  int32_t GetSelectedObjectsOnPage(BLDocumentView* view, unsigned page, BLCompositeEditObject** out);
  int32_t RegisterFactory(unsigned id, BLCompositeEditObjectFactoryItem* item);
  int32_t UnregisterFactory(unsigned id);
  int32_t NewCompositeEditObject(BLCompositeEditObject** out);

 private:
  // Asked in ascending id order.
  std::map<uint32_t, edit::Ptr<BLCompositeEditObjectFactoryItem>> items_;
};

// The item of the "MultiSelect" type: the objects of the view's multiple
// selection when it lies on the page asked for.
class BLCompositeEditObjectFactoryItemMultiSelectImpl
    : public SOImpl::CppBLCompositeEditObjectFactoryItemBase<BLCompositeEditObjectFactoryItemMultiSelectImpl> {
 public:
  int32_t CreateCompositeEditObjectForPage(BLDocument* document, unsigned page, BLCompositeEditObject** out);
  int32_t GetSelectedObjectsOnPage(BLDocumentView* view, unsigned page, BLCompositeEditObject** out);
};

edit::EditObjectsPtr MakeCompositeEditObjectData();
// A new composite over a new empty list; the caller holds the only reference.
edit::Ptr<BLCompositeEditObject> CreateCompositeEditObject();
// A new composite over the given list, shared and not copied.
edit::Ptr<BLCompositeEditObject> CreateCompositeEditObjectByData(const edit::EditObjectsPtr& objects);
edit::Ptr<BLCompositeEditObjectFactoryItem> CreateCompositeEditObjectFactoryItemMultiSelect();

namespace edit {

// The atom of "MultiSelect", interned when the module is loaded.
uint32_t MultiSelectAtom();
// The view's current selection and its type atom (the no-value marker when
// it reports none).
std::pair<Ptr<BLSelection>, unsigned> SelectionOf(BLDocumentView* view);
// The transformer a "MultiSelect" selection shows, held for the caller;
// empty when the selection gives no data or no transformer.
MultiSelectTransformerPtr TransformerOf(BLSelection* selection);

}  // namespace edit

namespace BL {

// Appends the composite's entries after those already in the list. A
// composite that does not give its count or an entry throws
// ServiceObjectException 2 "Not initialized"; what was appended stays.
void CopyFromCompositeToEditObjectStore(BLCompositeEditObject* composite, edit::EditObjects& objects, bool reserve);

}  // namespace BL
