#include "support-proxy/settings/credential_store.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>

#include "service-common/ServiceProvider.h"

namespace Credentials {

namespace {

// Overwrites the characters before the memory goes back to the allocator.
void Wipe(std::wstring& text) {
  volatile wchar_t* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

struct Secrets {
  std::mutex mutex;
  std::map<std::wstring, std::wstring> entries;

  ~Secrets() {
    for (auto& [name, secret] : entries) Wipe(secret);
  }

  bool Store(const std::wstring& name, const std::wstring& secret) {
    if (secret.empty()) {
      Remove(name);
      return true;
    }
    std::lock_guard lock(mutex);
    auto [it, inserted] = entries.try_emplace(name);
    if (!inserted) Wipe(it->second);
    it->second = secret;
    return true;
  }

  std::optional<std::wstring> Read(const std::wstring& name) {
    std::lock_guard lock(mutex);
    auto it = entries.find(name);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }

  bool Remove(const std::wstring& name) {
    std::lock_guard lock(mutex);
    auto it = entries.find(name);
    if (it == entries.end()) return false;
    Wipe(it->second);
    entries.erase(it);
    return true;
  }
};

class OwnedMemoryStore final : public ICredentialStore {
 public:
  bool Store(const std::wstring& name, const std::wstring& secret) override { return secrets_.Store(name, secret); }
  std::optional<std::wstring> Read(const std::wstring& name) const override { return secrets_.Read(name); }
  bool Remove(const std::wstring& name) override { return secrets_.Remove(name); }

 private:
  mutable Secrets secrets_;
};

// "Cred" read as a little-endian 32-bit number.
constexpr uint32_t kSecretsId = 'C' | ('r' << 8) | ('e' << 16) | (static_cast<uint32_t>('d') << 24);

void ConstructSecrets(void* block) {
  if (block) new (block) Secrets();
}
void DestructSecrets(void* block) {
  if (block) static_cast<Secrets*>(block)->~Secrets();
}

// The block every module shares; null when the singleton storage is gone.
Secrets* SharedSecrets() {
  void* block = nullptr;
  int rc = GetSingletonStaticData(kSecretsId, sizeof(Secrets), &block);
  if (rc == SOResult::kNotFound) {
    CreateSingletonStaticData(kSecretsId, sizeof(Secrets), &ConstructSecrets, &DestructSecrets);
    block = nullptr;
    rc = GetSingletonStaticData(kSecretsId, sizeof(Secrets), &block);
  }
  return rc == 0 ? static_cast<Secrets*>(block) : nullptr;
}

// Finds the shared block on each use: the storage may have been cleaned up
// since the last one.
class SharedStore final : public ICredentialStore {
 public:
  bool Store(const std::wstring& name, const std::wstring& secret) override {
    Secrets* s = SharedSecrets();
    return s && s->Store(name, secret);
  }
  std::optional<std::wstring> Read(const std::wstring& name) const override {
    Secrets* s = SharedSecrets();
    return s ? s->Read(name) : std::nullopt;
  }
  bool Remove(const std::wstring& name) override {
    Secrets* s = SharedSecrets();
    return s && s->Remove(name);
  }
};

}  // namespace

ICredentialStore& ProcessStore() {
  static SharedStore store;
  return store;
}

std::unique_ptr<ICredentialStore> CreateMemoryStore() { return std::make_unique<OwnedMemoryStore>(); }

}  // namespace Credentials
