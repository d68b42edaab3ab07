// The stamp library's folders: the business stamps beside the application
// and the user's tree of custom and dynamic stamps, each with its stamp
// files and their previews. The paths are computed once per process and
// shared by every module; the user's folders are made when the review module
// starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <boost/filesystem/path.hpp>

#include "support-proxy/AtomSingletonHolder.h"

namespace review {

class PathesHolder {
 public:
  static constexpr uint32_t kId = SLSingletonId('P', 'H', 'L', 'D');
  static constexpr uint32_t kSize = sizeof(void*);
  static void _Construct(void* block);
  static void _Destruct(void* block);

  // The shared paths; the first call of the process computes them and
  // raises a ServiceObjectException (code 2) when the known folders cannot
  // be had. A failed computation is tried again on the next call.
  static const PathesHolder& Instance();

  enum Folder : std::size_t {
    kUserStampRoot,
    kBusinessStamps,
    kCustomStampRoot,
    kCustomStampThumbnails,
    kCustomStampSources,
    kDynamicStampRoot,
    kDynamicStampThumbnails,
    kDynamicStampSources,
    kFolderCount
  };
  const boost::filesystem::path& Path(Folder folder) const { return paths_[folder]; }

 private:
  void Build();

  std::mutex mutex_;
  std::atomic<bool> built_{false};
  boost::filesystem::path paths_[kFolderCount];
};

const boost::filesystem::path& userStampRootDir();
const boost::filesystem::path& businessStampDir();
const boost::filesystem::path& customStampRootDir();
const boost::filesystem::path& customStampThumbnailDir();
const boost::filesystem::path& customStampSourcesDir();
const boost::filesystem::path& dynamicStampRootDir();
const boost::filesystem::path& dynamicStampThumbnailDir();
const boost::filesystem::path& dynamicStampSourcesDir();

// The folders as zero-terminated wide strings, each made on its first
// request and kept while the module is loaded: a pointer handed out stays
// the same for the rest of the process.
class RawPathHolder {
 public:
  const wchar_t* userStampRootDir() const { return Get(PathesHolder::kUserStampRoot); }
  const wchar_t* businessStampDir() const { return Get(PathesHolder::kBusinessStamps); }
  const wchar_t* customStampRootDir() const { return Get(PathesHolder::kCustomStampRoot); }
  const wchar_t* customStampThumbnailDir() const { return Get(PathesHolder::kCustomStampThumbnails); }
  const wchar_t* customStampSourcesDir() const { return Get(PathesHolder::kCustomStampSources); }
  const wchar_t* dynamicStampRootDir() const { return Get(PathesHolder::kDynamicStampRoot); }
  const wchar_t* dynamicStampThumbnailDir() const { return Get(PathesHolder::kDynamicStampThumbnails); }
  const wchar_t* dynamicStampSourcesDir() const { return Get(PathesHolder::kDynamicStampSources); }

 private:
  const wchar_t* Get(PathesHolder::Folder folder) const;

  mutable std::once_flag once_[PathesHolder::kFolderCount];
  mutable std::wstring text_[PathesHolder::kFolderCount];
};

const RawPathHolder& _GetStampRawPatches();

struct StampDirCreator {
  // Makes the one folder when nothing at all is at the path; its parent is
  // not made. File-system errors are swallowed.
  static void CreateIfNeed(const boost::filesystem::path& path);
};

// Makes the user's stamp folders that are missing, parents first. The
// business folder belongs to the installed application and is never made.
void CreateStampDir();

}  // namespace review
