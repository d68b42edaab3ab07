/*
 * Works out where the stamp folders lie, hands out their paths and creates the user's folders.
 * PathesHolder keeps one table of paths behind AtomSingletonHolder; the first successful Instance
 * call fills it through Build, and both the free functions and RawPathHolder read from it. Asking
 * for a path can therefore throw as long as the table has not been built.
 */
#include "StampFolders.h"

#include <boost/filesystem/operations.hpp>

#include "service-common/ServiceProviderClient.h"
#include "support-proxy/settings/Brand.h"

namespace review {

namespace {

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kNotInitialized[] = L"Not initialized";

[[noreturn]] void NotInitialized(const char* function, uint32_t line) {
  throw ServiceObjectException(SOResult::kFailed, kNotInitialized, function, kSourceFile, line);
}

}  // namespace

// The singleton's block holds only a pointer, as kSize says, so the holder itself lives on the
// heap and _Destruct has to delete it through the same slot.
void PathesHolder::_Construct(void* block) { *static_cast<PathesHolder**>(block) = new PathesHolder; }

void PathesHolder::_Destruct(void* block) {
  auto** slot = static_cast<PathesHolder**>(block);
  delete *slot;
  *slot = nullptr;
}

const PathesHolder& PathesHolder::Instance() {
  auto** slot = static_cast<PathesHolder**>(AtomSingletonHolder<PathesHolder>::Instance());
  if (!*slot) throw std::runtime_error("Fail to get atom singleton instance!");
  PathesHolder& holder = **slot;
  // This acquire load pairs with the release store below: a thread that reads true also sees the
  // finished paths_ and needs no mutex.
  if (!holder.built_.load(std::memory_order_acquire)) {
    std::lock_guard lock(holder.mutex_);
    // Another thread may have built the table while this one waited. The mutex already orders this
    // read, so relaxed is enough.
    if (!holder.built_.load(std::memory_order_relaxed)) {
      holder.Build();
      // Comes after Build, so an exception there leaves the flag false.
      holder.built_.store(true, std::memory_order_release);
    }
  }
  return holder;
}

void PathesHolder::Build() {
  using boost::filesystem::path;
  // Both roots are settled in locals first, so the failures below throw before an entry of paths_
  // is written.
  path user, business;
  {
    const auto folders = SP::GetServiceAs<KnownFolders>("KnownFolders");
    if (!folders) NotInitialized("InitKnownFoldersDependent", __LINE__);
    const wchar_t* data = nullptr;
    folders->GetUserDataPath(&data);
    if (!data) NotInitialized("GetUserStampRootDir", __LINE__);
    user = path(data) / L"StampsStore";
    const wchar_t* root = nullptr;
    folders->GetApplicationRootPath(&root);
    if (!root) NotInitialized("GetBusinessStampDir", __LINE__);
    business = path(root) / L"resources" / L"BusinessStamp";
  }
  paths_[kUserStampRoot] = user;
  paths_[kBusinessStamps] = business;
  paths_[kCustomStampRoot] = user / L"CustomStamps";
  paths_[kCustomStampThumbnails] = paths_[kCustomStampRoot] / L"Thumbnail";
  paths_[kCustomStampSources] = paths_[kCustomStampRoot] / L"Sources";
  paths_[kDynamicStampRoot] = user / L"DynamicStamps";
  paths_[kDynamicStampThumbnails] = paths_[kDynamicStampRoot] / L"Thumbnail";
  paths_[kDynamicStampSources] = paths_[kDynamicStampRoot] / L"Sources";
}

const boost::filesystem::path& userStampRootDir() { return PathesHolder::Instance().Path(PathesHolder::kUserStampRoot); }
const boost::filesystem::path& businessStampDir() { return PathesHolder::Instance().Path(PathesHolder::kBusinessStamps); }
const boost::filesystem::path& customStampRootDir() {
  return PathesHolder::Instance().Path(PathesHolder::kCustomStampRoot);
}
const boost::filesystem::path& customStampThumbnailDir() {
  return PathesHolder::Instance().Path(PathesHolder::kCustomStampThumbnails);
}
const boost::filesystem::path& customStampSourcesDir() {
  return PathesHolder::Instance().Path(PathesHolder::kCustomStampSources);
}
const boost::filesystem::path& dynamicStampRootDir() {
  return PathesHolder::Instance().Path(PathesHolder::kDynamicStampRoot);
}
const boost::filesystem::path& dynamicStampThumbnailDir() {
  return PathesHolder::Instance().Path(PathesHolder::kDynamicStampThumbnails);
}
const boost::filesystem::path& dynamicStampSourcesDir() {
  return PathesHolder::Instance().Path(PathesHolder::kDynamicStampSources);
}

const wchar_t* RawPathHolder::Get(PathesHolder::Folder folder) const {
  // Each folder has its own flag. If Instance throws, call_once leaves the flag unset and the next
  // request runs the lambda again; after a success the string is not written again, which keeps
  // its c_str valid.
  std::call_once(once_[folder], [&] { text_[folder] = PathesHolder::Instance().Path(folder).wstring(); });
  return text_[folder].c_str();
}

const RawPathHolder& _GetStampRawPatches() {
  static const RawPathHolder holder;
  return holder;
}

void StampDirCreator::CreateIfNeed(const boost::filesystem::path& path) {
  boost::system::error_code error;
  // Looks at a link itself and not at its target, so a dangling link counts as present and is left
  // alone.
  const auto status = boost::filesystem::symlink_status(path, error);
  if (error && error != boost::system::errc::no_such_file_or_directory) return;
  if (boost::filesystem::exists(status)) return;
  // Makes a single level. With the parent absent the call only fills error, which is why
  // CreateStampDir lists a root before its subfolders.
  boost::filesystem::create_directory(path, error);
}

void CreateStampDir() {
  for (const auto* folder : {&userStampRootDir(), &customStampRootDir(), &customStampThumbnailDir(),
                             &customStampSourcesDir(), &dynamicStampRootDir(), &dynamicStampThumbnailDir(),
                             &dynamicStampSourcesDir()})
    StampDirCreator::CreateIfNeed(*folder);
}

}  // namespace review
