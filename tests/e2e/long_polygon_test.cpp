// A polygon longer than one vertex batch, outlined or drawn as points: each
// of its vertices is drawn once as a point and each of its edges once as a
// line, whatever its length, and edge flags hide the same vertices and
// edges as in a short polygon. Reproducers: 256 + 254 k vertices in GL_LINE
// mode (the closing edge used to be lost) and more than 256 in GL_POINT
// mode (the first and the carried vertex used to be drawn again per
// section). Vertices are told apart by their colours.
#include "mode_fixture.h"

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace {

using Edge = std::pair<int, int>;

// Per vertex the edge flag, when the polygon gives flags at all.
using Flags = bool (*)(int vertex);
bool everyFifthHidden(int vertex) { return vertex % 5 != 2; }

// Vertex i on a circle, its colour naming it: red i & 255, green i >> 8.
void polygon(int n, Flags flags = nullptr) {
  glBegin(GL_POLYGON);
  for (int i = 0; i < n; ++i) {
    const double angle = 2.0 * M_PI * i / n;
    glColor3ub(GLubyte(i & 255), GLubyte(i >> 8), 0);
    if (flags) glEdgeFlag(flags(i) ? GL_TRUE : GL_FALSE);
    glVertex2f(float(0.8 * std::cos(angle)), float(0.8 * std::sin(angle)));
  }
  glEnd();
  glEdgeFlag(GL_TRUE);
}

int nameOf(float red, float green) { return int(std::lround(red * 255.0f)) + 256 * int(std::lround(green * 255.0f)); }
int nameOf(const std::vector<float> &feedbackVertex) { return nameOf(feedbackVertex[3], feedbackVertex[4]); }
int nameOf(const BoardVertex &v) { return nameOf(v.colour[0], v.colour[1]); }

Edge edge(int a, int b) { return a < b ? Edge{a, b} : Edge{b, a}; }

// Points and edges by vertex names, with how often each was drawn.
struct Drawn {
  std::map<int, int> points;
  std::map<Edge, int> lines;
};

// An outline of n vertices: every vertex whose flag is set once as a
// point, and the edge starting at it once as a line.
Drawn expected(int n, GLenum polygonMode, Flags flags) {
  Drawn d;
  for (int i = 0; i < n; ++i) {
    if (flags && !flags(i)) continue;
    if (polygonMode == GL_POINT) d.points[i] = 1;
    else d.lines[edge(i, (i + 1) % n)] = 1;
  }
  return d;
}

Drawn fedBack(const std::vector<FeedbackItem> &items) {
  Drawn d;
  for (const FeedbackItem &item : items) {
    if (item.token == GL_POINT_TOKEN) ++d.points[nameOf(item.vertices[0])];
    else if (item.token == GL_LINE_TOKEN || item.token == GL_LINE_RESET_TOKEN)
      ++d.lines[edge(nameOf(item.vertices[0]), nameOf(item.vertices[1]))];
    else ADD_FAILURE() << "feedback token " << item.token;
  }
  return d;
}

// The device-coordinate runs: points (their edge flags sent), line strips,
// and polygons the board outlines itself (an edge where its first vertex
// has flag 1, the closing one included).
Drawn sent(const std::vector<DrawnPiece> &pieces) {
  Drawn d;
  for (const DrawnPiece &piece : pieces) {
    const std::vector<BoardVertex> &v = piece.vertices;
    if (piece.polygonMode == 2) {
      for (const BoardVertex &p : v)
        if (p.edgeFlag) ++d.points[nameOf(p)];
      continue;
    }
    EXPECT_EQ(piece.polygonMode, 1u) << "a filled run";
    const bool outlined = piece.primitive == GL_POLYGON;
    for (size_t i = 0; i < v.size(); ++i) {
      const size_t next = i + 1 < v.size() ? i + 1 : outlined && v.size() > 2 ? 0 : v.size();
      if (next == v.size() || (outlined && !v[i].edgeFlag)) continue;
      ++d.lines[edge(nameOf(v[i]), nameOf(v[next]))];
    }
  }
  return d;
}

struct Case {
  int vertices;
  GLenum polygonMode;
  Flags flags;
};

void PrintTo(const Case &c, std::ostream *out) {
  *out << c.vertices << " vertices, " << (c.polygonMode == GL_LINE ? "line" : "point") << " mode"
       << (c.flags ? ", edge flags" : "");
}

// 256 + 254 k: the last section used to keep two vertices; 300 and 511
// split unevenly; 3 and 255 fit one batch.
const Case kCases[] = {
    {3, GL_LINE, nullptr},    {255, GL_LINE, nullptr},  {256, GL_LINE, nullptr},  {257, GL_LINE, nullptr},
    {300, GL_LINE, nullptr},  {510, GL_LINE, nullptr},  {511, GL_LINE, nullptr},  {764, GL_LINE, nullptr},
    {3, GL_POINT, nullptr},   {256, GL_POINT, nullptr}, {257, GL_POINT, nullptr}, {300, GL_POINT, nullptr},
    {510, GL_POINT, nullptr}, {764, GL_POINT, nullptr}, {20, GL_LINE, everyFifthHidden},
    {300, GL_LINE, everyFifthHidden}, {510, GL_LINE, everyFifthHidden}, {300, GL_POINT, everyFifthHidden},
    {510, GL_POINT, everyFifthHidden},
};

class LongPolygon : public ModeStack {};

TEST_P(LongPolygon, EveryVertexIsOnePointAndEveryEdgeOneLine) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    glPolygonMode(GL_FRONT_AND_BACK, c.polygonMode);
    auto draw = [&] { polygon(c.vertices, c.flags); };
    const Drawn want = expected(c.vertices, c.polygonMode, c.flags);

    const Drawn fed = fedBack(feedbackOf(GL_3D_COLOR, draw));
    EXPECT_EQ(fed.points, want.points);
    EXPECT_EQ(fed.lines, want.lines);
    EXPECT_EQ(selectionOf(draw), 1);

    // The board: the geometry processor takes the whole polygon in
    // device-direct mode; in pipeline mode the rasterizers send runs.
    if (!pipeline()) {
      const std::vector<BoardVertex> got = boardVerticesOf(draw);
      ASSERT_EQ(got.size(), size_t(c.vertices));
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].mode, uint32_t(GL_POLYGON));
        EXPECT_EQ(nameOf(got[i]), int(i));
        EXPECT_EQ(got[i].edgeFlag != 0, !c.flags || c.flags(int(i))) << "vertex " << i;
      }
    } else {
      const Drawn onBoard = sent(boardPiecesOf(draw));
      EXPECT_EQ(onBoard.points, want.points);
      EXPECT_EQ(onBoard.lines, want.lines);
    }
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

// The same polygon from vertex arrays and from a display list (packed
// vertices replayed) gives the same points and lines.
TEST_P(LongPolygon, ArraysAndListsDrawLongPolygonsAsImmediateCallsDo) {
  constexpr int kMost = 764;
  std::vector<GLfloat> positions(2 * kMost);
  std::vector<GLubyte> colours(3 * kMost);
  for (int i = 0; i < kMost; ++i) {
    colours[3 * i] = GLubyte(i & 255), colours[3 * i + 1] = GLubyte(i >> 8), colours[3 * i + 2] = 0;
  }
  const GLuint list = glGenLists(1);
  for (const Case &c : kCases) {
    if (c.flags) continue;
    SCOPED_TRACE(::testing::PrintToString(c));
    for (int i = 0; i < c.vertices; ++i) {
      const double angle = 2.0 * M_PI * i / c.vertices;
      positions[2 * i] = float(0.8 * std::cos(angle));
      positions[2 * i + 1] = float(0.8 * std::sin(angle));
    }
    glPolygonMode(GL_FRONT_AND_BACK, c.polygonMode);
    glNewList(list, GL_COMPILE);
    polygon(c.vertices);
    glEndList();
    const struct {
      const char *name;
      std::function<void()> draw;
    } forms[] = {
        {"glDrawArrays",
         [&] {
           glEnableClientState(GL_VERTEX_ARRAY);
           glEnableClientState(GL_COLOR_ARRAY);
           glVertexPointer(2, GL_FLOAT, 0, positions.data());
           glColorPointer(3, GL_UNSIGNED_BYTE, 0, colours.data());
           glDrawArrays(GL_POLYGON, 0, c.vertices);
           glDisableClientState(GL_VERTEX_ARRAY);
           glDisableClientState(GL_COLOR_ARRAY);
         }},
        {"glCallList", [&] { glCallList(list); }},
    };
    const Drawn want = expected(c.vertices, c.polygonMode, nullptr);
    for (const auto &form : forms) {
      SCOPED_TRACE(form.name);
      const Drawn fed = fedBack(feedbackOf(GL_3D_COLOR, form.draw));
      EXPECT_EQ(fed.points, want.points);
      EXPECT_EQ(fed.lines, want.lines);
      if (!pipeline()) {
        const std::vector<BoardVertex> got = boardVerticesOf(form.draw);
        ASSERT_EQ(got.size(), size_t(c.vertices));
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(nameOf(got[i]), int(i));
      } else {
        const Drawn onBoard = sent(boardPiecesOf(form.draw));
        EXPECT_EQ(onBoard.points, want.points);
        EXPECT_EQ(onBoard.lines, want.lines);
      }
    }
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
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
