// The cloud document store as the program sees it: one interface over the
// platform's container lookup, document query, item states, ubiquitous moves,
// downloads, eviction and file versions. This platform has none: the store
// installed by default answers no container and fails every operation.
// Tests install a store of their own.
//
// Items are named by file URL strings ("file://" followed by the path, kept
// as given, without percent escapes).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/WindowKitApi.h"

namespace UI {

// "file://" + path; empty for an empty path.
WINDOW_KIT_API std::string FileUrlFromPath(const std::string& path);
// The path of a file URL; empty for anything that is not one.
WINDOW_KIT_API std::string PathFromFileUrl(const std::string& url);
// The text after the last "/" (trailing slashes ignored).
WINDOW_KIT_API std::string LastPathComponent(const std::string& text);
// text with "/" and component appended ("/" not doubled).
WINDOW_KIT_API std::string AppendingPathComponent(const std::string& text, const std::string& component);
// text without its last component and the "/" before it.
WINDOW_KIT_API std::string DeletingLastPathComponent(const std::string& text);
// The extension of the last component (after its last "."), or empty.
WINDOW_KIT_API std::string PathExtension(const std::string& text);

class WINDOW_KIT_API CloudStore {
 public:
  enum class QueryNotice { kFinishedGathering, kUpdated };
  // Called on the main thread with the URLs of the query's results, in
  // their order.
  using QueryHandler = std::function<void(QueryNotice, const std::vector<std::string>& urls)>;

  virtual ~CloudStore();

  // The application's container folder, empty when there is none. May be
  // slow: asked on a background thread.
  virtual std::string ContainerPath() = 0;

  // The document query over the container (every item whose name holds a
  // dot). Started on the main thread; results come back through handler
  // until StopQuery.
  virtual bool StartQuery(QueryHandler handler) = 0;
  virtual void StopQuery() = 0;
  virtual bool IsQueryStarted() const = 0;
  // While updates are disabled the store holds them back.
  virtual void DisableUpdates() = 0;
  virtual void EnableUpdates() = 0;

  // Resource values of an item: none when they cannot be read.
  virtual std::optional<bool> IsHidden(const std::string& url) = 0;
  virtual std::optional<bool> IsDownloaded(const std::string& url) = 0;
  virtual std::optional<bool> HasUnresolvedConflicts(const std::string& url) = 0;
  virtual bool IsUbiquitousItem(const std::string& url) = 0;

  // Moves item to destination, into the store (ubiquitous) or out of it.
  virtual bool SetUbiquitous(bool ubiquitous, const std::string& itemUrl, const std::string& destinationUrl) = 0;
  virtual bool CopyItem(const std::string& fromUrl, const std::string& toUrl) = 0;
  virtual bool MoveItem(const std::string& fromUrl, const std::string& toUrl) = 0;
  virtual bool RemoveItem(const std::string& url) = 0;
  virtual bool CreateFolder(const std::string& url) = 0;
  virtual bool FolderExists(const std::string& url) = 0;
  virtual bool FileExists(const std::string& url) = 0;
  virtual bool StartDownloading(const std::string& url) = 0;
  virtual bool Evict(const std::string& url) = 0;

  // File versions: marks the unresolved conflict versions resolved (the
  // current version stays), and removes every version but the current one.
  virtual void ResolveConflictVersions(const std::string& url) = 0;
  virtual bool RemoveOtherVersions(const std::string& url) = 0;
};

// The store in use: the platform's (none) until one is installed. Install
// before the cloud helper is made; null puts the platform's back.
WINDOW_KIT_API std::shared_ptr<CloudStore> CurrentCloudStore();
WINDOW_KIT_API void InstallCloudStore(std::shared_ptr<CloudStore> store);

}  // namespace UI
