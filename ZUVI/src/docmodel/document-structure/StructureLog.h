// Log lines of the document structures: a damaged entry that is read as absent
// is told once, as a warning.
#pragma once

#include "logger/Logger.h"

namespace Core {
// Severities of the logging client: 1 errors, 2 warnings.
constexpr LogSeverity kStructureWarning = 2;
}  // namespace Core

#define STRUCTURE_WARNING ORLO_LOG(::Core::kStructureWarning)
