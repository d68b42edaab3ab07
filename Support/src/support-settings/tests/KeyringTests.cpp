// The credential store against a real keyring: a private gnome-keyring-daemon
// on a private session bus (private-keyring.sh keyring), a new one for each
// test, so that a test may lock or kill it.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "fresh_process.h"
#include "keyring_test.h"
#include "support-proxy/settings/credential_store.h"

using namespace keyringtest;

namespace {

// Runs the credential store against a live Secret Service and checks its results from two sides:
// through the store's own interface, and through direct libsecret lookups that bypass it. Fresh
// processes show that a secret is kept outside the process that stored it. The refusal tests first
// store a secret while the keyring answers, then lock or kill it, and only then start the log
// whose lines ExpectRefusals counts. That order matters, because the counts assume a log that
// begins empty.
const std::wstring kName = L"Orlo PDF\\Options\\Proxy\\pass";
// Mixes characters of one, two, three and four UTF-8 bytes, so a conversion that loses or cuts any
// of them changes the text that is read back.
const std::wstring kSecret = L"s3cret \u00e9\u00df \u4e2d\U0001F511";
// The same text as UTF-8 bytes; a search of raw bytes needs this form beside the wide one.
const char* const kSecretUtf8 = "s3cret \xc3\xa9\xc3\x9f \xe4\xb8\xad\xf0\x9f\x94\x91";

bool HoldsSecret(const std::string& bytes) { return keyringtest::Holds(bytes, kSecret, kSecretUtf8); }

// The items of the application's schema with these attributes, looked up
// without the store's code.
GList* ItemsWith(const char* store, const std::string& key) {
  // Returns a list that the caller owns and frees with g_list_free_full and g_object_unref; null
  // stands for no items. A service that cannot be reached gives null too, but is recorded as a
  // test failure first.
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  EXPECT_NE(service, nullptr) << (error ? error->message : "");
  if (!service) return nullptr;
  // Made without destroy functions, so the table only borrows its strings: the literals can be
  // passed in, and key must live until the table is released.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("xdg:schema"), const_cast<char*>("org.orlopdf.Credential"));
  g_hash_table_insert(attributes, const_cast<char*>("store"), const_cast<char*>(store));
  g_hash_table_insert(attributes, const_cast<char*>("key"), const_cast<char*>(key.c_str()));
  // SEARCH_ALL returns every match and not just one, so that a duplicate item would show in the
  // list's length. LOAD_SECRETS fetches the secrets along with the items, which SecretOf relies
  // on.
  GList* items = secret_service_search_sync(
      service, nullptr, attributes, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
      nullptr, &error);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  return items;
}

std::string SecretOf(SecretItem* item) {
  SecretValue* value = secret_item_get_secret(item);
  // Null means that the item's secret was not loaded; it reads as empty text.
  if (!value) return "";
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // Copied with its length while the value is still held, since the bytes belong to the value and
  // go with it.
  std::string text(bytes, length);
  secret_value_unref(value);
  return text;
}

class PrivateKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so outside the private session no test stores,
    // locks or kills anything.
    ASSERT_EQ(Mode(), "private") << "run through private-keyring.sh keyring";
  }
};

TEST_F(PrivateKeyring, ASecretOutlivesTheProcessThatStoredIt) {
  const std::string home = testenv::Folder("outlives-home");
  const std::string log = testenv::Root() + "/outlives.log";
  testenv::InFreshProcess(home, [&] {
    LogTo(log);
    EXPECT_FALSE(Credentials::ProcessStore().Read(kName).has_value());
    EXPECT_TRUE(Credentials::ProcessStore().Store(kName, kSecret));
  });
  // A new process has nothing in memory from the one before, so the secret can only come from
  // outside it.
  testenv::InFreshProcess(home, [&] {
    LogTo(log);
    EXPECT_EQ(Credentials::ProcessStore().Read(kName), std::optional<std::wstring>(kSecret));
    EXPECT_TRUE(Credentials::ProcessStore().Store(kName, L"replaced"));
    EXPECT_EQ(Credentials::ProcessStore().Read(kName), std::optional<std::wstring>(L"replaced"));
  });
  testenv::InFreshProcess(home, [&] {
    LogTo(log);
    EXPECT_EQ(Credentials::ProcessStore().Read(kName), std::optional<std::wstring>(L"replaced"));
    EXPECT_TRUE(Credentials::ProcessStore().Remove(kName));
    EXPECT_FALSE(Credentials::ProcessStore().Remove(kName));
  });
  testenv::InFreshProcess(home, [&] {
    LogTo(log);
    EXPECT_FALSE(Credentials::ProcessStore().Read(kName).has_value());
    // An empty secret removes the entry, also when there is none.
    EXPECT_TRUE(Credentials::ProcessStore().Store(kName, L"short-lived"));
    // The first call removes the entry and the second finds none; both return true, whereas Remove
    // returns false for a missing entry.
    EXPECT_TRUE(Credentials::ProcessStore().Store(kName, L""));
    EXPECT_TRUE(Credentials::ProcessStore().Store(kName, L""));
  });
  testenv::InFreshProcess(home, [&] { EXPECT_FALSE(Credentials::ProcessStore().Read(kName).has_value()); });
  // Four processes used the keyring: not one fell back to memory or failed.
  EXPECT_EQ(ReadFile(log), "");
}

TEST_F(PrivateKeyring, OneItemPerNameUnderTheApplicationsSchema) {
  const std::string key = "Orlo PDF\\Online Services\\General\\Session";
  ASSERT_TRUE(Credentials::ProcessStore().Store(L"Orlo PDF\\Online Services\\General\\Session", kSecret));
  // Stored a second time under the same name: the search below must find one item holding
  // "second", not two items.
  ASSERT_TRUE(Credentials::ProcessStore().Store(L"Orlo PDF\\Online Services\\General\\Session", L"second"));
  GList* items = ItemsWith("application", key);
  ASSERT_EQ(g_list_length(items), 1u);
  auto* item = static_cast<SecretItem*>(items->data);
  EXPECT_EQ(SecretOf(item), "second");
  gchar* label = secret_item_get_label(item);
  EXPECT_STREQ(label, key.c_str());
  g_free(label);
  // In the default collection, the login keyring of the daemon.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
  g_object_unref(service);
  ASSERT_NE(collection, nullptr);
  const std::string item_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
  const std::string collection_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
  // rfind with position 0 is a prefix test. The added slash keeps a longer sibling name out: an
  // item below /c/login2/ does not start with /c/login/.
  EXPECT_EQ(item_path.rfind(collection_path + "/", 0), 0u) << item_path;
  g_object_unref(collection);
  g_list_free_full(items, g_object_unref);

  // A store of its own with the same names shares nothing with the process's.
  auto own = Credentials::CreateKeyringStore(L"tests");
  // CreateKeyringStore can return null, so this is checked before the store is used.
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(own->Read(L"Orlo PDF\\Online Services\\General\\Session").has_value());
  ASSERT_TRUE(own->Store(L"Orlo PDF\\Online Services\\General\\Session", L"own"));
  EXPECT_EQ(Credentials::ProcessStore().Read(L"Orlo PDF\\Online Services\\General\\Session"),
            std::optional<std::wstring>(L"second"));
  // The same key under the other store attribute: this lookup sees only the item with "own", as
  // the first one saw only "second".
  items = ItemsWith("tests", key);
  ASSERT_EQ(g_list_length(items), 1u);
  EXPECT_EQ(SecretOf(static_cast<SecretItem*>(items->data)), "own");
  g_list_free_full(items, g_object_unref);
  EXPECT_TRUE(Credentials::ProcessStore().Remove(L"Orlo PDF\\Online Services\\General\\Session"));
  // Removing the name from the process's store must leave the other store's entry in place.
  EXPECT_EQ(own->Read(L"Orlo PDF\\Online Services\\General\\Session"), std::optional<std::wstring>(L"own"));
  EXPECT_TRUE(own->Remove(L"Orlo PDF\\Online Services\\General\\Session"));
  items = ItemsWith("tests", key);
  EXPECT_EQ(g_list_length(items), 0u);
  g_list_free_full(items, g_object_unref);
}

// The keyring daemon's process, gone for good: nothing on the private bus
// starts it again.
void KillTheKeyring() {
  const char* pid_text = std::getenv("ORLO_KEYRING_DAEMON_PID");
  ASSERT_NE(pid_text, nullptr);
  const pid_t pid = static_cast<pid_t>(std::atoi(pid_text));
  // atoi gives 0 for text that is no number, and kill treats 0 and negative values as process
  // groups or every process; 1 is init. Only a real daemon's pid may pass.
  ASSERT_GT(pid, 1);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Until it is gone or a zombie that nobody reaps yet.
  auto running = [&] {
    // The line reads like "812 (name) S 1 ...". The name may itself hold spaces or brackets, so
    // the last closing bracket is sought and the state letter stands two places after it. A file
    // that is gone reads as empty and counts as not running.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
  };
  // Waits at most 500 times 10 ms, about five seconds.
  for (int i = 0; i < 500 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(running());
}

void LockTheKeyring() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr);
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr) << (error ? error->message : "");
  // The list only carries the pointer: g_list_free releases its cells, and the collection is
  // released separately below.
  GList* objects = g_list_append(nullptr, collection);
  // Returns the number of objects that were locked, here the one collection.
  EXPECT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  EXPECT_TRUE(secret_collection_get_locked(collection));
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);
}

// A keyring that answered at first and refuses now: every operation fails
// with one line in the log, and nothing is kept elsewhere.
void ExpectRefusals(const std::string& log) {
  EXPECT_FALSE(Credentials::ProcessStore().Store(kName, L"refused"));
  // Read before the next operation, so that its single line is known to come from the failed
  // store.
  const std::string after_store = ReadFile(log);
  EXPECT_EQ(Lines(after_store), 1u) << after_store;
  EXPECT_NE(after_store.find("did not store"), std::string::npos) << after_store;
  EXPECT_FALSE(Credentials::ProcessStore().Read(kName).has_value());
  // An empty secret asks for removal. It returns true when there is no entry, but must return
  // false when the keyring cannot carry it out.
  EXPECT_FALSE(Credentials::ProcessStore().Store(kName, L""));
  const std::string all = ReadFile(log);
  // One line each for the store, the read and the removal: 1 + 1 + 1 = 3.
  EXPECT_EQ(Lines(all), 3u) << all;
  EXPECT_EQ(Count(all, kMemoryWarning), 0u) << all;
  // "refused" is the secret passed to Store above, so finding it would mean that the log gives
  // secrets away.
  EXPECT_EQ(all.find("refused"), std::string::npos);
  EXPECT_FALSE(HoldsSecret(all));
}

TEST_F(PrivateKeyring, ALockedKeyringRefuses) {
  // Succeeds first, so the process's store is already working with the keyring when it begins to
  // refuse.
  ASSERT_TRUE(Credentials::ProcessStore().Store(kName, kSecret));
  LockTheKeyring();
  const std::string log = testenv::Root() + "/locked.log";
  LogTo(log);
  ExpectRefusals(log);
}

TEST_F(PrivateKeyring, AKeyringKilledMidRunRefuses) {
  ASSERT_TRUE(Credentials::ProcessStore().Store(kName, kSecret));
  KillTheKeyring();
  const std::string log = testenv::Root() + "/killed.log";
  LogTo(log);
  ExpectRefusals(log);
  // A store of its own made after the keyring went refuses as well.
  auto own = Credentials::CreateKeyringStore(L"tests");
  // Both outcomes are accepted: no store at all, or one that refuses to store.
  if (own) {
    EXPECT_FALSE(own->Store(kName, L"refused"));
  }
}

}  // namespace
