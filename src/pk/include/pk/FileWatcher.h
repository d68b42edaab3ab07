// Watches one file for being removed, renamed, replaced or written, by
// another process. Reports reach the callback on the main thread while the
// run loop runs in the default mode.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pk/Api.h"

namespace pk {

// The bits of a report.
inline constexpr uint32_t kWatchRootChanged = 0x20;  // the folder went away
inline constexpr uint32_t kWatchItemRemoved = 0x200;
inline constexpr uint32_t kWatchItemRenamed = 0x800;  // moved away, or another file moved over it
inline constexpr uint32_t kWatchItemModified = 0x1000;
// Never reported on this platform.
inline constexpr uint32_t kWatchItemFinderInfoModified = 0x2000;
// A creation flag: the program's own saves are not reported.
inline constexpr uint32_t kWatchIgnoreSelf = 0x8;

class PK_API FileWatcher {
 public:
  // One report: the watched path and one of the bits above.
  using Callback = std::function<void(const std::string& path, uint32_t flags)>;

  FileWatcher();
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Starts watching path (main thread). False, with the reason in *error,
  // when the path is not UTF-8, names nothing, is not a file, or the watch
  // cannot be set up. With kWatchIgnoreSelf in flags, a save of this process
  // over the file reports nothing and the watch follows the new file.
  bool Watch(const std::string& path, uint32_t flags, Callback fn, std::string* error);
  void Stop();
  bool IsWatching() const;
  const std::string& Path() const;

  // Reads the changes the system has queued so far; their reports wait for
  // the default mode (tests: after a second process finished, every change
  // it made is queued).
  void ReadPending();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace pk
