// The secrets of the typed settings over the real credential store: built
// twice, run in a private keyring and with no session bus
// (private-keyring.sh), the same tests expecting what each place gives.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "../../support-settings/tests/fresh_process.h"
#include "../../support-settings/tests/keyring_test.h"
#include "support-proxy/typed-settings/OnlineServices.h"
#include "support-proxy/typed-settings/Options.h"

using namespace keyringtest;

// Each build of these tests names them after where they run.
#ifndef SECRET_SETTINGS_SUITE
#error "SECRET_SETTINGS_SUITE names the test suite"
#endif

namespace {

const std::wstring kPassword = L"pr0xy-w\u00f6rd \u4e2d";
const char* const kPasswordUtf8 = "pr0xy-w\xc3\xb6rd \xe4\xb8\xad";
const std::wstring kSession = L"session-t0ken-7f3a";
const char* const kSessionUtf8 = "session-t0ken-7f3a";

bool InKeyring() {
  EXPECT_TRUE(Mode() == "private" || Mode() == "none") << "run through private-keyring.sh";
  return Mode() == "private";
}

std::string UserData(const std::string& home) { return home + "/.orlopdf"; }

TEST(SECRET_SETTINGS_SUITE, AProxyPasswordOutlivesARestartOnlyInTheKeyring) {
  const bool keyring = InKeyring();
  const std::string home = testenv::Folder("restart-home");
  const std::string first_log = testenv::Root() + "/first.log";
  const std::string second_log = testenv::Root() + "/second.log";
  testenv::InFreshProcess(home, [&] {
    LogTo(first_log);
    auto* options = __TypeSettingOptions::Instance();
    EXPECT_EQ(options->Proxy.Password.Value(), L"");
    options->Proxy.EnableAuth.Value(true);
    options->Proxy.Username.Value(L"proxy-user");
    options->Proxy.Password.Value(kPassword);
    options->Save();
    auto* online = __TypeSettingOnlineServices::Instance();
    online->General.Session.Value(kSession);
    online->Save();
    // A second module with the typed settings compiled in saves too: one
    // store for the process, one warning at most.
    void* other = dlopen(ORLO_STAGE_DIR "/tests/fixtures/typed-settings-fixture.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(other, nullptr) << dlerror();
    auto* set_zoom = reinterpret_cast<void (*)(float)>(dlsym(other, "TypedSettingsFixtureSetZoomAndSave"));
    ASSERT_NE(set_zoom, nullptr);
    set_zoom(2.5f);
    EXPECT_EQ(options->Proxy.Password.Value(), kPassword);
  });
  testenv::InFreshProcess(home, [&] {
    LogTo(second_log);
    auto* options = __TypeSettingOptions::Instance();
    EXPECT_EQ(options->Proxy.Username.Value(), L"proxy-user");
    EXPECT_EQ(options->Layout.Zoom.Value(), 2.5f);
    EXPECT_EQ(options->Proxy.Password.Value(), keyring ? kPassword : L"");
    EXPECT_EQ(__TypeSettingOnlineServices::Instance()->General.Session.Value(), keyring ? kSession : L"");
  });

  // The grep reads the settings (they hold the user name), not the secrets.
  const std::string files = EveryFileBelow(UserData(home));
  EXPECT_NE(files.find("proxy-user"), std::string::npos);
  EXPECT_FALSE(Holds(files, kPassword, kPasswordUtf8));
  EXPECT_FALSE(Holds(files, kSession, kSessionUtf8));
  for (const std::string& log : {first_log, second_log}) {
    const std::string logged = ReadFile(log);
    EXPECT_EQ(Count(logged, kMemoryWarning), keyring ? 0u : 1u) << logged;
    EXPECT_EQ(Lines(logged), keyring ? 0u : 1u) << logged;
    EXPECT_FALSE(Holds(logged, kPassword, kPasswordUtf8));
  }
}

// Loading the settings reaches no keyring: its client library is loaded
// only once a secret is asked for (and, with no bus, never).
TEST(SECRET_SETTINGS_SUITE, TheKeyringIsReachedOnlyWhenASecretIsAskedFor) {
  const bool keyring = InKeyring();
  const std::string home = testenv::Folder("asked-home");
  testenv::InFreshProcess(home, [&] {
    auto* options = __TypeSettingOptions::Instance();
    options->Proxy.Password.Value(kPassword);
    options->Save();
  });
  testenv::InFreshProcess(home, [&] {
    auto* options = __TypeSettingOptions::Instance();
    auto* online = __TypeSettingOnlineServices::Instance();
    options->Proxy.Username.Value(L"proxy-user");
    options->Save();
    online->Save();
    EXPECT_EQ(dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(options->Proxy.Password.Value(), keyring ? kPassword : L"");
    EXPECT_EQ(dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD) != nullptr, keyring);
  });
}

// The keyring daemon of private-keyring.sh, killed for good.
void KillTheKeyring() {
  const char* pid_text = std::getenv("ORLO_KEYRING_DAEMON_PID");
  ASSERT_NE(pid_text, nullptr);
  const pid_t pid = static_cast<pid_t>(std::atoi(pid_text));
  ASSERT_GT(pid, 1);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  auto running = [&] {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
  };
  for (int i = 0; i < 500 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(running());
}

TEST(SECRET_SETTINGS_SUITE, ARefusingStoreSavesNothingInTheClear) {
  const bool keyring = InKeyring();
  const std::string home = testenv::Folder("refusing-home");
  const std::string log = testenv::Root() + "/refusing.log";
  testenv::InFreshProcess(home, [&] {
    auto* options = __TypeSettingOptions::Instance();
    // A plain value of an earlier version, moved into the store by a save.
    auto proxy = Settings::UserSettings()->Options()->Node(L"Proxy");
    proxy->ValueString(L"pass", L"earlier-word");
    options->Proxy.Password.Value(L"first-word");
    options->Save();
    EXPECT_FALSE(proxy->IsValueExists(L"pass"));
    if (!keyring) return;  // memory never refuses

    // The keyring goes: the next save is refused, and logged once.
    KillTheKeyring();
    LogTo(log);
    proxy->ValueString(L"pass", L"earlier-word");
    options->Proxy.Password.Value(kPassword);
    options->Proxy.Username.Value(L"still-saved");
    options->Save();
    EXPECT_EQ(options->Proxy.Password.Value(), kPassword);
    // The earlier version's value stays, as the only copy there is.
    EXPECT_EQ(proxy->ValueString(L"pass"), L"earlier-word");
  });
  const std::string files = EveryFileBelow(UserData(home));
  EXPECT_EQ(files.find("first-word"), std::string::npos);
  EXPECT_FALSE(Holds(files, kPassword, kPasswordUtf8));
  if (keyring) {
    EXPECT_NE(files.find("still-saved"), std::string::npos);
    const std::string logged = ReadFile(log);
    EXPECT_EQ(Lines(logged), 1u) << logged;
    EXPECT_NE(logged.find("Options\\Proxy\\pass"), std::string::npos) << logged;
    EXPECT_FALSE(Holds(logged, kPassword, kPasswordUtf8));
  }
}

}  // namespace
