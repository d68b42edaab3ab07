#include "support-proxy/settings/credential_store.h"

#include <libsecret/secret.h>
#include <opened-library/OpenedLibrary.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <new>

#include "logger/Logger.h"
#include "service-common/ServiceProvider.h"
#include "support-proxy/conv.h"

namespace Credentials {

namespace {

// Severities of the logger: errors and warnings.
constexpr LogSeverity kLogError = 1;
constexpr LogSeverity kLogWarning = 2;

// The keyring items of this application: the name of the store that holds
// them and the name of the secret (a settings node path and a key).
constexpr const char* kSchemaName = "org.orlopdf.Credential";
constexpr const char* kStoreAttribute = "store";
constexpr const char* kKeyAttribute = "key";
constexpr const wchar_t* kProcessStoreName = L"application";
constexpr const char* kSecretContentType = "text/plain";

// Overwrites the characters before the memory goes back to the allocator.
template <class Char>
void Wipe(std::basic_string<Char>& text) {
  volatile Char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

// UTF-8 of a secret, written into a buffer sized once so that no copy is
// left behind unwiped. A character with no UTF-8 form becomes '?'.
std::string SecretToUtf8(const std::wstring& secret) {
  auto width = [](wchar_t w) -> size_t {
    const auto c = static_cast<uint32_t>(w);
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c >= 0xD800 && c <= 0xDFFF) return 1;
    if (c < 0x10000) return 3;
    if (c <= 0x10FFFF) return 4;
    return 1;
  };
  size_t size = 0;
  for (wchar_t w : secret) size += width(w);
  std::string out;
  out.reserve(size);
  for (wchar_t w : secret) {
    const auto c = static_cast<uint32_t>(w);
    switch (width(w)) {
      case 1:
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        break;
      case 2:
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        break;
      case 3:
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        break;
      default:
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The reverse; an invalid sequence becomes '?'. Sized once, as above.
std::wstring SecretFromUtf8(const char* bytes, size_t length) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  std::wstring out;
  out.reserve(length);
  for (size_t i = 0; i < length;) {
    const unsigned char b = s[i];
    size_t n = 0;
    uint32_t c = 0;
    if (b < 0x80) {
      n = 1, c = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4, c = b & 0x07;
    }
    bool valid = n != 0 && i + n <= length;
    for (size_t k = 1; valid && k < n; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (c < kSmallest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
      out.push_back(L'?');
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += n;
  }
  return out;
}

// The in-memory entries of a store.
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

const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = kSchemaName;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = kStoreAttribute;
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    s.attributes[1].name = kKeyAttribute;
    s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

// The keyring's client library and the GLib calls made with it. It is
// loaded at the first connection to a keyring, not linked: most processes
// (a command-line render, a machine with no session bus) never reach one,
// and mapping and relocating libsecret with the GLib stack beneath it is a
// real share of their start-up.
#define ORLO_SECRET_CALLS(X)                        \
  X(ServiceGetSync, secret_service_get_sync)       \
  X(ServiceStoreSync, secret_service_store_sync)   \
  X(ServiceSearchSync, secret_service_search_sync) \
  X(ValueNew, secret_value_new)                    \
  X(ValueGet, secret_value_get)                    \
  X(ValueUnref, secret_value_unref)                \
  X(ItemGetLocked, secret_item_get_locked)         \
  X(ItemGetSecret, secret_item_get_secret)         \
  X(ItemDeleteSync, secret_item_delete_sync)       \
  X(ErrorFree, g_error_free)                       \
  X(ObjectUnref, g_object_unref)                   \
  X(HashTableNew, g_hash_table_new)                \
  X(HashTableInsert, g_hash_table_insert)          \
  X(HashTableUnref, g_hash_table_unref)            \
  X(ListFreeFull, g_list_free_full)                \
  X(StrHash, g_str_hash)                           \
  X(StrEqual, g_str_equal)

constexpr const char* kSecretLibrary = "libsecret-1.so.0";

struct SecretCalls {
#define ORLO_SECRET_MEMBER(member, symbol) decltype(&::symbol) member = nullptr;
  ORLO_SECRET_CALLS(ORLO_SECRET_MEMBER)
#undef ORLO_SECRET_MEMBER
};

// The calls, or null (and the reason) when the library or one of its
// entry points is missing. Loaded once; the library stays for the life of
// the process (GLib's types cannot be unloaded).
const SecretCalls* LoadSecretCalls(std::string* why) {
  static const std::pair<SecretCalls, std::string> loaded = [] {
    static const OpenedLibrary::Library library(kSecretLibrary, "secret service");
    std::pair<SecretCalls, std::string> result;
    SecretCalls& calls = result.first;
    bool complete = true;
#define ORLO_SECRET_RESOLVE(member, symbol) \
  complete = complete && library.Resolve(calls.member, #symbol, &result.second);
    ORLO_SECRET_CALLS(ORLO_SECRET_RESOLVE)
#undef ORLO_SECRET_RESOLVE
    if (!complete) calls = SecretCalls{};
    return result;
  }();
  if (!loaded.first.ServiceGetSync) {
    *why = loaded.second;
    return nullptr;
  }
  return &loaded.first;
}

std::string ErrorText(const SecretCalls& calls, GError* error) {
  std::string text = error && error->message ? error->message : "no reason given";
  if (error) calls.ErrorFree(error);
  return text;
}

// Whether GLib could find a session bus: an address in the environment, the
// bus socket in the user's runtime folder (the cache folder when there is no
// runtime folder), or an X display to launch a bus for. With none of them
// the connection fails anyway, but only after GLib has started its worker
// thread and tried to launch a bus.
bool SessionBusPossible(std::string* why) {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return true;
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    folder = runtime;
  } else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) {
    folder = cache;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    folder = std::string(home) + "/.cache";
  } else {
    return true;  // No folder to look in: GLib's own search decides.
  }
  if (access((folder + "/bus").c_str(), F_OK) == 0) return true;
  *why = "no session bus: no address, no bus socket in " + folder + " and no display";
  return false;
}

// The Secret Service of the session bus, with a session open; null (and the
// reason) when none answers.
SecretService* ConnectToKeyring(const SecretCalls** calls_out, std::string* why) {
  if (!SessionBusPossible(why)) return nullptr;
  const SecretCalls* calls = LoadSecretCalls(why);
  if (!calls) return nullptr;
  GError* error = nullptr;
  SecretService* service = calls->ServiceGetSync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) {
    *why = ErrorText(*calls, error);
    return nullptr;
  }
  *calls_out = calls;
  return service;
}

// The items of one store in the keyring. Calls are serialised: the secret
// service's connection is shared by the whole process.
class Keyring {
 public:
  Keyring(const SecretCalls& calls, SecretService* service, const std::wstring& store_name)
      : calls_(calls), service_(service), store_(conv::w2a(store_name)) {}
  ~Keyring() {
    if (service_) calls_.ObjectUnref(service_);
  }
  Keyring(const Keyring&) = delete;
  Keyring& operator=(const Keyring&) = delete;

  bool Store(const std::wstring& name, const std::wstring& secret) {
    if (secret.empty()) {
      bool failed = false;
      Clear(name, &failed);
      return !failed;
    }
    std::lock_guard lock(mutex_);
    const std::string key = conv::w2a(name);
    GHashTable* attributes = Attributes(key);
    std::string text = SecretToUtf8(secret);
    // The value copies the text into memory of its own and wipes it when freed.
    SecretValue* value = calls_.ValueNew(text.data(), static_cast<gssize>(text.size()), kSecretContentType);
    Wipe(text);
    GError* error = nullptr;
    const gboolean stored = calls_.ServiceStoreSync(service_, Schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                    key.c_str(), value, nullptr, &error);
    calls_.ValueUnref(value);
    calls_.HashTableUnref(attributes);
    if (!stored) {
      Refused(L"store", name, ErrorText(calls_, error));
      return false;
    }
    return true;
  }

  std::optional<std::wstring> Read(const std::wstring& name) {
    std::lock_guard lock(mutex_);
    bool failed = false;
    GList* items = Find(name, L"read", &failed);
    std::optional<std::wstring> secret;
    bool locked = false;
    for (GList* i = items; i && !secret; i = i->next) {
      auto* item = static_cast<SecretItem*>(i->data);
      if (calls_.ItemGetLocked(item)) {
        locked = true;
        continue;
      }
      if (SecretValue* value = calls_.ItemGetSecret(item)) {
        gsize length = 0;
        const gchar* bytes = calls_.ValueGet(value, &length);
        secret = SecretFromUtf8(bytes, length);
        calls_.ValueUnref(value);
      }
    }
    calls_.ListFreeFull(items, calls_.ObjectUnref);
    if (!secret && locked) Refused(L"read", name, "the keyring is locked");
    return secret;
  }

  bool Remove(const std::wstring& name) {
    bool failed = false;
    return Clear(name, &failed);
  }

 private:
  // Logs one line: the name of the secret and why, never the secret.
  static void Refused(const wchar_t* what, const std::wstring& name, const std::string& why) {
    ORLO_LOG(kLogError) << L"The desktop keyring did not " << what << L" the secret " << name.c_str() << L": "
                        << conv::a2w(why).c_str();
  }

  // The items under `name`, locked ones too, without asking to unlock them
  // (a prompt would wait for a user who may not be there).
  GList* Find(const std::wstring& name, const wchar_t* what, bool* failed) {
    const std::string key = conv::w2a(name);
    GHashTable* attributes = Attributes(key);
    GError* error = nullptr;
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
    GList* items = calls_.ServiceSearchSync(service_, Schema(), attributes, flags, nullptr, &error);
    calls_.HashTableUnref(attributes);
    if (error) {
      *failed = true;
      Refused(what, name, ErrorText(calls_, error));
      calls_.ListFreeFull(items, calls_.ObjectUnref);
      return nullptr;
    }
    return items;
  }

  // True when an item went; `failed` when the keyring refused.
  bool Clear(const std::wstring& name, bool* failed) {
    std::lock_guard lock(mutex_);
    GList* items = Find(name, L"remove", failed);
    for (GList* i = items; i && !*failed; i = i->next)
      if (calls_.ItemGetLocked(static_cast<SecretItem*>(i->data))) {
        *failed = true;
        Refused(L"remove", name, "the keyring is locked");
      }
    bool removed = false;
    for (GList* i = items; i && !*failed; i = i->next) {
      GError* error = nullptr;
      if (calls_.ItemDeleteSync(static_cast<SecretItem*>(i->data), nullptr, &error)) {
        removed = true;
      } else {
        *failed = true;
        Refused(L"remove", name, ErrorText(calls_, error));
      }
    }
    calls_.ListFreeFull(items, calls_.ObjectUnref);
    return removed && !*failed;
  }

  // Points into `key` and `store_`, which outlive the table.
  GHashTable* Attributes(const std::string& key) const {
    GHashTable* attributes = calls_.HashTableNew(calls_.StrHash, calls_.StrEqual);
    calls_.HashTableInsert(attributes, const_cast<char*>(kStoreAttribute), const_cast<char*>(store_.c_str()));
    calls_.HashTableInsert(attributes, const_cast<char*>(kKeyAttribute), const_cast<char*>(key.c_str()));
    return attributes;
  }

  std::mutex mutex_;
  const SecretCalls& calls_;
  SecretService* service_;
  const std::string store_;
};

class OwnedMemoryStore final : public ICredentialStore {
 public:
  bool Store(const std::wstring& name, const std::wstring& secret) override { return secrets_.Store(name, secret); }
  std::optional<std::wstring> Read(const std::wstring& name) const override { return secrets_.Read(name); }
  bool Remove(const std::wstring& name) override { return secrets_.Remove(name); }

 private:
  mutable Secrets secrets_;
};

class OwnedKeyringStore final : public ICredentialStore {
 public:
  OwnedKeyringStore(const SecretCalls& calls, SecretService* service, const std::wstring& store_name)
      : keyring_(calls, service, store_name) {}
  bool Store(const std::wstring& name, const std::wstring& secret) override { return keyring_.Store(name, secret); }
  std::optional<std::wstring> Read(const std::wstring& name) const override { return keyring_.Read(name); }
  bool Remove(const std::wstring& name) override { return keyring_.Remove(name); }

 private:
  mutable Keyring keyring_;
};

// What the process's store is, decided at its first use and kept.
struct Shared {
  std::mutex mutex;
  bool decided = false;
  std::unique_ptr<Keyring> keyring;  // null: the memory below
  Secrets memory;

  // The keyring, or null for memory; logs once when it is memory.
  Keyring* Backend() {
    std::string why;
    {
      std::lock_guard lock(mutex);
      if (decided) return keyring.get();
      decided = true;
      const SecretCalls* calls = nullptr;
      if (SecretService* service = ConnectToKeyring(&calls, &why)) {
        keyring = std::make_unique<Keyring>(*calls, service, kProcessStoreName);
        return keyring.get();
      }
    }
    ORLO_LOG(kLogWarning) << L"No desktop keyring answers (" << conv::a2w(why).c_str()
                          << L"): passwords and sessions are kept in memory only and will not survive a restart";
    return nullptr;
  }
};

// "Cred" read as a little-endian 32-bit number.
constexpr uint32_t kSharedId = 'C' | ('r' << 8) | ('e' << 16) | (static_cast<uint32_t>('d') << 24);
constexpr int32_t kStorageOk = 0;
constexpr int32_t kStorageNoBlock = 8;

void ConstructShared(void* block) {
  if (block) new (block) Shared();
}
void DestructShared(void* block) {
  if (block) static_cast<Shared*>(block)->~Shared();
}

// The block every module shares; null when the singleton storage is gone.
Shared* SharedBlock() {
  void* block = nullptr;
  int rc = GetSingletonStaticData(kSharedId, sizeof(Shared), &block);
  if (rc == kStorageNoBlock) {
    CreateSingletonStaticData(kSharedId, sizeof(Shared), &ConstructShared, &DestructShared);
    block = nullptr;
    rc = GetSingletonStaticData(kSharedId, sizeof(Shared), &block);
  }
  return rc == kStorageOk ? static_cast<Shared*>(block) : nullptr;
}

// Finds the shared block on each use: the storage may have been cleaned up
// since the last one.
class SharedStore final : public ICredentialStore {
 public:
  bool Store(const std::wstring& name, const std::wstring& secret) override {
    Shared* s = SharedBlock();
    if (!s) return false;
    if (Keyring* k = s->Backend()) return k->Store(name, secret);
    return s->memory.Store(name, secret);
  }
  std::optional<std::wstring> Read(const std::wstring& name) const override {
    Shared* s = SharedBlock();
    if (!s) return std::nullopt;
    if (Keyring* k = s->Backend()) return k->Read(name);
    return s->memory.Read(name);
  }
  bool Remove(const std::wstring& name) override {
    Shared* s = SharedBlock();
    if (!s) return false;
    if (Keyring* k = s->Backend()) return k->Remove(name);
    return s->memory.Remove(name);
  }
};

}  // namespace

ICredentialStore& ProcessStore() {
  static SharedStore store;
  return store;
}

std::unique_ptr<ICredentialStore> CreateMemoryStore() { return std::make_unique<OwnedMemoryStore>(); }

std::unique_ptr<ICredentialStore> CreateKeyringStore(const std::wstring& store_name) {
  std::string why;
  const SecretCalls* calls = nullptr;
  SecretService* service = ConnectToKeyring(&calls, &why);
  if (!service) return nullptr;
  return std::make_unique<OwnedKeyringStore>(*calls, service, store_name);
}

}  // namespace Credentials
