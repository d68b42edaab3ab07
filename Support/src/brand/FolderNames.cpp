/*
 * Makes a text usable as a folder name by dropping dots and replacing reserved characters with
 * underscores: a.b/c becomes ab_c.
 */
#include <algorithm>
#include <string>

#include "KnownFolders.h"

namespace kf {

std::wstring GetValidFolderName(const std::wstring& name) {
  if (name.empty()) return name;
  std::wstring result;
  result.reserve(name.size());
  for (wchar_t c : name) {
    if (c == L'.') continue;
    result.push_back(std::wstring_view(L"\"\\/:*?<>|").find(c) == std::wstring_view::npos ? c : L'_');
  }
  return result;
}

}  // namespace kf
