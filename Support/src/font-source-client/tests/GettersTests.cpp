// The getters load "./font-source-late.so" here (relative to the working folder),
// so each test chooses whether the library exists by the folder it works in.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "FontSourceGetters.h"
#include "ScratchFolder.h"
#include "support/FontSource.h"

namespace {

namespace fs = std::filesystem;

// The folders of this process, removed when it ends. A death test makes it
// before its child starts, so that the child's folders go with the parent's.
const fs::path& Scratch() {
  static const orlo_test::ScratchFolder folder("orlo-getters");
  return folder.path();
}

fs::path EnterFreshFolder() {
  std::string templ = (Scratch() / "run-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  fs::current_path(templ);
  return templ;
}

void Provide(const fs::path& dir) { fs::copy_file(ORLO_FIXTURE_FULL, dir / "font-source-late.so"); }

TEST(FontSourceGetters, AbsentLibraryIsTriedAgainOnEveryCall) {
  const fs::path dir = EnterFreshFolder();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Apple::GetFontSourceInfo(), nullptr);
    EXPECT_EQ(Apple::GetFontMemoryProvider(), nullptr);
    EXPECT_EQ(Apple::GetFontCMapTableFactory(), nullptr);
  }
  Provide(dir);
  IFontCMapTableFactory* factory = Apple::GetFontCMapTableFactory();
  ASSERT_NE(factory, nullptr);
  IFontSourceInfo* list = Apple::GetFontSourceInfo();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 0u);
  EXPECT_EQ(Apple::GetFontCMapTableFactory(), factory);
  EXPECT_EQ(Apple::GetFontSourceInfo(), list);
  EXPECT_NE(Apple::GetFontMemoryProvider(), nullptr);
  // One library, loaded once: every export ran in the same copy.
  void* loaded = dlopen((dir / "font-source-late.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(loaded, nullptr);
  auto calls = reinterpret_cast<int (*)()>(dlsym(loaded, "FixtureCalls"));
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(calls(), 5);
  dlclose(loaded);
  fs::current_path("/");
  fs::remove_all(dir);
}

TEST(FontSourceGettersDeathTest, EightThreadsCallFirstAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Scratch();
  EXPECT_EXIT(
      {
        const fs::path dir = EnterFreshFolder();
        Provide(dir);
        std::vector<IFontSourceInfo*> lists(8, nullptr);
        std::vector<IFontMemoryProvider*> providers(8, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
          threads.emplace_back([&, t] {
            lists[t] = Apple::GetFontSourceInfo();
            providers[t] = Apple::GetFontMemoryProvider();
          });
        for (auto& t : threads) t.join();
        bool same = lists[0] != nullptr && providers[0] != nullptr;
        for (int t = 1; t < 8; ++t) same = same && lists[t] == lists[0] && providers[t] == providers[0];
        fs::current_path("/");
        fs::remove_all(dir);
        std::_Exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

void CallAfterExit() {
  try {
    Apple::GetFontSourceInfo();
  } catch (const std::logic_error& e) {
    std::_Exit(std::string(e.what()) == "Dead Reference Detected" ? 7 : 2);
  }
  std::_Exit(3);
}

TEST(FontSourceGettersDeathTest, DeadReferenceAfterExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Scratch();
  EXPECT_EXIT(
      {
        EnterFreshFolder();
        // Registered before the proxy exists, so it runs after the proxy is gone.
        std::atexit(CallAfterExit);
        Apple::GetFontMemoryProvider();
        std::exit(0);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
