#include "core/post_mode.h"

#include <gtest/gtest.h>

using namespace tessaline;

TEST(PostMode, RawValuesRoundTripAndCaseMatters) {
    for (PostMode mode : allPostModes) EXPECT_EQ(fromRaw<PostMode>(rawValue(mode)), mode);
    EXPECT_EQ(fromRaw<PostMode>("Live"), std::nullopt);
    EXPECT_EQ(fromRaw<PostMode>(""), std::nullopt);
}
