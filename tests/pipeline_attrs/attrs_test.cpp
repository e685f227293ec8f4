// Attributes of vertices that give none of their own, on the pipeline's real
// stages: each vertex takes the values current when it was issued, the
// device is handed the same colour and edge-flag words however the vertices
// were batched, and colours are clamped whether a vertex gave its own or
// took the current one.
#include "pipeline_arrays/real_stages_fixture.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Send = std::function<void()>;
using Four = std::array<float, 4>;

// What feedback reports of one point: its colour and texture coordinates.
struct FedBackPoint {
  Four color;
  Four tex;
};

class PipelineAttrsTest : public RealStagesTest {
 protected:
  // The processed vertices the device was handed, in drawing order.
  std::vector<PcmVertex> drawnVertices(const Send &send) {
    std::vector<PcmVertex> out;
    for (const recording_device::Draw &draw : record(send).draws)
      for (const recording_device::ListEntry &entry : draw.vertices) out.push_back(entry.vertex);
    return out;
  }

  // The points send draws, as GL_4D_COLOR_TEXTURE feedback reports them.
  std::vector<FedBackPoint> fedBackPoints(const Send &send) {
    ogl().current = initialCurrent;
    std::vector<float> buffer(4096);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    send();
    const GLint written = glRenderMode(GL_RENDER);
    EXPECT_EQ(takeError(), 0u);
    std::vector<FedBackPoint> points;
    for (GLint k = 0; k + 13 <= written; k += 13) {
      EXPECT_EQ(buffer[size_t(k)], float(GL_POINT_TOKEN));
      FedBackPoint p;
      std::memcpy(p.color.data(), &buffer[size_t(k) + 5], sizeof p.color);
      std::memcpy(p.tex.data(), &buffer[size_t(k) + 9], sizeof p.tex);
      points.push_back(p);
    }
    EXPECT_EQ(written % 13, 0);
    return points;
  }

  void setCurrent(const Four &color, const Four &tex, uint8_t edge) {
    std::memcpy(initialCurrent.currentColor, color.data(), sizeof initialCurrent.currentColor);
    std::memcpy(initialCurrent.currentTextureCoords, tex.data(), sizeof initialCurrent.currentTextureCoords);
    initialCurrent.edgeFlag = edge;
  }
};

// A primitive of colours and edge flags that differ from those of the cases
// below, drawn first so that the vertex store holds other words.
void leaveOtherWords() {
  glBegin(GL_TRIANGLES);
  for (int v = 0; v < 6; ++v) {
    glColor4f(0.9f, 0.1f * float(v), 0.3f, 0.7f);
    glEdgeFlag(GL_FALSE);
    glVertex2f(0.1f * float(v), 0.05f);
  }
  glEnd();
}

struct BatchingCase {
  const char *name;
  Send joined; // the vertices as one primitive
  Send split;  // the same vertices as independent primitives of the mode
};

TEST_F(PipelineAttrsTest, VerticesWithoutTheirOwnColourOrEdgeFlagGetTheSameWordsHoweverBatched) {
  const BatchingCase cases[] = {
      {"lines with normals only",
       [] {
         glBegin(GL_LINES);
         glNormal3f(0, 0, 1), glVertex2f(0, 0), glNormal3f(0, 1, 0), glVertex2f(0.1f, 0);
         glVertex2f(0, 0.1f), glVertex2f(0.2f, 0.2f);
         glEnd();
       },
       [] {
         glBegin(GL_LINES);
         glNormal3f(0, 0, 1), glVertex2f(0, 0), glNormal3f(0, 1, 0), glVertex2f(0.1f, 0);
         glEnd();
         glBegin(GL_LINES);
         glVertex2f(0, 0.1f), glVertex2f(0.2f, 0.2f);
         glEnd();
       }},
      {"triangles, colour and edge flag in the first only",
       [] {
         glBegin(GL_TRIANGLES);
         glColor3f(0.25f, 0.5f, 0.75f), glEdgeFlag(GL_FALSE);
         glVertex2f(0, 0), glVertex2f(0.3f, 0), glVertex2f(0, 0.3f);
         glVertex2f(0.4f, 0.4f), glVertex2f(0.6f, 0.4f), glVertex2f(0.4f, 0.6f);
         glEnd();
       },
       [] {
         glBegin(GL_TRIANGLES);
         glColor3f(0.25f, 0.5f, 0.75f), glEdgeFlag(GL_FALSE);
         glVertex2f(0, 0), glVertex2f(0.3f, 0), glVertex2f(0, 0.3f);
         glEnd();
         glBegin(GL_TRIANGLES);
         glVertex2f(0.4f, 0.4f), glVertex2f(0.6f, 0.4f), glVertex2f(0.4f, 0.6f);
         glEnd();
       }},
      {"points, colour in the second batch only",
       [] {
         glBegin(GL_POINTS);
         glVertex2f(0, 0), glColor4f(0.5f, 0.5f, 0.5f, 0.5f), glVertex2f(0.1f, 0.1f);
         glEnd();
       },
       [] {
         glBegin(GL_POINTS);
         glVertex2f(0, 0);
         glEnd();
         glBegin(GL_POINTS);
         glColor4f(0.5f, 0.5f, 0.5f, 0.5f), glVertex2f(0.1f, 0.1f);
         glEnd();
       }},
  };
  setCurrent({0.2f, 0.4f, 0.6f, 0.8f}, {0, 0, 0, 1}, 1);
  for (const BatchingCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PcmVertex> joined = drawnVertices([&] { leaveOtherWords(), c.joined(); });
    const std::vector<PcmVertex> split = drawnVertices([&] { leaveOtherWords(), c.split(); });
    ASSERT_EQ(joined.size(), split.size());
    for (size_t k = 0; k < joined.size(); ++k) {
      EXPECT_EQ(std::memcmp(joined[k].color, split[k].color, sizeof joined[k].color), 0) << "vertex " << k;
      EXPECT_EQ(joined[k].edgeFlag, split[k].edgeFlag) << "vertex " << k;
    }
  }
}

TEST_F(PipelineAttrsTest, ABatchWithoutColoursOrEdgeFlagsCarriesTheCurrentOnes) {
  const Four color = {0.2f, 0.4f, 0.6f, 0.8f};
  const std::vector<PcmVertex> drawn = drawnVertices([&] {
    leaveOtherWords();
    glColor4fv(color.data());
    glEdgeFlag(GL_TRUE);
    glBegin(GL_TRIANGLES);
    glVertex2f(0, 0), glVertex2f(0.3f, 0), glVertex2f(0, 0.3f);
    glEnd();
  });
  ASSERT_EQ(drawn.size(), 9u);
  for (size_t k = 6; k < 9; ++k) {
    EXPECT_EQ(Four(std::to_array(drawn[k].color)), color) << k;
    EXPECT_EQ(drawn[k].edgeFlag, 1u) << k;
  }
}

class PipelineAttrsIndexTest : public PipelineAttrsTest {
 protected:
  PipelineAttrsIndexTest() { rgbaContext = 0; }
};

TEST_F(PipelineAttrsIndexTest, ABatchWithoutIndexesCarriesTheCurrentOne) {
  const std::vector<PcmVertex> drawn = drawnVertices([] {
    glBegin(GL_POINTS);
    glIndexi(3), glVertex2f(0, 0), glIndexi(9), glVertex2f(0.1f, 0);
    glEnd();
    glIndexi(5);
    glBegin(GL_POINTS);
    glVertex2f(0.2f, 0), glVertex2f(0.3f, 0);
    glEnd();
  });
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].colorIndex, 3.0f);
  EXPECT_EQ(drawn[1].colorIndex, 9.0f);
  EXPECT_EQ(drawn[2].colorIndex, 5.0f);
  EXPECT_EQ(drawn[3].colorIndex, 5.0f);
}

struct IssueCase {
  const char *name;
  Send send; // points between glBegin and glEnd
  std::vector<FedBackPoint> expected;
};

TEST_F(PipelineAttrsTest, ShortFormsOfALaterVertexLeaveEarlierVerticesTheirValues) {
  // Current colour alpha and q differ from what the short forms store.
  const Four color = {0.2f, 0.4f, 0.6f, 0.5f}, tex = {0.1f, 0.2f, 0.3f, 2.0f};
  setCurrent(color, tex, 1);
  const IssueCase cases[] = {
      {"glColor3 after a vertex without a colour",
       [] { glVertex2f(0, 0), glColor3f(1, 0, 0), glVertex2f(0.1f, 0); },
       {{color, tex}, {{1, 0, 0, 1}, tex}}},
      {"glColor3 after a vertex that took an earlier glColor4",
       [] {
         glColor4f(0.1f, 0.2f, 0.3f, 0.25f), glVertex2f(0, 0), glVertex2f(0.1f, 0);
         glColor3ub(0, 255, 0), glVertex2f(0.2f, 0);
       },
       {{{0.1f, 0.2f, 0.3f, 0.25f}, tex}, {{0.1f, 0.2f, 0.3f, 0.25f}, tex}, {{0, 1, 0, 1}, tex}}},
      {"glTexCoord2 after a vertex without coordinates",
       [] { glVertex2f(0, 0), glTexCoord2f(0.5f, 0.75f), glVertex2f(0.1f, 0); },
       {{color, tex}, {color, {0.5f, 0.75f, 0, 1}}}},
      {"glTexCoord1 after a vertex that took an earlier glTexCoord4",
       [] {
         glTexCoord4f(0.3f, 0.4f, 0.5f, 4.0f), glVertex2f(0, 0), glVertex2f(0.1f, 0);
         glTexCoord1s(3), glVertex2f(0.2f, 0);
       },
       {{color, {0.3f, 0.4f, 0.5f, 4.0f}}, {color, {0.3f, 0.4f, 0.5f, 4.0f}}, {color, {3, 0, 0, 1}}}},
  };
  for (const IssueCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FedBackPoint> got = fedBackPoints([&] {
      glBegin(GL_POINTS);
      c.send();
      glEnd();
    });
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].color, c.expected[k].color) << "vertex " << k;
      EXPECT_EQ(got[k].tex, c.expected[k].tex) << "vertex " << k;
    }
    // The device is handed the same colours.
    const std::vector<PcmVertex> drawn = drawnVertices([&] {
      glBegin(GL_POINTS);
      c.send();
      glEnd();
    });
    ASSERT_EQ(drawn.size(), c.expected.size());
    for (size_t k = 0; k < drawn.size(); ++k)
      EXPECT_EQ(Four(std::to_array(drawn[k].color)), c.expected[k].color) << "vertex " << k;
  }
}

TEST_F(PipelineAttrsTest, TheCurrentColourIsClampedLikeTheColoursVerticesGive) {
  const Four tex = {0, 0, 0, 1};
  setCurrent({-0.63f, 1.5f, 0.5f, 2.0f}, tex, 1);
  const Four clamped = {0.0f, 1.0f, 0.5f, 1.0f};
  const IssueCase cases[] = {
      {"no vertex gives a colour", [] { glVertex2f(0, 0), glVertex2f(0.1f, 0); }, {{clamped, tex}, {clamped, tex}}},
      {"a later vertex gives one",
       [] { glVertex2f(0, 0), glColor4f(-1, 0.25f, 3, 0.5f), glVertex2f(0.1f, 0); },
       {{clamped, tex}, {{0, 0.25f, 1, 0.5f}, tex}}},
  };
  for (const IssueCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Send points = [&] {
      glBegin(GL_POINTS);
      c.send();
      glEnd();
    };
    const std::vector<FedBackPoint> got = fedBackPoints(points);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].color, c.expected[k].color) << "vertex " << k;
    const std::vector<PcmVertex> drawn = drawnVertices(points);
    ASSERT_EQ(drawn.size(), c.expected.size());
    for (size_t k = 0; k < drawn.size(); ++k)
      EXPECT_EQ(Four(std::to_array(drawn[k].color)), c.expected[k].color) << "vertex " << k;
  }
}

TEST_F(PipelineAttrsTest, TheUnlitRasterColourIsTheCurrentColourClamped) {
  struct Case {
    const char *name;
    Four current;
    Four raster;
  };
  const Case cases[] = {
      {"inside the range", {0.0f, 0.25f, 1.0f, 0.5f}, {0.0f, 0.25f, 1.0f, 0.5f}},
      {"below and above", {-0.63f, 1.5f, -2.0f, 2.0f}, {0.0f, 1.0f, 0.0f, 1.0f}},
  };
  ogl().rgbaMode = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::memcpy(ogl().current.currentColor, c.current.data(), sizeof ogl().current.currentColor);
    glRasterPos2f(0, 0);
    ASSERT_EQ(ogl().current.currentRasterPositionValid, 1);
    EXPECT_EQ(Four(std::to_array(ogl().current.currentRasterColor)), c.raster);
    EXPECT_EQ(Four(std::to_array(ogl().current.currentColor)), c.current) << "the current colour stays as given";
  }
}

// Polygons cut by the clipper keep the edge flags their vertices carry when
// the batch gives none of its own; points and lines, for which edge flags
// only hide what lies outside, keep every inside vertex shown.
TEST_F(PipelineAttrsTest, ClippedPrimitivesKeepTheCurrentEdgeFlag) {
  struct Case {
    const char *name;
    GLenum mode;
    std::vector<std::array<float, 2>> points;
    uint8_t current;
    std::vector<uint32_t> flags; // of the drawn vertices, in order
  };
  // v0 and v2 inside, v1 beyond x = 1: v0, the exit point, the entry point
  // and v2; the exit point's edge runs along the plane and the entry point
  // takes v1's flag.
  const std::vector<std::array<float, 2>> crossing = {{0, 0}, {3, 0}, {0, 0.5f}};
  const Case cases[] = {
      {"triangle, current flag 0", GL_TRIANGLES, crossing, 0, {0, 1, 0, 0}},
      {"triangle, current flag 1", GL_TRIANGLES, crossing, 1, {1, 1, 1, 1}},
      {"polygon, current flag 0", GL_POLYGON, crossing, 0, {0, 1, 0, 0}},
      {"points, current flag 0", GL_POINTS, {{0, 0}, {3, 0}}, 0, {1, 0}},
      {"lines, current flag 0", GL_LINES, {{0, 0}, {0.5f, 0}, {2, 0}, {3, 0}}, 0, {1, 1, 0, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    setCurrent({0.2f, 0.4f, 0.6f, 0.8f}, {0, 0, 0, 1}, c.current);
    const std::vector<PcmVertex> drawn = drawnVertices([&] {
      glBegin(c.mode);
      for (const auto &p : c.points) glVertex2f(p[0], p[1]);
      glEnd();
    });
    ASSERT_EQ(drawn.size(), c.flags.size());
    for (size_t k = 0; k < drawn.size(); ++k) EXPECT_EQ(drawn[k].edgeFlag, c.flags[k]) << "vertex " << k;
  }
}

} // namespace
