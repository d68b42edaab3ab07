// One small table for the process, behind a mutex: saves and watchers may
// run on different threads.
#include "own-saves/OwnSaves.h"

#include <limits.h>
#include <stdlib.h>

#include <deque>
#include <mutex>
#include <string>

namespace {

// Old notes go first; a watcher only ever asks about the latest save of a file.
constexpr std::size_t kMaxNotes = 256;

struct Note {
  std::string path;
  uint64_t device;
  uint64_t inode;
};

std::mutex& Lock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

std::deque<Note>& Notes() {
  static std::deque<Note>* notes = new std::deque<Note>();
  return *notes;
}

// The folder part resolved, so that two spellings of one file compare equal.
std::string Canonical(const char* path) {
  std::string p(path);
  const std::size_t slash = p.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return p;
  std::string out(resolved);
  if (out != "/") out += '/';
  return out + name;
}

}  // namespace

extern "C" {

void OwnSaveNote(const char* path, uint64_t device, uint64_t inode) {
  if (path == nullptr) return;
  std::string canonical = Canonical(path);
  std::lock_guard guard(Lock());
  auto& notes = Notes();
  for (auto it = notes.begin(); it != notes.end(); ++it) {
    if (it->path == canonical) {
      notes.erase(it);
      break;
    }
  }
  if (notes.size() >= kMaxNotes) notes.pop_front();
  notes.push_back({std::move(canonical), device, inode});
}

int OwnSaveIsOwn(const char* path, uint64_t device, uint64_t inode) {
  if (path == nullptr) return 0;
  const std::string canonical = Canonical(path);
  std::lock_guard guard(Lock());
  for (const Note& n : Notes()) {
    if (n.path == canonical) return n.device == device && n.inode == inode ? 1 : 0;
  }
  return 0;
}
}
