// JSON string literals for the commands' output.
#pragma once

#include <string>

// The text as a JSON string literal: UTF-16 surrogate pairs are joined, a
// lone surrogate or a value past U+10FFFF becomes U+FFFD.
std::string JsonString(const std::wstring& text);
