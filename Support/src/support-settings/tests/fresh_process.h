// Test processes never touch the user's real folders: the first process of a
// run makes a temporary root, points HOME below it and removes it at exit;
// fresh child processes inherit the root and whatever HOME they were given.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "service-common/service_object.h"

namespace testenv {

// Secrets of a test never reach the user's own keyring: unless
// private-keyring.sh set up a keyring of the test's own (or no bus at all),
// the session bus is out of reach and the secrets stay in memory.
inline void KeepAwayFromTheUsersKeyring() {
  if (std::getenv("ORLO_TEST_KEYRING")) return;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orlo-tests-use-no-session-bus", 1);
}

inline const std::string& Root() {
  static const std::string root = [] {
    KeepAwayFromTheUsersKeyring();
    if (const char* r = std::getenv("ORLO_TEST_ROOT"); r && *r) return std::string(r);
    std::string tmpl = (std::filesystem::temp_directory_path() / "orlo-settings-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    // Readable by the unprivileged user that some tests switch to.
    ::chmod(tmpl.c_str(), 0755);
    const std::string made = tmpl;
    ::setenv("ORLO_TEST_ROOT", made.c_str(), 1);
    const std::string home = made + "/home";
    ::mkdir(home.c_str(), 0755);
    ::setenv("HOME", home.c_str(), 1);
    static const pid_t creator = ::getpid();
    std::atexit([] {
      if (::getpid() != creator) return;
      std::error_code ec;
      std::filesystem::remove_all(std::getenv("ORLO_TEST_ROOT"), ec);
    });
    return made;
  }();
  return root;
}

// Set before any test runs and before any module reads HOME.
inline const bool kRootReady = !Root().empty();

// A folder below the root, the same in every process of the run.
inline std::string Folder(const std::string& name) {
  const std::string path = Root() + "/" + name;
  std::filesystem::create_directories(path);
  ::chmod(path.c_str(), 0755);
  return path;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True in a fresh process: it runs the code between the bodies too, where
// checks that only the parent can make must be skipped.
inline bool InFreshChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

// Runs `body` in a new process of this program, started with `home` as HOME
// and `env` set, whose standard error must match `stderr_regex`. The new
// process runs the test from its beginning but only this body of it, so
// the code before must be safe to run again.
inline void InFreshProcess(const std::string& home, const std::function<void()>& body,
                           const char* stderr_regex = "",
                           const std::vector<std::pair<std::string, std::string>>& env = {}) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.c_str(), 1);
  for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
  EXPECT_EXIT(
      {
        ::dup2(2, 1);  // the body's failures show in the parent's report
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), stderr_regex);
  for (const auto& [k, v] : env) ::unsetenv(k.c_str());
  ::setenv("HOME", saved_home.c_str(), 1);
}

// The exception that `f` raises; a test failure when it raises none.
template <class F>
ServiceObjectException Raised(F f) {
  try {
    f();
  } catch (const ServiceObjectException& e) {
    return e;
  }
  ADD_FAILURE() << "no exception";
  return ServiceObjectException();
}

// Root bypasses file permissions: a test of an unwritable folder switches
// its fresh process to an unprivileged user first.
inline void DropPrivileges() {
  if (::geteuid() != 0) return;
  if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) std::abort();
}

}  // namespace testenv
