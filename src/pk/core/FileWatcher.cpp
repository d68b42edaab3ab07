// One inotify instance per watcher, with two watches: the file itself and
// its folder (for the file's name). The changes read in one go make one
// report with the strongest bit they show: the folder going away, then a
// rename (away, or another file over it), then a removal, then a write.
// After each batch the file watch moves to whatever file the path names.
#include "pk/FileWatcher.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <deque>

#include "LoopInternal.h"
#include "own-saves/OwnSaves.h"
#include "pk/Foundation.h"

namespace pk {

namespace {

constexpr uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kFolderEvents = IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::size_t kEventBuffer = 64 * 1024;

bool IsUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 9;
    if (n == 9 || (n == 1 && b < 0xC2)) return false;
    if (i + n >= s.size() && n > 0) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

}  // namespace

struct FileWatcher::Impl : internal::Source {
  std::string path;
  std::string folder;
  std::string name;
  uint32_t flags = 0;
  Callback fn;
  int fd = -1;
  int fileWatch = -1;
  int folderWatch = -1;
  dev_t device = 0;
  ino_t inode = 0;
  QSocketNotifier* notifier = nullptr;
  std::deque<uint32_t> pending;
  bool registered = false;

  ~Impl() override { Close(); }

  void Close() {
    delete notifier;
    notifier = nullptr;
    if (fd >= 0) ::close(fd);
    fd = -1;
    fileWatch = folderWatch = -1;
    if (registered) internal::RemoveSource(this);
    registered = false;
  }

  bool HasPending() const override { return !pending.empty(); }

  long Deliver() override {
    long n = 0;
    while (!pending.empty()) {
      const uint32_t bits = pending.front();
      pending.pop_front();
      ++n;
      // The callback may stop the watch or start another one.
      const Callback call = fn;
      const std::string watched = path;
      try {
        if (call) call(watched, bits);
      } catch (const std::exception& e) {
        Log(std::string("A file watcher's callback failed: ") + e.what());
      }
    }
    return n;
  }

  void Reattach() {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (fileWatch >= 0 && st.st_dev == device && st.st_ino == inode) return;
      if (fileWatch >= 0) inotify_rm_watch(fd, fileWatch);
      fileWatch = inotify_add_watch(fd, path.c_str(), kFileEvents);
      device = st.st_dev;
      inode = st.st_ino;
    } else if (fileWatch >= 0) {
      inotify_rm_watch(fd, fileWatch);
      fileWatch = -1;
    }
  }

  void Read() {
    if (fd < 0) return;
    bool rootChanged = false, renamed = false, removed = false, written = false, replaced = false;
    alignas(struct inotify_event) char buf[kEventBuffer];
    bool any = false;
    for (;;) {
      const ssize_t len = ::read(fd, buf, sizeof buf);
      if (len < 0 && errno == EINTR) continue;
      if (len <= 0) break;
      any = true;
      for (char* p = buf; p < buf + len;) {
        const auto* ev = reinterpret_cast<const struct inotify_event*>(p);
        p += sizeof(struct inotify_event) + ev->len;
        const uint32_t m = ev->mask;
        if (ev->wd == folderWatch && folderWatch >= 0) {
          if (m & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) rootChanged = true;
          if (ev->len == 0 || name != ev->name) continue;
          if (m & IN_DELETE) removed = true;
          if (m & IN_MOVED_FROM) renamed = true;
          if (m & IN_MOVED_TO) renamed = replaced = true;
        } else if (ev->wd == fileWatch && fileWatch >= 0) {
          if (m & IN_MOVE_SELF) renamed = true;
          if (m & IN_DELETE_SELF) removed = true;
          if (m & (IN_MODIFY | IN_CLOSE_WRITE)) written = true;
        }
        // Events of a file watch already moved on belong to the old file.
      }
    }
    if (!any) return;
    struct stat fst {};
    if (!rootChanged && ::stat(folder.c_str(), &fst) != 0) rootChanged = true;
    if (rootChanged) {
      pending.push_back(kWatchRootChanged);
      // Nothing is left to watch.
      if (notifier) notifier->setEnabled(false);
      if (fileWatch >= 0) inotify_rm_watch(fd, fileWatch);
      if (folderWatch >= 0) inotify_rm_watch(fd, folderWatch);
      fileWatch = folderWatch = -1;
      internal::WakeLoop();
      return;
    }
    if (replaced && (flags & kWatchIgnoreSelf) != 0) {
      struct stat st {};
      // Our own save put this file here: follow it and say nothing.
      if (::stat(path.c_str(), &st) == 0 && OwnSaveIsOwn(path.c_str(), st.st_dev, st.st_ino)) {
        renamed = removed = written = false;
      }
    }
    Reattach();
    uint32_t bits = renamed ? kWatchItemRenamed : removed ? kWatchItemRemoved : written ? kWatchItemModified : 0;
    if (bits != 0) {
      pending.push_back(bits);
      internal::WakeLoop();
    }
  }
};

FileWatcher::FileWatcher() : impl_(new Impl()) {}

FileWatcher::~FileWatcher() { delete impl_; }

bool FileWatcher::Watch(const std::string& path, uint32_t flags, Callback fn, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (impl_->fd >= 0) return fail("a file is already watched: " + impl_->path);
  if (path.empty()) return fail("the path is empty");
  if (!IsUtf8(path)) return fail("the path is not UTF-8");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail("cannot watch " + path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("cannot watch " + path + ": not a file");
  internal::EnsureEventLoop();
  const std::size_t slash = path.rfind('/');
  impl_->folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  impl_->name = slash == std::string::npos ? path : path.substr(slash + 1);
  impl_->path = path;
  impl_->flags = flags;
  impl_->fn = std::move(fn);
  impl_->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (impl_->fd < 0) return fail(std::string("cannot watch files: ") + std::strerror(errno));
  impl_->folderWatch = inotify_add_watch(impl_->fd, impl_->folder.c_str(), kFolderEvents | IN_ONLYDIR);
  if (impl_->folderWatch < 0) {
    const int err = errno;
    impl_->Close();
    return fail("cannot watch " + impl_->folder + ": " + std::strerror(err));
  }
  impl_->Reattach();
  if (impl_->fileWatch < 0) {
    const int err = errno;
    impl_->Close();
    return fail("cannot watch " + path + ": " + std::strerror(err));
  }
  impl_->notifier = new QSocketNotifier(impl_->fd, QSocketNotifier::Read);
  Impl* impl = impl_;
  QObject::connect(impl_->notifier, &QSocketNotifier::activated, [impl] { impl->Read(); });
  internal::AddSource(impl_);
  impl_->registered = true;
  return true;
}

void FileWatcher::Stop() {
  impl_->Close();
  impl_->pending.clear();
  impl_->path.clear();
}

bool FileWatcher::IsWatching() const { return impl_->fd >= 0 && impl_->folderWatch >= 0; }

const std::string& FileWatcher::Path() const { return impl_->path; }

void FileWatcher::ReadPending() { impl_->Read(); }

}  // namespace pk
