// The store in use, the platform's store (none) and the URL helpers.
#include "ui/CloudStore.h"

#include <atomic>
#include <mutex>

namespace UI {

namespace {

// Keeps one process-wide store behind a mutex and offers string helpers for paths and file URLs.
// CurrentCloudStore hands out the installed store or fills an empty slot with NoCloudStore, so
// callers get an object rather than null. InstallCloudStore replaces the slot under the same
// mutex. The helpers share no state with the store and work on the text alone, without asking the
// file system.
constexpr const char* kFileScheme = "file://";
// Must equal the length of kFileScheme, because PathFromFileUrl compares and cuts by this count.
constexpr size_t kFileSchemeLength = 7;

// This platform has no cloud document store.
class NoCloudStore final : public CloudStore {
 public:
  std::string ContainerPath() override { return {}; }
  bool StartQuery(QueryHandler) override { return false; }
  void StopQuery() override {}
  bool IsQueryStarted() const override { return false; }
  void DisableUpdates() override {}
  void EnableUpdates() override {}
  // No value means the state is unknown, which callers can tell apart from a definite false.
  std::optional<bool> IsHidden(const std::string&) override { return std::nullopt; }
  std::optional<bool> IsDownloaded(const std::string&) override { return std::nullopt; }
  std::optional<bool> HasUnresolvedConflicts(const std::string&) override { return std::nullopt; }
  bool IsUbiquitousItem(const std::string&) override { return false; }
  bool SetUbiquitous(bool, const std::string&, const std::string&) override { return false; }
  bool CopyItem(const std::string&, const std::string&) override { return false; }
  bool MoveItem(const std::string&, const std::string&) override { return false; }
  bool RemoveItem(const std::string&) override { return false; }
  bool CreateFolder(const std::string&) override { return false; }
  bool FolderExists(const std::string&) override { return false; }
  bool FileExists(const std::string&) override { return false; }
  bool StartDownloading(const std::string&) override { return false; }
  bool Evict(const std::string&) override { return false; }
  void ResolveConflictVersions(const std::string&) override {}
  bool RemoveOtherVersions(const std::string&) override { return false; }
};

std::mutex& StoreLock() {
  static std::mutex lock;
  return lock;
}

// Returns the shared slot itself, so callers hold StoreLock for as long as they use the reference.
std::shared_ptr<CloudStore>& Installed() {
  static std::shared_ptr<CloudStore> store;
  return store;
}

}  // namespace

CloudStore::~CloudStore() = default;

std::shared_ptr<CloudStore> CurrentCloudStore() {
  std::lock_guard<std::mutex> hold(StoreLock());
  auto& store = Installed();
  if (!store) store = std::make_shared<NoCloudStore>();
  // The caller's shared_ptr keeps this store alive even if another is installed meanwhile.
  return store;
}

void InstallCloudStore(std::shared_ptr<CloudStore> store) {
  std::lock_guard<std::mutex> hold(StoreLock());
  // A null store empties the slot; the next CurrentCloudStore call then creates a new
  // NoCloudStore.
  Installed() = std::move(store);
}

std::string FileUrlFromPath(const std::string& path) { return path.empty() ? std::string() : kFileScheme + path; }

std::string PathFromFileUrl(const std::string& url) {
  // A text shorter than the scheme also fails this comparison, so it yields an empty path.
  if (url.compare(0, kFileSchemeLength, kFileScheme) != 0) return {};
  return url.substr(kFileSchemeLength);
}

// Trailing slashes are ignored, but a lone root survives: "/a/b//" gives "b" and "///" gives "/".
std::string LastPathComponent(const std::string& text) {
  size_t end = text.size();
  while (end > 1 && text[end - 1] == '/') --end;
  const std::string trimmed = text.substr(0, end);
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos || trimmed == "/") return trimmed;
  return trimmed.substr(slash + 1);
}

std::string AppendingPathComponent(const std::string& text, const std::string& component) {
  if (text.empty()) return component;
  if (text.back() == '/') return text + component;
  return text + "/" + component;
}

// "/a/b/" gives "/a", "/a" gives "/", and "a" gives an empty string because it has no parent part.
std::string DeletingLastPathComponent(const std::string& text) {
  if (text.empty()) return {};
  size_t end = text.size();
  while (end > 1 && text[end - 1] == '/') --end;
  const size_t slash = text.rfind('/', end - 1);
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return text.substr(0, slash);
}

std::string PathExtension(const std::string& text) {
  const std::string last = LastPathComponent(text);
  const size_t dot = last.rfind('.');
  // A leading dot marks a hidden name, not an extension: ".profile" gives nothing, "x.tar.gz"
  // gives "gz".
  if (dot == std::string::npos || dot == 0) return {};
  return last.substr(dot + 1);
}

}  // namespace UI
