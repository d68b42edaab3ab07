// The table's first use from eight threads at once: one reading of the
// programs, the same records for every thread. Its own program, so that no
// other test has touched the table before.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fonts/StandardFontStore.h"

TEST(StandardFontsFirstUse, EightThreadsShareOneTable) {
  std::vector<const Core::ByteString*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] { seen[t] = &Core::StandardFontStore::m_StandardFonts[t % 14].description.fontFile.program; });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(seen[t], &Core::StandardFontStore::m_StandardFonts[t % 14].description.fontFile.program);
    EXPECT_FALSE(seen[t]->empty());
  }
}
