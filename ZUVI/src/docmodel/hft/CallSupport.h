// What the document and page functions share: copying text out by the
// buffer rule, reading wide arguments with a length, the file-system check.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "ZUVI/PDTypes.h"

namespace DazedIver {

// The needed size first; 10 when the capacity is short, else the text
// without a terminator. The caller has checked the pointers.
inline int32_t CopyOut(const std::wstring& text, wchar_t* buffer, uint32_t capacity, uint32_t* needed) {
  *needed = uint32_t(text.size());
  if (capacity < text.size()) return PDResultBufferTooSmall;
  if (!text.empty()) std::copy(text.begin(), text.end(), buffer);
  return PDResultOK;
}

// A null pointer with length 0 is the empty text.
inline std::wstring WideArgument(const wchar_t* text, uint32_t length) {
  return text ? std::wstring(text, length) : std::wstring();
}

// 0 for no file system or the local one, 1 for any other.
int32_t CheckFileSystem(void* fileSystem);

}  // namespace DazedIver
