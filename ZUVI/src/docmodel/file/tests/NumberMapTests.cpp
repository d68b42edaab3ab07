#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "file/NumberMap.h"

using namespace Core;

namespace {

std::vector<std::pair<uint32_t, int>> Listed(const NumberMap<int>& m) {
  std::vector<std::pair<uint32_t, int>> out;
  for (const auto& [n, v] : m) out.emplace_back(n, v);
  return out;
}

std::vector<std::pair<uint32_t, int>> Listed(const std::map<uint32_t, int>& m) { return {m.begin(), m.end()}; }

}  // namespace

// Against an ordered map: numbers in the vector, far beyond it (a damaged
// table's largest numbers, which must not size the vector), and numbers that the vector reaches only later,
// when the overflow ones move into it; lookups, removal, order.
TEST(NumberMap, KeepsTheEntriesAndOrderOfAnOrderedMap) {
  NumberMap<int> mine;
  std::map<uint32_t, int> theirs;
  auto put = [&](uint32_t n, int v) {
    mine[n] = v;
    theirs[n] = v;
  };
  put(0x7FFFFFFF, 1);
  put(0xFFFFFFFF, 2);
  put(5000, 3);  // beyond the first stretch: overflow until the vector grows
  put(0, 4);
  for (uint32_t n = 1; n < 4000; n += 2) put(n, int(n));
  put(5000, 5);  // replaced, now in the vector
  put(4001, 6);
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) put(random() % 20000, i);
  for (uint32_t n : {3u, 5000u, 0x7FFFFFFFu, 19999u, 123456u}) {
    EXPECT_EQ(mine.erase(n), theirs.erase(n) == 1) << n;
  }

  EXPECT_EQ(Listed(mine), Listed(theirs));
  EXPECT_EQ(mine.size(), theirs.size());
  EXPECT_EQ(mine.Highest(), theirs.rbegin()->first);
  for (uint32_t n : {0u, 1u, 2u, 3u, 4001u, 5000u, 19999u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFEu}) {
    EXPECT_EQ(mine.count(n), theirs.count(n)) << n;
    if (theirs.count(n)) {
      EXPECT_EQ(mine.at(n), theirs.at(n)) << n;
    }
  }
  EXPECT_THROW(mine.at(3), std::out_of_range);

  mine.clear();
  EXPECT_TRUE(mine.empty());
  EXPECT_EQ(mine.begin(), mine.end());
  EXPECT_EQ(mine.Highest(), 0u);
}
