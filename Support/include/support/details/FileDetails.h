// One file found by FileSeacher: its depth below the searched folder, its
// last write time and its path. Header-only over Boost.Filesystem; a target
// that includes it links support-proxy (text conversion).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "service-common/service_object.h"
#include "support-proxy/conv.h"

namespace FileSearch {

inline constexpr int32_t kPathFilterError = 0x5000F;
inline constexpr int32_t kPathError = 0x50011;

// Every "%1%" of `pattern` replaced by `value`.
inline std::wstring FillPlaceholder(std::wstring pattern, const std::wstring& value, const wchar_t* mark = L"%1%") {
  const std::wstring m = mark;
  for (std::size_t at = pattern.find(m); at != std::wstring::npos; at = pattern.find(m, at + value.size()))
    pattern.replace(at, m.size(), value);
  return pattern;
}

}  // namespace FileSearch

class FileDetails {
 public:
  FileDetails(int32_t level, uint32_t lastWriteTime, boost::filesystem::path path)
      : level_(level), lastWriteTime_(lastWriteTime), path_(std::move(path)) {}

  int32_t Level() const { return level_; }
  // Seconds since 1970-01-01 00:00:00 UTC.
  uint32_t LastWriteTime() const { return lastWriteTime_; }
  const boost::filesystem::path& Path() const { return path_; }
  std::wstring PathW() const { return conv::a2w(path_.string()); }

  std::wstring FileName() const { return conv::a2w(path_.filename().string()); }

  // The last level + 1 components of the path: the file name for a file the
  // scan found directly in its folder.
  std::wstring RelativePath() const {
    std::vector<boost::filesystem::path> parts;
    for (const auto& part : path_) parts.push_back(part);
    const std::size_t keep = level_ < 0 ? 1 : static_cast<std::size_t>(level_) + 1;
    boost::filesystem::path rel;
    for (std::size_t i = parts.size() > keep ? parts.size() - keep : 0; i < parts.size(); ++i) rel /= parts[i];
    return conv::a2w(rel.string());
  }

 private:
  int32_t level_;
  uint32_t lastWriteTime_;
  boost::filesystem::path path_;
};

using FileDetailsPtr = std::shared_ptr<FileDetails>;
using FileDetailsList = std::vector<FileDetailsPtr>;
