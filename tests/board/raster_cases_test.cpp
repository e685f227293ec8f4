// The board's own rasterizer through its raster table: which pixel centres
// points, lines and polygons cover (fill rule, end points, widths,
// stipples, polygon modes, culling, offset), and that the result does not
// depend on how the primitives were grouped.
#include <algorithm>
#include <cmath>

#include "raster_fixture.h"

namespace {

using namespace raster;

struct Xy {
  float x, y;
};

// Whether window point (px, py) lies strictly inside (by more than eps) or
// strictly outside the convex polygon; 0 on its boundary.
int side(const std::vector<Xy> &poly, double px, double py, double eps = 1e-4) {
  double area = 0;
  for (size_t i = 0; i < poly.size(); i++) {
    const Xy &a = poly[i], &b = poly[(i + 1) % poly.size()];
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  const double sign = area > 0 ? 1 : -1;
  bool inside = true;
  for (size_t i = 0; i < poly.size(); i++) {
    const Xy &a = poly[i], &b = poly[(i + 1) % poly.size()];
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double d = sign * (ex * (py - a.y) - ey * (px - a.x)) / std::hypot(ex, ey);
    if (d < -eps) return -1;
    if (d <= eps) inside = false;
  }
  return inside ? 1 : 0;
}

class RasterCases : public RasterTest {
protected:
  // Fragments counted per window pixel in [0, 64) x [0, 64).
  std::vector<uint32_t> counts() {
    std::vector<uint32_t> out(64 * 64);
    for (int32_t y = 0; y < 64; y++)
      for (int32_t x = 0; x < 64; x++) out[size_t(y) * 64 + size_t(x)] = coverage(x, y);
    return out;
  }
  uint32_t total() {
    uint32_t n = 0;
    for (uint32_t c : counts()) n += c;
    return n;
  }
  // Every centre strictly inside the polygon counted once, strictly outside
  // never, and no centre more than once.
  void expectCoveredOnce(const std::vector<Xy> &poly, const char *what) {
    const std::vector<uint32_t> c = counts();
    for (int32_t y = 0; y < 64; y++)
      for (int32_t x = 0; x < 64; x++) {
        const uint32_t n = c[size_t(y) * 64 + size_t(x)];
        const int s = side(poly, x + 0.5, y + 0.5);
        ASSERT_LE(n, 1u) << what << " at " << x << "," << y;
        if (s > 0) {
          ASSERT_EQ(n, 1u) << what << " at " << x << "," << y;
        }
        if (s < 0) {
          ASSERT_EQ(n, 0u) << what << " at " << x << "," << y;
        }
      }
  }
  void clearCounts() {
    for (int32_t y = 0; y < 64; y++)
      for (int32_t x = 0; x < 64; x++)
        board_setPixel(board, BOARD_PLANE_STENCIL, uint32_t(kOriginX + x), uint32_t(kOriginY - y), 0);
  }
};

TEST_F(RasterCases, TwoTrianglesSharingAnEdgeCoverEachCentreOnce) {
  const std::vector<Xy> quads[] = {
      {{2.5f, 2.5f}, {30.5f, 2.5f}, {30.5f, 20.5f}, {2.5f, 20.5f}}, // diagonal through centres
      {{1.3f, 4.7f}, {40.1f, 2.2f}, {35.6f, 30.9f}, {3.8f, 25.4f}},
      {{5.0f, 5.0f}, {60.0f, 6.0f}, {59.0f, 9.0f}, {4.0f, 7.0f}},   // thin
      {{10.5f, 1.5f}, {50.5f, 30.5f}, {20.5f, 60.5f}, {3.5f, 30.5f}},
  };
  countCoverage();
  for (const auto &q : quads) {
    clearCounts();
    triangle(vertex(q[0].x, q[0].y), vertex(q[1].x, q[1].y), vertex(q[2].x, q[2].y));
    triangle(vertex(q[0].x, q[0].y), vertex(q[2].x, q[2].y), vertex(q[3].x, q[3].y));
    expectCoveredOnce(q, "quad");
  }
  // The axis-aligned quad's edges run through centres: the rule takes one of
  // each pair of opposite edges, so it covers exactly its area.
  clearCounts();
  const auto &q = quads[0];
  triangle(vertex(q[0].x, q[0].y), vertex(q[1].x, q[1].y), vertex(q[2].x, q[2].y));
  triangle(vertex(q[2].x, q[2].y), vertex(q[3].x, q[3].y), vertex(q[0].x, q[0].y)); // the other winding
  EXPECT_EQ(total(), 28u * 18u);
}

TEST_F(RasterCases, AFanRoundAPointCoversEachCentreOnce) {
  const Xy centres[] = {{32.5f, 32.5f}, {32.0f, 32.0f}, {31.7f, 32.2f}};
  countCoverage();
  for (const Xy &c : centres)
    for (int spokes : {4, 7, 12}) {
      clearCounts();
      std::vector<Xy> rim;
      for (int i = 0; i < spokes; i++) {
        const double a = 2 * M_PI * i / spokes + 0.1;
        rim.push_back(Xy{c.x + float(20 * std::cos(a)), c.y + float(20 * std::sin(a))});
      }
      for (int i = 0; i < spokes; i++) {
        const Xy &a = rim[size_t(i)], &b = rim[size_t((i + 1) % spokes)];
        triangle(vertex(c.x, c.y), vertex(a.x, a.y), vertex(b.x, b.y));
      }
      expectCoveredOnce(rim, "fan");
      EXPECT_EQ(coverage(32, 32), 1u) << spokes;
    }
}

TEST_F(RasterCases, TriangleWithVerticesAtHalfIntegers) {
  countCoverage();
  triangle(vertex(2.5f, 2.5f), vertex(12.5f, 2.5f), vertex(2.5f, 12.5f));
  const uint32_t lower = total();
  triangle(vertex(12.5f, 2.5f), vertex(12.5f, 12.5f), vertex(2.5f, 12.5f));
  EXPECT_EQ(total(), 100u);
  EXPECT_TRUE(lower == 45u || lower == 55u) << lower; // the diagonal's ten centres go to one side
  for (int32_t y = 0; y < 64; y++)
    for (int32_t x = 0; x < 64; x++) {
      ASSERT_LE(coverage(x, y), 1u);
      if (x >= 3 && x <= 11 && y >= 3 && y <= 11) {
        ASSERT_EQ(coverage(x, y), 1u) << x << "," << y;
      }
    }
}

TEST_F(RasterCases, LinesTakeOneFragmentPerMajorStepAndLeaveTheLastOut) {
  struct Case {
    Xy a, b;
    bool xMajor;
    int32_t first, last; // major coordinates drawn, inclusive
  } cases[] = {
      {{0.5f, 0.5f}, {10.5f, 3.5f}, true, 0, 9},
      {{10.5f, 3.5f}, {0.5f, 0.5f}, true, 1, 10}, // drawn from the other end
      {{0.5f, 0.5f}, {3.5f, 10.5f}, false, 0, 9},
      {{3.2f, 20.7f}, {2.1f, 5.3f}, false, 5, 20},
      {{0.5f, 0.5f}, {8.5f, 8.5f}, true, 0, 7},   // 45 degrees counts as x-major
      {{5.0f, 30.0f}, {40.0f, 30.0f}, true, 5, 39},
  };
  countCoverage();
  for (const Case &c : cases) {
    clearCounts();
    line(vertex(c.a.x, c.a.y), vertex(c.b.x, c.b.y));
    const std::vector<uint32_t> n = counts();
    uint32_t drawn = 0;
    for (int32_t y = 0; y < 64; y++)
      for (int32_t x = 0; x < 64; x++) {
        if (!n[size_t(y) * 64 + size_t(x)]) continue;
        drawn++;
        const int32_t major = c.xMajor ? x : y, minor = c.xMajor ? y : x;
        EXPECT_GE(major, c.first);
        EXPECT_LE(major, c.last);
        // The fragment sits on the line within half a pixel.
        const double t = (major + 0.5 - (c.xMajor ? c.a.x : c.a.y)) / ((c.xMajor ? c.b.x : c.b.y) - (c.xMajor ? c.a.x : c.a.y));
        const double m = (c.xMajor ? c.a.y : c.a.x) + t * ((c.xMajor ? c.b.y : c.b.x) - (c.xMajor ? c.a.y : c.a.x));
        EXPECT_LE(std::fabs(minor + 0.5 - m), 0.5 + 1e-6) << major;
      }
    EXPECT_EQ(drawn, uint32_t(c.last - c.first + 1)) << c.a.x << "," << c.a.y;
  }
}

TEST_F(RasterCases, AClosedLoopOfLinesDrawsEachPixelOnce) {
  countCoverage();
  const Xy loop[] = {{3.5f, 3.5f}, {40.2f, 6.1f}, {30.5f, 40.5f}, {5.9f, 28.3f}};
  begin();
  for (int i = 0; i < 4; i++) line(vertex(loop[i].x, loop[i].y), vertex(loop[(i + 1) % 4].x, loop[(i + 1) % 4].y));
  for (uint32_t n : counts()) ASSERT_LE(n, 1u);
  EXPECT_EQ(coverage(3, 3), 1u);
}

TEST_F(RasterCases, WideLinesAndPointsCoverWholePixelSquares) {
  countCoverage();
  struct Case {
    bool isPoint;
    float size;
    Xy a, b;
    int32_t x0, y0, x1, y1; // the pixels covered, inclusive
  } cases[] = {
      {true, 1, {5.5f, 5.5f}, {}, 5, 5, 5, 5},
      {true, 3, {5.5f, 5.5f}, {}, 4, 4, 6, 6},
      {true, 4, {10.0f, 10.0f}, {}, 8, 8, 11, 11},  // even sizes centre on a pixel corner
      {true, 2, {10.3f, 10.3f}, {}, 9, 9, 10, 10},
      {true, 5, {20.9f, 20.1f}, {}, 18, 18, 22, 22},
      {false, 3, {0.5f, 10.5f}, {20.5f, 10.5f}, 0, 9, 19, 11},   // x-major: three rows
      // y-major: four columns round the pixel boundary at 10.5, the centres
      // exactly two away counting on the side of the larger x, as an x-major
      // line's count on the side of the larger window y.
      {false, 4, {10.5f, 0.5f}, {10.5f, 30.5f}, 9, 0, 12, 29},
      {false, 0.2f, {0.5f, 10.5f}, {20.5f, 10.5f}, 0, 10, 19, 10}, // widths below 1 draw 1
  };
  for (const Case &c : cases) {
    clearCounts();
    writeFloat(c.isPoint ? kPointSize : kLineWidth, c.size);
    if (c.isPoint)
      point(vertex(c.a.x, c.a.y));
    else
      line(vertex(c.a.x, c.a.y), vertex(c.b.x, c.b.y));
    for (int32_t y = 0; y < 64; y++)
      for (int32_t x = 0; x < 64; x++) {
        const bool in = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        ASSERT_EQ(coverage(x, y), in ? 1u : 0u) << c.size << " at " << x << "," << y;
      }
  }
}

TEST_F(RasterCases, SmoothPointsAndLinesShadeTheirEdgesByCoverage) {
  // Blend the source alpha over black: a fully covered pixel is white, a
  // partly covered one grey.
  write(kFragmentControl, kBlendOrLogic);
  write(kBlendControl, 2u << 8 | 4u << 4 | 5u);
  write(kPrimitiveControl, kPointSmooth | kLineSmooth);
  writeFloat(kPointSize, 8.0f);
  point(vertex(20.0f, 20.0f));
  EXPECT_EQ(colour(19, 19), 0xFFFFFFu);
  EXPECT_EQ(colour(24, 24), 0u);
  uint32_t partial = 0;
  for (int32_t y = 14; y < 26; y++)
    for (int32_t x = 14; x < 26; x++) partial += colour(x, y) != 0 && colour(x, y) != 0xFFFFFFu;
  EXPECT_GT(partial, 8u);
  line(vertex(2.5f, 40.25f), vertex(60.5f, 47.75f));
  uint32_t grey = 0;
  for (int32_t y = 35; y < 55; y++)
    for (int32_t x = 0; x < 64; x++) grey += colour(x, y) != 0 && colour(x, y) != 0xFFFFFFu;
  EXPECT_GT(grey, 20u);
}

TEST_F(RasterCases, StippleCarriesThroughAStripAndRestartsAtBegin) {
  countCoverage();
  write(kPrimitiveControl, kLineStippleOn);
  struct Case {
    uint32_t pattern, repeat;
    bool restart; // a begin between the two segments
    const char *drawn; // columns 0-19 of row 5
  } cases[] = {
      {0x0F0F, 1, false, "11110000111100001111"},
      {0x0F0F, 1, true, "11110011110000111100"},
      {0x0F0F, 2, false, "11111111000000001111"},
      {0x0001, 3, false, "11100000000000000000"},
  };
  for (const Case &c : cases) {
    clearCounts();
    write(kLineStipple, (c.repeat - 1) << 16 | c.pattern);
    begin(3);
    line(vertex(0.5f, 5.5f), vertex(6.5f, 5.5f));
    if (c.restart) begin(1);
    line(vertex(6.5f, 5.5f), vertex(20.5f, 5.5f));
    std::string got;
    for (int32_t x = 0; x < 20; x++) got += coverage(x, 5) ? '1' : '0';
    EXPECT_EQ(got, c.drawn) << std::hex << c.pattern << " repeat " << c.repeat;
  }
}

TEST_F(RasterCases, PolygonModesAndCullingFollowTheFace) {
  enum Drawn { FILL, EDGES, POINTS, NOTHING };
  struct Case {
    uint32_t raster; // front mode bits 30-31, back 28-29, cull and front-face bits
    bool counterClockwise;
    Drawn expect;
  } cases[] = {
      {0, true, FILL},
      {0, false, FILL},
      {1u << 30, true, EDGES},
      {1u << 30, false, FILL},
      {2u << 28, false, POINTS},
      {2u << 28, true, FILL},
      {kCullBack, false, NOTHING},
      {kCullBack, true, FILL},
      {kCullFront, true, NOTHING},
      {kCullFront | kCullBack, true, NOTHING},
      {kCullBack | kFrontCw, true, NOTHING}, // clockwise fronts: counter-clockwise is back
      {kCullBack | kFrontCw, false, FILL},
      {1u << 28 | kFrontCw, true, EDGES},
  };
  countCoverage();
  const Xy t[3] = {{10.2f, 10.3f}, {50.7f, 12.1f}, {25.4f, 45.6f}}; // counter-clockwise in window coordinates
  uint32_t filled = 0;
  for (const Case &c : cases) {
    clearCounts();
    write(kRasterControl, c.raster);
    if (c.counterClockwise)
      triangle(vertex(t[0].x, t[0].y), vertex(t[1].x, t[1].y), vertex(t[2].x, t[2].y));
    else
      triangle(vertex(t[0].x, t[0].y), vertex(t[2].x, t[2].y), vertex(t[1].x, t[1].y));
    const uint32_t n = total();
    switch (c.expect) {
    case FILL:
      if (!filled) filled = n;
      EXPECT_EQ(n, filled) << std::hex << c.raster;
      EXPECT_EQ(coverage(28, 22), 1u);
      break;
    case EDGES:
      EXPECT_GT(n, 60u) << std::hex << c.raster;
      EXPECT_LT(n, 150u) << std::hex << c.raster;
      EXPECT_EQ(coverage(28, 22), 0u) << "the interior stays empty";
      EXPECT_GE(coverage(10, 10), 1u);
      break;
    case POINTS:
      EXPECT_EQ(n, 3u) << std::hex << c.raster;
      EXPECT_EQ(coverage(50, 12), 1u);
      break;
    case NOTHING:
      EXPECT_EQ(n, 0u) << std::hex << c.raster;
      break;
    }
  }
  EXPECT_GT(filled, 600u);
}

TEST_F(RasterCases, EdgeFlagsChooseTheEdgesAndPointsOfLineAndPointModes) {
  countCoverage();
  write(kRasterControl, 1u << 30);
  std::vector<BoardRasterVertex> v = {vertex(10.5f, 10.5f), vertex(50.5f, 10.5f), vertex(50.5f, 50.5f)};
  v[1].edge = false; // the edge from vertex 1 to vertex 2
  polygon(v);
  EXPECT_EQ(coverage(30, 10), 1u);
  EXPECT_EQ(coverage(30, 30), 1u);
  EXPECT_EQ(coverage(50, 30), 0u);
  clearCounts();
  write(kRasterControl, 2u << 30);
  polygon(v);
  EXPECT_EQ(total(), 2u);
  EXPECT_EQ(coverage(50, 10), 0u);
}

TEST_F(RasterCases, PolygonOffsetMovesDepthByUnitsAndSlopeForItsMode) {
  // Depth test less with writes: a second polygon at the same depth passes
  // only when the offset pulls it nearer.
  struct Case {
    uint32_t selectBits; // offset enables of the vertex-format select word
    uint32_t rasterMode; // front polygon mode
    float factor, units;
    bool sloped;
    bool secondWins;
    int32_t x, y; // a pixel both polygons draw
  } cases[] = {
      {0, 0, 0, -1, false, false, 10, 10},              // offset off
      {0x10000, 0, 0, -1, false, true, 10, 10},         // fill offset, one depth unit nearer
      {0x10000, 0, 0, 1, false, false, 10, 10},         // further away
      {0x20000, 0, 0, -4, false, false, 10, 10},        // the line enable does not reach fills
      {0x10000, 0, -1, 0, true, true, 10, 10},          // the slope term
      {0x10000, 0, -1, 0, false, false, 10, 10},        // no slope on a flat polygon
      {0x20000, 1u << 30, 0, -2, false, true, 20, 5},   // line mode takes the line enable
      {0x10000, 1u << 30, 0, -2, false, false, 20, 5},  // and not the fill enable
  };
  for (const Case &c : cases) {
    for (int32_t y = 0; y < 64; y++)
      for (int32_t x = 0; x < 64; x++) {
        board_setPixel(board, BOARD_PLANE_DEPTH, uint32_t(kOriginX + x), uint32_t(kOriginY - y), 0xFFFFFF00u);
        board_setPixel(board, BOARD_PLANE_COLOR0, uint32_t(kOriginX + x), uint32_t(kOriginY - y), 0);
      }
    write(kFragmentControl, kDepthTest);
    write(kDepthControl, 1u << 28 | 0x100000); // less, writes on
    write(kPrimitiveControl, 0);
    write(kRasterControl, c.rasterMode);
    const float z0 = 0.5f, z1 = c.sloped ? 0.6f : 0.5f;
    auto draw = [&](uint32_t rgb) {
      triangle(vertex(5.5f, 5.5f, z0, rgb), vertex(60.5f, 5.5f, z1, rgb), vertex(5.5f, 60.5f, z0, rgb));
    };
    draw(0xFF0000);
    write(kPrimitiveControl, kOffsetOn);
    write(kFormatSelect, c.selectBits);
    writeFloat(kOffsetFactor, c.factor);
    writeFloat(kOffsetUnits, c.units);
    draw(0x00FF00);
    EXPECT_EQ(colour(c.x, c.y), c.secondWins ? 0x00FF00u : 0xFF0000u)
        << std::hex << c.selectBits << " factor " << c.factor << " units " << c.units;
  }
}

TEST_F(RasterCases, PolygonStippleMasksFillsByWindowPosition) {
  countCoverage();
  for (uint32_t row = 0; row < 32; row++) write(kPolygonStipple + 4 * row, row % 2 ? 0x55555555 : 0xAAAAAAAA);
  write(kPrimitiveControl, kPolygonStippleOn);
  polygon({vertex(0, 0), vertex(40, 0), vertex(40, 40), vertex(0, 40)});
  EXPECT_EQ(total(), 800u);
  EXPECT_EQ(coverage(2, 0), 1u); // bit 31 of the bottom row is the window's left column
  EXPECT_EQ(coverage(3, 0), 0u);
  EXPECT_EQ(coverage(2, 1), 0u);
  EXPECT_EQ(coverage(35, 33), 1u);
}

TEST_F(RasterCases, CoordinatesOutsideTheHardwareRangeDropThePrimitive) {
  countCoverage();
  const uint64_t before = board_rasterDropped(board);
  triangle(vertex(5, 5), vertex(1e9f, 5), vertex(5, 40));
  triangle(vertex(5, 5), vertex(NAN, 5), vertex(5, 40));
  line(vertex(5, 5), vertex(5, -1e7f));
  point(vertex(INFINITY, 3));
  writeFloat(kPointSize, 1e30f); // sizes are limited, not trusted
  point(vertex(5.5f, 5.5f));
  EXPECT_EQ(board_rasterDropped(board) - before, 4u);
  EXPECT_EQ(coverage(5, 5), 1u);
  // A huge point is cut by the clip rectangle: nothing lands outside the planes.
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_STENCIL, 0, 0), 1u);
}

TEST_F(RasterCases, PrimitivesReachingPastThePlanesAreCutAtTheirEdges) {
  // Inside the guard band but far past every edge of the planes: every
  // pixel of the planes is drawn once and nothing else.
  const uint64_t before = board_fragmentCount(board);
  triangle(vertex(-3000, -3000, 0.5f, 0x00FF00), vertex(7000, -3000, 0.5f, 0x00FF00), vertex(-3000, 7000, 0.5f, 0x00FF00));
  EXPECT_EQ(board_fragmentCount(board) - before, uint64_t(BOARD_FRAME_WIDTH) * BOARD_FRAME_HEIGHT);
  for (uint32_t x : {0u, BOARD_FRAME_WIDTH - 1})
    for (uint32_t y : {0u, BOARD_FRAME_HEIGHT - 1}) EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, x, y), 0x00FF00u);
  EXPECT_EQ(board_rasterDropped(board), 0u);
  // Wide lines and points across a corner of the planes.
  writeFloat(kLineWidth, 40.0f);
  line(vertex(-200, 300), vertex(300, -200));
  writeFloat(kPointSize, 1600.0f);
  point(vertex(-90, -90));
  EXPECT_EQ(board_rasterDropped(board), 0u);
}

TEST_F(RasterCases, ColoursFollowPerspectiveAndDepthStaysLinearOnTheScreen) {
  // A triangle whose first vertex is four times nearer (1/w 1 against
  // 0.25): red runs from 0 there to 1 at the others, corrected for
  // perspective; depth is linear in window coordinates.
  write(kFragmentControl, kDepthTest);
  write(kDepthControl, 7u << 28 | 0x100000);
  const Xy p[3] = {{4.0f, 4.0f}, {60.0f, 8.0f}, {12.0f, 58.0f}};
  const float q[3] = {1.0f, 0.25f, 0.25f}, red[3] = {0, 1, 1}, z[3] = {0.1f, 0.7f, 0.9f};
  BoardRasterVertex v[3];
  for (int i = 0; i < 3; i++) {
    v[i] = vertex(p[i].x, p[i].y, z[i], 0);
    v[i].oneOverW = q[i];
    v[i].colour[0][0] = v[i].colour[1][0] = red[i];
  }
  boardOwnRasterOps.polygon(board, v, 3);
  uint32_t checked = 0;
  for (int32_t y = 0; y < 64; y += 3)
    for (int32_t x = 0; x < 64; x += 3) {
      const double cx = x + 0.5, cy = y + 0.5;
      const double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
      const double l1 = ((cx - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (cy - p[0].y)) / area;
      const double l2 = ((p[1].x - p[0].x) * (cy - p[0].y) - (cx - p[0].x) * (p[1].y - p[0].y)) / area;
      const double l0 = 1 - l1 - l2;
      if (l0 < 0.02 || l1 < 0.02 || l2 < 0.02) continue; // well inside only
      const double w = l0 * q[0] + l1 * q[1] + l2 * q[2];
      const double wantRed = (l1 * q[1] * red[1] + l2 * q[2] * red[2]) / w;
      const double wantZ = l0 * z[0] + l1 * z[1] + l2 * z[2];
      EXPECT_NEAR(double(colour(x, y) >> 16), wantRed * 255.0, 0.51) << x << "," << y;
      EXPECT_NEAR(double(at(BOARD_PLANE_DEPTH, x, y) >> 8), wantZ * 16777215.0, 1.0) << x << "," << y;
      checked++;
    }
  EXPECT_GT(checked, 60u);
}

TEST_F(RasterCases, GroupingDoesNotChangeThePixels) {
  // A convex polygon, its fan of triangles, and the fan drawn in another
  // order with begins between them give the same colours and depths.
  const Xy hexagon[] = {{5.3f, 20.1f}, {20.7f, 3.2f}, {45.1f, 6.6f}, {58.9f, 30.3f}, {40.2f, 58.8f}, {12.4f, 50.5f}};
  const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
  auto v = [&](int i) { return vertex(hexagon[i].x, hexagon[i].y, 0.1f * float(i), colours[i]); };
  write(kFragmentControl, kDepthTest);
  write(kDepthControl, 7u << 28 | 0x100000);
  std::vector<BoardRasterVertex> all;
  for (int i = 0; i < 6; i++) all.push_back(v(i));
  auto snapshot = [&]() {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < 64; y++)
      for (int32_t x = 0; x < 64; x++) {
        out.push_back(colour(x, y));
        out.push_back(at(BOARD_PLANE_DEPTH, x, y));
        board_setPixel(board, BOARD_PLANE_COLOR0, uint32_t(kOriginX + x), uint32_t(kOriginY - y), 0);
        board_setPixel(board, BOARD_PLANE_DEPTH, uint32_t(kOriginX + x), uint32_t(kOriginY - y), 0);
      }
    return out;
  };
  polygon(all);
  const std::vector<uint32_t> whole = snapshot();
  for (int i = 2; i < 6; i++) triangle(v(0), v(i - 1), v(i));
  EXPECT_EQ(snapshot(), whole);
  for (int i = 5; i >= 2; i--) {
    begin(4);
    triangle(v(0), v(i - 1), v(i));
  }
  EXPECT_EQ(snapshot(), whole);
  uint32_t drawn = 0;
  for (size_t i = 0; i < whole.size(); i += 2) drawn += whole[i] != 0;
  EXPECT_GT(drawn, 1500u);
}

} // namespace
