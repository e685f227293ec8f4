// A polygon longer than one vertex batch, outlined or drawn as points: each
// of its vertices is drawn once as a point and each of its edges once as a
// line, whatever its length. Reproducers: 256 + 254 k vertices in GL_LINE
// mode (the closing edge used to be lost) and more than 256 in GL_POINT
// mode (the first and the carried vertex used to be drawn again per
// section). Vertices are told apart by their colours.
#include "mode_fixture.h"

#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace {

using Edge = std::pair<int, int>;

// Vertex i on a circle, its colour naming it: red i & 255, green i >> 8.
void polygon(int n) {
  glBegin(GL_POLYGON);
  for (int i = 0; i < n; ++i) {
    const double angle = 2.0 * M_PI * i / n;
    glColor3ub(GLubyte(i & 255), GLubyte(i >> 8), 0);
    glVertex2f(float(0.8 * std::cos(angle)), float(0.8 * std::sin(angle)));
  }
  glEnd();
}

int nameOf(float red, float green) { return int(std::lround(red * 255.0f)) + 256 * int(std::lround(green * 255.0f)); }
int nameOf(const std::vector<float> &feedbackVertex) { return nameOf(feedbackVertex[3], feedbackVertex[4]); }
int nameOf(const BoardVertex &v) { return nameOf(v.colour[0], v.colour[1]); }

Edge edge(int a, int b) { return a < b ? Edge{a, b} : Edge{b, a}; }

std::map<Edge, int> polygonEdges(int n) {
  std::map<Edge, int> edges;
  for (int i = 0; i < n; ++i) ++edges[edge(i, (i + 1) % n)];
  return edges;
}

std::map<int, int> everyVertexOnce(int n) {
  std::map<int, int> points;
  for (int i = 0; i < n; ++i) points[i] = 1;
  return points;
}

struct Case {
  int vertices;
  GLenum polygonMode;
};

class LongPolygon : public ModeStack {};

TEST_P(LongPolygon, EveryVertexIsOnePointAndEveryEdgeOneLine) {
  // 256 + 254 k: the last section used to keep two vertices; 300 and 511
  // split unevenly; 3 and 255 fit one batch.
  const Case cases[] = {{3, GL_LINE},   {255, GL_LINE},  {256, GL_LINE},  {257, GL_LINE},  {300, GL_LINE},
                        {510, GL_LINE}, {511, GL_LINE},  {764, GL_LINE},  {3, GL_POINT},   {256, GL_POINT},
                        {257, GL_POINT}, {300, GL_POINT}, {510, GL_POINT}, {764, GL_POINT}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.vertices << " vertices, mode " << (c.polygonMode == GL_LINE ? "line" : "point"));
    glPolygonMode(GL_FRONT_AND_BACK, c.polygonMode);
    auto draw = [&] { polygon(c.vertices); };

    // Feedback: the points and the segments, by the vertices' names.
    std::map<int, int> points;
    std::map<Edge, int> lines;
    for (const FeedbackItem &item : feedbackOf(GL_3D_COLOR, draw)) {
      if (item.token == GL_POINT_TOKEN) ++points[nameOf(item.vertices[0])];
      else if (item.token == GL_LINE_TOKEN || item.token == GL_LINE_RESET_TOKEN)
        ++lines[edge(nameOf(item.vertices[0]), nameOf(item.vertices[1]))];
      else ADD_FAILURE() << "feedback token " << item.token;
    }
    if (c.polygonMode == GL_POINT) {
      EXPECT_EQ(points, everyVertexOnce(c.vertices));
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_EQ(lines, polygonEdges(c.vertices));
      EXPECT_TRUE(points.empty());
    }
    EXPECT_EQ(selectionOf(draw), 1);

    // The board: the geometry processor takes the whole polygon in
    // device-direct mode; in pipeline mode the rasterizers send points or
    // line strips (a continued run repeats the vertex it continues from).
    if (!pipeline()) {
      const std::vector<BoardVertex> got = boardVerticesOf(draw);
      ASSERT_EQ(got.size(), size_t(c.vertices));
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].mode, uint32_t(GL_POLYGON));
        EXPECT_EQ(nameOf(got[i]), int(i));
      }
    } else {
      std::map<int, int> boardPoints;
      std::map<Edge, int> boardLines;
      for (const DrawnPiece &piece : boardPiecesOf(draw)) {
        const std::vector<BoardVertex> &v = piece.vertices;
        if (piece.polygonMode == 2) {
          for (const BoardVertex &p : v) ++boardPoints[nameOf(p)];
          continue;
        }
        ASSERT_EQ(piece.polygonMode, 1u) << "a filled piece";
        for (size_t i = 1; i < v.size(); ++i)
          if (nameOf(v[i - 1]) != nameOf(v[i])) ++boardLines[edge(nameOf(v[i - 1]), nameOf(v[i]))];
        if (piece.primitive == GL_POLYGON && v.size() > 2) ++boardLines[edge(nameOf(v.back()), nameOf(v.front()))];
      }
      if (c.polygonMode == GL_POINT) {
        EXPECT_EQ(boardPoints, everyVertexOnce(c.vertices));
        EXPECT_TRUE(boardLines.empty());
      } else {
        EXPECT_EQ(boardLines, polygonEdges(c.vertices));
        EXPECT_TRUE(boardPoints.empty());
      }
    }
  }
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

// Filled, a long polygon is still a fan of n - 2 triangles over its vertices.
TEST_P(LongPolygon, FilledSectionsCoverThePolygonOnce) {
  for (int n : {256, 300, 510, 764}) {
    SCOPED_TRACE(n);
    int triangles = 0;
    std::set<int> seen;
    for (const FeedbackItem &item : feedbackOf(GL_3D_COLOR, [&] { polygon(n); })) {
      ASSERT_EQ(item.token, GLenum(GL_POLYGON_TOKEN));
      ASSERT_GE(item.vertices.size(), 3u);
      EXPECT_EQ(nameOf(item.vertices[0]), 0) << "every section starts at the first vertex";
      triangles += int(item.vertices.size()) - 2;
      for (const auto &v : item.vertices) seen.insert(nameOf(v));
    }
    EXPECT_EQ(triangles, n - 2);
    EXPECT_EQ(seen.size(), size_t(n));
  }
}

INSTANTIATE_BOTH_MODES(LongPolygon);

} // namespace
