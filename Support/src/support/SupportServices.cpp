// The support module: the default (local) file system, and the stream and
// locale services that are reached by name.
#include "service-common/module_entry.h"
#include "support-proxy/atoms.h"
#include "support/FileSystem.h"

namespace {

// Identifies the default file system by the atom of the name "Default"; an atom lookup that fails
// for any reason is reported as kFailed.
class DefaultFileSystemImpl : public SOImpl::CppSLFileSystemBase<DefaultFileSystemImpl> {
 public:
  int32_t GetFileSystemName(uint32_t* atom) {
    if (!atom) return SOResult::kInvalidArgument;
    return SLGetAtomFromString("Default", atom) == SOResult::kOk ? SOResult::kOk : SOResult::kFailed;
  }
};

class FileSystemServiceImpl : public SOImpl::CppSLFileSystemServiceBase<FileSystemServiceImpl> {
 public:
  // The file system is created on the first call and kept in default_, so later calls on the same
  // service object hand out that same instance.
  int32_t GetDefaultFileSystem(SLFileSystem** out) {
    if (!out) return SOResult::kInvalidArgument;
    if (!default_) default_ = DefaultFileSystemImpl::CreateInstance();
    ServiceObject* fs = default_.get();
    // The pointer handed out carries a reference of its own, separate from the one default_ keeps.
    // An object whose so_Acquire slot is null is handed out without one.
    if (fs->so_Acquire) fs->so_Acquire(fs);
    *out = static_cast<SLFileSystem*>(fs);
    return SOResult::kOk;
  }

 private:
  SODetails::BasicServiceObjectPtr<ServiceObject> default_;
};

class StreamServiceImpl : public SOImpl::CppSLStreamServiceBase<StreamServiceImpl> {};
class LocaleServiceImpl : public SOImpl::CppSLLocaleServiceBase<LocaleServiceImpl> {};

}  // namespace

SO_REGISTER_CLASS(FileSystemServiceImpl, "FileSystemService");
SO_REGISTER_CLASS(StreamServiceImpl, "StreamService");
SO_REGISTER_CLASS(LocaleServiceImpl, "LocaleService");
