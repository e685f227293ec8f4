// Grid indexes beyond the grid's ends: glEvalPoint and glEvalMesh evaluate
// index i at i x step + start whatever i is; only i = segments is the end
// exactly. Read through feedback with identity matrices over a 64 x 64
// viewport, in every configuration.
#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gl_probe.h"
#include "stack_config.h"

namespace eval_grid_test {
namespace {

class EvalGrid : public ConfiguredStack {
protected:
  EvalGrid() : ConfiguredStack(64, 64) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    // 1-D: window x = 16 + 8 (u - 2) over u 2..6, steps of 1.
    const GLfloat line[2][3] = {{-0.5f, 0, 0}, {0.5f, 0, 0}};
    glMap1f(GL_MAP1_VERTEX_3, 2, 6, 3, 2, &line[0][0]);
    glMapGrid1f(4, 2, 6);
    // 2-D: window x = 16 + 16 u over u 0..2, y = 16 + 16 (v - 1) over v 1..3,
    // steps of 1.
    const GLfloat patch[2][2][3] = {{{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}}, {{0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}}};
    glMap2f(GL_MAP2_VERTEX_3, 0, 2, 6, 2, 1, 3, 3, 2, &patch[0][0][0]);
    glMapGrid2f(2, 0, 2, 2, 1, 3);
    glEnable(GL_MAP1_VERTEX_3);
    glEnable(GL_MAP2_VERTEX_3);
  }
};

struct GridCase {
  const char *name;
  void (*draw)();
  // Window (x, y) of every feedback vertex, in order.
  std::vector<std::pair<float, float>> expected;
};

void points(void (*evaluate)()) {
  glBegin(GL_POINTS);
  evaluate();
  glEnd();
}

const GridCase kCases[] = {
    {"point 1-D past the end", [] { points([] { glEvalPoint1(5); }); }, {{56, 32}}},
    {"point 1-D two past the end", [] { points([] { glEvalPoint1(6); }); }, {{64, 32}}},
    {"point 1-D at the end", [] { points([] { glEvalPoint1(4); }); }, {{48, 32}}},
    {"points 1-D before the start", [] { points([] { glEvalPoint1(-2); glEvalPoint1(-1); }); }, {{0, 32}, {8, 32}}},
    {"point mesh 1-D across the end", [] { glEvalMesh1(GL_POINT, 3, 6); }, {{40, 32}, {48, 32}, {56, 32}, {64, 32}}},
    {"line mesh 1-D across the end",
     [] { glEvalMesh1(GL_LINE, 2, 6); },
     {{32, 32}, {40, 32}, {40, 32}, {48, 32}, {48, 32}, {56, 32}, {56, 32}, {64, 32}}},
    {"point 2-D past the end in u", [] { points([] { glEvalPoint2(3, 1); }); }, {{64, 32}}},
    {"point 2-D past the end in v", [] { points([] { glEvalPoint2(1, 3); }); }, {{32, 64}}},
    {"point mesh 2-D across the end in u", [] { glEvalMesh2(GL_POINT, 2, 3, 0, 0); }, {{48, 16}, {64, 16}}},
    {"point mesh 2-D across the end in v", [] { glEvalMesh2(GL_POINT, 0, 0, 2, 3); }, {{16, 48}, {16, 64}}},
    {"line mesh 2-D across both ends",
     [] { glEvalMesh2(GL_LINE, 2, 3, 2, 3); },
     {{48, 48}, {64, 48}, {48, 64}, {64, 64}, {48, 48}, {48, 64}, {64, 48}, {64, 64}}},
};

TEST_P(EvalGrid, IndexesBeyondTheGridExtrapolate) {
  for (const GridCase &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<FeedbackItem> items = feedbackOf(GL_2D, c.draw);
    std::vector<std::pair<float, float>> got;
    for (const FeedbackItem &item : items)
      for (const std::vector<float> &v : item.vertices) got.emplace_back(v[0], v[1]);
    EXPECT_EQ(got, c.expected);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The cell across both ends, u 2..3 and v 2..3: a quad strip of its four
// corners, whatever polygons feedback splits it into.
TEST_P(EvalGrid, FillMeshCellAcrossBothEnds) {
  const std::vector<FeedbackItem> items = feedbackOf(GL_2D, [] { glEvalMesh2(GL_FILL, 2, 3, 2, 3); });
  ASSERT_FALSE(items.empty());
  std::vector<std::pair<float, float>> corners;
  for (const FeedbackItem &item : items) {
    EXPECT_EQ(item.token, GLenum(GL_POLYGON_TOKEN));
    for (const std::vector<float> &v : item.vertices) {
      const std::pair<float, float> p{v[0], v[1]};
      if (std::find(corners.begin(), corners.end(), p) == corners.end()) corners.push_back(p);
    }
  }
  std::sort(corners.begin(), corners.end());
  EXPECT_EQ(corners, (std::vector<std::pair<float, float>>{{48, 48}, {48, 64}, {64, 48}, {64, 64}}));
}

INSTANTIATE_TEST_SUITE_P(Modes, EvalGrid, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

} // namespace
} // namespace eval_grid_test
