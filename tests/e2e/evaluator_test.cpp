// Evaluator maps and commands on the whole stack, in device-direct and
// pipeline mode: map definitions refused whole, Bernstein weights, current
// values kept across evaluation, grids refused without segments, and the mesh generators'
// cached vertices against evaluating every point directly.
#include "mode_fixture.h"

#include <cstring>
#include <vector>

namespace {

class Evaluators : public ModeStack {};

// Two control points of three floats each, so they load with order 2 and stride 3. The map runs
// straight from (-0.5, -0.5, 0) to (0.5, 0.5, 0).
const GLfloat kLine3[] = {-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f};

// One good order-2 map is loaded first, then each bad call must raise its error and change
// nothing. The queries at the end read the first map back, so a refusal that had already stored
// part of its arguments would show there.
TEST_P(Evaluators, RefusedMapsKeepTheOldMap) {
  glMap1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, 2, kLine3);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The array really holds 31 points, so only the order can be at fault. The call's domain ends at
  // 2 where the kept map ends at 1, which lets the later domain check notice a partial store.
  std::vector<GLfloat> many(3 * 31, 0.25f);
  glMap1f(GL_MAP1_VERTEX_3, 0.0f, 2.0f, 3, 31, many.data());
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  // Domain ends that differ as doubles but collapse to the same float.
  const GLdouble points[6] = {0, 0, 0, 1, 1, 0};
  // Floats near 1 lie about 1.2e-7 apart, so 1 + 1e-12 rounds to 1.0f and the domain becomes
  // empty, which is an invalid value just as equal ends are.
  glMap1d(GL_MAP1_VERTEX_3, 1.0, 1.0 + 1e-12, 3, 2, points);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  glMap1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 2, 2, kLine3); // stride below 3
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  // A two-dimensional target given to the one-dimensional call is an enum error, not a value
  // error.
  glMap1f(GL_MAP2_VERTEX_3, 0.0f, 1.0f, 3, 2, kLine3);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  GLint order = 0;
  GLfloat domain[2] = {}, coeff[6] = {};
  glGetMapiv(GL_MAP1_VERTEX_3, GL_ORDER, &order);
  glGetMapfv(GL_MAP1_VERTEX_3, GL_DOMAIN, domain);
  glGetMapfv(GL_MAP1_VERTEX_3, GL_COEFF, coeff);
  EXPECT_EQ(order, 2);
  EXPECT_EQ(domain[1], 1.0f);
  EXPECT_EQ(std::memcmp(coeff, kLine3, sizeof coeff), 0);
  const GLfloat patch[2][2][3] = {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}};
  // Only the v order is out of range here; the u order of 2 is fine. The patch holds just 2 x 2
  // points, so the order has to be refused before any points are read.
  glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 31, &patch[0][0][0]);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  // The same call with v order 2 is accepted, and GL_ORDER then returns two values, u first.
  glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, &patch[0][0][0]);
  GLint orders[2] = {};
  glGetMapiv(GL_MAP2_VERTEX_3, GL_ORDER, orders);
  EXPECT_EQ(orders[0], 2);
  EXPECT_EQ(orders[1], 2);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// An order-4 colour map at t = 0.5 weighs its control points
// .125, .375, .375, .125.
TEST_P(Evaluators, OrderFourWeightsAtTheMiddle) {
  // The control points are the unit vectors, so each colour channel of the result is the weight of
  // one point: (1-t)^3 = 0.125 in red, 3t(1-t)^2 = 0.375 in green, and the mirror image in blue
  // and alpha.
  const GLfloat colours[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  glMap1f(GL_MAP1_COLOR_4, 0.0f, 1.0f, 4, 4, &colours[0][0]);
  // Evaluation emits a vertex only while a vertex map is enabled; the colour map alone would leave
  // nothing to trace.
  glMap1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, 2, kLine3);
  glEnable(GL_MAP1_COLOR_4);
  glEnable(GL_MAP1_VERTEX_3);
  const std::vector<BoardVertex> vertices = boardVerticesOf([] {
    glBegin(GL_POINTS);
    glEvalCoord1f(0.5f);
    glEnd();
  });
  ASSERT_EQ(vertices.size(), 1u);
  EXPECT_FLOAT_EQ(vertices[0].colour[0], 0.125f);
  EXPECT_FLOAT_EQ(vertices[0].colour[1], 0.375f);
  EXPECT_FLOAT_EQ(vertices[0].colour[2], 0.375f);
  EXPECT_FLOAT_EQ(vertices[0].colour[3], 0.125f);
}

TEST_P(Evaluators, CurrentValuesAreRestoredAfterEvaluation) {
  const GLfloat colours[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
  const GLfloat coords[2][2] = {{0, 0}, {1, 1}};
  glMap1f(GL_MAP1_COLOR_4, 0.0f, 1.0f, 4, 2, &colours[0][0]);
  glMap1f(GL_MAP1_TEXTURE_COORD_2, 0.0f, 1.0f, 2, 2, &coords[0][0]);
  glMap1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, 2, kLine3);
  glEnable(GL_MAP1_COLOR_4);
  glEnable(GL_MAP1_TEXTURE_COORD_2);
  glEnable(GL_MAP1_VERTEX_3);
  // These values differ from what the maps yield. At 0.3 the colour is (0.7, 0.3, 0, 1) and the
  // coordinate (0.3, 0.3), so any evaluated value left behind as current fails the checks below.
  glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  glTexCoord2f(0.125f, 0.625f);
  glMapGrid1f(4, 0.0f, 1.0f);
  glEvalMesh1(GL_LINE, 0, 4);
  glBegin(GL_POINTS);
  glEvalCoord1f(0.3f);
  glEvalPoint1(2);
  glEnd();
  GLfloat colour[4] = {}, coord[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coord);
  EXPECT_FLOAT_EQ(colour[0], 0.25f);
  EXPECT_FLOAT_EQ(colour[1], 0.5f);
  EXPECT_FLOAT_EQ(colour[2], 0.75f);
  EXPECT_FLOAT_EQ(coord[0], 0.125f);
  EXPECT_FLOAT_EQ(coord[1], 0.625f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A grid needs a segment in each direction: a count of 0 is refused and
// leaves the grid as it was.
TEST_P(Evaluators, GridsWithoutSegmentsAndBadModesAreRefused) {
  glMap1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, 2, kLine3);
  glEnable(GL_MAP1_VERTEX_3);
  glMapGrid1f(2, 0.0f, 1.0f);
  glMapGrid2f(3, 0.0f, 1.0f, 4, 0.0f, 1.0f);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The refused grids end at 2 while the kept ones end at 1, so the domain queries reveal a call
  // that stored its domain before rejecting its count.
  glMapGrid1f(0, 0.0f, 2.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  glMapGrid2f(0, 0.0f, 2.0f, 4, 0.0f, 1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  glMapGrid2d(3, 0.0, 2.0, 0, 0.0, 1.0);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  GLint segments1 = 0, segments2[2] = {};
  GLfloat domain1[2] = {}, domain2[4] = {};
  glGetIntegerv(GL_MAP1_GRID_SEGMENTS, &segments1);
  glGetIntegerv(GL_MAP2_GRID_SEGMENTS, segments2);
  glGetFloatv(GL_MAP1_GRID_DOMAIN, domain1);
  glGetFloatv(GL_MAP2_GRID_DOMAIN, domain2);
  EXPECT_EQ(segments1, 2);
  EXPECT_EQ(segments2[0], 3);
  EXPECT_EQ(segments2[1], 4);
  EXPECT_EQ(domain1[1], 1.0f);
  EXPECT_EQ(domain2[1], 1.0f);
  // The kept grid still evaluates: 3 points over 2 segments.
  EXPECT_EQ(feedbackOf(GL_3D, [] { glEvalMesh1(GL_POINT, 0, 2); }).size(), 3u);
  glMapGrid1f(-1, 0.0f, 1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  // Fill is a mode of two-dimensional meshes only; a 1-D mesh takes points or lines.
  glEvalMesh1(GL_FILL, 0, 4);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  glBegin(GL_POINTS);
  glEvalMesh2(GL_FILL, 0, 1, 0, 1);
  // The error is read after glEnd because glGetError is itself not allowed between glBegin and
  // glEnd.
  glEnd();
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
}

// The mesh generators replay the vertices two strips share from a cache
// (a fill mesh keeps up to 1024 positions along u, beyond them it evaluates
// again): the result is the same as evaluating each point directly, in the
// order the GL gives glEvalMesh2.
class EvaluatorMeshes : public ModeStack {
protected:
  void SetUp() override {
    ModeStack::SetUp();
    const GLfloat patch[3][3][3] = {{{-0.8f, -0.8f, 0}, {-0.8f, 0, 0.3f}, {-0.8f, 0.8f, 0}},
                                    {{0, -0.8f, 0.2f}, {0, 0, 0.9f}, {0, 0.8f, -0.2f}},
                                    {{0.8f, -0.8f, 0}, {0.8f, 0, -0.4f}, {0.8f, 0.8f, 0}}};
    const GLfloat colours[2][2][4] = {{{1, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 0, 1, 1}, {1, 1, 0, 0.5f}}};
    const GLfloat coords[2][2][2] = {{{0, 0}, {0, 1}}, {{1, 0}, {1, 1}}};
    // The strides count floats: 9 steps over a row of three points to the next u, 3 steps to the
    // next v.
    glMap2f(GL_MAP2_VERTEX_3, 0, 1, 9, 3, 0, 1, 3, 3, &patch[0][0][0]);
    glMap2f(GL_MAP2_COLOR_4, 0, 1, 8, 2, 0, 1, 4, 2, &colours[0][0][0]);
    glMap2f(GL_MAP2_TEXTURE_COORD_2, 0, 1, 4, 2, 0, 1, 2, 2, &coords[0][0][0]);
    glEnable(GL_MAP2_VERTEX_3);
    glEnable(GL_MAP2_COLOR_4);
    glEnable(GL_MAP2_TEXTURE_COORD_2);
    // Normals are derived from the vertex map's surface, whose uneven z values make them vary from
    // point to point, so comparing them is a real test.
    glEnable(GL_AUTO_NORMAL);
  }
};

TEST_P(EvaluatorMeshes, FillMeshOf1500PositionsAlongUMatchesDirectEvaluation) {
  // 1499 segments make 1500 positions along u, past the 1024 the cache holds, so both the replayed
  // and the re-evaluated part of a row are compared.
  constexpr int kU = 1499, kV = 3;
  glMapGrid2f(kU, 0.0f, 1.0f, kV, 0.0f, 1.0f);
  const std::vector<BoardVertex> mesh = boardVerticesOf([] { glEvalMesh2(GL_FILL, 0, kU, 0, kV); });
  const std::vector<BoardVertex> direct = boardVerticesOf([] {
    for (int j = 0; j < kV; ++j) {
      glBegin(GL_QUAD_STRIP);
      for (int i = 0; i <= kU; ++i) {
        // Each strip pairs row j with row j + 1, so the second row of one strip is the first row
        // of the next. Three strips of 2 x 1500 vertices make 9000.
        glEvalPoint2(i, j);
        glEvalPoint2(i, j + 1);
      }
      glEnd();
    }
  });
  // Device-direct mode traces the vertices as sent; the pipeline's clipping
  // may add some, alike for both.
  if (!pipeline()) {
    ASSERT_EQ(mesh.size(), size_t(2 * kV * (kU + 1)));
  }
  ASSERT_GE(mesh.size(), size_t(2 * kV * (kU + 1)));
  ASSERT_EQ(direct.size(), mesh.size());
  for (size_t n = 0; n < mesh.size(); ++n) {
    SCOPED_TRACE(n);
    // The comparison is bit for bit, with no tolerance, and stops at the first vertex that
    // differs.
    ASSERT_EQ(std::memcmp(mesh[n].position, direct[n].position, sizeof mesh[n].position), 0);
    ASSERT_EQ(std::memcmp(mesh[n].colour, direct[n].colour, sizeof mesh[n].colour), 0);
    ASSERT_EQ(std::memcmp(mesh[n].normal, direct[n].normal, sizeof mesh[n].normal), 0);
    ASSERT_EQ(std::memcmp(mesh[n].texture, direct[n].texture, sizeof mesh[n].texture), 0);
  }
}

TEST_P(EvaluatorMeshes, LineMeshMatchesDirectEvaluationWithAndWithoutRows) {
  constexpr int kU = 2, kV = 3;
  glMapGrid2f(kU, 0.0f, 1.0f, kV, 0.0f, 1.0f);
  // Rows of constant v come first, then columns of constant u. For the full 2 x 3 grid that is 4
  // rows of 3 points and 3 columns of 4 points, 24 evaluations.
  auto direct = [](int i1, int i2, int j1, int j2) {
    for (int j = j1; j <= j2; ++j) {
      glBegin(GL_LINE_STRIP);
      for (int i = i1; i <= i2; ++i) glEvalPoint2(i, j);
      glEnd();
    }
    for (int i = i1; i <= i2; ++i) {
      glBegin(GL_LINE_STRIP);
      for (int j = j1; j <= j2; ++j) glEvalPoint2(i, j);
      glEnd();
    }
  };
  // Several columns, and a single one.
  for (int i2 : {kU, 0}) {
    // With i2 = 0 each row has a single point, which makes no line, so only the one column of four
    // points can draw.
    SCOPED_TRACE(i2);
    const std::vector<BoardVertex> mesh = boardVerticesOf([&] { glEvalMesh2(GL_LINE, 0, i2, 0, kV); });
    const std::vector<BoardVertex> want = boardVerticesOf([&] { direct(0, i2, 0, kV); });
    ASSERT_EQ(mesh.size(), want.size());
    // Two empty traces would also match in size, so at least one vertex is required.
    ASSERT_FALSE(mesh.empty());
    for (size_t n = 0; n < mesh.size(); ++n) {
      EXPECT_EQ(std::memcmp(mesh[n].position, want[n].position, sizeof mesh[n].position), 0) << n;
      EXPECT_EQ(std::memcmp(mesh[n].colour, want[n].colour, sizeof mesh[n].colour), 0) << n;
    }
  }
}

INSTANTIATE_BOTH_MODES(Evaluators);
INSTANTIATE_BOTH_MODES(EvaluatorMeshes);

} // namespace
