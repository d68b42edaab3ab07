// Secrets (passwords, sessions) live here, never in the settings tree, a log
// or a message. The process's store keeps them in the desktop's keyring (the
// freedesktop Secret Service), one item per name in the default collection.
// When no Secret Service answers at the first use, they are kept in the
// process's memory only, shared by all modules, with one warning; they are
// wiped when removed. A keyring that answers first and refuses later (locked,
// gone) makes the operation fail: nothing falls back to another place.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace Credentials {

class ICredentialStore {
 public:
  virtual ~ICredentialStore() = default;
  // Stores or replaces the secret under `name`; an empty secret removes it.
  // False when the store refused: the secret is then kept nowhere.
  virtual bool Store(const std::wstring& name, const std::wstring& secret) = 0;
  // No value when there is no entry or the store refused.
  virtual std::optional<std::wstring> Read(const std::wstring& name) const = 0;
  // True when there was an entry.
  virtual bool Remove(const std::wstring& name) = 0;
};

// The process's store, shared by every module through the singleton storage.
ICredentialStore& ProcessStore();

// A store of its own, for callers that must not share (and for tests).
std::unique_ptr<ICredentialStore> CreateMemoryStore();

// A store of its own in the desktop's keyring: its items carry `store_name`,
// so they never meet the process store's. Null when no Secret Service answers.
std::unique_ptr<ICredentialStore> CreateKeyringStore(const std::wstring& store_name);

}  // namespace Credentials
