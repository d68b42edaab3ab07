// Serialised writes to the standard streams, so lines from several threads
// never interleave.
#pragma once

#include <mutex>
#include <ostream>

namespace MacSpecific {

class ThreadSafeStream {
 public:
  static ThreadSafeStream& Instance();

  template <class Stream, class Manip, class... Values>
  void Out(Stream& stream, Manip manip, const Values&... values) {
    std::lock_guard lock(mutex_);
    (stream << ... << values);
    manip(stream);
  }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace MacSpecific
