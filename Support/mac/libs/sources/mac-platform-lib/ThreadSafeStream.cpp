/*
 * Provides the single process-wide instance, created on first use, whose mutex all callers share.
 */
#include "mac-platform/ThreadSafeStream.h"

namespace MacSpecific {

ThreadSafeStream& ThreadSafeStream::Instance() {
  static ThreadSafeStream stream;
  return stream;
}

}  // namespace MacSpecific
