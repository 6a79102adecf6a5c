#pragma once
// Where a centred window goes on the primary screen.

namespace zelta {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// Top-left corner of a width x height window centred on a screen of the given size, rounded
// down; negative when the window is larger than the screen.
Point CenteredOrigin(int screenWidth, int screenHeight, int width, int height);

}  // namespace zelta
