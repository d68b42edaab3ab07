// Scoped holds of a page's element sequence: the shared or exclusive hold is
// taken by the constructor and released by the destructor on every path.
#pragma once

#include <memory>

#include "document/Page.h"

namespace Core {

class SequenceReadLock {
 public:
  explicit SequenceReadLock(Page& page) : page_(page), sequence_(page.LockSequence_Read()) {}
  ~SequenceReadLock() { page_.UnlockSequence_Read(); }
  SequenceReadLock(const SequenceReadLock&) = delete;
  SequenceReadLock& operator=(const SequenceReadLock&) = delete;
  const std::shared_ptr<PageElementSequence>& GetSequence() const { return sequence_; }

 private:
  Page& page_;
  std::shared_ptr<PageElementSequence> sequence_;
};

class SequenceWriteLock {
 public:
  explicit SequenceWriteLock(Page& page) : page_(page), sequence_(page.LockSequence_Write()) {}
  ~SequenceWriteLock() { page_.UnlockSequence_Write(); }
  SequenceWriteLock(const SequenceWriteLock&) = delete;
  SequenceWriteLock& operator=(const SequenceWriteLock&) = delete;
  const std::shared_ptr<PageElementSequence>& GetSequence() const { return sequence_; }

 private:
  Page& page_;
  std::shared_ptr<PageElementSequence> sequence_;
};

}  // namespace Core
