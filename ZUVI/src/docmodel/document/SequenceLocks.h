// Scoped holds of a page's element sequence: the shared or exclusive hold is
// taken by the constructor and released by the destructor on every path.
#pragma once

#include <memory>

#include "document/Page.h"

namespace Core {

// A hold of one page's sequence that a caller keeps for as long as it works
// on the sequence; releasing the hold is destroying the object.
class ISequenceLock {
 public:
  virtual ~ISequenceLock() = default;
  virtual std::shared_ptr<PageElementSequence> GetSequence() const = 0;
};

class SequenceReadLock : public ISequenceLock {
 public:
  explicit SequenceReadLock(Page& page) : page_(page), sequence_(page.LockSequence_Read()) {}
  // The hold goes before the sequence, so that the last reference to a
  // sequence the page dropped meanwhile is not released under the lock.
  ~SequenceReadLock() override {
    page_.UnlockSequence_Read();
    sequence_.reset();
  }
  SequenceReadLock(const SequenceReadLock&) = delete;
  SequenceReadLock& operator=(const SequenceReadLock&) = delete;
  std::shared_ptr<PageElementSequence> GetSequence() const override { return sequence_; }

 private:
  Page& page_;
  std::shared_ptr<PageElementSequence> sequence_;
};

class SequenceWriteLock : public ISequenceLock {
 public:
  explicit SequenceWriteLock(Page& page) : page_(page), sequence_(page.LockSequence_Write()) {}
  ~SequenceWriteLock() override {
    page_.UnlockSequence_Write();
    sequence_.reset();
  }
  SequenceWriteLock(const SequenceWriteLock&) = delete;
  SequenceWriteLock& operator=(const SequenceWriteLock&) = delete;
  std::shared_ptr<PageElementSequence> GetSequence() const override { return sequence_; }

 private:
  Page& page_;
  std::shared_ptr<PageElementSequence> sequence_;
};

}  // namespace Core
