// The table's first uses: one record alone, then every record from many
// threads at once; one reading of each program file, the same records for
// every thread. Its own program, so that no other test has touched the table
// before, and so that it can count the files this process opens.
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
namespace {
// How many times a program file of that record (or its drawing copy) was
// opened among paths.
int OpenedCount(const std::vector<std::string>& paths, int index, bool drawingCopy = false) {
  const std::string name = std::string(drawingCopy ? "/Drawing/" : "/StandardFonts/") +
                           Core::StandardFontStore::_ProgramFileName(index);
  int count = 0;
  for (const auto& p : paths) count += p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0;
  return count;
}
}  // namespace

TEST(StandardFontsFirstUse, EachRecordIsReadOnceOnItsFirstUseFromManyThreads) {
  constexpr int kRecords = 14;
  constexpr int kThreadsPerRecord = 3;
  constexpr int kHelvetica = 4;
  std::vector<std::string> opened;
  {
    std::lock_guard<std::mutex> lock(g_openedMutex);
    g_opened = &opened;
  }
  // One record asked for reads its own program and drawing copy, no other.
  const Core::ByteString* helvetica = &Core::StandardFontStore::m_StandardFonts[kHelvetica].description.fontFile.program;
  {
    std::lock_guard<std::mutex> lock(g_openedMutex);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(OpenedCount(opened, kHelvetica), 1);
    EXPECT_EQ(OpenedCount(opened, kHelvetica, true), 1);
  }
  // Then every record from several threads at once, released together so
  // that they race for the same records.
  std::vector<const Core::ByteString*> seen(kRecords * kThreadsPerRecord, nullptr);
  std::atomic<int> waiting{static_cast<int>(seen.size())};
  std::vector<std::thread> threads;
  for (int t = 0; t < static_cast<int>(seen.size()); ++t)
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      seen[t] = &Core::StandardFontStore::m_StandardFonts[t % kRecords].description.fontFile.program;
    });
  for (auto& t : threads) t.join();
  {
    std::lock_guard<std::mutex> lock(g_openedMutex);
    g_opened = nullptr;
  }
  EXPECT_EQ(seen[kHelvetica], helvetica);
  for (int t = 0; t < static_cast<int>(seen.size()); ++t) {
    EXPECT_EQ(seen[t], &Core::StandardFontStore::m_StandardFonts[t % kRecords].description.fontFile.program);
    EXPECT_FALSE(seen[t]->empty());
  }
  EXPECT_EQ(opened.size(), static_cast<std::size_t>(2 * kRecords));
  for (int i = 0; i < kRecords; ++i) {
    EXPECT_EQ(OpenedCount(opened, i), 1) << Core::StandardFontStore::_ProgramFileName(i);
    EXPECT_EQ(OpenedCount(opened, i, true), 1) << Core::StandardFontStore::_ProgramFileName(i);
  }
  // Every record as a fresh build from the same folder makes it.
  const std::wstring folder = Core::StandardFontStore::_ProgramFolder();
  for (int i = 0; i < kRecords; ++i) {
    const Core::StandardFontStore::FontInfo fresh = Core::StandardFontStore::_MakeFontInfo(i, folder);
    const Core::StandardFontStore::FontInfo& kept = Core::StandardFontStore::m_StandardFonts[i];
    EXPECT_EQ(kept.description.fontName, fresh.description.fontName) << i;
    EXPECT_EQ(kept.description.fontFile.program, fresh.description.fontFile.program) << i;
    EXPECT_EQ(kept.drawingProgram, fresh.drawingProgram) << i;
    EXPECT_EQ(kept.widths, fresh.widths) << i;
  }
}
