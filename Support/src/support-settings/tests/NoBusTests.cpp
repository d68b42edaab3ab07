// The credential store with no session bus (private-keyring.sh none): the
// secrets stay in memory, with one warning.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fresh_process.h"
#include "keyring_test.h"
#include "support-proxy/settings/credential_store.h"

using namespace keyringtest;

namespace {

const std::wstring kName = L"Orlo PDF\\Options\\Proxy\\pass";
const std::wstring kSecret = L"s3cret \u00e9\u00df \u4e2d\U0001F511";
const char* const kSecretUtf8 = "s3cret \xc3\xa9\xc3\x9f \xe4\xb8\xad\xf0\x9f\x94\x91";

bool HoldsSecret(const std::string& bytes) { return Holds(bytes, kSecret, kSecretUtf8); }

class NoSessionBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Mode(), "none") << "run through private-keyring.sh none";
    ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
  }
};

TEST_F(NoSessionBus, SecretsStayInMemoryWithOneWarning) {
  const std::string home = testenv::Folder("no-bus-home");
  const std::string log = testenv::Root() + "/no-bus.log";
  testenv::InFreshProcess(home, [&] {
    LogTo(log);
    EXPECT_EQ(Credentials::CreateKeyringStore(L"tests"), nullptr);
    Credentials::ICredentialStore& store = Credentials::ProcessStore();
    EXPECT_FALSE(store.Read(kName).has_value());
    EXPECT_TRUE(store.Store(kName, kSecret));
    EXPECT_EQ(store.Read(kName), std::optional<std::wstring>(kSecret));
    EXPECT_TRUE(store.Store(kName, L"replaced"));
    EXPECT_EQ(store.Read(kName), std::optional<std::wstring>(L"replaced"));
    EXPECT_TRUE(store.Remove(kName));
    EXPECT_FALSE(store.Remove(kName));
    EXPECT_FALSE(store.Read(kName).has_value());
    EXPECT_TRUE(store.Store(kName, kSecret));
    // With no bus to reach, the keyring's client library is never loaded.
    EXPECT_EQ(dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
  });
  const std::string first = ReadFile(log);
  EXPECT_EQ(Count(first, kMemoryWarning), 1u) << first;
  EXPECT_EQ(Lines(first), 1u) << first;
  EXPECT_FALSE(HoldsSecret(first));
  // Memory only: the next process starts without it, and no file holds it.
  testenv::InFreshProcess(home, [&] { EXPECT_FALSE(Credentials::ProcessStore().Read(kName).has_value()); });
  EXPECT_FALSE(HoldsSecret(EveryFileBelow(testenv::Root())));
}

}  // namespace
