// Keeping a small file safe on disk: it is always either the old or the new
// text, whenever the process stops, and a damaged file is kept for the user
// under a name of its own.
#pragma once

#include <cstddef>
#include <string>

namespace atomic_file {

// Reads a regular file whole; 0 or an errno value (EISDIR for a folder,
// EFBIG when it is longer than maxBytes).
int ReadWholeFile(const std::string& path, std::string* out, std::size_t maxBytes = static_cast<std::size_t>(-1));

struct WriteResult {
  bool ok = false;
  int error = 0;
  // The file that could not be made: the temporary one, or the destination.
  std::string failedPath;
};

// Creates the folder (readable by the user only) when it is missing, writes
// text to temporary (created exclusively, mode 0600), syncs it and renames it
// over path. On failure the temporary file is removed.
WriteResult WriteAtomically(const std::string& folder, const std::string& path, const std::string& temporary,
                            const std::string& text);

// Renames path to path + ".damaged-<UTC time>[-n]", a name no other file
// has; false (errno set) when that cannot be done.
bool MoveAside(const std::string& path, std::string* movedTo);

}  // namespace atomic_file
