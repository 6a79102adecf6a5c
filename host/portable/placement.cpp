/*
 * Centres a window by halving the space left over in each direction.
 */
#include "portable/placement.h"

namespace zelta {

namespace {
// Integer division cuts toward zero, so negative values need their own formula: -5 gives -(6 / 2)
// = -3, where -5 / 2 would give -2.
int HalfRoundedDown(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
}  // namespace

Point CenteredOrigin(int screenWidth, int screenHeight, int width, int height) {
  return {HalfRoundedDown(screenWidth - width), HalfRoundedDown(screenHeight - height)};
}

}  // namespace zelta
