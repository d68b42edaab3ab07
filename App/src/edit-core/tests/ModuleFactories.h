// The picking factory and composite factory item of a test editing module:
// its objects are found at a point inside their boxes, and a page's
// composite holds them all. Module is any type with an `objects` list.
#pragma once

#include <boost/make_shared.hpp>

#include "CompositeEditObject.h"
#include "EditObjectSupport.h"
#include "MultiSelectTransformer.h"
#include "bl/detail/CompositeEditObjectFactoryItem.h"
#include "bl/detail/EditObjectPickerFactory.h"

namespace ect {

template <class Module>
class ModuleObjectFactory : public SOImpl::CppEditCoreObjectFactoryBase<ModuleObjectFactory<Module>> {
 public:
  explicit ModuleObjectFactory(Module* module) : module_(module) {}
  int32_t CreateEditObject(BLDocument*, unsigned, _PDEElementRec*, EditCoreObject**) { return SOResult::kOk; }
  int32_t CreateEditObjectByPagePoint(BLDocument*, unsigned, _PDEElementRec* element, const SLPointF* point,
                                      EditCoreObject** out) {
    for (const auto& object : module_->objects)
      if (ZUVI_READ(PDEElementEqual)(TestObject::Of(object)->element(), element) &&
          BoxOf(element).Contains(SL::PointF(*point)))
        *out = Ptr<EditCoreObject>(object).Detach();
    return SOResult::kOk;
  }

 private:
  Module* module_;
};

template <class Module>
class ModuleCompositeItem
    : public SOImpl::CppBLCompositeEditObjectFactoryItemBase<ModuleCompositeItem<Module>> {
 public:
  explicit ModuleCompositeItem(Module* module) : module_(module) {}
  int32_t CreateCompositeEditObjectForPage(BLDocument*, unsigned, BLCompositeEditObject** out) {
    *out = CreateCompositeEditObjectByData(boost::make_shared<edit::EditObjects>(module_->objects)).Detach();
    return SOResult::kOk;
  }
  int32_t GetSelectedObjectsOnPage(BLDocumentView*, unsigned, BLCompositeEditObject** out) {
    *out = CreateCompositeEditObject().Detach();
    return SOResult::kOk;
  }

 private:
  Module* module_;
};

}  // namespace ect
