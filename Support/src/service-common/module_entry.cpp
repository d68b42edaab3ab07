// The module's factory list and the reflection of its classes.
#include <atomic>
#include <mutex>
#include <vector>

#include <loki/Singleton.h>

#include "service-common/module_entry.h"
#include "support-proxy/atoms.h"

namespace ServiceObjectDllRegistration {

// The null here is a constant initialiser, so the head is ready before any item's constructor runs
// during static initialisation, in whatever order the source files are set up.
ServiceObjectImplementationFactoryItem* ServiceObjectImplementationFactoryItem::Root::_root = nullptr;

// Links the new item in front of the list. No lock is taken, so items must be constructed one at a
// time and must stay alive while they are linked.
ServiceObjectImplementationFactoryItem::ServiceObjectImplementationFactoryItem(const char* className,
                                                                               Creator creator)
    : name(className), atom(SL::kNoAtom), create(std::move(creator)), next(Root::_root) {
  Root::_root = this;
}

// Resolves names to atoms lazily: a name that fails to resolve keeps kNoAtom and is tried again on
// the next lookup. The walk starts at the newest item, so of two items with the same name the one
// registered last is found.
ServiceObjectImplementationFactoryItem* ServiceObjectImplementationFactoryItem::Find(uint32_t wanted) {
  for (ServiceObjectImplementationFactoryItem* item = Root::_root; item; item = item->next) {
    // Racing first lookups resolve the same atom; the stores are atomic all the same.
    std::atomic_ref<uint32_t> atom(item->atom);
    if (atom.load(std::memory_order_relaxed) == SL::kNoAtom) {
      uint32_t resolved = SL::kNoAtom;
      if (SLGetAtomFromString(item->name, &resolved) == 0) atom.store(resolved, std::memory_order_relaxed);
    }
    if (atom.load(std::memory_order_relaxed) == wanted) return item;
  }
  return nullptr;
}

int32_t CreateServiceObjectFromList(uint32_t classAtom, ServiceObject** out) {
  if (classAtom == 0 || !out) return SOResult::kInvalidArgument;
  ServiceObjectImplementationFactoryItem* item = ServiceObjectImplementationFactoryItem::Find(classAtom);
  if (!item) return SOResult::kNoFactory;
  if (!item->create) return SOResult::kNoCreationFunction;
  // The smart pointer owns the new object until Detach hands that reference to the caller. `*out`
  // is written on this path only, so callers must check the code before reading it.
  SODetails::BasicServiceObjectPtr<ServiceObject> object = item->create();
  *out = object.Detach();
  return SOResult::kOk;
}

namespace {

struct _ReflectServiceObjectInfoDataHolder {
  bool built = false;
  std::vector<ServiceObjectReflectInfo> infos;
  std::mutex mutex;  // first calls from several threads build the array once
};

using ReflectHolder = Loki::SingletonHolder<_ReflectServiceObjectInfoDataHolder>;

}  // namespace

// Hands out a pointer into an array built on the first call. Classes registered later are not
// added, which also keeps the pointer valid, since the vector never grows again. The second output
// is the last index, not a count: three classes give 2. One class and none both give 0, and only
// the return code and the null pointer tell them apart.
int32_t ReflectServiceObjectInfoFromList(ServiceObjectReflectInfo** first, uint32_t* lastIndex) {
  if (!first || !lastIndex) return SOResult::kInvalidArgument;
  _ReflectServiceObjectInfoDataHolder& holder = ReflectHolder::Instance();
  {
    std::lock_guard lock(holder.mutex);
    if (!holder.built) {
      for (auto* item = ServiceObjectImplementationFactoryItem::Root::_root; item; item = item->next)
        holder.infos.push_back(ServiceObjectReflectInfo{std::atomic_ref<uint32_t>(item->atom).load(), item->name});
      holder.built = true;
    }
  }
  if (holder.infos.empty()) {
    *first = nullptr;
    *lastIndex = 0;
    return SOResult::kNoClasses;
  }
  *first = holder.infos.data();
  *lastIndex = static_cast<uint32_t>(holder.infos.size() - 1);
  return SOResult::kOk;
}

}  // namespace ServiceObjectDllRegistration
