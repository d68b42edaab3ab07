// What the parts of pk-core share about the run loop; not installed.
#pragma once

#include "pk/RunLoop.h"

namespace pk::internal {

// Something that has reports for the default mode (the file watchers).
class Source {
 public:
  virtual ~Source() = default;
  // Hands out what is pending; answers how many reports went out.
  virtual long Deliver() = 0;
  virtual bool HasPending() const = 0;
};

// Main thread only.
void AddSource(Source* source);
void RemoveSource(Source* source);
// Any thread: asks the main thread for a pass.
void WakeLoop();
// Sets up the event loop underneath (main thread).
void EnsureEventLoop();

// 0.1 ms for intervals that are not above zero; saturating beyond.
uint64_t IntervalToNs(double seconds);

}  // namespace pk::internal
