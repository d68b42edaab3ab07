#include <Graphics/Runtime.h>

#include <gtest/gtest.h>

// Its own program, so that no other test has taken a token before.
TEST(CacheTokens, TheFirstTokenOfTheProcessIsZero) {
    EXPECT_EQ(0u, Graphics::CacheHolder::GenerateUniqueToken());
    EXPECT_EQ(1u, Graphics::CacheHolder::GenerateUniqueToken());
}
