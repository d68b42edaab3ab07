// Unpacking a composite into a list of edit-core.
#include <algorithm>

#include "CompositeEditObject.h"
#include "service-common/so_result.h"

namespace {

// Room reserved ahead at most: a composite's count is only a hint.
constexpr unsigned kMaxReserve = 1u << 16;

}  // namespace

namespace BL {

void CopyFromCompositeToEditObjectStore(BLCompositeEditObject* composite, edit::EditObjects& objects, bool reserve) {
  const auto notInitialized = [] {
    return ServiceObjectException(SOResult::kFailed, L"Not initialized", "CopyFromCompositeToEditObjectStore",
                                  __FILE__, __LINE__);
  };
  unsigned count = kNoValue;
  composite->GetCount(&count);
  if (count == kNoValue) throw notInitialized();
  if (reserve) objects.reserve(objects.size() + std::min(count, kMaxReserve));
  for (unsigned i = 0; i < count; ++i) {
    EditCoreObject* raw = nullptr;
    composite->Get(i, &raw);
    if (!raw) throw notInitialized();
    objects.push_back(edit::Ptr<EditCoreObject>::Attach(raw));
  }
}

}  // namespace BL
