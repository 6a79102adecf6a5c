// Centring the window on the primary screen.
#include "portable/placement.h"

#include <gtest/gtest.h>

namespace zelta {
namespace {

TEST(Placement, CentresAndRoundsDown) {
  struct Case {
    int sw, sh, w, h;
    Point expected;
  } kCases[] = {
      {1366, 768, 1400, 880, {-17, -56}},  // larger than the screen
      {1920, 1080, 1400, 880, {260, 100}},
      {1921, 1081, 1400, 880, {260, 100}},  // odd remainder rounds down
      {1365, 767, 1400, 880, {-18, -57}},  // negative odd rounds down too
      {1400, 880, 1400, 880, {0, 0}},
      {3840, 2160, 1000, 700, {1420, 730}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(CenteredOrigin(c.sw, c.sh, c.w, c.h), c.expected) << c.sw << "x" << c.sh;
}

}  // namespace
}  // namespace zelta
