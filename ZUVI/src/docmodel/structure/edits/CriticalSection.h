// The document model's lock: a recursive mutex taken only through a scoped
// Locker, so every acquisition is released on every path out of its scope.
#pragma once

#include <memory>
#include <mutex>

namespace Core {

class CriticalSection {
 public:
  CriticalSection() : mutex_(std::make_unique<std::recursive_mutex>()) {}
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  // No Locker may be alive on the section.
  ~CriticalSection() = default;

  class Locker {
   public:
    explicit Locker(CriticalSection& section) : held_{&section, section.mutex_.get()} {
      held_.mutex->lock();
    }
    ~Locker() { held_.mutex->unlock(); }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

   private:
    // The mutex that was acquired is the one released.
    struct Held {
      CriticalSection* section;
      std::recursive_mutex* mutex;
    } held_;
  };

 private:
  std::unique_ptr<std::recursive_mutex> mutex_;
};

}  // namespace Core
