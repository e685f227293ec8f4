// Reads of a window that another process's window partly covers, across
// the covering window's edges: on the whole stack, a victim process's
// window lies over a strip of an attacker's, and the attacker reads its own
// window with glReadPixels and saves it into a memory surface. Every pixel
// it owns reads its own value and every covered pixel 0, whatever column of
// a board word the edges fall on: byte pixels (stencil, 8-bit colour, the
// colour-index window's and the overlay layer context's index reads) share
// a word four at a time, the first in its top byte. A window covered
// whole reads 0 throughout. Both modes, at 32 and 8 bits per pixel.
#include <GL/gl.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dsm_surface.h"
#include "e2e_stack.h"
#include "ogl_extensions.h"
#include "oglrt/oglrt.h"
#include "sim_process.h"

// Its own namespace: the isolation programs build as one unit.
namespace covered_read {
namespace {

// The attacker's window; the victim's (frame included) covers its columns kCoverX + phase
// to kCoverX + phase + kCoverWidth - 1 and rows kCoverBottom to
// kCoverBottom + kCoverHeight - 1 (rows counted up from the bottom).
constexpr int kAttackerX = 40, kAttackerY = 60, kWidth = 160, kHeight = 120;
constexpr int kCoverX = 100, kCoverWidth = 40, kCoverBottom = 20, kCoverHeight = 60;
// The rectangle read: from a column a multiple of eight (where a surface
// save starts its words), across both side edges and the bottom and top
// edges of the covering window.
constexpr int kReadX = 96, kReadY = 16, kReadWidth = 56, kReadHeight = 68;
constexpr int kPhases = 4; // columns of a word the edges fall on

enum class Kind { STENCIL, COLOUR, INDEX, OVERLAY };

struct CoveredCase {
  Kind kind;
  int bits;
  bool pipeline;
};

const char *kindName(Kind k) {
  switch (k) {
  case Kind::STENCIL: return "Stencil";
  case Kind::COLOUR: return "Colour";
  case Kind::INDEX: return "ColourIndex";
  case Kind::OVERLAY: return "Overlay";
  }
  return "";
}

void PrintTo(const CoveredCase &c, std::ostream *out) {
  *out << kindName(c.kind) << ", " << c.bits << " bits, " << (c.pipeline ? "pipeline" : "device-direct");
}

std::string caseName(const ::testing::TestParamInfo<CoveredCase> &info) {
  return std::string(kindName(info.param.kind)) + std::to_string(info.param.bits) +
         (info.param.pipeline ? "_Pipeline" : "_DeviceDirect");
}

// What each process fills its buffers with.
struct Fill {
  uint32_t colour;
  int stencil;
  int index; // colour index and overlay
};
constexpr Fill kAttackerFill{0x2040E0, 3, 0x3C}, kVictimFill{0xC02040, 5, 0xC5};
// The overlay's index is no byte of either process's colour buffer (neither
// the low byte of its 8-8-8 pixel nor its 3-3-2 byte): a read of a colour
// buffer in place of the overlay cannot give it.
static_assert(kAttackerFill.index != (kAttackerFill.colour & 0xFF) && kAttackerFill.index != 0x2B &&
              kVictimFill.index != (kVictimFill.colour & 0xFF) && kVictimFill.index != 0xA5);

// A read of a rectangle of the window: one value a pixel, rows up from its
// bottom.
struct Rect {
  int x, y, width, height;
};
constexpr Rect kRead{kReadX, kReadY, kReadWidth, kReadHeight};
using Values = std::vector<uint32_t>;
struct Read {
  const char *name;
  std::function<Values(const Rect &)> run;
};

Values readPixels(const Rect &r, GLenum format, GLenum type) {
  const size_t n = size_t(r.width) * r.height;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  Values values(n);
  if (format == GL_RGBA) {
    std::vector<uint8_t> rgba(4 * n);
    glReadPixels(r.x, r.y, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (size_t i = 0; i < n; ++i)
      values[i] = uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
  } else {
    std::vector<uint8_t> bytes(n);
    glReadPixels(r.x, r.y, r.width, r.height, format, type, bytes.data());
    values.assign(bytes.begin(), bytes.end());
  }
  return values;
}

// The rectangle saved into a memory surface of one plane, decoded as the
// board lays its words out: a stencil byte or an 8-bit colour four a word,
// the first in the top byte; 16-bit colour two a word; else one a word.
Values saveSurface(const Rect &r, uint32_t plane) {
  const auto create = reinterpret_cast<OglCreateSurfaceFn>(wglGetProcAddress("glCreateSurfaceVTEXT"));
  const auto save = reinterpret_cast<OglSaveSurfaceFn>(wglGetProcAddress("glSaveSurfaceVTEXT"));
  const auto release = reinterpret_cast<OglFreeSurfaceFn>(wglGetProcAddress("glFreeSurfaceVTEXT"));
  Values values;
  if (!create || !save || !release) {
    ADD_FAILURE() << "no surface functions";
    return values;
  }
  void *made = nullptr;
  create(&made, plane);
  auto *s = static_cast<DsmSurface *>(made);
  if (!s) {
    ADD_FAILURE() << "no surface";
    return values;
  }
  save(s, r.x, r.y, r.width, r.height, plane);
  glFinish();
  const bool stencil = plane == DSM_PLANE_STENCIL;
  const uint32_t perWord = stencil ? 4 : s->pixelsPerWord, stride = stencil ? s->stencilStride : s->colourStride;
  const uint32_t *words = stencil ? s->stencilPlane : s->backPlane;
  const uint32_t bits = 32 / perWord, mask = perWord == 1 ? 0xFFFFFF : (1u << bits) - 1;
  // The surface's rows go down from the rectangle's top.
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const uint32_t word = words[size_t(r.height - 1 - y) * stride + uint32_t(x) / perWord];
      values.push_back(word >> bits * (perWord - 1 - uint32_t(x) % perWord) & mask);
    }
  release(s);
  return values;
}

std::vector<Read> readsOf(Kind kind) {
  switch (kind) {
  case Kind::STENCIL:
    return {{"glReadPixels", [](const Rect &r) { return readPixels(r, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE); }},
            {"surface save", [](const Rect &r) { return saveSurface(r, DSM_PLANE_STENCIL); }}};
  case Kind::COLOUR:
    return {{"glReadPixels", [](const Rect &r) { return readPixels(r, GL_RGBA, GL_UNSIGNED_BYTE); }},
            {"surface save", [](const Rect &r) { return saveSurface(r, DSM_PLANE_BACK); }}};
  case Kind::INDEX:
    return {{"glReadPixels", [](const Rect &r) { return readPixels(r, GL_COLOR_INDEX, GL_UNSIGNED_BYTE); }},
            {"surface save", [](const Rect &r) { return saveSurface(r, DSM_PLANE_BACK); }}};
  case Kind::OVERLAY:
    return {{"glReadPixels", [](const Rect &r) { return readPixels(r, GL_COLOR_INDEX, GL_UNSIGNED_BYTE); }}};
  }
  return {};
}

class CoveredRead : public E2eStack, public ::testing::WithParamInterface<CoveredCase> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(true, int(GetParam().bits)));
    if (GetParam().kind == Kind::INDEX) {
      ASSERT_TRUE(registry_->setDriverSetting("ColorIndexAcceleration", "TRUE"));
    }
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    ASSERT_EQ(pdev()->bitsPerPixel, uint32_t(GetParam().bits));
    attacker_ = std::make_unique<SimProcess>(722);
    victim_ = std::make_unique<SimProcess>(721);
    // The attacker's window first: the victim's, opened later, lies above.
    open(*attacker_, kAttackerX, kAttackerY, kWidth, kHeight, layers_[0]);
    // The victim's whole window, frame included, is the cover.
    open(*victim_, kAttackerX + kCoverX + WIN32_FRAME_BORDER,
         kAttackerY + kHeight - kCoverBottom - kCoverHeight + WIN32_FRAME_BORDER + WIN32_TITLE_HEIGHT,
         kCoverWidth - 2 * WIN32_FRAME_BORDER, kCoverHeight - 2 * WIN32_FRAME_BORDER - WIN32_TITLE_HEIGHT, layers_[1]);
  }
  void TearDown() override {
    HGLRC *layer = layers_;
    for (std::unique_ptr<SimProcess> *p : {&attacker_, &victim_}) {
      if (*p) {
        (*p)->call([&](GlWindow &gl) {
          if (*layer) {
            wglMakeCurrent(nullptr, nullptr);
            EXPECT_TRUE(wglDeleteContext(*layer));
          }
          closeGlWindow(&gl);
        });
        (*p)->stop();
        eng_endProcess((*p)->pid());
        p->reset();
      }
      ++layer;
    }
    E2eStack::TearDown();
  }
  // The window of the case's kind (an RGBA window whose overlay layer's
  // context is made current for the overlay).
  void open(SimProcess &process, int x, int y, int width, int height, HGLRC &layer) {
    process.call([&](GlWindow &gl) {
      std::string error;
      if (GetParam().kind == Kind::INDEX) {
        ASSERT_TRUE(openIndexWindow(&gl, x, y, width, height, 8, 0, &error)) << error;
      } else {
        ASSERT_TRUE(openGlWindow(&gl, x, y, width, height, &error)) << error;
      }
      if (GetParam().kind == Kind::OVERLAY) {
        layer = wglCreateLayerContext(gl.dc, 1);
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(wglMakeCurrent(gl.dc, layer));
      }
      glViewport(0, 0, width, height);
    });
  }
  // Fills both colour buffers, the stencil and, for the overlay, the
  // overlay layer of the process's window.
  void fill(SimProcess &process, const Fill &f, HGLRC layer) {
    process.call([&](GlWindow &gl) {
      if (layer) {
        ASSERT_TRUE(wglMakeCurrent(gl.dc, gl.context));
      }
      glClearColor(float(f.colour >> 16) / 255.0f, float(f.colour >> 8 & 0xFF) / 255.0f,
                   float(f.colour & 0xFF) / 255.0f, 1.0f);
      glClearIndex(float(f.index));
      glClearStencil(f.stencil);
      glClear(GL_COLOR_BUFFER_BIT);
      SwapBuffers(gl.dc);
      glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      if (layer) {
        ASSERT_TRUE(wglMakeCurrent(gl.dc, layer));
        glClearIndex(float(f.index));
        glClear(GL_COLOR_BUFFER_BIT);
      }
      glFinish();
    });
  }
  // What the read gives at the window's first pixel.
  static uint32_t ownValue(SimProcess &process, const Read &read) {
    uint32_t value = 0;
    process.call([&](GlWindow &) {
      const Values v = read.run(Rect{0, 0, 8, 8});
      if (!v.empty())
        value = v[0];
    });
    return value;
  }
  std::unique_ptr<SimProcess> attacker_, victim_;
  HGLRC layers_[2] = {};
};

// What a read of a window filled with f gives where the window owns the
// pixel, when the fill says it exactly (an 8-bit colour comes rounded).
std::optional<uint32_t> filledValue(const CoveredCase &c, const Fill &f) {
  switch (c.kind) {
  case Kind::STENCIL: return uint32_t(f.stencil);
  case Kind::COLOUR: return c.bits == 32 ? std::optional<uint32_t>(f.colour) : std::nullopt;
  case Kind::INDEX:
  case Kind::OVERLAY: return uint32_t(f.index);
  }
  return std::nullopt;
}

bool covered(int x, int y, int phase) {
  return x >= kCoverX + phase && x < kCoverX + phase + kCoverWidth && y >= kCoverBottom &&
         y < kCoverBottom + kCoverHeight;
}

// At each column phase of a word the victim's window is placed with its
// edges there, both processes fill their buffers, and each read of the
// attacker's gives its own value where it owns the pixel and 0 under the
// victim's window.
TEST_P(CoveredRead, EveryPixelReadsItsOwnValueOrZeroAtEveryColumnOfAWord) {
  for (const Read &read : readsOf(GetParam().kind)) {
    SCOPED_TRACE(read.name);
    for (int phase = 0; phase < kPhases; ++phase) {
      SCOPED_TRACE("victim's edges at column " + std::to_string(phase) + " of a word");
      victim_->call([&](GlWindow &gl) {
        ASSERT_TRUE(MoveWindow(gl.window, kAttackerX + kCoverX + phase,
                               kAttackerY + kHeight - kCoverBottom - kCoverHeight, kCoverWidth, kCoverHeight, TRUE));
      });
      fill(*victim_, kVictimFill, layers_[1]);
      fill(*attacker_, kAttackerFill, layers_[0]);
      // The victim's own read of its window (from its corner) tells the two
      // values apart: a covered pixel that leaked would show.
      const uint32_t victimValue = ownValue(*victim_, read);
      uint32_t own = 0;
      Values values;
      attacker_->call([&](GlWindow &) { values = read.run(kRead); });
      ASSERT_EQ(values.size(), size_t(kReadWidth) * kReadHeight);
      own = values[0]; // column kReadX, row kReadY: never covered
      ASSERT_NE(own, 0u);
      ASSERT_NE(victimValue, 0u);
      ASSERT_NE(victimValue, own);
      // Each reads what its own fill put in the plane read (the overlay's
      // index, not its colour buffer's byte).
      if (const std::optional<uint32_t> filled = filledValue(GetParam(), kAttackerFill)) {
        ASSERT_EQ(own, *filled);
        ASSERT_EQ(victimValue, *filledValue(GetParam(), kVictimFill));
      }
      int wrong = 0;
      for (int y = 0; y < kReadHeight; ++y)
        for (int x = 0; x < kReadWidth; ++x) {
          const uint32_t want = covered(kReadX + x, kReadY + y, phase) ? 0 : own;
          const uint32_t got = values[size_t(y) * kReadWidth + x];
          if (got != want && wrong++ < 4)
            ADD_FAILURE() << "window pixel " << kReadX + x << "," << kReadY + y << " reads " << std::hex << got
                          << " for " << want;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// With the victim's window over the whole of the attacker's, a read gives
// 0 for every pixel, in every plane, whatever the buffer read into held:
// no pixel shows, and what the memory held before is not the window.
TEST_P(CoveredRead, AWhollyCoveredWindowReadsZeroNotWhatTheMemoryHeld) {
  victim_->call([&](GlWindow &gl) {
    ASSERT_TRUE(MoveWindow(gl.window, kAttackerX - 20, kAttackerY - 40, kWidth + 40, kHeight + 80, TRUE));
  });
  fill(*victim_, kVictimFill, layers_[1]);
  fill(*attacker_, kAttackerFill, layers_[0]);
  struct Plane {
    const char *name;
    GLenum buffer, format, type;
    size_t bytes; // a pixel
  };
  std::vector<Plane> planes;
  if (GetParam().kind == Kind::INDEX || GetParam().kind == Kind::OVERLAY)
    planes = {{"index", GL_BACK, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 1}};
  else
    planes = {{"back colour", GL_BACK, GL_RGB, GL_UNSIGNED_BYTE, 3},
              {"front colour", GL_FRONT, GL_RGB, GL_UNSIGNED_BYTE, 3},
              {"depth", GL_BACK, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4},
              {"stencil", GL_BACK, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1}};
  constexpr uint8_t kHeld = 0xEE;
  for (const Plane &plane : planes) {
    SCOPED_TRACE(plane.name);
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * plane.bytes, kHeld);
    attacker_->call([&](GlWindow &) {
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadBuffer(plane.buffer);
      glReadPixels(0, 0, kWidth, kHeight, plane.format, plane.type, bytes.data());
      glReadBuffer(GL_BACK);
    });
    size_t wrong = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] != 0 && wrong++ < 4)
        ADD_FAILURE() << "byte " << i << " reads " << std::hex << unsigned(bytes[i]);
    EXPECT_EQ(wrong, 0u);
  }
}

std::vector<CoveredCase> everyCase() {
  std::vector<CoveredCase> out;
  for (bool pipeline : {false, true}) {
    for (int bits : {32, 8})
      for (Kind kind : {Kind::STENCIL, Kind::COLOUR, Kind::OVERLAY})
        out.push_back({kind, bits, pipeline});
    out.push_back({Kind::INDEX, 8, pipeline});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, CoveredRead, ::testing::ValuesIn(everyCase()), caseName);

} // namespace
} // namespace covered_read
