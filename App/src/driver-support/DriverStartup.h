// The document library started around a driver's work and stopped after it.
#pragma once

#include <filesystem>
#include <functional>

namespace driver {

// How a driver's process ends once its body has returned.
enum class Ending {
  // The library stopped, every module unloaded and everything freed: what the
  // leak checker of a sanitized build needs to see.
  kTidy,
  // Standard output and every other C stream flushed, the work folder
  // removed, then the process ends at once with the body's result: what the
  // library and the modules hold goes back to the system with the process.
  // In a sanitized build it is kTidy, so the leak checks still run.
  kQuick,
};

// Whether kQuick ends the process at once in this build.
bool QuickEndingTaken();

// Flushes every C stream, removes `work` with what it holds (where it is a
// folder of the user's own) and ends the process with `status`, running no
// exit handler and no destructor.
[[noreturn]] void EndNow(const std::filesystem::path& work, int status);

// Checks that the document model's tables are bound, starts the library with
// the resources beside the program (its folder's parent's Resources/Core) and
// a work folder under the temporary folder, of a name nobody can guess, that
// the library makes for the user alone at its first temporary file, runs the body,
// stops the library and removes the work folder, also when the body raises
// (the exception then goes on to the caller). Answers the body's result, or
// kExitUnusable with a message naming `program` when the library does not
// start. With Ending::kQuick (where taken) a body that returns ends the
// process instead, with its result.
int RunWithDocumentLibrary(const char* program, const std::function<int()>& body, Ending ending = Ending::kTidy);

}  // namespace driver
