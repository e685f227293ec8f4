// The rectangle action: its GL sequence, its depth, its stipple and the
// host's routine for the face pattern OpenGL cannot draw.
#include "heidi_fixture.h"

namespace {

// Draws rectangles through heidi_drawDcRectangle on a device whose GL calls are recorded, then
// compares the recording with what is expected. callsFrom flattens it into strings for comparing a
// whole sequence, while indexOf gives positions for checks of order or absence. The first three
// tests bind devices with 24, 16 and 0 depth bits. The last two put a polyline into the batch
// first, because the batch must reach GL before the rectangle or the host's routine does.
class RectangleTest : public HeidiDeviceTest {
protected:
  // The calls from the first glBegin on, as "name a b c".
  static std::vector<std::string> callsFrom(size_t first) {
    std::vector<std::string> out;
    const auto &calls = recordingGl().calls;
    // Starts at the index given. With 0 the whole recording is compared, so one extra GL call
    // anywhere fails the test.
    for (size_t k = first; k < calls.size(); ++k) {
      std::string line = calls[k].name;
      // Arguments are recorded as doubles. Cutting them to integers prints 4.0 as 4, the form n()
      // gives a GL constant.
      for (double a : calls[k].args)
        line += " " + std::to_string(int64_t(a));
      out.push_back(line);
    }
    return out;
  }
  static size_t indexOf(const std::string &name) {
    const auto &calls = recordingGl().calls;
    for (size_t k = 0; k < calls.size(); ++k)
      if (calls[k].name == name)
        return k;
    // SIZE_MAX means the call was never made; it is greater than any real index.
    return SIZE_MAX;
  }
};

std::string n(GLenum e) { return std::to_string(e); }

TEST_F(RectangleTest, SolidRectangleIsOutlinedThenFilledJustInFrontOfTheFarEnd) {
  VarnDevice *d = bound(200, 100, 24);
  ASSERT_NE(d, nullptr);
  TestRendition r(0x336699);
  heidi_drawDcRectangle(d, r, 10, 50, 20, 60);
  // The farthest 24-bit depth is 16777215. The rectangle lies 5 steps nearer, at 16777210.
  const std::string z = std::to_string((1 << 24) - 6);
  // The arguments 10 50 20 60 are x1 x2 y1 y2. Both triangles share the diagonal from 10,20 to
  // 50,60, and the same eight calls serve for the outline and for the fill.
  std::vector<std::string> triangle = {"glBegin " + n(GL_TRIANGLES), "glVertex3i 10 20 " + z,
                                       "glVertex3i 10 60 " + z,      "glVertex3i 50 60 " + z,
                                       "glVertex3i 10 20 " + z,      "glVertex3i 50 60 " + z,
                                       "glVertex3i 50 20 " + z,      "glEnd"};
  // glLoadMatrixf stands without numbers, so the matrix itself is not compared. This block is
  // expected twice: at the start and again just before glFinish.
  std::vector<std::string> projection = {"glViewport 0 0 200 100",
                                         "glMatrixMode " + n(GL_MODELVIEW),
                                         "glLoadIdentity",
                                         "glMatrixMode " + n(GL_PROJECTION),
                                         "glLoadIdentity",
                                         "glEnable " + n(GL_DEPTH_TEST),
                                         "glLoadMatrixf",
                                         "glFlush"};
  std::vector<std::string> expected = projection;
  // 0x336699 splits into 51, 102 and 153. GL_ALWAYS lets the rectangle cover whatever depth is
  // already stored; GL_LEQUAL must come back after the fill.
  for (std::string s : {std::string("glColor4ub 51 102 153 255"), "glDisable " + n(GL_POLYGON_STIPPLE),
                        "glDepthFunc " + n(GL_ALWAYS), "glEnable " + n(GL_DEPTH_TEST),
                        "glPolygonMode " + n(GL_FRONT_AND_BACK) + " " + n(GL_LINE)})
    expected.push_back(s);
  expected.insert(expected.end(), triangle.begin(), triangle.end());
  expected.push_back("glPolygonMode " + n(GL_FRONT_AND_BACK) + " " + n(GL_FILL));
  expected.insert(expected.end(), triangle.begin(), triangle.end());
  expected.push_back("glDepthFunc " + n(GL_LEQUAL));
  expected.insert(expected.end(), projection.begin(), projection.end());
  expected.push_back("glFinish");
  EXPECT_EQ(callsFrom(0), expected);
  EXPECT_EQ(d->cachedColor, varnColorWord(rgb(0x336699)));
  EXPECT_EQ(d->cachedShadeModel, GLenum(GL_FLAT));
}

TEST_F(RectangleTest, StippledRectangleLoadsItsPatternOnceAndSwitchesTheStippleOff) {
  VarnDevice *d = bound(200, 100, 16);
  ASSERT_NE(d, nullptr);
  TestRendition r;
  r.face.pattern = 5;
  heidi_drawDcRectangle(d, r, 0, 9, 0, 9);
  heidi_drawDcRectangle(d, r, 20, 29, 0, 9);
  EXPECT_EQ(recordingGl_callsOf("glPolygonStipple").size(), 1u);
  EXPECT_EQ(d->cachedFacePattern, 5);
  // glEnable and glDisable also switch the depth test, so only calls whose first argument is the
  // stipple count.
  auto stipple = [](const std::string &name) {
    int n = 0;
    for (const GlCall &c : recordingGl_callsOf(name))
      n += c.args[0] == GL_POLYGON_STIPPLE;
    return n;
  };
  EXPECT_EQ(stipple("glEnable"), 2);
  EXPECT_EQ(stipple("glDisable"), 2);
  EXPECT_EQ(recordingGl().calls.back().name, "glDisable");
  // Again 5 steps before the farthest depth, which is 65535 with 16 bits.
  EXPECT_EQ(recordingGl_callsOf("glVertex3i")[0].args[2], 65535 - 5);
}

TEST_F(RectangleTest, WithoutDepthBufferingTheDepthTestIsOnOnlyWhileTheRectangleIsDrawn) {
  VarnDevice *d = bound(200, 100, 0);
  ASSERT_NE(d, nullptr);
  TestRendition r;
  heidi_drawDcRectangle(d, r, 0, 9, 0, 9);
  std::vector<double> depthTest;
  for (const GlCall &c : recordingGl().calls)
    if ((c.name == "glEnable" || c.name == "glDisable") && c.args[0] == GL_DEPTH_TEST)
      depthTest.push_back(c.name == "glEnable");
  // Off when the projection is set up, on for the drawing, off again afterwards.
  EXPECT_EQ(depthTest, (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(d->depthTestOn, 0);
}

TEST_F(RectangleTest, PendingBatchIsDrawnFirst) {
  VarnDevice *d = bound();
  ASSERT_NE(d, nullptr);
  TestRendition r;
  std::vector<HT_Point3D> p = row(3);
  heidi_drawDcPolyline(d, HT_DC_POLYLINE, r, 3, p.data());
  heidi_drawDcRectangle(d, r, 0, 9, 0, 9);
  ASSERT_NE(indexOf("glDrawArrays"), SIZE_MAX);
  // The polyline was sent first, so it must also be drawn first or it would cover the rectangle.
  EXPECT_LT(indexOf("glDrawArrays"), indexOf("glBegin"));
  EXPECT_EQ(d->batch.numPrimitives, 0);
}

TEST_F(RectangleTest, FacePatternSeventyThreeGoesToTheHostOnTheCallersThread) {
  VarnDevice *d = bound();
  ASSERT_NE(d, nullptr);
  TestRendition r(0x00FF00);
  std::vector<HT_Point3D> p = row(3);
  heidi_drawDcPolyline(d, HT_DC_POLYLINE, r, 3, p.data());
  r.face.pattern = 73;
  heidi_drawDcRectangle(d, r, 3, 4, 5, 6);
  std::vector<HeidiStandardCall> calls = heidi_standardCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].routine, "Rectangle");
  EXPECT_EQ(calls[0].renderer, d);
  EXPECT_EQ(calls[0].face_pattern, 73);
  // The host receives the four edges in the order the caller gave them, x before y.
  EXPECT_EQ(std::vector<int>(calls[0].rectangle, calls[0].rectangle + 4), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(calls[0].thread, GetCurrentThreadId());
  EXPECT_EQ(recordingGl().draws.size(), 1u) << "the batch is drawn before the host's routine";
  EXPECT_EQ(indexOf("glBegin"), SIZE_MAX);
}

} // namespace
