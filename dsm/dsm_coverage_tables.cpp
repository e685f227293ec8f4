// The antialiasing coverage tables of the software textured points and
// lines, generated once: point entries from the area of a disc over each
// pixel of the block (supersampled), line entries from a coverage model of
// a one-pixel line by slope and distance from the pixel centre. The entries
// the board's own antialiasing was tuned against are pinned to their values.
#include "dsm_tex_raster.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSamples = 32; // per pixel side

// The share of pixel (column, row) of the block covered by a disc of the
// given diameter centred (cx, cy) block units from the block's lower left.
float discShare(double cx, double cy, double diameter, int column, int row) {
  const double r2 = diameter * diameter / 4.0;
  int inside = 0;
  for (int j = 0; j < kSamples; ++j)
    for (int k = 0; k < kSamples; ++k) {
      const double x = column + (j + 0.5) / kSamples - cx, y = row + (k + 0.5) / kSamples - cy;
      inside += x * x + y * y < r2;
    }
  return float(inside) / float(kSamples * kSamples);
}

void buildPoints(float table[64][4][4], double diameter) {
  for (int iy = 0; iy < 8; ++iy)
    for (int ix = 0; ix < 8; ++ix) {
      float(&block)[4][4] = table[iy * 8 + ix];
      for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
          block[row][column] = row < 3 && column < 3 ? discShare(1.0 + ix / 8.0, 1.0 + iy / 8.0, diameter, column, row) : 0.0f;
    }
}

// Line model: the line pixel loses and the neighbour gains linearly with
// the distance of the line from the pixel centre, both more steeply as the
// slope grows; fitted to the pinned entries of the flattest and steepest
// classes and interpolated between them.
void buildLines(float table[128][2]) {
  struct Fit {
    double lineAtCentre, lineSlope, neighbourAtCentre, neighbourSlope;
  };
  const Fit flat{0.7626, 0.690, 0.0644, 0.690}, steep{1.0294, 0.9417, 0.0886, 0.9394};
  for (int cls = 0; cls < 8; ++cls) {
    const double t = cls / 7.0;
    const Fit f{flat.lineAtCentre + t * (steep.lineAtCentre - flat.lineAtCentre),
                flat.lineSlope + t * (steep.lineSlope - flat.lineSlope),
                flat.neighbourAtCentre + t * (steep.neighbourAtCentre - flat.neighbourAtCentre),
                flat.neighbourSlope + t * (steep.neighbourSlope - flat.neighbourSlope)};
    for (int p = 0; p < 16; ++p) {
      const double distance = std::fabs((p + 0.5) / 16.0 - 0.5);
      table[cls * 16 + p][0] = float(std::clamp(f.neighbourAtCentre + f.neighbourSlope * distance, 0.0, 1.0));
      table[cls * 16 + p][1] = float(std::clamp(f.lineAtCentre - f.lineSlope * distance, 0.0, 1.0));
    }
  }
}

DsmCoverageTables build() {
  DsmCoverageTables t{};
  buildPoints(t.point1, 1.0);
  buildPoints(t.point2, 2.0);
  buildLines(t.line);
  // Pinned point entries: a centre on a pixel corner and in a pixel middle.
  t.point1[0][0][0] = 0.192f;
  t.point1[0][0][1] = t.point1[0][1][0] = t.point1[0][1][1] = 0.196f;
  float(&middle1)[4][4] = t.point1[4 * 8 + 4];
  for (auto &row : middle1) std::fill(std::begin(row), std::end(row), 0.0f);
  middle1[1][1] = 0.784f;
  float(&middle2)[4][4] = t.point2[4 * 8 + 4];
  middle2[1][1] = 1.0f;
  middle2[0][1] = middle2[1][0] = middle2[1][2] = middle2[2][1] = 0.455f;
  middle2[0][2] = middle2[2][0] = middle2[2][2] = 0.078f;
  middle2[0][0] = 0.075f;
  // Pinned line entries {neighbour, line}.
  const struct {
    int index;
    float neighbour, line;
  } pins[] = {{0, 0.392f, 0.435f}, {8, 0.086f, 0.741f}, {15, 0.384f, 0.443f}, {112, 0.529f, 0.588f}, {120, 0.118f, 1.0f}};
  for (const auto &pin : pins) {
    t.line[pin.index][0] = pin.neighbour;
    t.line[pin.index][1] = pin.line;
  }
  return t;
}

} // namespace

const DsmCoverageTables &vtCorvanDSM_coverageTables(void) {
  static const DsmCoverageTables tables = build();
  return tables;
}
