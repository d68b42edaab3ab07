#include "file-save/FileReplacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "file/PDFFile.h"
#include "own-saves/OwnSaves.h"
#include "util/Exception.h"
#include "util/LazyModule.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

namespace fs = std::filesystem;

// Symbolic links followed before a destination counts as unreachable.
constexpr int kMaxLinks = 40;
// What the new file's name adds to the destination's; mkstemp fills the Xs.
constexpr const char* kSiblingSuffix = ".save-";
constexpr const char* kSiblingTemplate = "XXXXXX";
constexpr size_t kSiblingRandomLength = 6;

// The process's record of its own saves is one library that the file watcher
// links too; most processes never save, so the first save opens it instead
// of the document model's load. A missing library leaves saves unnoted. It
// stays open past the exit's destructors, as a linked library would: the
// record lives in it.
constexpr const char* kOwnSavesModule = "own-saves.so";
constexpr const char* kOwnSaveNoteEntry = "OwnSaveNote";

void NoteOwnSave(const char* path, uint64_t device, uint64_t inode) {
  static const LazyModule* const module = new LazyModule(kOwnSavesModule, kOwnSaveNoteEntry);
  if (const auto note = module->Entry<decltype(&OwnSaveNote)>()) note(path, device, inode);
}

std::mutex& ObserverLock() {
  static std::mutex lock;
  return lock;
}

FileReplacement::StageObserver& Observer() {
  static FileReplacement::StageObserver observer;
  return observer;
}

mode_t DefaultMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string FolderOf(const std::string& path) {
  std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

void SyncFolder(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A new file of a save killed before its rename: named after the
// destination, ours, and no longer locked by the save that made it.
void RemoveLeftovers(const std::string& target) {
  const std::string prefix = fs::path(target).filename().string() + kSiblingSuffix;
  std::error_code ec;
  for (fs::directory_iterator it(FolderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kSiblingRandomLength || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = it->path().string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A save still writing holds its lock: its file stays.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
}

}  // namespace

void FileReplacement::SetStageObserver(StageObserver observer) {
  std::lock_guard<std::mutex> guard(ObserverLock());
  Observer() = std::move(observer);
}

void FileReplacement::Notify(Stage stage) {
  StageObserver observer;
  {
    std::lock_guard<std::mutex> guard(ObserverLock());
    observer = Observer();
  }
  if (observer) observer(stage);
}

FileReplacement::~FileReplacement() {
  if (!committed_) Abandon();
}

bool FileReplacement::Begin(const std::wstring& destination) {
  std::string path = WideCharToMultiByteWrapper(destination);
  if (path.empty()) return false;
  struct stat st {};
  int links = 0;
  while (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (++links > kMaxLinks) return false;
    std::error_code ec;
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) return false;
    path = to.is_absolute() ? to.string() : (fs::path(path).parent_path() / to).string();
  }
  exists_ = ::lstat(path.c_str(), &st) == 0;
  if (!exists_ && errno != ENOENT) return false;
  const std::string folder = FolderOf(path);
  struct stat fst {};
  if (::stat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode)) return false;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  if (exists_) {
    if (!S_ISREG(st.st_mode)) return false;
    if (::access(path.c_str(), W_OK) != 0) return false;
    mode_ = st.st_mode & 07777;
    group_ = st.st_gid;
  } else {
    mode_ = DefaultMode();
    group_ = ::getegid();
  }
  target_ = path;
  RemoveLeftovers(target_);

  std::string name = target_ + kSiblingSuffix + kSiblingTemplate;
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  sibling_ = name;
  // Held until the file is renamed or removed, so that another save to the
  // same destination does not take it for a leftover.
  if (::flock(fd, LOCK_EX) != 0 || !file_.Open(MultiByteToWideCharWrapper(sibling_), false)) {
    ::close(fd);
    ::unlink(sibling_.c_str());
    sibling_.clear();
    return false;
  }
  lock_ = fd;
  Notify(Stage::Created);
  return true;
}

bool FileReplacement::Finish() {
  if (sibling_.empty()) return false;
  const bool synced = file_.Sync();
  file_.Close();
  if (synced) Notify(Stage::Written);
  return synced;
}

bool FileReplacement::Commit() {
  if (sibling_.empty()) return false;
  file_.Close();
  // The group only where the user may give it; the bits always.
  if (exists_ && ::chown(sibling_.c_str(), static_cast<uid_t>(-1), group_) != 0) {
    // Not a member of the old file's group: the new file keeps the user's.
  }
  if (::chmod(sibling_.c_str(), mode_) != 0) return false;
  Notify(Stage::BeforeRename);
  // A file watcher of this process takes the replacement for its own.
  struct stat st {};
  if (lock_ >= 0 && ::fstat(lock_, &st) == 0) NoteOwnSave(target_.c_str(), st.st_dev, st.st_ino);
  if (std::rename(sibling_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  SyncFolder(target_);
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
  sibling_.clear();
  Notify(Stage::Renamed);
  return true;
}

void FileReplacement::Abandon() {
  file_.Close();
  if (!sibling_.empty()) ::unlink(sibling_.c_str());
  sibling_.clear();
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

std::string CheckSavedFile(const std::wstring& path, int64_t pages, const std::wstring& password, bool& secured,
                           size_t* objects) {
  secured = false;
  try {
    PDFFile written;
    const PDFFile::OpenResult opened = written.Open(path, password);
    if (opened == PDFFile::OpenResult::PasswordRefused) {
      secured = true;
      return std::string();
    }
    if (opened != PDFFile::OpenResult::Opened) return "the saved file can't be read back";
    if (!written.GetCatalog()) return "the saved file has no catalog";
    const int64_t saved = written.CountPages();
    if (saved < pages) return "the saved file lost pages: " + std::to_string(saved) + " of " + std::to_string(pages);
    if (objects) *objects = written.GetXrefTable()->Get_In_Use_Entries_Count();
    return std::string();
  } catch (const Exception& e) {
    return "the saved file can't be read back: " + e.GetMessage();
  } catch (const std::exception& e) {
    return std::string("the saved file can't be read back: ") + e.what();
  }
}

}  // namespace Core
