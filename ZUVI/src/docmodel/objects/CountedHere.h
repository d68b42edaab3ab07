// A reference to an object many threads hold, counted apart from the others.
//
// Every copy of a std::shared_ptr writes its control block's count. A font
// the whole document shares is copied into each phrase and text state of
// every page; with pages read and drawn on several threads at once, those
// writes to one cache line from every core cost more than the work around
// them, and since make_shared puts the count beside the object they also
// keep evicting the object's own first fields from every reader's cache.
// What one content read makes of such an object can hold it through a block
// of its own instead: the block owns one reference to the shared object,
// and the pointers handed out alias it, so their copies and releases write
// only that block while the object lives as long as any of them does.
//
// Such a pointer compares equal (==, <, hashing) to the shared one, as both
// point at the same object; only its owner differs. Anything that tells
// objects apart by owner (owner_before, weak_ptr identity, use_count) asks the
// object for its shared owner, not the pointer it was handed.
#pragma once

#include <memory>
#include <utility>

#include "objects/ObjectPool.h"

namespace Core {

template <class T>
std::shared_ptr<T> CountedHere(std::shared_ptr<T> shared) {
  if (!shared) return shared;
  T* const object = shared.get();
  auto hold = MakePooled<std::shared_ptr<T>>(std::move(shared));
  return std::shared_ptr<T>(std::move(hold), object);
}

}  // namespace Core
