#pragma once

#include "PlatformStrings.h"

#include <optional>
#include <string>

namespace Graphics {

// The file-system location of UTF-8 path bytes; none for an empty name, or
// for one with a NUL inside (it would name some other file).
std::optional<std::string> CreateCFUrlFromString(const std::string& path);
std::optional<std::string> CreateCFUrlFromString(const char* path);

}  // namespace Graphics
