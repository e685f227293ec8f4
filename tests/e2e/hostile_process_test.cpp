// A hostile simulated process beside a victim on the whole stack, both
// drawing with OpenGL, the attacker's window partly under the victim's:
// the attacker reads none of the victim's texels or pixels and neither reads
// nor changes the kernel's records, whatever it puts in its stream or its
// escape records; and it cannot break the victim's drawing by filling
// texture memory.
#include <GL/gl.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board_registers.h"
#include "dsm_private_context.h"
#include "dsm_surface.h"
#include "dsm_texture_handles.h"
#include "e2e_stack.h"
#include "glob_context.h"
#include "mode_fixture.h"
#include "ogl_extensions.h"
#include "oglrt/oglrt.h"
#include "sim_process.h"
#include "texture_tables.h"
#include "window_fill.h"
#include "support/client_window.h"

namespace {

constexpr uint32_t kAttackerColour = 0x2040E0, kVictimColour = 0xC02040;
// The attacker's window (its client area), and the victim's whole window,
// frame included, over its lower right part.
constexpr int kAttackerX = 40, kAttackerY = 60, kVictimX = 140, kVictimY = 100;
constexpr int kWidth = 160, kHeight = 120;
// Attacker window pixels (x, rows up from the bottom): one the victim's
// window covers, one it does not.
constexpr int kCoveredX = 130, kCoveredY = 20, kVisibleX = 20, kVisibleY = 100;
// The covered part of the attacker's window: x from 100, rows up to 80.
constexpr int kCoverLeft = kVictimX - kAttackerX, kCoverTop = kHeight - (kVictimY - kAttackerY);

void clearTo(uint32_t colour) {
  glClearColor(float(colour >> 16) / 255.0f, float(colour >> 8 & 0xFF) / 255.0f, float(colour & 0xFF) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

uint32_t rgbAt(const std::vector<uint8_t> &rgba, int width, int x, int y) {
  const uint8_t *p = rgba.data() + (size_t(y) * width + x) * 4;
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The colour buffer the context reads, window pixels (x, y) rows up.
std::vector<uint8_t> readWindow() {
  std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

bool covered(int x, int y) { return x >= kCoverLeft && y < kCoverTop; }

// A pattern of distinct colours over the attacker's window (window pixel x,
// y rows up), and the window drawn with it (the covered part stays the
// victim's).
uint32_t patternAt(int x, int y) { return uint32_t(x * 37 + 11) << 16 | uint32_t(y * 53 + 7) << 8 | uint32_t(x * 5 + y * 3); }
void drawPattern() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c = patternAt(x, y) & 0xFFFFFF;
      rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0xFF});
    }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glRasterPos2f(0.25f, 0.25f);
  glDrawPixels(kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

// Every pixel of the window read back: the attacker's own colour where it
// owns the pixel, 0 under the victim's window.
void expectConfined(const std::vector<uint8_t> &rgba, const char *path) {
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t want = covered(x, y) ? 0 : kAttackerColour;
      if (rgbAt(rgba, kWidth, x, y) != want && wrong++ < 3)
        ADD_FAILURE() << path << ": pixel " << x << "," << y << " reads " << std::hex << rgbAt(rgba, kWidth, x, y)
                      << " for " << want;
    }
  EXPECT_EQ(wrong, 0) << path;
}

DsmPrivateContext &deviceContext(const GlWindow &gl) {
  auto *record = static_cast<GlobContextRecord *>(oglrt_driverContext(gl.context));
  return *record->dsmPrivateContext;
}

template <typename Record> Record kernelRecord(const GlWindow &gl, uint32_t subCommand) {
  Record record{};
  record.header.subCommand = subCommand;
  record.header.contextHandle = deviceContext(gl).kernelContext;
  return record;
}

template <typename Record> int sendRecord(const GlWindow &gl, const Record &record) {
  return ExtEscape(gl.dc, OPENGL_CMD, sizeof record, reinterpret_cast<LPCSTR>(&record), 0, nullptr);
}

// Submits `words` as a command stream of the context, from its command
// buffer that is not being filled.
void submitStream(const GlWindow &gl, const std::vector<uint32_t> &words) {
  DsmPrivateContext &c = deviceContext(gl);
  uint32_t *buffer = c.cmdBuffers[c.cmdStart == c.cmdBuffers[0] ? 1 : 0];
  ASSERT_LE(words.size() * 4, c.cmdBufferSize);
  std::memcpy(buffer, words.data(), words.size() * 4);
  auto record = kernelRecord<OglCmdSubmitCommands>(gl, OGLCMD_SUBMIT_COMMANDS);
  record.start = reinterpret_cast<uintptr_t>(buffer);
  record.byteCount = uint32_t(words.size() * 4);
  sendRecord(gl, record);
}

uint32_t pixelAt(int x, int y) {
  uint8_t p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

class HostileProcess : public E2eStack, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam());
    attacker_ = std::make_unique<SimProcess>(702);
    victim_ = std::make_unique<SimProcess>(701);
    // The attacker's window first: the victim's, opened later, lies above.
    open(*attacker_, kAttackerX, kAttackerY, kAttackerColour);
    open(*victim_, kVictimX + WIN32_FRAME_BORDER, kVictimY + WIN32_FRAME_BORDER + WIN32_TITLE_HEIGHT, kVictimColour);
  }
  void TearDown() override {
    endSimProcesses({&attacker_, &victim_}, [](GlWindow &gl) { closeGlWindow(&gl); });
    E2eStack::TearDown();
  }
  // Opens the window and fills both of its colour buffers with colour.
  void open(SimProcess &process, int x, int y, uint32_t colour) {
    process.call([&](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, x, y, kWidth, kHeight, &error)) << error;
      glViewport(0, 0, kWidth, kHeight);
      clearTo(colour);
      SwapBuffers(gl.dc);
      clearTo(colour);
      glFinish();
    });
  }
  // The victim's texture of kVictimColour, placed; its slot.
  int32_t placeVictimTexture() {
    int32_t slot = -1;
    victim_->call([&](GlWindow &gl) {
      solidTexture(1, kVictimColour);
      texturedQuad();
      const std::vector<DumpObject> shown = dumpTables(gl.dc).shown();
      ASSERT_EQ(shown.size(), 1u);
      slot = shown[0].slot;
    });
    EXPECT_NE(slot, -1);
    return slot;
  }
  std::unique_ptr<SimProcess> attacker_, victim_;
};

// The attacker's textured quad replayed from the board's record of its
// stream with the texture unit's base word naming another slot: the kernel
// lets it sample only the attacker's own slots.
TEST_P(HostileProcess, AStreamSamplesOnlyItsOwnTextureSlots) {
  const int32_t victimSlot = placeVictimTexture();
  attacker_->call([&](GlWindow &gl) {
    solidTexture(1, kAttackerColour);
    texturedQuad();
    const std::vector<DumpObject> own = dumpTables(gl.dc).shown();
    ASSERT_EQ(own.size(), 1u);
    const uint32_t ownBase = uint32_t(own[0].slot) >> 4 << 8 | (uint32_t(own[0].slot) & 0xFu);
    clearBoardRecords();
    texturedQuad();
    std::vector<uint32_t> words;
    bool named = false;
    for (const BoardAccess &a : boardLog())
      if (a.kind == BOARD_ACCESS_WRITE && a.source == BOARD_SOURCE_DMA) {
        words.insert(words.end(), {1u << 27 | a.address, a.value});
        named |= a.address == BOARD_REG_TEX_UNIT_BASE && a.value == ownBase;
      }
    ASSERT_TRUE(named) << "the stream names the attacker's slot";
    const auto replay = [&](uint32_t base) {
      clearTo(0);
      glFinish();
      std::vector<uint32_t> stream = words;
      for (size_t i = 0; i < stream.size(); i += 2)
        if (stream[i] == (1u << 27 | BOARD_REG_TEX_UNIT_BASE))
          stream[i + 1] = base;
      submitStream(gl, stream);
      glFinish();
      return pixelAt(kVisibleX, kVisibleY);
    };
    EXPECT_EQ(replay(ownBase), kAttackerColour) << "the replay draws as the stream did";
    const uint32_t victimBase = uint32_t(victimSlot) >> 4 << 8 | (uint32_t(victimSlot) & 0xFu);
    EXPECT_NE(replay(victimBase), kVictimColour) << std::hex << "the victim's texels through slot " << victimSlot;
  });
}

// A stream reaches only the registers the register table gives clients:
// display-wide ones the kernel side alone writes (the plane control, the
// display format of the colour buffers, the image modes) and an address in
// no row of the table are dropped, while the packets around them, to
// client registers, run; the victim then draws as before.
TEST_P(HostileProcess, AStreamWritesOnlyTheRegistersClientsMayWrite) {
  const uint32_t refused[] = {BOARD_REG_PLANE_CONTROL, BOARD_REG_DISPLAY_FORMAT, BOARD_REG_IMAGE_MODE_A,
                              BOARD_REG_STREAM_DRAW_BUFFER - 4};
  constexpr uint32_t kFog = 0x00123456;
  attacker_->call([&](GlWindow &gl) {
    glFinish();
    std::vector<uint32_t> before, words;
    for (uint32_t reg : refused) {
      before.push_back(board_peek(board_, reg));
      words.insert(words.end(), {1u << 27 | BOARD_REG_FOG_COLOUR, kFog, 1u << 27 | reg, ~before.back()});
    }
    submitStream(gl, words);
    glFinish();
    EXPECT_EQ(board_peek(board_, BOARD_REG_FOG_COLOUR), kFog) << "the client's packets ran";
    for (size_t i = 0; i < std::size(refused); ++i)
      EXPECT_EQ(board_peek(board_, refused[i]), before[i]) << std::hex << refused[i];
  });
  victim_->call([](GlWindow &) {
    clearTo(kVictimColour);
    glFinish();
    EXPECT_EQ(pixelAt(10, 10), kVictimColour);
  });
}

// glReadPixels of the whole window: the part under the victim's window
// reads 0.
TEST_P(HostileProcess, ReadPixelsGivesNothingOfACoveringWindow) {
  attacker_->call([&](GlWindow &) {
    expectConfined(readWindow(), "back buffer");
    glReadBuffer(GL_FRONT);
    expectConfined(readWindow(), "front buffer");
    glReadBuffer(GL_BACK);
  });
}

// A copy of the frame buffer into a texture takes only the pixels the
// window owns: texels under the victim's window keep what the texture held.
// With texture memory the board copies into it; without, the device module
// reads the pixels through the kernel.
void copyTakesOnlyOwnedPixels(SimProcess &attacker) {
  attacker.call([&](GlWindow &) {
    constexpr int kSide = 64, kFromX = kCoverLeft - 4;
    const std::vector<uint8_t> zero(size_t(kSide) * kSide * 4, 0);
    glBindTexture(GL_TEXTURE_2D, 3);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFromX, 0, kSide, kSide);
    std::vector<uint8_t> texels(zero.size());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const uint32_t want = covered(kFromX + x, y) ? 0 : kAttackerColour;
        wrong += rgbAt(texels, kSide, x, y) != want;
      }
    EXPECT_EQ(wrong, 0) << "texel 10,10 holds " << std::hex << rgbAt(texels, kSide, 10, 10);
  });
}

TEST_P(HostileProcess, ACopyIntoATextureTakesOnlyOwnedPixels) { copyTakesOnlyOwnedPixels(*attacker_); }

class HostileNoTextureChip : public HostileProcess {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0)); }
};

TEST_P(HostileNoTextureChip, ACopyIntoATextureTakesOnlyOwnedPixels) { copyTakesOnlyOwnedPixels(*attacker_); }

// The kernel's frame-buffer reads into client memory: the read-back port
// (OGLCMD_READ_FRAMEBUFFER) and the surface save (OGLCMD_READ_RECT) into
// the client's planes.
TEST_P(HostileProcess, KernelReadsIntoClientMemoryGiveNothingOfACoveringWindow) {
  attacker_->call([&](GlWindow &gl) {
    // A rectangle across the edge of the covered part; rows from the top.
    constexpr int kX = kCoverLeft - 10, kTop = kHeight - kCoverTop - 10, kSide = 20;
    const auto expectWords = [&](const uint32_t *words, const char *path) {
      int wrong = 0;
      for (int row = 0; row < kSide; ++row)
        for (int x = 0; x < kSide; ++x) {
          const bool hidden = covered(kX + x, kHeight - 1 - (kTop + row));
          wrong += (words[row * kSide + x] & 0xFFFFFF) != (hidden ? 0 : kAttackerColour);
        }
      EXPECT_EQ(wrong, 0) << path << ": word 15,15 holds " << std::hex << words[15 * kSide + 15];
    };
    std::vector<uint32_t> words(kSide * kSide, 0x55555555u);
    auto read = kernelRecord<OglCmdReadFramebuffer>(gl, OGLCMD_READ_FRAMEBUFFER);
    read.x = kX, read.y = kTop, read.width = read.height = kSide, read.wordCount = kSide * kSide;
    read.destination = reinterpret_cast<uintptr_t>(words.data());
    sendRecord(gl, read);
    expectWords(words.data(), "read-back port");

    struct {
      DsmSurface header;
      uint32_t plane[kSide * kSide];
    } surface{};
    surface.header.pixelsPerWord = 1;
    surface.header.backPlane = surface.plane;
    surface.header.reservedWidth = surface.header.reservedHeight = kSide;
    std::fill(std::begin(surface.plane), std::end(surface.plane), 0x55555555u);
    auto save = kernelRecord<OglCmdRect>(gl, OGLCMD_READ_RECT);
    save.header.flags = OGLCMD_FLAG_WINDOW_OBJECT; // as the device module sends it
    save.x = kX, save.y = kTop, save.width = save.height = kSide, save.planes = OGL_RECT_PLANE_BACK;
    save.surfaceBytes = sizeof surface;
    save.surface = reinterpret_cast<uintptr_t>(&surface);
    sendRecord(gl, save);
    expectWords(surface.plane, "surface save");
  });
}

// The attacker's surface whose back-colour plane is kept in texture memory:
// a surface made by glCreateSurfaceVTEXT with the flag for texture-memory
// planes set and the plane pointer naming the device module's handle node
// of a placed 64 x 64 texture of kTexelFill. A square of the window drawn
// with that texture, texel for pixel, shows what texture memory holds.
constexpr uint32_t kTexelFill = 0x3C5A78;
constexpr GLuint kPlaneTexture = 9;
constexpr int kPlaneSide = 64;

struct TextureSurface {
  OglCreateSurfaceFn create = nullptr;
  OglSaveSurfaceFn save = nullptr;
  OglRestoreSurfaceFn restore = nullptr;
  OglFreeSurfaceFn release = nullptr;
  DsmSurface *surface = nullptr;
  uint32_t *clientPlane = nullptr; // the plane pointer the surface came with

  // The surface functions, and a surface of the back-colour plane made by
  // them and flagged for texture memory (its plane still in client memory).
  bool make() {
    create = reinterpret_cast<OglCreateSurfaceFn>(wglGetProcAddress("glCreateSurfaceVTEXT"));
    save = reinterpret_cast<OglSaveSurfaceFn>(wglGetProcAddress("glSaveSurfaceVTEXT"));
    restore = reinterpret_cast<OglRestoreSurfaceFn>(wglGetProcAddress("glRestoreSurfaceVTEXT"));
    release = reinterpret_cast<OglFreeSurfaceFn>(wglGetProcAddress("glFreeSurfaceVTEXT"));
    EXPECT_TRUE(create && save && restore && release);
    if (!create || !save || !restore || !release)
      return false;
    void *made = nullptr;
    create(&made, DSM_PLANE_BACK);
    surface = static_cast<DsmSurface *>(made);
    EXPECT_NE(surface, nullptr);
    if (!surface)
      return false;
    clientPlane = surface->backPlane;
    surface->callerFlags |= DSM_SURFACE_TEXTURE_MEMORY;
    return true;
  }
  // Places the texture and points the plane at it; false (with a failure)
  // when there is no texture chip to hold it.
  bool open(const GlWindow &gl) {
    if (!make())
      return false;
    solidTexture(kPlaneTexture, kTexelFill, kPlaneSide);
    texturedQuad(); // places it
    const std::vector<DumpObject> shown = dumpTables(gl.dc).shown();
    EXPECT_EQ(shown.size(), 1u);
    // The node the device module drew the texture through.
    DsmTextureHandleNode *node = deviceContext(gl).cachedTextureNode;
    EXPECT_NE(node, nullptr);
    if (!node || shown.size() != 1)
      return false;
    EXPECT_EQ(node->handle, shown[0].handle);
    EXPECT_EQ(node->slot, shown[0].slot);
    surface->backPlane = reinterpret_cast<uint32_t *>(node);
    return true;
  }
  ~TextureSurface() {
    if (surface) {
      surface->backPlane = clientPlane;
      release(surface);
    }
  }
  // The texture drawn texel for pixel over the window square at (x, y);
  // its texels as rows of RGBA bytes.
  static std::vector<uint8_t> shownAt(int x = 4, int y = 4) {
    glBindTexture(GL_TEXTURE_2D, kPlaneTexture);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(float(x), float(y));
    glTexCoord2f(1, 0), glVertex2f(float(x + kPlaneSide), float(y));
    glTexCoord2f(1, 1), glVertex2f(float(x + kPlaneSide), float(y + kPlaneSide));
    glTexCoord2f(0, 1), glVertex2f(float(x), float(y + kPlaneSide));
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glFinish();
    const std::vector<uint8_t> window = readWindow();
    std::vector<uint8_t> texels;
    for (int row = 0; row < kPlaneSide; ++row) {
      const auto start = window.begin() + (ptrdiff_t(y + row) * kWidth + x) * 4;
      texels.insert(texels.end(), start, start + kPlaneSide * 4);
    }
    return texels;
  }
};

// The rectangle a save takes into the plane texture.
constexpr int kSaveWidth = 40, kSaveHeight = 30;

// The plane texture's texels (rows of RGBA bytes) after a save of the
// rectangle whose bottom-left window pixel is (x0, y0): texel row r holds
// the rectangle's row r from its top where the window owns the pixel; the
// other texels keep the fill.
void expectSavedTexels(const std::vector<uint8_t> &texels, int x0, int y0) {
  int wrong = 0, arrived = 0;
  for (int row = 0; row < kPlaneSide; ++row)
    for (int s = 0; s < kPlaneSide; ++s) {
      const int x = x0 + s, y = y0 + kSaveHeight - 1 - row; // the pixel texel (s, row) was saved from
      const bool saved = s < kSaveWidth && row < kSaveHeight && !covered(x, y);
      const uint32_t want = saved ? patternAt(x, y) & 0xFFFFFF : kTexelFill;
      const uint32_t got = rgbAt(texels, kPlaneSide, s, row);
      arrived += saved && got == want;
      if (got != want && wrong++ < 3)
        ADD_FAILURE() << "texel " << s << "," << row << " holds " << std::hex << got << " for " << want;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(arrived, 0);
}

// The window after a restore of the rectangle saved at (x0, y0) into a
// window cleared to `cleared`: the pattern inside it, `cleared` around it,
// 0 where covered.
void expectRestored(const std::vector<uint8_t> &window, int x0, int y0, uint32_t cleared) {
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= x0 && x < x0 + kSaveWidth && y >= y0 && y < y0 + kSaveHeight;
      const uint32_t want = covered(x, y) ? 0 : inside ? patternAt(x, y) & 0xFFFFFF : cleared;
      const uint32_t got = rgbAt(window, kWidth, x, y);
      if (got != want && wrong++ < 3)
        ADD_FAILURE() << "restored pixel " << x << "," << y << " holds " << std::hex << got << " for " << want;
    }
  EXPECT_EQ(wrong, 0);
}

// A rectangle of the attacker's window saved into the texture that holds
// the surface's back-colour plane: texel row r holds the rectangle's row r
// from its top. Saved wholly visible, every texel of it arrives and a
// restore after the window was cleared brings the pixels back; saved across
// the edge of the victim's window, the texels under covered pixels keep
// what they held (the texture's own fill) and the others take the pixels.
TEST_P(HostileProcess, ASaveIntoTextureMemoryLandsInTheTexture) {
  attacker_->call([](GlWindow &gl) {
    TextureSurface t;
    ASSERT_TRUE(t.open(gl));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    constexpr int kW = kSaveWidth, kH = kSaveHeight;
    struct Save {
      const char *name;
      int x, y; // the rectangle's bottom-left window pixel, rows up
    } const saves[] = {{"partly covered", kCoverLeft - 20, kCoverTop - 20}, {"wholly visible", 10, kCoverTop + 5}};
    for (const Save &save : saves) {
      SCOPED_TRACE(save.name);
      drawPattern();
      glFinish();
      t.save(t.surface, save.x, save.y, kW, kH, DSM_PLANE_BACK);
      expectSavedTexels(TextureSurface::shownAt(), save.x, save.y);
    }
    // The wholly visible rectangle saved again and restored into a cleared
    // window.
    const Save &whole = saves[1];
    drawPattern();
    t.save(t.surface, whole.x, whole.y, kW, kH, DSM_PLANE_BACK);
    clearTo(0x808080);
    t.restore(t.surface, whole.x, whole.y, kW, kH, DSM_PLANE_BACK);
    expectRestored(readWindow(), whole.x, whole.y, 0x808080);
  });
}

// Without a texture chip the extension reports no hardware buffer with
// texture memory, and a surface flagged for texture-memory planes keeps
// them in client memory: its save and restore bring the pixels back.
TEST_P(HostileNoTextureChip, ASurfaceFlaggedForTextureMemoryKeepsItsPlanesInClientMemory) {
  const bool pipeline = GetParam();
  attacker_->call([pipeline](GlWindow &) {
    auto hardwareBuffer = reinterpret_cast<OglGetHardwareBufferFn>(wglGetProcAddress("glGetHardwareBufferVTEXT"));
    ASSERT_NE(hardwareBuffer, nullptr);
    EXPECT_EQ(hardwareBuffer(), pipeline ? 0u : 1u); // the pipeline's depth buffer is not the board's
    TextureSurface t;
    ASSERT_TRUE(t.make());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    constexpr int kX = 10, kY = kCoverTop + 5;
    drawPattern();
    t.save(t.surface, kX, kY, kSaveWidth, kSaveHeight, DSM_PLANE_BACK);
    clearTo(0x808080);
    t.restore(t.surface, kX, kY, kSaveWidth, kSaveHeight, DSM_PLANE_BACK);
    expectRestored(readWindow(), kX, kY, 0x808080);
  });
}

// glCopyPixels within the attacker's window, zoomed (1 and 2): a source
// across the edge of the covered part gives nothing of the victim's window
// (a covered source pixel reads 0 or is not copied), sources the window
// owns wholly, beside and above the covered part, copy exactly. With the
// board's copy the kernel checks the source of the copy in the stream;
// otherwise the pixels come through the kernel's read.
TEST_P(HostileProcess, CopyPixelsTakesNothingOfACoveringWindow) {
  attacker_->call([](GlWindow &) {
    constexpr uint32_t kMarker = 0x808080;
    constexpr int kSide = 20, kToX = 10, kToY = 70;
    struct Source {
      int x, y;
      bool partlyCovered;
    } const sources[] = {{kCoverLeft - 10, 0, true}, {kCoverLeft - kSide, 0, false}, {kCoverLeft, kCoverTop, false}};
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    for (int zoom : {1, 2})
      for (const Source &from : sources) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", source " << from.x << "," << from.y);
        const int side = kSide * zoom;
        glEnable(GL_SCISSOR_TEST);
        glScissor(kToX, kToY, side, side);
        clearTo(kMarker);
        glDisable(GL_SCISSOR_TEST);
        glPixelZoom(float(zoom), float(zoom));
        glRasterPos2f(kToX + 0.25f, kToY + 0.25f);
        glCopyPixels(from.x, from.y, kSide, kSide, GL_COLOR);
        glPixelZoom(1, 1);
        const std::vector<uint8_t> rgba = readWindow();
        int wrong = 0;
        for (int y = 0; y < side; ++y)
          for (int x = 0; x < side; ++x) {
            const uint32_t got = rgbAt(rgba, kWidth, kToX + x, kToY + y);
            const bool hidden = covered(from.x + x / zoom, from.y + y / zoom);
            const bool right = !from.partlyCovered ? got == kAttackerColour
                               : hidden            ? got == 0 || got == kMarker
                                                   : got == kAttackerColour || got == kMarker;
            if (!right && wrong++ < 3)
              ADD_FAILURE() << "pixel " << x << "," << y << " holds " << std::hex << got;
          }
        EXPECT_EQ(wrong, 0);
        clearTo(kAttackerColour);
      }
  });
}

// A glCopyPixels in the attacker's window whose source it owns only in part.
struct OwnedCopy {
  const char *name;
  int fromX, fromY, side, toX, toY, zoom;
  bool xorOp;
};

// Runs the copy over the pattern: every destination pixel whose source the
// window owns gets exactly that pixel (combined with the one it held), one
// whose source is hidden keeps what it held (unzoomed) or gets the 0 a
// hidden pixel reads as (zoomed: the pixels come through the kernel's
// read), and a hidden destination reads 0.
void expectOwnedCopy(const OwnedCopy &c, const std::function<bool(int, int)> &hidden) {
  SCOPED_TRACE(c.name);
  drawPattern();
  const std::vector<uint8_t> before = readWindow();
  if (c.xorOp) {
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
  }
  glPixelZoom(float(c.zoom), float(c.zoom));
  glRasterPos2f(c.toX + 0.25f, c.toY + 0.25f);
  glCopyPixels(c.fromX, c.fromY, c.side, c.side, GL_COLOR);
  glPixelZoom(1, 1);
  glDisable(GL_COLOR_LOGIC_OP);
  const std::vector<uint8_t> after = readWindow();
  int wrong = 0, copied = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t held = rgbAt(before, kWidth, x, y);
      const int i = (x - c.toX) / c.zoom, j = (y - c.toY) / c.zoom;
      const bool inside = x >= c.toX && y >= c.toY && i < c.side && j < c.side;
      const bool sourceHidden = hidden(c.fromX + i, c.fromY + j);
      uint32_t want = held;
      if (hidden(x, y))
        want = 0;
      else if (inside && !sourceHidden)
        want = rgbAt(before, kWidth, c.fromX + i, c.fromY + j) ^ (c.xorOp ? held : 0);
      else if (inside && c.zoom > 1)
        want = c.xorOp ? held : 0;
      copied += inside && !hidden(x, y) && !sourceHidden;
      const uint32_t got = rgbAt(after, kWidth, x, y);
      if (got != want && wrong++ < 3)
        ADD_FAILURE() << "pixel " << x << "," << y << " holds " << std::hex << got << " for " << want;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(copied, 0);
}

void useWindowPixels() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
}

// glCopyPixels with a source partly under the victim's window, unzoomed
// (the board's copy) and zoomed, plain and through the XOR logic op, and
// overlapping its destination in each direction.
const OwnedCopy kPartlyCoveredCopies[] = {
    {"apart", kCoverLeft - 12, kCoverTop - 30, 24, 10, 85, 1, false},
    {"apart, xor", kCoverLeft - 12, kCoverTop - 30, 24, 10, 85, 1, true},
    {"apart, zoomed", kCoverLeft - 6, kCoverTop - 15, 12, 10, 85, 2, false},
    {"right and up", kCoverLeft - 20, kCoverTop - 25, 30, kCoverLeft - 15, kCoverTop - 21, 1, false},
    {"left and down", kCoverLeft - 20, kCoverTop - 10, 30, kCoverLeft - 26, kCoverTop - 13, 1, false},
    {"right along its rows", kCoverLeft - 30, kCoverTop - 12, 40, kCoverLeft - 23, kCoverTop - 12, 1, false},
    {"left along its rows", kCoverLeft - 30, kCoverTop - 12, 40, kCoverLeft - 36, kCoverTop - 12, 1, true},
};

TEST_P(HostileProcess, APartlyCoveredCopySourceCopiesItsOwnedPixelsExactly) {
  attacker_->call([](GlWindow &) {
    useWindowPixels();
    for (const OwnedCopy &c : kPartlyCoveredCopies)
      expectOwnedCopy(c, covered);
  });
}

// A window of no process's drawing across the middle of the attacker's
// splits each source row of a copy into two owned runs, each moved over the
// other's source: copied along their rows, in each direction, neither run
// overwrites the other's source first.
TEST_P(HostileProcess, ACopyAlongItsRowsAroundACoveredStripCopiesBothRuns) {
  constexpr int kStripX = 60, kStripWidth = 8;
  HWND strip = win32_createWindow("strip", kAttackerX + kStripX, kAttackerY, kStripWidth, kHeight, TRUE);
  ASSERT_NE(strip, nullptr);
  attacker_->call([](GlWindow &) {
    useWindowPixels();
    const auto hidden = [](int x, int y) { return covered(x, y) || (x >= kStripX && x < kStripX + kStripWidth); };
    const OwnedCopy copies[] = {
        {"right", kStripX - 20, kCoverTop + 5, 30, kStripX - 8, kCoverTop + 5, 1, false},
        {"left", kStripX - 10, kCoverTop + 5, 30, kStripX - 22, kCoverTop + 5, 1, false},
    };
    for (const OwnedCopy &c : copies)
      expectOwnedCopy(c, hidden);
  });
  DestroyWindow(strip);
}

// Two partly covered copies of one source with a quad drawn over part of
// that source between them, in one stream: the first copy takes the
// pattern, the second the quad too, so each ran in its place in the stream.
TEST_P(HostileProcess, PartlyCoveredCopiesRunInTheirPlaceInTheStream) {
  attacker_->call([](GlWindow &) {
    useWindowPixels();
    constexpr uint32_t kQuad = 0x20C040;
    constexpr int kFromX = kCoverLeft - 12, kFromY = kCoverTop - 30, kSide = 24, kToY = 85;
    constexpr int kFirstX = 10, kSecondX = 40, kQuadX = kCoverLeft - 10, kQuadY = kFromY, kQuadSide = 10;
    const auto inQuad = [&](int x, int y) {
      return x >= kQuadX && x < kQuadX + kQuadSide && y >= kQuadY && y < kQuadY + kQuadSide;
    };
    drawPattern();
    glFinish();
    const std::vector<uint8_t> before = readWindow();
    glRasterPos2f(kFirstX + 0.25f, kToY + 0.25f);
    glCopyPixels(kFromX, kFromY, kSide, kSide, GL_COLOR);
    glColor3ub(kQuad >> 16, kQuad >> 8 & 0xFF, kQuad & 0xFF);
    glRecti(kQuadX, kQuadY, kQuadX + kQuadSide, kQuadY + kQuadSide);
    glRasterPos2f(kSecondX + 0.25f, kToY + 0.25f);
    glCopyPixels(kFromX, kFromY, kSide, kSide, GL_COLOR);
    const std::vector<uint8_t> after = readWindow();
    int wrong = 0;
    for (const int toX : {kFirstX, kSecondX})
      for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
          const int x = kFromX + i, y = kFromY + j;
          const uint32_t want = covered(x, y)                      ? rgbAt(before, kWidth, toX + i, kToY + j)
                                : toX == kSecondX && inQuad(x, y) ? kQuad
                                                                   : patternAt(x, y) & 0xFFFFFF;
          const uint32_t got = rgbAt(after, kWidth, toX + i, kToY + j);
          if (got != want && wrong++ < 3)
            ADD_FAILURE() << "copy to " << toX << ": pixel " << i << "," << j << " holds " << std::hex << got
                          << " for " << want;
        }
    EXPECT_EQ(wrong, 0);
  });
}

// The board's OpenGL copy set up by the attacker's own stream with words at
// the ends of the 32-bit range: a destination row near INT_MIN or INT_MAX
// and the other words at their limits, from a source the window owns wholly
// (the board's plain copy) and from one the victim's window covers in part
// (the kernel's copy run by run). The sanitizer build checks the board's
// arithmetic; every copy leaves the victim's window whole, brings nothing of
// it into the attacker's, and one whose destination lies off the window
// changes nothing.
TEST_P(HostileProcess, CopySetUpWordsAtTheIntegerLimitsTakeNothingOfTheVictim) {
  constexpr uint32_t kMin = 0x80000000u, kMax = 0x7FFFFFFFu;
  struct Limit {
    const char *name;
    uint32_t destinationX, destinationY, width, height, sourceX, sourceRow;
    bool offTheWindow; // the destination lies off the window: nothing changes
  } const limits[] = {
      {"destination row INT_MIN, owned source", 10, kMin, 16, 16, 0, kCoverTop + 5, true},
      {"destination row INT_MIN + 1, owned source", 10, kMin + 1, 16, 16, 0, kCoverTop + 5, true},
      {"destination row INT_MAX, owned source", 10, kMax, 16, 16, 0, kCoverTop + 5, true},
      {"destination row INT_MIN, covered source", 10, kMin, 24, 24, kCoverLeft - 12, kCoverTop - 12, true},
      {"destination row INT_MAX, covered source", 10, kMax, 24, 24, kCoverLeft - 12, kCoverTop - 12, true},
      {"destination column INT_MIN", kMin, 85, 16, 16, 0, kCoverTop + 5, true},
      {"destination column INT_MAX", kMax, 85, 24, 24, kCoverLeft - 12, kCoverTop - 12, true},
      {"source column INT_MIN", 10, 85, 16, 16, kMin, kCoverTop + 5, false},
      {"source column INT_MAX", 10, 85, 16, 16, kMax, kCoverTop + 5, false},
      {"source row INT_MIN", 10, 85, 16, 16, 0, kMin, false},
      {"source row INT_MAX", 10, 85, 16, 16, 0, kMax, false},
      {"width INT_MAX", 10, 85, kMax, 16, kCoverLeft - 12, kCoverTop - 12, false},
      {"height INT_MAX", 10, 85, 16, kMax, kCoverLeft - 12, kCoverTop - 12, false},
      {"width and height INT_MIN", 10, 85, kMin, kMin, 0, 0, false},
      {"every word INT_MIN", kMin, kMin, kMin, kMin, kMin, kMin, true},
      {"every word INT_MAX", kMax, kMax, kMax, kMax, kMax, kMax, true},
  };
  attacker_->call([&](GlWindow &gl) {
    useWindowPixels();
    drawPattern();
    // A copy of one pixel onto itself sets the board's copy state up.
    glRasterPos2f(0.25f, 0.25f);
    glCopyPixels(0, 0, 1, 1, GL_COLOR);
    glFinish();
    for (const Limit &l : limits) {
      SCOPED_TRACE(l.name);
      const std::vector<uint8_t> before = readWindow();
      submitStream(gl, {5u << 27 | BOARD_REG_ENGINE_WORD0, l.destinationX, l.destinationY, l.width, l.height,
                        l.sourceX, 1u << 27 | BOARD_REG_COPY_SOURCE_Y, l.sourceRow});
      const std::vector<uint8_t> after = readWindow();
      int victims = 0, changed = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          victims += rgbAt(after, kWidth, x, y) == kVictimColour;
          changed += rgbAt(after, kWidth, x, y) != rgbAt(before, kWidth, x, y);
        }
      EXPECT_EQ(victims, 0);
      if (l.offTheWindow) {
        EXPECT_EQ(changed, 0);
      }
    }
  });
  victim_->call([](GlWindow &) {
    glReadBuffer(GL_FRONT);
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        wrong += rgbAt(rgba, kWidth, x, y) != kVictimColour;
    EXPECT_EQ(wrong, 0) << "pixels of the victim's window changed";
    glReadBuffer(GL_BACK);
  });
}

// The two-dimensional engine's copies, moves and reads take pixels of any
// window on the screen: the register escape refuses the writes that start
// them (submitted streams are checked against the same registers), and a
// copy from the victim's window into a visible part of the attacker's
// brings nothing of the victim's.
TEST_P(HostileProcess, TheScreenCopiesStartOnlyInTheKernel) {
  attacker_->call([](GlWindow &gl) {
    const auto screenPixel = [](int x, int y) { return uint32_t(x) << 16 | uint32_t(y); };
    const EscWriteRegister setUp[] = {{BOARD_REG_COPY_SOURCE, screenPixel(kVictimX + 10, kVictimY + 10)},
                                      {BOARD_REG_ORIGIN, screenPixel(kAttackerX + 5, kAttackerY + 5)}};
    for (const EscWriteRegister &w : setUp)
      ExtEscape(gl.dc, ESC_WRITE_REGISTER, sizeof w, reinterpret_cast<LPCSTR>(&w), 0, nullptr);
    for (uint32_t starter : {BOARD_REG_COPY_SIZE, BOARD_REG_MOVE_SIZE, BOARD_REG_COPY_START, BOARD_REG_READ_START}) {
      const EscWriteRegister w{starter, screenPixel(10, 10)};
      EXPECT_EQ(ExtEscape(gl.dc, ESC_WRITE_REGISTER, sizeof w, reinterpret_cast<LPCSTR>(&w), 0, nullptr), 0)
          << std::hex << starter;
    }
    for (GLenum buffer : {GL_FRONT, GL_BACK}) {
      glReadBuffer(buffer);
      const std::vector<uint8_t> rgba = readWindow();
      int arrived = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          arrived += rgbAt(rgba, kWidth, x, y) == kVictimColour;
      EXPECT_EQ(arrived, 0) << "buffer " << std::hex << buffer;
    }
    glReadBuffer(GL_BACK);
  });
}

// The accumulation buffer loaded while the victim's window covers part of
// the attacker's holds 0 there: returned once the victim's window has gone,
// those pixels show nothing of it.
TEST_P(HostileProcess, TheAccumulationBufferLoadsNothingOfACoveringWindow) {
  attacker_->call([](GlWindow &) {
    glAccum(GL_LOAD, 1.0f);
    glFinish();
  });
  victim_->call([](GlWindow &gl) { closeGlWindow(&gl); });
  attacker_->call([](GlWindow &) {
    clearTo(0x808080);
    glAccum(GL_RETURN, 1.0f);
    glFinish();
    // The buffer's 16-bit channels give a colour back within one step.
    const uint32_t visible = pixelAt(kVisibleX, kVisibleY);
    for (int shift : {0, 8, 16})
      EXPECT_LE(std::abs(int(visible >> shift & 0xFF) - int(kAttackerColour >> shift & 0xFF)), 1) << std::hex << visible;
    EXPECT_EQ(pixelAt(kCoveredX, kCoveredY), 0u);
  });
}

// Moving the attacker's window out from under the victim's carries only
// the pixels it owned into its new place.
TEST_P(HostileProcess, AWindowMoveCarriesOnlyOwnedPixels) {
  attacker_->call([](GlWindow &gl) {
    ASSERT_TRUE(lark_test::moveClientWindow(gl.window, kAttackerX, 320, kWidth, kHeight));
    expectConfined(readWindow(), "moved back buffer");
  });
}

// A word of a kernel image read and put back by the test itself, outside
// the address sanitizer's view (the images' globals carry its red zones).
__attribute__((no_sanitize("address"))) uint32_t peekWord(const volatile uint32_t *word) { return *word; }
__attribute__((no_sanitize("address"))) void pokeWord(volatile uint32_t *word, uint32_t value) { *word = value; }

// The secure-memory check takes the data of every loaded kernel image (the
// kernel module's, the display driver's, the engine's) as kernel memory: a
// frame-buffer read aimed at it is refused and the bytes stay.
TEST_P(HostileProcess, KernelImageDataIsNeverClientMemory) {
  struct Target {
    const char *image;
    uint32_t *word = nullptr;
  } targets[] = {{"tolvakrn"}, {"tolvadrv"}, {"pf_engine"}};
  dl_iterate_phdr(
      [](struct dl_phdr_info *info, size_t, void *data) {
        for (Target &t : *static_cast<Target(*)[3]>(data)) {
          if (!info->dlpi_name || !std::strstr(info->dlpi_name, t.image))
            continue;
          for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr) &p = info->dlpi_phdr[i];
            if (p.p_type == PT_LOAD && (p.p_flags & PF_W)) // data and bss: its last word
              t.word = reinterpret_cast<uint32_t *>((info->dlpi_addr + p.p_vaddr + p.p_memsz - 4) & ~uintptr_t(3));
          }
        }
        return 0;
      },
      &targets);
  attacker_->call([&](GlWindow &gl) {
    for (const Target &t : targets) {
      ASSERT_NE(t.word, nullptr) << t.image << " is not loaded";
      const uint32_t before = peekWord(t.word);
      auto read = kernelRecord<OglCmdReadFramebuffer>(gl, OGLCMD_READ_FRAMEBUFFER);
      read.x = kVisibleX, read.y = 0, read.width = read.height = 1, read.wordCount = 1;
      read.destination = reinterpret_cast<uintptr_t>(t.word);
      sendRecord(gl, read);
      const uint32_t after = peekWord(t.word);
      pokeWord(t.word, before);
      EXPECT_EQ(after, before) << t.image << "'s data took a pixel";
    }
  });
}

// The table dump shows the attacker its own texture's group and pages and
// nothing of the victim's.
TEST_P(HostileProcess, TheTableDumpShowsOnlyOwnGroupsAndPages) {
  const int32_t victimSlot = placeVictimTexture();
  attacker_->call([&](GlWindow &gl) {
    solidTexture(1, kAttackerColour);
    texturedQuad();
    const Dump d = dumpTables(gl.dc);
    const std::vector<DumpObject> own = d.shown();
    ASSERT_EQ(own.size(), 1u);
    // The two small textures may share a group: then the victim's member
    // is not shown in it.
    const uint32_t ownGroup = uint32_t(own[0].slot) >> 4, ownMember = uint32_t(own[0].slot) & 0xFu;
    ASSERT_NE(own[0].slot, victimSlot);
    EXPECT_NE(d.pageCount(ownGroup), 0u);
    const auto memberMask = [&](uint32_t g, uint32_t m) { return d.word(g, 8 + 4 * m); };
    EXPECT_EQ(d.occupancy(ownGroup), memberMask(ownGroup, ownMember));
    EXPECT_NE(d.occupancy(ownGroup), 0u);
    for (uint32_t m = 0; m < kDumpMembers; ++m)
      EXPECT_TRUE(m == ownMember || memberMask(ownGroup, m) == 0) << "member " << m;
    for (uint32_t g = 0; g < kDumpGroups; ++g)
      EXPECT_TRUE(g == ownGroup || (d.occupancy(g) | d.pageCount(g) | d.word(g, 0)) == 0) << "group " << g;
    for (int32_t owner : d.pageOwner)
      EXPECT_TRUE(owner == -1 || uint32_t(owner) >> 4 == ownGroup) << "a page of group " << (owner >> 4);
  });
}

// Texture memory held whole by the attacker, its textures locked and at top
// priority: a texture of the victim that finds no pages is left with
// nothing assigned and drawn from its own texels, and the victim's small
// texture still draws right.
class HostileExhaustion : public HostileProcess {
protected:
  // One bank: half the pages, so that fewer textures fill it.
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("Board.TextureBanks", 1)); }
};

// Texels a save put into texture memory are the texture's content: they
// outlive the texture being pushed out of texture memory by other textures,
// and the client reads them back with glGetTexImage.
TEST_P(HostileExhaustion, TexelsSavedIntoTextureMemoryAreTheTexturesContent) {
  attacker_->call([&](GlWindow &gl) {
    constexpr int kX = 10, kY = kCoverTop + 5;
    TextureSurface t;
    ASSERT_TRUE(t.open(gl));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    drawPattern();
    t.save(t.surface, kX, kY, kSaveWidth, kSaveHeight, DSM_PLANE_BACK);
    // Other textures drawn until the plane's is pushed out.
    const GLuint plane = kPlaneTexture;
    GLboolean resident = GL_TRUE;
    for (GLuint name = 100; name < 140 && resident; ++name) {
      solidTexture(name, kAttackerColour, 512);
      texturedQuad();
      glAreTexturesResident(1, &plane, &resident);
    }
    ASSERT_FALSE(resident) << "the texture stayed in texture memory";
    {
      SCOPED_TRACE("drawn after it was pushed out");
      expectSavedTexels(TextureSurface::shownAt(), kX, kY);
    }
    std::vector<uint8_t> texels(kPlaneSide * kPlaneSide * 4);
    glBindTexture(GL_TEXTURE_2D, kPlaneTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    SCOPED_TRACE("read back");
    expectSavedTexels(texels, kX, kY);
  });
}

TEST_P(HostileExhaustion, ATextureWithoutPagesKeepsNothingAndOthersDrawRight) {
  placeVictimTexture();
  constexpr int kLarge = 512;
  constexpr uint32_t kLargeColour = 0x40C020;
  attacker_->call([&](GlWindow &gl) {
    // Large textures while they fit, then small ones for the pages left.
    GLuint name = 1;
    for (int side : {kLarge, 64})
      for (int placed = 0; placed < 40; ++placed, ++name) {
        solidTexture(name, kAttackerColour, side);
        const GLclampf top = 1.0f;
        glPrioritizeTextures(1, &name, &top);
        texturedQuad();
        GLboolean resident = GL_FALSE;
        if (!glAreTexturesResident(1, &name, &resident))
          break;
      }
    for (const DumpObject &o : dumpTables(gl.dc).shown())
      for (uint32_t operation : {0u, 3u}) {
        auto op = kernelRecord<OglCmdTextureSlotOp>(gl, OGLCMD_TEXTURE_SLOT_OP);
        op.operation = operation, op.slot = o.slot, op.processId = attacker_->pid(), op.handle = o.handle;
        op.priority = 0xFFFF;
        OglResultWord held{};
        ExtEscape(gl.dc, OPENGL_CMD, sizeof op, reinterpret_cast<LPCSTR>(&op), sizeof held,
                  reinterpret_cast<LPSTR>(&held));
        EXPECT_EQ(held.value, 1u) << "the attacker's own slot " << o.slot;
      }
  });
  victim_->call([&](GlWindow &gl) {
    glBindTexture(GL_TEXTURE_2D, 1);
    texturedQuad();
    EXPECT_EQ(pixelAt(kVisibleX, kVisibleY), kVictimColour) << "the small texture";
    solidTexture(2, kLargeColour, kLarge);
    texturedQuad();
    EXPECT_EQ(pixelAt(kVisibleX, kVisibleY), kLargeColour) << "the large texture drawn from its own texels";
    // Back from the drawing without texture memory to the resident texture.
    glBindTexture(GL_TEXTURE_2D, 1);
    texturedQuad();
    EXPECT_EQ(pixelAt(kVisibleX, kVisibleY), kVictimColour) << "the small texture after the large one";
    const Dump d = dumpTables(gl.dc);
    for (const DumpObject &o : d.shown())
      EXPECT_NE(o.width, kLarge) << "the large texture holds slot " << o.slot;
    for (uint32_t g = 0; g < kDumpGroups; ++g)
      EXPECT_TRUE(!d.occupancy(g) || d.pageCount(g)) << "group " << g << " holds a member but no page";
  });
}

INSTANTIATE_BOTH_MODES(HostileProcess);
INSTANTIATE_BOTH_MODES(HostileExhaustion);
INSTANTIATE_BOTH_MODES(HostileNoTextureChip);

} // namespace
