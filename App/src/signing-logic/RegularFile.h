// Reading the files a user names: only regular files are read, and opening a
// FIFO or a device never blocks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace signing {

// A wide path in the platform's file-name encoding; at most its first 65535
// characters are converted.
std::string NarrowPath(const std::wstring& path);

// Hands a regular file's content to take, chunk by chunk. kStopped when take
// answered false.
enum class ReadOutcome { kRead, kCannotOpen, kReadFailed, kStopped };
ReadOutcome ReadRegularFile(const std::string& path, const std::function<bool(const char*, std::size_t)>& take);
// The whole file into out; kStopped when it is longer than maxBytes.
ReadOutcome ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string* out);

}  // namespace signing
