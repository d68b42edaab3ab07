// Files this process replaced by its own save. A save notes the new file
// (its path and the device and inode of the file about to be renamed there)
// just before the rename; a watcher that sees the file at that path change
// asks whether the file now there is one the process put there itself.
#pragma once

#include <cstdint>

#define OWN_SAVES_API __attribute__((visibility("default")))

extern "C" {

// Notes that the file with this device and inode is being renamed to path.
// A later note for the same path replaces the earlier one. Null is ignored.
OWN_SAVES_API void OwnSaveNote(const char* path, uint64_t device, uint64_t inode);
// Non-zero when the last note for path names this device and inode.
OWN_SAVES_API int OwnSaveIsOwn(const char* path, uint64_t device, uint64_t inode);
}
