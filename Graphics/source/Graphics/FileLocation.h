#pragma once

#include <optional>
#include <string>

namespace Graphics {

// UTF-8 of a wide string; a character above U+10FFFF (or a surrogate)
// throws std::range_error.
std::string msl_w2a(const std::wstring& text);
std::string msl_w2a(const wchar_t* text);

// The file-system location of UTF-8 path bytes; none for an empty name, or
// for one with a NUL inside (it would name some other file).
std::optional<std::string> CreateCFUrlFromString(const std::string& path);
std::optional<std::string> CreateCFUrlFromString(const char* path);

}  // namespace Graphics
