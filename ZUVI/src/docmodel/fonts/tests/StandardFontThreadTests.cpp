// The table's first use from eight threads at once: one reading of each
// program file, the same records for every thread. Its own program, so that
// no other test has touched the table before, and so that it can count the
// files this process opens.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fonts/faces/StandardFontStore.h"

namespace {
std::mutex g_openedMutex;
std::vector<std::string>* g_opened = nullptr;
}  // namespace

namespace {
void Note(const char* path) {
  std::lock_guard<std::mutex> lock(g_openedMutex);
  if (g_opened != nullptr && path != nullptr && std::strstr(path, ".pfb") != nullptr) g_opened->push_back(path);
}
template <class Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

// The standard library opens files with fopen64; the program exports its
// own (linked with -rdynamic), so every opening of a program file is noted.
extern "C" __attribute__((visibility("default"))) FILE* fopen(const char* path, const char* mode) {
  static auto next = Next<FILE* (*)(const char*, const char*)>("fopen");
  Note(path);
  return next(path, mode);
}
extern "C" __attribute__((visibility("default"))) FILE* fopen64(const char* path, const char* mode) {
  static auto next = Next<FILE* (*)(const char*, const char*)>("fopen64");
  Note(path);
  return next(path, mode);
}
TEST(StandardFontsFirstUse, EightThreadsShareOneTableReadOnce) {
  std::vector<std::string> opened;
  {
    std::lock_guard<std::mutex> lock(g_openedMutex);
    g_opened = &opened;
  }
  std::vector<const Core::ByteString*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] { seen[t] = &Core::StandardFontStore::m_StandardFonts[t % 14].description.fontFile.program; });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 14; ++i) (void)Core::StandardFontStore::m_StandardFonts[i];
  {
    std::lock_guard<std::mutex> lock(g_openedMutex);
    g_opened = nullptr;
  }
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(seen[t], &Core::StandardFontStore::m_StandardFonts[t % 14].description.fontFile.program);
    EXPECT_FALSE(seen[t]->empty());
  }
  ASSERT_EQ(opened.size(), 14u);
  for (int i = 0; i < 14; ++i) {
    const std::string name = Core::StandardFontStore::_ProgramFileName(i);
    int count = 0;
    for (const auto& p : opened) count += p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0;
    EXPECT_EQ(count, 1) << name;
  }
}
