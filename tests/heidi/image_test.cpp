// Colour and depth image transfers against the recording layer's frame
// buffer: which path each request takes, the rectangle it names, round
// trips that restore the window, and single rows drawn as points.
#include "heidi_fixture.h"

#include <cstring>

namespace {

class ImageTest : public HeidiDeviceTest {
protected:
  // A device bound to a 200 x 100 window whose pixel format has colorBits.
  VarnDevice *device(int colorBits, bool fastReadback = true, int depth = 24) {
    recordingGl().colorBits = colorBits;
    VarnDevice *d = make();
    if (!d)
      return nullptr;
    d->options.find(HT_String("Fast Readback"))->set(fastReadback);
    bind(d, 200, 100, depth);
    recordingGl().calls.clear();
    return d;
  }
  // Fills the frame buffer with a pattern no two pixels share.
  static void paint(unsigned salt) {
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        recordingGl_pixel(x, y) = 0xFF000000u | ((unsigned(x) << 12 | unsigned(y) << 4) ^ salt);
        recordingGl_depth(x, y) = (unsigned short)(x * 100 + y + salt);
      }
  }
  static std::vector<unsigned> colors() { return recordingGl().fbColor; }
  // Columns x0..x1 of rows y0..y1 hold the pixels of before, the others those of scribbled.
  static void expectColorsRestored(int x0, int x1, int y0, int y1, const std::vector<unsigned> &before,
                                   const std::vector<unsigned> &scribbled) {
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
        ASSERT_EQ(recordingGl_pixel(x, y), (inside ? before : scribbled)[size_t(y) * 200 + x]) << x << "," << y;
      }
  }
  static std::vector<unsigned short> depths() { return recordingGl().fbDepth; }

  void read(VarnDevice *d, int place, HT_Point3D start, HT_Point3D end, HT_Shared_Image *image) {
    heidi_readDcImage(d, place, rendition, &start, &end, image);
  }
  void draw(VarnDevice *d, int place, HT_Point3D start, HT_Point3D end, int rowBytes, const void *pixels) {
    heidi_drawDcImage(d, place, rendition, &start, &end, rowBytes, pixels);
  }
  void TearDown() override {
    for (HT_Shared_Image *image : {&colorImage, &depthImage})
      heidi_release(image->data);
    HeidiDeviceTest::TearDown();
  }
  TestRendition rendition;
  HT_Shared_Image colorImage, depthImage;
};

bool called(const char *name) { return !recordingGl_callsOf(name).empty(); }

TEST_F(ImageTest, PathsFollowThePixelFormatAndFastReadback) {
  struct Case {
    int colorBits;
    bool fastReadback;
    bool fastColor, fastDepth;
  } cases[] = {{16, true, true, true},   {32, true, true, true},   {24, true, false, false},
               {16, false, false, true}, {32, false, false, true}, {24, false, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.colorBits << " bits, fast readback " << c.fastReadback);
    VarnDevice *d = device(c.colorBits, c.fastReadback);
    ASSERT_NE(d, nullptr);
    read(d, HT_READ_DC_COLOR_IMAGE, {10, 20, 0}, {13, 18, 0}, &colorImage);
    ASSERT_NE(colorImage.data, nullptr);
    EXPECT_EQ(called("glSaveSurfaceVTEXT"), c.fastColor);
    EXPECT_EQ(called("glReadPixels"), !c.fastColor);
    recordingGl().calls.clear();
    draw(d, HT_DC_COLOR_IMAGE, {10, 20, 0}, {13, 18, 0}, colorImage.data->row_bytes, colorImage.data->pixels);
    EXPECT_EQ(called("glRestoreSurfaceVTEXT"), c.fastColor);
    EXPECT_EQ(called("glDrawPixels"), !c.fastColor);
    recordingGl().calls.clear();
    read(d, HT_READ_DC_DEPTH_IMAGE, {10, 20, 0}, {13, 18, 0}, &depthImage);
    ASSERT_NE(depthImage.data, nullptr);
    EXPECT_EQ(called("glSaveSurfaceVTEXT"), c.fastDepth);
    EXPECT_EQ(called("glFinish"), c.fastDepth);
    EXPECT_EQ(called("glReadPixels"), !c.fastDepth);
    recordingGl().calls.clear();
    std::vector<unsigned short> own(12, 7); // a depth image the host filled itself
    draw(d, HT_DC_DEPTH_IMAGE, {10, 20, 0}, {13, 18, 0}, 8, own.data());
    EXPECT_EQ(called("glRestoreSurfaceVTEXT"), c.fastDepth);
    EXPECT_EQ(called("glDrawPixels"), !c.fastDepth);
  }
}

TEST_F(ImageTest, FastPathsNeedTheHardwareBufferAndEverySurfaceFunction) {
  // Case 3 comes last: a later device's probe found no hardware buffer, and
  // no device can be made after it.
  for (int missing = 0; missing < 4; ++missing) {
    VarnDevice *d = device(32);
    ASSERT_NE(d, nullptr);
    if (missing == 0)
      d->glCreateSurfaceVTEXT = nullptr;
    if (missing == 1)
      d->glSaveSurfaceVTEXT = nullptr;
    if (missing == 2)
      d->glRestoreSurfaceVTEXT = nullptr;
    if (missing == 3)
      varnHardwareStatus = 2;
    read(d, HT_READ_DC_COLOR_IMAGE, {0, 5, 0}, {3, 4, 0}, &colorImage);
    read(d, HT_READ_DC_DEPTH_IMAGE, {0, 5, 0}, {3, 4, 0}, &depthImage);
    EXPECT_EQ(recordingGl_callsOf("glReadPixels").size(), 4u) << missing;
    EXPECT_FALSE(called("glSaveSurfaceVTEXT")) << missing;
  }
}

TEST_F(ImageTest, TheRectangleComesFromTheTruncatedPoints) {
  VarnDevice *fast = device(32);
  ASSERT_NE(fast, nullptr);
  // Rows 50 down to 48 of columns 10 to 13, whatever fraction the points
  // carry; the surface is given the lowest row, 48, in GL's upward rows.
  read(fast, HT_READ_DC_COLOR_IMAGE, {10.7f, 50.9f, 0}, {13.2f, 48.1f, 0}, &colorImage);
  auto save = recordingGl_callsOf("glSaveSurfaceVTEXT");
  ASSERT_EQ(save.size(), 1u);
  EXPECT_EQ(save[0].args, (std::vector<double>{10, 48, 4, 3, 2}));
  EXPECT_EQ(colorImage.data->width, 4);
  EXPECT_EQ(colorImage.data->height, 3);
  EXPECT_EQ(colorImage.data->row_bytes, 16);
  EXPECT_EQ(colorImage.data->format, HT_IMAGE_BGRA32);

  VarnDevice *slow = device(24);
  ASSERT_NE(slow, nullptr);
  read(slow, HT_READ_DC_COLOR_IMAGE, {10.7f, 50.9f, 0}, {13.2f, 48.1f, 0}, &colorImage);
  auto rows = recordingGl_callsOf("glReadPixels");
  ASSERT_EQ(rows.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(rows[i].args, (std::vector<double>{10, double(50 - i), 4, 1, GL_RGBA, GL_UNSIGNED_BYTE})) << i;

  // Depth rows are rounded up to whole words.
  struct DepthRow {
    float endX;
    int rowBytes;
  } depthRows[] = {{12, 8}, {11, 4}, {10, 4}, {14, 12}};
  for (const DepthRow &c : depthRows) {
    read(slow, HT_READ_DC_DEPTH_IMAGE, {10, 5, 0}, {c.endX, 5, 0}, &depthImage);
    ASSERT_NE(depthImage.data, nullptr);
    EXPECT_EQ(depthImage.data->row_bytes, c.rowBytes) << c.endX;
    EXPECT_EQ(depthImage.data->format, HT_IMAGE_DEPTH16);
  }

  // A rectangle that ends before it starts names no pixels.
  recordingGl().calls.clear();
  heidi_release(colorImage.data);
  colorImage.data = nullptr;
  read(slow, HT_READ_DC_COLOR_IMAGE, {10, 5, 0}, {8, 5, 0}, &colorImage);
  read(slow, HT_READ_DC_COLOR_IMAGE, {10, 5, 0}, {12, 7, 0}, &colorImage);
  EXPECT_EQ(colorImage.data, nullptr);
  EXPECT_FALSE(called("glReadPixels"));
}

TEST_F(ImageTest, ColourRoundTripsRestoreTheRectangleOnBothPaths) {
  for (int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    VarnDevice *d = device(bits);
    ASSERT_NE(d, nullptr);
    paint(0);
    const std::vector<unsigned> before = colors();
    read(d, HT_READ_DC_COLOR_IMAGE, {20, 60, 0}, {29, 51, 0}, &colorImage);
    ASSERT_NE(colorImage.data, nullptr);
    HT_Image_Data *image = colorImage.data;
    if (bits == 24) {
      // Host memory holds blue, green, red, alpha of row 60 first.
      unsigned p = recordingGl_pixel(20, 60);
      const uint8_t *first = image->pixels;
      EXPECT_EQ(first[0], uint8_t(p));
      EXPECT_EQ(first[1], uint8_t(p >> 8));
      EXPECT_EQ(first[2], uint8_t(p >> 16));
      EXPECT_EQ(first[3], uint8_t(p >> 24));
      unsigned q = recordingGl_pixel(29, 51);
      EXPECT_EQ(image->pixels[9 * 40 + 9 * 4 + 2], uint8_t(q >> 16));
    } else {
      // The fast image stands for the saved rectangle: its memory is not
      // what is drawn back.
      std::memset(image->pixels, 0x5A, size_t(image->row_bytes) * image->height);
    }
    paint(0x00FFFFFF);
    const std::vector<unsigned> scribbled = colors();
    draw(d, HT_DC_COLOR_IMAGE, {20, 60, 0}, {29, 51, 0}, image->row_bytes, image->pixels);
    expectColorsRestored(20, 29, 51, 60, before, scribbled);
    // The slow draw switched the depth test off and on again.
    auto depthTest = [](const GlCall &c) { return c.args[0] == GL_DEPTH_TEST; };
    std::vector<GlCall> enables = recordingGl_callsOf("glEnable");
    if (bits == 24) {
      ASSERT_FALSE(enables.empty());
      EXPECT_TRUE(depthTest(enables.back()));
      EXPECT_TRUE(depthTest(recordingGl_callsOf("glDisable").back()));
    }
  }
}

TEST_F(ImageTest, DepthRoundTripsRestoreTheRectangleOnBothPaths) {
  for (int bits : {24, 16}) {
    SCOPED_TRACE(bits);
    VarnDevice *d = device(bits);
    ASSERT_NE(d, nullptr);
    paint(0);
    const std::vector<unsigned short> before = depths();
    const std::vector<unsigned> colorBefore = colors();
    read(d, HT_READ_DC_DEPTH_IMAGE, {5, 30, 0}, {7, 28, 0}, &depthImage);
    ASSERT_NE(depthImage.data, nullptr);
    HT_Image_Data *image = depthImage.data;
    if (bits == 24) {
      uint16_t first, lastOfRow;
      std::memcpy(&first, image->pixels, 2);
      std::memcpy(&lastOfRow, image->pixels + 2 * 8 + 4, 2);
      EXPECT_EQ(first, recordingGl_depth(5, 30));
      EXPECT_EQ(lastOfRow, recordingGl_depth(7, 28));
    }
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        recordingGl_depth(x, y) = 1;
    const std::vector<unsigned short> scribbled = depths();
    draw(d, HT_DC_DEPTH_IMAGE, {5, 30, 0}, {7, 28, 0}, image->row_bytes, image->pixels);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        bool inside = x >= 5 && x <= 7 && y >= 28 && y <= 30;
        ASSERT_EQ(recordingGl_depth(x, y), (inside ? before : scribbled)[size_t(y) * 200 + x]) << x << "," << y;
      }
    EXPECT_EQ(colors(), colorBefore) << "drawing depths leaves the colours";
    if (bits == 24) {
      EXPECT_EQ(recordingGl_callsOf("glColorMask").back().args, (std::vector<double>{1, 1, 1, 1}));
      EXPECT_EQ(recordingGl_callsOf("glDepthFunc").back().args[0], double(GL_LEQUAL));
    }
  }
}

TEST_F(ImageTest, FastDepthDrawRestoresTheLastSavedDepthsNotTheImage) {
  VarnDevice *d = device(32);
  ASSERT_NE(d, nullptr);
  draw(d, HT_DC_DEPTH_IMAGE, {0, 3, 0}, {1, 2, 0}, 4, std::vector<unsigned short>(4, 9).data());
  EXPECT_FALSE(called("glRestoreSurfaceVTEXT")) << "no depth surface yet: nothing is drawn";
  paint(0);
  read(d, HT_READ_DC_DEPTH_IMAGE, {0, 3, 0}, {1, 2, 0}, &depthImage);
  const unsigned short saved = recordingGl_depth(0, 3);
  recordingGl_depth(0, 3) = 1;
  std::vector<unsigned short> own(4, 9);
  draw(d, HT_DC_DEPTH_IMAGE, {0, 3, 0}, {1, 2, 0}, 4, own.data());
  EXPECT_EQ(recordingGl_depth(0, 3), saved);
}

// An image of a block a larger read replaced stays valid and still draws
// the rectangle it saved, until a window-size change frees the surfaces.
TEST_F(ImageTest, FastImagesStayValidAndDrawTheirOwnRectangleAfterALargerRead) {
  VarnDevice *d = device(32);
  ASSERT_NE(d, nullptr);
  paint(0);
  const std::vector<unsigned> before = colors();
  read(d, HT_READ_DC_COLOR_IMAGE, {3, 7, 0}, {4, 6, 0}, &colorImage);
  HT_Image_Data *small = colorImage.data;
  ASSERT_NE(small, nullptr);
  heidi_acquire(small); // the host keeps the first image
  HT_Shared_Image second;
  read(d, HT_READ_DC_COLOR_IMAGE, {0, 9, 0}, {9, 0, 0}, &second);
  ASSERT_NE(second.data, nullptr);
  EXPECT_NE(second.data->pixels, small->pixels) << "a larger read takes a new block";
  // The first image's memory is still the device's to keep (a sanitizer
  // build would catch a freed block here).
  std::memset(small->pixels, 0x11, size_t(small->row_bytes) * small->height);
  EXPECT_EQ(small->pixels[7], 0x11);

  paint(0x00FFFFFF);
  const std::vector<unsigned> scribbled = colors();
  draw(d, HT_DC_COLOR_IMAGE, {3, 7, 0}, {4, 6, 0}, small->row_bytes, small->pixels);
  expectColorsRestored(3, 4, 6, 7, before, scribbled);

  // A read that fits reuses the current block.
  HT_Shared_Image third;
  read(d, HT_READ_DC_COLOR_IMAGE, {0, 1, 0}, {1, 0, 0}, &third);
  EXPECT_EQ(third.data->pixels, second.data->pixels);

  // A window-size change frees the retired block's surface with the others;
  // the block stays and its image draws nothing.
  recordingGl().freedSurfaces.clear();
  d->current_renderer_options.set_window_size(120, 60);
  d->bind_window();
  EXPECT_EQ(recordingGl().freedSurfaces.size(), 2u);
  recordingGl().calls.clear();
  draw(d, HT_DC_COLOR_IMAGE, {3, 7, 0}, {4, 6, 0}, small->row_bytes, small->pixels);
  EXPECT_FALSE(called("glRestoreSurfaceVTEXT"));
  EXPECT_FALSE(called("glDrawPixels"));
  EXPECT_EQ(small->pixels[7], 0x11);
  heidi_release(small);
  heidi_release(second.data);
  heidi_release(third.data);
}

TEST_F(ImageTest, ASingleRowWithDepthIsDrawnAsPoints) {
  VarnDevice *d = device(32);
  ASSERT_NE(d, nullptr);
  const HT_RGB32 pixels[5] = {rgb(0xFF0000), rgb(0x00FF00), rgb(0x0000FF), rgb(0x123456), rgb(0xABCDEF)};
  struct Case {
    HT_Point3D start, end;
    std::vector<float> xs, zs;
  } cases[] = {
      // n + 1 points, 99 % of the start depth stepping toward the end depth
      {{10, 20, 100}, {13, 20, 200}, {10, 11, 12, 13}, {99, 99 + 100.f / 3, 99 + 200.f / 3, 99 + 100}},
      // one point at its own depth
      {{10, 20, 100}, {10, 20, 200}, {10}, {100}},
      // a fraction that would reach past the row's two pixels
      {{-0.5f, 20, 100}, {1.6f, 20, 100}, {-0.5f, 0.5f}, {99, 99}},
      // an end before the start draws nothing
      {{13, 20, 100}, {10, 20, 100}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.start.x);
    recordingGl().calls.clear();
    recordingGl().draws.clear();
    draw(d, HT_DC_COLOR_IMAGE, c.start, c.end, 20, pixels);
    EXPECT_FALSE(called("glDrawPixels"));
    EXPECT_FALSE(called("glRasterPos3i"));
    EXPECT_EQ(d->batch.numPrimitives, int(c.xs.size())) << "the points wait in the batch";
    d->flush_and_swap(0);
    const auto &draws = recordingGl().draws;
    ASSERT_EQ(draws.size(), c.xs.size());
    for (size_t k = 0; k < c.xs.size(); ++k) {
      EXPECT_EQ(draws[k].mode, GLenum(GL_POINTS));
      ASSERT_EQ(draws[k].count, 1);
      EXPECT_FLOAT_EQ(draws[k].xyz[0], c.xs[k]) << k;
      EXPECT_FLOAT_EQ(draws[k].xyz[1], 20) << k;
      EXPECT_NEAR(draws[k].xyz[2], c.zs[k], 1e-3) << k;
      ASSERT_EQ(draws[k].colors.size(), 1u);
      EXPECT_EQ(draws[k].colors[0], (unsigned(pixels[k].red) << 16 | unsigned(pixels[k].green) << 8 | pixels[k].blue))
          << k;
    }
  }
  // Without depth buffering the row is an image like any other.
  VarnDevice *flat = device(32, true, 0);
  ASSERT_NE(flat, nullptr);
  draw(flat, HT_DC_COLOR_IMAGE, {10, 20, 0}, {13, 20, 0}, 20, pixels);
  EXPECT_EQ(recordingGl_callsOf("glDrawPixels").size(), 1u);
}

TEST_F(ImageTest, PointsJoinAPendingPointBatchAndImagesDrawItFirst) {
  VarnDevice *d = device(32);
  ASSERT_NE(d, nullptr);
  TestRendition black;
  HT_Point3D dot{1, 1, 1};
  heidi_drawDcDot(d, black, &dot); // a one-colour point batch: the row's points start their own
  const HT_RGB32 pixels[2] = {rgb(0xFF0000), rgb(0x00FF00)};
  draw(d, HT_DC_COLOR_IMAGE, {10, 20, 5}, {11, 20, 5}, 8, pixels);
  EXPECT_EQ(recordingGl().draws.size(), 1u);
  EXPECT_EQ(d->batch.numPrimitives, 2);
  EXPECT_EQ(d->batch.oneColor, 0);
  // Any image request draws the pending batch before its own work.
  read(d, HT_READ_DC_COLOR_IMAGE, {0, 1, 0}, {1, 0, 0}, &colorImage);
  EXPECT_EQ(recordingGl().draws.size(), 3u);
  EXPECT_EQ(d->batch.numPrimitives, 0);
}

} // namespace
