// Reading the files a user names: only regular files are read, and opening a
// FIFO or a device never blocks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace signing {

// Hands a regular file's content to take, chunk by chunk. kStopped when take
// answered false.
enum class ReadOutcome { kRead, kCannotOpen, kReadFailed, kStopped };
ReadOutcome ReadRegularFile(const std::string& path, const std::function<bool(const char*, std::size_t)>& take);

}  // namespace signing
