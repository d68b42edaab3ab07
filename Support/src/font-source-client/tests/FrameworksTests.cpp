// The installed-font doors as built load the staged
// font-source library by its bare name. (The font list is left alone: it
// opens fontconfig, whose caches outlive the test.)
#include "FontSourceGetters.h"
#include "support/FontSource.h"

#include <gtest/gtest.h>

TEST(FontSourceGetters, LoadFontSourceFromTheFrameworksFolder) {
    IFontCMapTableFactory* factory = Apple::GetFontCMapTableFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(Apple::GetFontCMapTableFactory(), factory);
    EXPECT_NE(Apple::GetFontMemoryProvider(), nullptr);
}
