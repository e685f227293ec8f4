// Where a window's pixels lie against a triangle drawn across the whole
// window's viewport: whole-stack tests check what the board drew pixel by
// pixel, allowing either answer only for centres right at an edge.
#pragma once

#include <algorithm>
#include <cmath>

enum class TriangleCover { Inside, Outside, Edge };

// The triangle in normalized device coordinates; the window is w x h
// pixels; (x, yDown) counts from the window's top-left pixel. A centre
// closer than `margin` pixels to an edge line is an edge pixel.
inline TriangleCover triangleCover(const float (&ndc)[3][2], int w, int h, int x, int yDown, double margin = 0.5) {
  double vx[3], vy[3];
  for (int i = 0; i < 3; ++i) {
    vx[i] = (double(ndc[i][0]) + 1.0) * w / 2.0;
    vy[i] = (double(ndc[i][1]) + 1.0) * h / 2.0;
  }
  const double cx = x + 0.5, cy = h - (yDown + 0.5); // window coordinates, y up
  const double area = (vx[1] - vx[0]) * (vy[2] - vy[0]) - (vx[2] - vx[0]) * (vy[1] - vy[0]);
  const double turn = area > 0 ? 1.0 : -1.0;
  double nearest = 1e30;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const double ex = vx[j] - vx[i], ey = vy[j] - vy[i];
    const double side = turn * (ex * (cy - vy[i]) - ey * (cx - vx[i])) / std::hypot(ex, ey);
    nearest = std::min(nearest, side);
  }
  if (nearest > margin) return TriangleCover::Inside;
  if (nearest < -margin) return TriangleCover::Outside;
  return TriangleCover::Edge;
}
