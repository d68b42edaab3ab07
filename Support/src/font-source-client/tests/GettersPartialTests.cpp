// A library without the "GetFontSourceInfo" export.
#include <gtest/gtest.h>

#include "FontSourceGetters.h"
#include "support/FontSource.h"

TEST(FontSourceGetters, AMissingExportLeavesTheOthers) {
  IFontMemoryProvider* provider = Apple::GetFontMemoryProvider();
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(Apple::GetFontSourceInfo(), nullptr);
  // Asked twice because a missing export leaves its slot empty: the second call repeats the lookup
  // and must give null again.
  EXPECT_EQ(Apple::GetFontSourceInfo(), nullptr);
  EXPECT_NE(Apple::GetFontCMapTableFactory(), nullptr);
  EXPECT_EQ(Apple::GetFontMemoryProvider(), provider);
}
