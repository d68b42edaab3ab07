// The document library started around a driver's work and stopped after it.
#pragma once

#include <functional>

namespace driver {

// Checks that the document model's tables are bound, starts the library with
// the resources beside the program (its folder's parent's Resources/Core) and
// a work folder of the user's own under the temporary folder, runs the body,
// stops the library and removes the work folder, also when the body raises
// (the exception then goes on to the caller). Answers the body's result, or
// kExitUnusable with a message naming `program` when the library does not
// start.
int RunWithDocumentLibrary(const char* program, const std::function<int()>& body);

}  // namespace driver
