// Textured strips: batching, the resident texture and its reloads, the
// image turned upside down and reordered, and the host's routine where
// OpenGL cannot draw the strip.
#include "heidi_fixture.h"

namespace {

// A rendition texture over an image given as 0xAARRGGBB words, top row
// first.
struct TestTexture {
  HT_Rendition_Texture texture;
  HT_Texture_Data *data = nullptr;
  TestTexture(int identity, int width, int height, const std::vector<uint32_t> &argb, int wrapS = 3,
              int wrapT = 3) {
    // The acquire gives this object a reference of its own, which the destructor releases. The
    // device takes another while the texture is current, so the tests expect a count of 2 then and
    // 1 otherwise.
    data = new HT_Texture_Data;
    heidi_acquire(data);
    data->wrap_s = wrapS;
    data->wrap_t = wrapT;
    HT_Image_Data *image = HT_Image_Data::make({0, 0, 0}, width, height, HT_IMAGE_BGRA32, width * 4, nullptr, 0);
    // The caller must give exactly width * height words; nothing here checks the count against the
    // image.
    for (size_t k = 0; k < argb.size(); ++k)
      std::memcpy(image->pixels + 4 * k, &argb[k], 4); // little-endian words are B, G, R, A
    data->set_image(image);
    texture.identity = identity;
    texture.data = data;
  }
  ~TestTexture() { heidi_release(data); }
};

class TextureTest : public HeidiDeviceTest {
protected:
  void SetUp() override {
    HeidiDeviceTest::SetUp();
    // Set before the device is bound, so that binding finds texture hardware. The assertion below
    // stops the test if it did not.
    recordingGl().hardwareAnswer = 3; // with texture hardware
    d = bound(200, 100, 24);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(varnTextureHardware, 1);
  }
  // A strip of four points at height y, s and t running over the unit square.
  void strip(TestRendition &r, TestTexture *t, float y, bool withCoordinates = true) {
    r.material.texture = t ? &t->texture : nullptr;
    points = {{0, y, 1}, {10, y, 1}, {0, y + 10, 1}, {10, y + 10, 1}};
    colors = {rgb(0xFF0000), rgb(0x00FF00), rgb(0x0000FF), rgb(0xFFFFFF)};
    params = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    heidi_drawDcTextured(d, r, 4, points.data(), colors.data(), withCoordinates ? params.data() : nullptr, extra);
  }
  // nth counts from 0 and goes down only on calls with the right name, because && skips the
  // decrement for the others. indexOf("glTexImage2D", 1) is thus the second load.
  size_t indexOf(const std::string &name, size_t nth = 0) {
    for (size_t k = 0; k < recordingGl().calls.size(); ++k)
      if (recordingGl().calls[k].name == name && nth-- == 0)
        return k;
    return SIZE_MAX;
  }
  VarnDevice *d = nullptr;
  // Members rather than locals of strip, because the host test compares these addresses with the
  // recorded ones after strip has returned. The next strip overwrites them.
  std::vector<HT_Point3D> points;
  std::vector<HT_RGB32> colors;
  std::vector<HT_Parameter> params;
  float extra[4] = {};
};

const uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

TEST_F(TextureTest, ConsecutiveStripsLoadTheTextureOnceAndShareOneBatch) {
  TestTexture t(7, 2, 2, {kRed, kGreen, kBlue, kWhite});
  TestRendition r;
  strip(r, &t, 0);
  strip(r, &t, 20);
  // The load happens while the strip is being added, before any flush. The second strip finds its
  // texture already current and loads nothing.
  EXPECT_EQ(recordingGl_callsOf("glTexImage2D").size(), 1u);
  EXPECT_EQ(t.data->reference_count, 2) << "ours and the device's current texture";
  d->flush_and_swap(0);
  const auto &draws = recordingGl().draws;
  ASSERT_EQ(draws.size(), 2u);
  // Both strips lie in one set of vertex arrays, so the pointer is set once. The second strip
  // starts at vertex 4, right after the four of the first.
  EXPECT_EQ(recordingGl_callsOf("glVertexPointer").size(), 1u);
  EXPECT_EQ(draws[1].first, 4);
  EXPECT_EQ(draws[1].mode, GLenum(GL_TRIANGLE_STRIP));
  EXPECT_EQ(draws[1].st, (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}));
  EXPECT_EQ(draws[1].colors, (std::vector<unsigned>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
  EXPECT_EQ(recordingGl_callsOf("glShadeModel").back().args[0], double(GL_SMOOTH));
  auto enables = recordingGl_callsOf("glEnable");
  EXPECT_TRUE(std::any_of(enables.begin(), enables.end(), [](auto &c) { return c.args[0] == GL_TEXTURE_2D; }));
  // Texturing is switched off again after the batch, so that later untextured primitives are not
  // drawn with it.
  EXPECT_EQ(recordingGl_callsOf("glDisable").back().args[0], double(GL_TEXTURE_2D));
  // Forgetting the cached state reloads the same texture.
  d->reset_cached_state();
  strip(r, &t, 40);
  EXPECT_EQ(recordingGl_callsOf("glTexImage2D").size(), 2u);
}

TEST_F(TextureTest, ANewTextureDrawsTheOldTexturesStripsFirst) {
  TestTexture a(1, 1, 1, {kRed}), b(2, 1, 1, {kBlue});
  TestRendition r;
  strip(r, &a, 0);
  strip(r, &a, 20);
  strip(r, &b, 40);
  // Only the two strips of the first texture are drawn here. The third strip is still waiting in
  // the batch.
  ASSERT_EQ(recordingGl().draws.size(), 2u);
  size_t secondLoad = indexOf("glTexImage2D", 1);
  ASSERT_NE(secondLoad, SIZE_MAX);
  // The load replaces the image GL draws with. If it came before the second draw, that strip would
  // show the new texture.
  EXPECT_LT(indexOf("glDrawArrays", 1), secondLoad);
  EXPECT_EQ(recordingGl().texImage, (std::vector<unsigned char>{0, 0, 255, 255}));
  EXPECT_EQ(a.data->reference_count, 1) << "the device now holds the second texture";
  EXPECT_EQ(b.data->reference_count, 2);
}

TEST_F(TextureTest, TheImageReachesGlUpsideDownAsRedGreenBlueAlpha) {
  TestTexture t(3, 2, 2, {kRed, kGreen, kBlue, kWhite});
  TestRendition r;
  strip(r, &t, 0);
  auto load = recordingGl_callsOf("glTexImage2D");
  ASSERT_EQ(load.size(), 1u);
  EXPECT_EQ(load[0].args, (std::vector<double>{GL_TEXTURE_2D, 0, 4, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE}));
  // The lower row comes first: blue, white, then red, green. GL takes the first row it is given as
  // t = 0. The word 0xFF0000FF, blue in memory order B, G, R, A, arrives as 0, 0, 255, 255.
  EXPECT_EQ(recordingGl().texImage, (std::vector<unsigned char>{0, 0, 255, 255, 255, 255, 255, 255, //
                                                                255, 0, 0, 255, 0, 255, 0, 255}));
}

TEST_F(TextureTest, WrapModeThreeRepeatsEveryOtherClamps) {
  // The pairs mix the two directions so that swapped s and t would show. Mode 4 stands for values
  // above 3, which clamp as well.
  struct Case {
    int wrapS, wrapT;
    GLint s, t;
  } cases[] = {{3, 3, GL_REPEAT, GL_REPEAT}, {0, 3, GL_CLAMP, GL_REPEAT}, {3, 1, GL_REPEAT, GL_CLAMP},
               {2, 4, GL_CLAMP, GL_CLAMP}};
  int identity = 100;
  for (const Case &c : cases) {
    // A new identity each time makes the device load the texture instead of taking it for the
    // current one.
    TestTexture t(++identity, 1, 1, {kWhite}, c.wrapS, c.wrapT);
    TestRendition r;
    // Drops the earlier cases' calls, so that exactly two parameters are expected below.
    recordingGl().calls.clear();
    strip(r, &t, 0);
    auto params = recordingGl_callsOf("glTexParameteri");
    ASSERT_EQ(params.size(), 2u) << identity;
    EXPECT_EQ(params[0].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, double(c.s)})) << identity;
    EXPECT_EQ(params[1].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, double(c.t)})) << identity;
  }
}

TEST_F(TextureTest, WithoutCoordinatesTheStripJoinsGouraudStrips) {
  TestTexture t(4, 1, 1, {kWhite});
  TestRendition r;
  std::vector<HT_Point3D> p = row(3);
  std::vector<HT_RGB32> c(3, rgb(0x808080));
  heidi_drawDcGouraud(d, HT_DC_GOURAUD_POLYTRIANGLE, r, 3, p.data(), c.data());
  // The rendition has a texture, but without coordinates the strip counts as untextured. It joins
  // the batch of the Gouraud strip and nothing is loaded.
  strip(r, &t, 0, false);
  EXPECT_EQ(d->batch.numPrimitives, 2);
  EXPECT_EQ(d->batch.textured, 0);
  d->flush_and_swap(0);
  EXPECT_EQ(recordingGl().draws.size(), 2u);
  EXPECT_TRUE(recordingGl_callsOf("glTexImage2D").empty());
  EXPECT_TRUE(recordingGl().draws[1].st.empty());
}

TEST_F(TextureTest, StripsGlCannotDrawGoToTheHostWithAllSevenArguments) {
  TestTexture square(5, 2, 2, {kRed, kGreen, kBlue, kWhite});
  TestTexture odd(6, 3, 1, {kRed, kGreen, kBlue}); // GL 1.1 takes no size but a power of two
  // The refused texture comes twice in a row to show that a failed load is not remembered as the
  // current texture. The last row passes coordinates while the rendition has no texture.
  struct Case {
    const char *why;
    int textureHardware, facePattern;
    TestTexture *texture;
  } cases[] = {{"no texture hardware", 0, 64, &square},
               {"face pattern 73", 1, 73, &square},
               {"a size GL refuses", 1, 64, &odd},
               {"the same refused texture again", 1, 64, &odd},
               {"coordinates without a texture", 1, 64, nullptr}};
  TestRendition plain;
  std::vector<HT_Point3D> p = row(3);
  heidi_drawDcPolyline(d, HT_DC_POLYLINE, plain, 3, p.data()); // something in the batch
  int loads = 0;
  for (const Case &c : cases) {
    heidi_clearStandardCalls();
    varnTextureHardware = c.textureHardware;
    TestRendition r;
    r.face.pattern = c.facePattern;
    // Taken before the strip, to show that a strip handed over without a load attempt neither adds
    // to the batch nor draws it.
    int primitives = d->batch.numPrimitives;
    strip(r, c.texture, 0);
    std::vector<HeidiStandardCall> calls = heidi_standardCalls();
    ASSERT_EQ(calls.size(), 1u) << c.why;
    EXPECT_EQ(calls[0].routine, "Textured_Polytriangle") << c.why;
    EXPECT_EQ(calls[0].renderer, d) << c.why;
    EXPECT_EQ(calls[0].count, 4) << c.why;
    EXPECT_EQ(calls[0].points, points.data()) << c.why;
    EXPECT_EQ(calls[0].colors, colors.data()) << c.why;
    EXPECT_EQ(calls[0].parameters, params.data()) << c.why;
    EXPECT_EQ(calls[0].extra, extra) << c.why;
    EXPECT_EQ(calls[0].face_pattern, c.facePattern) << c.why;
    // Only the odd size gets as far as glTexImage2D, since 3 is not a power of two. Each of its
    // two strips must add one load, and a cached id of 0 means no texture is current.
    if (c.texture == &odd) {
      EXPECT_EQ(int(recordingGl_callsOf("glTexImage2D").size()), ++loads) << c.why << ": asked again";
      EXPECT_EQ(d->cachedTextureId, 0) << c.why;
    } else {
      EXPECT_EQ(d->batch.numPrimitives, primitives) << c.why << ": the batch is untouched";
    }
  }
  EXPECT_EQ(square.data->reference_count, 1) << "the action's own reference is released";
}

} // namespace
