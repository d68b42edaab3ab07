// The file-name extensions the open panel offers: the document manager's
// open patterns ("*.pdf;*.wwf;..."), then the comic-book archives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bl/DocManager.h"
#include "service-common/service_object.h"
#include "support-proxy/conv.h"

namespace UI::open_formats {

inline constexpr int32_t kNotInitialized = 2;
inline constexpr int32_t kBufferTooSmall = 10;
inline constexpr uint32_t kAllFormats = 0;
inline constexpr const char* kFunction = "_GetDocumentManagerAvailableFormats";
inline constexpr const char* kSourceFile = __FILE__;
inline constexpr uint32_t kNoManagerLine = 54;
inline constexpr uint32_t kNoLengthLine = 58;
inline constexpr const char* kComicBookTypes[] = {"cbr", "cbz"};

// Every "*." goes; a run of separators counts as one.
inline std::vector<std::string> ExtensionsOf(std::wstring list) {
  const std::wstring mark = L"*.";
  for (size_t at = list.find(mark); at != std::wstring::npos; at = list.find(mark, at)) list.erase(at, mark.size());
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(L';', start), list.size());
    if (end > start) out.push_back(conv::details::w2utf_conv(list.substr(start, end - start)).str());
    start = end + 1;
  }
  for (const char* type : kComicBookTypes) out.emplace_back(type);
  return out;
}

// ServiceObjectException "Not initialized" without a manager, or when the
// size query does not answer buffer-too-small with a length.
inline std::vector<std::string> AvailableExtensions(BLDocManager* manager) {
  if (!manager) throw ServiceObjectException(kNotInitialized, L"Not initialized", kFunction, kSourceFile, kNoManagerLine);
  uint32_t length = 0;
  if (manager->GetOpenFormats(kAllFormats, nullptr, 0, &length) != kBufferTooSmall || length == 0)
    throw ServiceObjectException(kNotInitialized, L"Not initialized", kFunction, kSourceFile, kNoLengthLine);
  std::wstring list(length, L'\0');
  uint32_t written = 0;
  manager->GetOpenFormats(kAllFormats, list.data(), length, &written);
  list.resize(std::min(written, length));
  return ExtensionsOf(std::move(list));
}

}  // namespace UI::open_formats
