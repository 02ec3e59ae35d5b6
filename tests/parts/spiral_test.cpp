// The spiral's spring: its first heights from rest, and a swing that never dies away.
#include <gtest/gtest.h>

#include <algorithm>

#include "parts/spiral.h"

namespace {

// Steps the spring from height 4 at rest and checks the height it leaves in the globals, which
// each test must set first because they keep their values between tests.
TEST(Spiral, SpringStartsWithItsFirstValues) {
    parts::spring_height = 4.0f;
    parts::spring_speed = 0.0f;
    for (const float expected : {3.875f, 3.641f, 3.326f, 2.971f}) {
        parts::update_spring();
        EXPECT_NEAR(parts::spring_height, expected, 0.0005f);
    }
}

TEST(Spiral, SpringNeverSettles) {
    parts::spring_height = 4.0f;
    parts::spring_speed = 0.0f;
    for (int i = 0; i < 3000; ++i) parts::update_spring();
    // Both extremes start from the height after 3000 steps; the next 40 must still swing below 2
    // and above the starting 4.
    float low = parts::spring_height;
    float high = parts::spring_height;
    for (int i = 0; i < 40; ++i) {
        parts::update_spring();
        low = std::min(low, parts::spring_height);
        high = std::max(high, parts::spring_height);
    }
    EXPECT_LT(low, 2.0f);
    EXPECT_GT(high, 4.0f);
}

}  // namespace
