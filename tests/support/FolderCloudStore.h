// A cloud document store over a folder, for tests: the container is a
// folder, items are its files, and the test scripts what the platform would
// say about them (hidden, downloaded, conflicts, versions) and pushes the
// query's results itself. Thread-safe where the program asks from
// background threads (the container, the query state, file versions).
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/CloudStore.h"

namespace orlo_test {

// What the platform says about an item.
struct CloudItem {
  // Empty stands for a platform that cannot say, which is distinct from a plain false.
  std::optional<bool> hidden = false;
  std::optional<bool> downloaded = true;
  bool conflicts = false;
  // RemoveOtherVersions sets this back to 1; a test reads it through ItemAt.
  int versions = 1;
};

// Keeps two separate records: files on disk, and items_ with the scripted state by URL. File
// operations other than SetUbiquitous leave items_ alone, so a test can make the two disagree on
// purpose.
class FolderCloudStore : public UI::CloudStore {
 public:
  using Item = CloudItem;

  // An empty path stands for no container, and no folder is made for it.
  explicit FolderCloudStore(std::string containerPath) : container_(std::move(containerPath)) {
    if (!container_.empty()) std::filesystem::create_directories(container_);
  }

  void SetContainer(std::string path) {
    std::lock_guard<std::mutex> hold(lock_);
    container_ = std::move(path);
    // Made while the lock is held, so a thread that reads the new path finds its folder already
    // there. Items keep their old URLs.
    if (!container_.empty()) std::filesystem::create_directories(container_);
  }
  std::string Container() const {
    std::lock_guard<std::mutex> hold(lock_);
    return container_;
  }

  // Writes the file under the container (unless writeFile is false) and
  // answers its URL.
  std::string AddItem(const std::string& relative, Item item = {}, bool writeFile = true) {
    // Container() takes lock_ itself and the mutex is not recursive, so the path is fetched before
    // the lock below.
    const std::string path = Container() + "/" + relative;
    if (writeFile) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path) << "%PDF-1.4\n";
    }
    const std::string url = UI::FileUrlFromPath(path);
    std::lock_guard<std::mutex> hold(lock_);
    // Adding the same URL again replaces its whole scripted state.
    items_[url] = item;
    return url;
  }
  void SetDownloaded(const std::string& url, std::optional<bool> downloaded) {
    std::lock_guard<std::mutex> hold(lock_);
    // An unknown URL gains an entry here, with the defaults for everything else.
    items_[url].downloaded = downloaded;
  }
  std::optional<Item> ItemAt(const std::string& url) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = items_.find(url);
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }

  // Delivered only while the query runs with its updates enabled.
  bool PushGathering(const std::vector<std::string>& urls) { return Push(QueryNotice::kFinishedGathering, urls); }
  bool PushUpdate(const std::vector<std::string>& urls) { return Push(QueryNotice::kUpdated, urls); }

  std::atomic<bool> downloadsStart{true};
  // This list and evictions are filled without lock_, so calls and reads must not overlap between
  // threads.
  std::vector<std::string> downloadRequests;
  std::vector<std::string> evictions;
  int queryStarts = 0;

  // CloudStore
  std::string ContainerPath() override { return Container(); }
  bool StartQuery(QueryHandler handler) override {
    handler_ = std::move(handler);
    started_ = true;
    ++queryStarts;
    return true;
  }
  void StopQuery() override {
    // The updates flag is not reset, so a query started later is still silent if updates were
    // disabled.
    started_ = false;
    handler_ = nullptr;
  }
  bool IsQueryStarted() const override { return started_; }
  // A flag, not a count: one EnableUpdates undoes several disables. Results pushed meanwhile are
  // dropped, not queued.
  void DisableUpdates() override { updatesEnabled_ = false; }
  void EnableUpdates() override { updatesEnabled_ = true; }
  std::optional<bool> IsHidden(const std::string& url) override {
    auto item = ItemAt(url);
    // Empty has two causes: an unknown item, or a known one scripted as empty.
    return item ? item->hidden : std::nullopt;
  }
  std::optional<bool> IsDownloaded(const std::string& url) override {
    auto item = ItemAt(url);
    return item ? item->downloaded : std::nullopt;
  }
  std::optional<bool> HasUnresolvedConflicts(const std::string& url) override {
    auto item = ItemAt(url);
    if (!item) return std::nullopt;
    return item->conflicts;
  }
  // An item added with writeFile false is known but has no file, so this answers false.
  bool IsUbiquitousItem(const std::string& url) override { return ItemAt(url).has_value() && FileExists(url); }
  bool SetUbiquitous(bool ubiquitous, const std::string& itemUrl, const std::string& destinationUrl) override {
    // A failed move returns before the table is touched.
    if (!Rename(itemUrl, destinationUrl)) return false;
    std::lock_guard<std::mutex> hold(lock_);
    if (ubiquitous)
      items_[destinationUrl] = Item{};
    else
      items_.erase(itemUrl);
    return true;
  }
  bool CopyItem(const std::string& from, const std::string& to) override {
    std::error_code ec;
    if (std::filesystem::exists(UI::PathFromFileUrl(to), ec)) return false;
    std::filesystem::copy_file(UI::PathFromFileUrl(from), UI::PathFromFileUrl(to), ec);
    return !ec;
  }
  bool MoveItem(const std::string& from, const std::string& to) override { return Rename(from, to); }
  bool RemoveItem(const std::string& url) override {
    std::error_code ec;
    // remove() gives false without an error for a missing file, so that counts as failure too.
    return std::filesystem::remove(UI::PathFromFileUrl(url), ec) && !ec;
  }
  bool CreateFolder(const std::string& url) override {
    std::error_code ec;
    std::filesystem::create_directories(UI::PathFromFileUrl(url), ec);
    // Judged by the error alone, since create_directories returns false for a folder that already
    // exists.
    return !ec;
  }
  bool FolderExists(const std::string& url) override {
    std::error_code ec;
    return std::filesystem::is_directory(UI::PathFromFileUrl(url), ec);
  }
  bool FileExists(const std::string& url) override {
    const std::string path = UI::PathFromFileUrl(url);
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
  }
  bool StartDownloading(const std::string& url) override {
    downloadRequests.push_back(url);
    // The request is recorded even when refused, and the item's state changes only when the test
    // calls SetDownloaded.
    return downloadsStart;
  }
  bool Evict(const std::string& url) override {
    evictions.push_back(url);
    // Only the scripted state changes; the file stays on disk.
    SetDownloaded(url, false);
    return true;
  }
  void ResolveConflictVersions(const std::string& url) override {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = items_.find(url);
    if (it != items_.end()) it->second.conflicts = false;
  }
  bool RemoveOtherVersions(const std::string& url) override {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = items_.find(url);
    if (it == items_.end()) return false;
    it->second.versions = 1;
    return true;
  }

 private:
  bool Push(QueryNotice notice, const std::vector<std::string>& urls) {
    if (!started_ || !updatesEnabled_ || !handler_) return false;
    // A copy is called, since the handler may stop the query and so clear handler_ while running.
    // lock_ is not held, so it may also ask about items.
    QueryHandler handler = handler_;
    handler(notice, urls);
    return true;
  }
  static bool Rename(const std::string& from, const std::string& to) {
    const std::string source = UI::PathFromFileUrl(from);
    const std::string target = UI::PathFromFileUrl(to);
    std::error_code ec;
    // A POSIX rename would silently replace an existing file, so a taken target is refused first.
    if (source.empty() || target.empty() || std::filesystem::exists(target, ec)) return false;
    std::filesystem::rename(source, target, ec);
    return !ec;
  }

  // Guards container_ and items_; mutable so that the const readers can lock it.
  mutable std::mutex lock_;
  std::string container_;
  std::map<std::string, Item> items_;
  QueryHandler handler_;
  std::atomic<bool> started_{false};
  bool updatesEnabled_ = true;
};

}  // namespace orlo_test
