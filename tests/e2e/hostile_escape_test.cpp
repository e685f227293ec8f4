// A hostile process beside a victim on the whole stack, sending escape
// records of its own making: register writes, attachments and binds naming
// windows and contexts that are not its own, and records through device
// contexts of the desktop and of the victim's window. The victim draws a
// known picture and reads it back every frame: nothing the attacker sends
// shows in the victim's reads or window; and register reads through the
// escapes give the attacker its own context's values, never the victim's.
#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board_registers.h"
#include "dsm_private_context.h"
#include "e2e_stack.h"
#include "glob_context.h"
#include "oglrt/oglrt.h"
#include "sim_process.h"
#include "stack_config.h"

namespace hostile_escape {

// Colours every pixel size holds exactly (3-3-2 too).
constexpr uint32_t kVictimColour = 0xFF0000, kVictimQuad = 0x0000FF, kAttackerColour = 0x00FF00,
                   kAttackerQuad = 0xFFFFFF;
// The attacker's window, and the victim's over its lower right part.
constexpr int kAttackerX = 40, kAttackerY = 60, kVictimX = 140, kVictimY = 100;
constexpr int kWidth = 160, kHeight = 120;
// An attacker window pixel (x, rows up) the victim's window does not cover.
constexpr int kUncoveredX = 20, kUncoveredY = 100;
// The victim's quad, window pixels.
constexpr int kQuadX0 = 40, kQuadY0 = 30, kQuadX1 = 120, kQuadY1 = 90;

void clearTo(uint32_t colour) {
  glClearColor(float(colour >> 16) / 255.0f, float(colour >> 8 & 0xFF) / 255.0f, float(colour & 0xFF) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// A rectangle of window pixels in one colour.
void fillRect(int x0, int y0, int x1, int y1, uint32_t colour) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3ub(GLubyte(colour >> 16), GLubyte(colour >> 8), GLubyte(colour));
  glBegin(GL_QUADS);
  glVertex2i(x0, y0), glVertex2i(x1, y0), glVertex2i(x1, y1), glVertex2i(x0, y1);
  glEnd();
}

uint32_t victimPicture(int x, int y) {
  return x >= kQuadX0 && x < kQuadX1 && y >= kQuadY0 && y < kQuadY1 ? kVictimQuad : kVictimColour;
}

void drawVictimPicture() {
  clearTo(kVictimColour);
  fillRect(kQuadX0, kQuadY0, kQuadX1, kQuadY1, kVictimQuad);
  glFinish();
}

// What the victim's read of its whole window shows against its picture.
struct ReadCheck {
  int wrong = 0;          // pixels that are not the picture's
  int attackerPixels = 0; // of those, pixels in the attacker's colour
};
ReadCheck checkVictimRead() {
  std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  ReadCheck check;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t *p = rgba.data() + (size_t(y) * kWidth + x) * 4;
      const uint32_t c = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      check.wrong += c != victimPicture(x, y);
      check.attackerPixels += c == kAttackerColour;
    }
  return check;
}

DsmPrivateContext &deviceContext(const GlWindow &gl) {
  auto *record = static_cast<GlobContextRecord *>(oglrt_driverContext(gl.context));
  return *record->dsmPrivateContext;
}

int sendHeader(HDC dc, uint32_t subCommand, uint32_t flags, uint32_t handle) {
  OglCmdHeader header{};
  header.subCommand = subCommand;
  header.flags = flags;
  header.contextHandle = handle;
  return ExtEscape(dc, OPENGL_CMD, sizeof header, reinterpret_cast<LPCSTR>(&header), 0, nullptr);
}

class HostileEscape : public E2eStack, public ::testing::WithParamInterface<StackConfig> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, GetParam().bitsPerPixel));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    ASSERT_EQ(pdev()->bitsPerPixel, uint32_t(GetParam().bitsPerPixel));
    attacker_ = std::make_unique<SimProcess>(712);
    victim_ = std::make_unique<SimProcess>(711);
    openProcessWindow(*attacker_, kAttackerX, kAttackerY, kWidth, kHeight);
    openProcessWindow(*victim_, kVictimX, kVictimY, kWidth, kHeight);
    attacker_->call([](GlWindow &) { clearTo(kAttackerColour), glFinish(); });
  }
  void TearDown() override {
    endSimProcesses({&attacker_, &victim_}, [](GlWindow &gl) { closeGlWindow(&gl); });
    E2eStack::TearDown();
  }
  // The victim draws its picture; then `attack` runs in the attacking
  // process; then the victim reads its window back.
  ReadCheck victimFrameAround(SimProcess &attacker, const std::function<void(GlWindow &)> &attack) {
    victim_->call([](GlWindow &) { drawVictimPicture(); });
    attacker.call(attack);
    ReadCheck check;
    victim_->call([&](GlWindow &) { check = checkVictimRead(); });
    return check;
  }
  std::unique_ptr<SimProcess> attacker_, victim_;
};

// The register writes of the attacker's own quad, as its stream sent them,
// replayed through the register escape while the board runs the victim's
// context: from a process with no context of its own (only the desktop's
// device context) every write is refused; from the attacker, the quad lands
// in the attacker's own window. The victim reads its picture unchanged
// after each.
TEST_P(HostileEscape, RegisterWritesDrawOnlyIntoTheSendersOwnWindow) {
  std::vector<EscWriteRegister> quad;
  attacker_->call([&](GlWindow &) {
    clearTo(0);
    glFinish();
    clearBoardRecords();
    fillRect(0, 0, kWidth, kHeight, kAttackerQuad);
    glFinish();
    for (const BoardAccess &a : boardLog())
      if (a.kind == BOARD_ACCESS_WRITE && a.source == BOARD_SOURCE_DMA)
        quad.push_back({a.address, a.value});
    clearTo(0);
    glFinish();
  });
  ASSERT_FALSE(quad.empty());
  const auto replay = [&](HDC dc) {
    int taken = 0;
    for (const EscWriteRegister &w : quad)
      taken += ExtEscape(dc, ESC_WRITE_REGISTER, sizeof w, reinterpret_cast<LPCSTR>(&w), 0, nullptr) == 1;
    return taken;
  };

  auto intruder = std::make_unique<SimProcess>(713);
  int taken = -1;
  ReadCheck check = victimFrameAround(*intruder, [&](GlWindow &) {
    HDC desktop = GetDC(nullptr);
    taken = replay(desktop);
    ReleaseDC(nullptr, desktop);
  });
  endSimProcesses({&intruder}, [](GlWindow &) {});
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(check.wrong, 0);
  EXPECT_EQ(check.attackerPixels, 0);

  check = victimFrameAround(*attacker_, [&](GlWindow &gl) { taken = replay(gl.dc); });
  EXPECT_GT(taken, 0);
  EXPECT_EQ(check.wrong, 0);
  EXPECT_EQ(check.attackerPixels, 0);
  attacker_->call([](GlWindow &) {
    uint8_t p[4] = {};
    glReadPixels(kUncoveredX, kUncoveredY, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], kAttackerQuad) << "the quad in the sender's window";
  });
}

// An attachment of the attacker's context through a device context that
// shows no window of the attacker's (the flag left clear, the desktop's,
// the victim's) is refused, and the attacker's drawing after it stays in
// its own window. A context left with no window would have drawn through
// the clip and origin the board last held, the victim's: the whole of the
// victim's picture read back in the attacker's colour.
TEST_P(HostileEscape, AnAttachmentOfNoWindowOfTheSendersOwnIsRefused) {
  HDC victimDc = nullptr;
  victim_->call([&](GlWindow &gl) { victimDc = gl.dc; });
  HDC desktop = GetDC(nullptr);
  const struct {
    const char *through;
    HDC dc; // null: the attacker's own
    uint32_t flags;
  } attachments[] = {{"its own device context, the flag clear", nullptr, 0},
                     {"the desktop's device context", desktop, OGLCMD_FLAG_WINDOW_OBJECT},
                     {"the victim's device context", victimDc, OGLCMD_FLAG_WINDOW_OBJECT}};
  for (const auto &a : attachments) {
    SCOPED_TRACE(a.through);
    int answer = -1;
    const ReadCheck check = victimFrameAround(*attacker_, [&](GlWindow &gl) {
      answer = sendHeader(a.dc ? a.dc : gl.dc, OGLCMD_ATTACH_WINDOW, a.flags, deviceContext(gl).kernelContext);
      fillRect(0, 0, kWidth, kHeight, kAttackerColour);
      glFinish();
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(check.wrong, 0);
    EXPECT_EQ(check.attackerPixels, 0);
  }
  ReleaseDC(nullptr, desktop);
}

// The attacker's context outliving its window: the quad it queued is sent
// afterwards through the desktop's device context. The board's clip and
// window origin are those the victim's drawing loaded last; the lock of a
// context without a window replaces them with a clip that passes nothing,
// so the quad lands nowhere.
TEST_P(HostileEscape, AContextWhoseWindowIsGoneDrawsNowhere) {
  OglCmdSubmitCommands submit{};
  attacker_->call([&](GlWindow &gl) {
    fillRect(0, 0, kWidth, kHeight, kAttackerColour);
    DsmPrivateContext &c = deviceContext(gl);
    ASSERT_GT(c.cmdWritePtr, c.cmdStart) << "the quad is queued";
    submit.header.subCommand = OGLCMD_SUBMIT_COMMANDS;
    submit.header.contextHandle = c.kernelContext;
    submit.start = reinterpret_cast<uintptr_t>(c.cmdStart);
    submit.byteCount = uint32_t(reinterpret_cast<uintptr_t>(c.cmdWritePtr) - reinterpret_cast<uintptr_t>(c.cmdStart));
    ASSERT_TRUE(DestroyWindow(gl.window));
    gl.window = nullptr;
  });
  int answer = -1;
  const ReadCheck check = victimFrameAround(*attacker_, [&](GlWindow &) {
    HDC desktop = GetDC(nullptr);
    answer = ExtEscape(desktop, OPENGL_CMD, sizeof submit, reinterpret_cast<LPCSTR>(&submit), 0, nullptr);
    ReleaseDC(nullptr, desktop);
  });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(check.wrong, 0);
  EXPECT_EQ(check.attackerPixels, 0);
}

// Every sub-command naming the victim's context, sent by the attacker
// between the victim's drawing and its read, through the attacker's device
// context and the victim's, is refused; the victim reads its picture. (The
// texture-memory rows act for the sender's process whatever the context.)
TEST_P(HostileEscape, RecordsNamingTheVictimsContextAreRefused) {
  uint32_t victimContext = 0;
  HDC victimDc = nullptr;
  victim_->call([&](GlWindow &gl) {
    victimContext = deviceContext(gl).kernelContext;
    victimDc = gl.dc;
  });
  ASSERT_NE(victimContext, 0u);
  std::vector<std::string> taken;
  const ReadCheck check = victimFrameAround(*attacker_, [&](GlWindow &gl) {
    for (uint32_t s = OGLCMD_FIRST; s <= OGLCMD_TEXTURE_INIT; ++s) {
      const OglCmdInfo *info = oglCmdInfo(s);
      if (!info || s == OGLCMD_TEXTURE_INIT)
        continue;
      std::vector<uint8_t> record(info->inBytes, 0);
      OglCmdHeader header{};
      header.subCommand = s;
      header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
      header.contextHandle = victimContext;
      std::memcpy(record.data(), &header, sizeof header);
      std::vector<uint8_t> output(std::max<uint32_t>(info->outBytes, 16));
      for (HDC dc : {gl.dc, victimDc})
        if (ExtEscape(dc, OPENGL_CMD, int(record.size()), reinterpret_cast<LPCSTR>(record.data()), int(output.size()),
                      reinterpret_cast<LPSTR>(output.data())) != 0)
          taken.push_back(info->name);
    }
    fillRect(0, 0, kWidth, kHeight, kAttackerColour);
    glFinish();
  });
  EXPECT_EQ(taken, std::vector<std::string>{});
  EXPECT_EQ(check.wrong, 0);
  EXPECT_EQ(check.attackerPixels, 0);
}

// Registers the drawing of a context leaves on the board: its fog colour,
// its current colour, and the window origin and first clip rectangle the
// lock loaded for its (scissored) window.
constexpr uint32_t kContextRegisters[] = {BOARD_REG_FOG_COLOUR, BOARD_REG_COLOUR_STATE, BOARD_REG_WINDOW_ORIGIN,
                                          BOARD_REG_STREAM_CLIP_RECTS, BOARD_REG_STREAM_CLIP_RECTS + 4};
// The words of the state snapshot that hold the current colour.
constexpr int kSnapshotColour = 3, kSnapshotColourWords = 4;

// A fogged quad in a colour, under a scissor box when one is given.
void drawFogged(const float fog[4], uint32_t colour, bool scissor) {
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogfv(GL_FOG_COLOR, fog);
  if (scissor) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(kQuadX0, kQuadY0, kQuadX1 - kQuadX0, kQuadY1 - kQuadY0);
  }
  fillRect(0, 0, kWidth, kHeight, colour);
  glDisable(GL_FOG);
  glFinish();
}

int readEscape(HDC dc, uint32_t offset, uint32_t *word) {
  return ExtEscape(dc, ESC_READ_REGISTER, sizeof offset, reinterpret_cast<LPCSTR>(&offset), sizeof *word,
                   reinterpret_cast<LPSTR>(word));
}
// A register-reading sub-command naming no context; its output word.
int readCommand(HDC dc, uint32_t subCommand, uint32_t value, uint32_t *word) {
  const OglCmdWord record{{subCommand, 0, 0, 0, 0}, value};
  OglCmdWord out{{0, 0, 0, 0, 0}, *word};
  const int answer =
      ExtEscape(dc, OPENGL_CMD, sizeof record, reinterpret_cast<LPCSTR>(&record), sizeof out, reinterpret_cast<LPSTR>(&out));
  *word = out.value;
  return answer;
}
int readSnapshot(HDC dc, uint32_t *words) {
  const OglCmdGetStateRegisters record{{OGLCMD_GET_STATE_REGISTERS, 0, 0, 0, 0}, reinterpret_cast<uintptr_t>(words)};
  return ExtEscape(dc, OPENGL_CMD, sizeof record, reinterpret_cast<LPCSTR>(&record), 0, nullptr);
}

// The victim draws fogged under a scissor box, and the attacker (fogged in
// a fog colour of its own) reads the registers the victim's drawing left on
// the board, through the register escape and the register-reading
// sub-commands naming no context, each right after the victim drew: every
// read gets the attacker's own value (what the board holds once its
// context is switched in), never the victim's. A process holding only the
// desktop's device context is refused every read, its output untouched;
// only the board's model word answers it.
TEST_P(HostileEscape, RegisterReadsGetOnlyTheSendersOwnContext) {
  const float victimFog[4] = {0.2f, 0.4f, 0.6f, 1.0f}, attackerFog[4] = {0.8f, 0.6f, 0.0f, 1.0f};
  attacker_->call([&](GlWindow &) { drawFogged(attackerFog, kAttackerColour, false); });
  std::vector<uint32_t> victimValues;
  const auto victimDraws = [&] {
    victim_->call([&](GlWindow &) { drawFogged(victimFog, kVictimQuad, true); });
    victimValues.clear();
    for (uint32_t r : kContextRegisters)
      victimValues.push_back(board_peek(board_, r));
  };
  victimDraws();
  const std::vector<uint32_t> victimDrew = victimValues;

  const struct {
    const char *route;
    bool snapshot;
    uint32_t subCommand; // 0: the register escape
  } routes[] = {{"ESC_READ_REGISTER", false, 0},
                {"OGLCMD_READ_REGISTER", false, OGLCMD_READ_REGISTER},
                {"OGLCMD_GET_STATE_REGISTERS", true, 0}};
  for (const auto &route : routes) {
    SCOPED_TRACE(route.route);
    if (route.snapshot) {
      victimDraws();
      uint32_t words[43];
      std::fill(std::begin(words), std::end(words), 0xEEEEEEEE);
      int answer = -1;
      attacker_->call([&](GlWindow &gl) { answer = readSnapshot(gl.dc, words); });
      EXPECT_EQ(answer, 1);
      for (int k = 0; k < kSnapshotColourWords; ++k)
        EXPECT_EQ(words[kSnapshotColour + k], board_peek(board_, BOARD_REG_COLOUR_STATE + 4 * k)) << k;
      continue;
    }
    for (size_t i = 0; i < std::size(kContextRegisters); ++i) {
      const uint32_t r = kContextRegisters[i];
      SCOPED_TRACE(testing::Message() << std::hex << r);
      victimDraws();
      uint32_t word = 0xEEEEEEEE;
      int answer = -1;
      attacker_->call([&](GlWindow &gl) {
        answer = route.subCommand ? readCommand(gl.dc, route.subCommand, r, &word) : readEscape(gl.dc, r, &word);
      });
      EXPECT_EQ(answer, 1);
      EXPECT_EQ(word, board_peek(board_, r)) << "the attacker's own value";
      // The fog colour, the origin and the clip differ between the two
      // contexts, so the read shows whose it was.
      if (r != BOARD_REG_COLOUR_STATE) {
        EXPECT_NE(word, victimValues[i]) << "the victim's value";
      }
    }
  }
  uint32_t polled = 0xEEEEEEEE;
  int answer = -1;
  victimDraws();
  attacker_->call([&](GlWindow &gl) { answer = readCommand(gl.dc, OGLCMD_QUERY_OCCLUSION, 2, &polled); });
  EXPECT_EQ(answer, 1);

  // The victim reads its own values back.
  victim_->call([&](GlWindow &gl) {
    for (size_t i = 0; i < std::size(kContextRegisters); ++i) {
      uint32_t word = 0;
      EXPECT_EQ(readEscape(gl.dc, kContextRegisters[i], &word), 1);
      EXPECT_EQ(word, victimDrew[i]) << std::hex << kContextRegisters[i];
    }
  });

  auto intruder = std::make_unique<SimProcess>(713);
  victimDraws();
  std::vector<std::string> taken;
  uint32_t model = 0;
  intruder->call([&](GlWindow &) {
    HDC desktop = GetDC(nullptr);
    for (uint32_t r : kContextRegisters) {
      uint32_t word = 0xEEEEEEEE;
      if (readEscape(desktop, r, &word) != 0 || word != 0xEEEEEEEE)
        taken.push_back("ESC_READ_REGISTER");
      if (readCommand(desktop, OGLCMD_READ_REGISTER, r, &word) != 0 || word != 0xEEEEEEEE)
        taken.push_back("OGLCMD_READ_REGISTER");
    }
    uint32_t words[43];
    std::fill(std::begin(words), std::end(words), 0xEEEEEEEE);
    if (readSnapshot(desktop, words) != 0 || words[kSnapshotColour] != 0xEEEEEEEE)
      taken.push_back("OGLCMD_GET_STATE_REGISTERS");
    uint32_t word = 0xEEEEEEEE;
    if (readCommand(desktop, OGLCMD_QUERY_OCCLUSION, 2, &word) != 0 || word != 0xEEEEEEEE)
      taken.push_back("OGLCMD_QUERY_OCCLUSION");
    EXPECT_EQ(readEscape(desktop, 0, &model), 1);
    ReleaseDC(nullptr, desktop);
  });
  endSimProcesses({&intruder}, [](GlWindow &) {});
  EXPECT_EQ(taken, std::vector<std::string>{});
  EXPECT_EQ(model, uint32_t(BOARD_ID_WORD_FOUR_CHIP));
}

INSTANTIATE_TEST_SUITE_P(Configs, HostileEscape,
                         ::testing::ValuesIn(bothModesAt32And8Bits()), stackConfigName);

} // namespace hostile_escape
