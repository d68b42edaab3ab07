// Secrets (passwords, sessions) live here, never in the settings tree, a log
// or a message. Without a secret service of the desktop they are kept in the
// process's memory only, shared by all modules, and wiped when removed.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace Credentials {

class ICredentialStore {
 public:
  virtual ~ICredentialStore() = default;
  // Stores or replaces the secret under `name`; an empty secret removes it.
  virtual bool Store(const std::wstring& name, const std::wstring& secret) = 0;
  virtual std::optional<std::wstring> Read(const std::wstring& name) const = 0;
  // True when there was an entry.
  virtual bool Remove(const std::wstring& name) = 0;
};

// The process's store, shared by every module through the singleton storage.
ICredentialStore& ProcessStore();

// A store of its own, for callers that must not share (and for tests).
std::unique_ptr<ICredentialStore> CreateMemoryStore();

}  // namespace Credentials
