// Generated OpenGL programs played with one driver setting changed against
// the same programs in the default configuration of the same mode: each
// setting that picks another drawing path (texture chip switches, filters,
// begin words, buffer sizes, download and read-back paths, pixel-format
// descriptions) may change only what its reader documents, and each row
// says how its comparison allows exactly that. Settings are written to the
// per-user key the drivers read before each window and context is made, and
// removed after, so both plays share one booted stack. LARK_FUZZ_SEEDS=N
// plays N seeds a row, LARK_FUZZ_FIRST=K starts at seed K,
// LARK_FUZZ_MODE=direct or pipeline plays one mode; a failing seed prints
// the command that replays it and the program cut down to the difference.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_stack.h"
#include "fuzz_compare.h"
#include "fuzz_generator.h"
#include "ogl_env.h"
#include "reference_gl.h"

#ifndef LARK_SETTINGS_FUZZ_DEFAULT_SEEDS
#define LARK_SETTINGS_FUZZ_DEFAULT_SEEDS 3
#endif

namespace settings_fuzz_test {
namespace {

using namespace fuzz;

constexpr unsigned kDefaultSeeds = LARK_SETTINGS_FUZZ_DEFAULT_SEEDS;
constexpr unsigned kDefaultFirst = 1;
constexpr float kAlphaStep = 1.0f / 255;
// Seeds enough that some program of every row is compared.
constexpr unsigned kLeastSeedsToCompare = 3;

// What a setting may change in a program's results.
enum class Allows {
  // Nothing: the same pixels, errors and answers at the comparison's
  // rounding (the setting sizes buffers, picks a download path, describes
  // formats the device module lowers again, or claims what the board has).
  Nothing,
  // Another drawing path, which GL lets differ from the first only where
  // primitives' edges fall: compared away from the reference's edge mask.
  EdgeLatitude,
};

// What the default configuration plays in place of the program, so that it
// draws what the setting is documented to draw.
enum class DefaultPlays {
  Program,
  // The begin word of GL_QUAD_STRIP is the triangle strip's: every quad
  // strip the device module begins (device-direct mode, while rendering) is
  // drawn as a triangle strip of the same vertices.
  QuadStripsAsTriangleStrips,
  // The texture unit filters every chip texture from level 0 with
  // GL_LINEAR minification and magnification.
  LinearFilters,
  // The client driver's pipeline draws in either mode.
  PipelineMode,
  // Device-direct mode applies no texture: the texture targets are never
  // enabled.
  NoTexturesInDirectMode,
};

struct Value {
  const char *key, *text;
};

struct SettingRow {
  const char *name;
  std::vector<Value> values;
  bool textureChip = true;
  int bitsPerPixel = 32;
  Allows allows = Allows::Nothing;
  // The setting moves textured drawing to the device module's software
  // texturing, which takes colours and fog linearly in window coordinates:
  // the programs keep within what that path draws as GL does.
  bool softwareTextured = false;
  // Colour channels (bit c for channel c) the setting is documented to
  // paint over: left out of the window and of colour answers.
  unsigned paintedChannels = 0;
  DefaultPlays defaultPlays = DefaultPlays::Program;
  // Programs whose listing holds this text are left out: what the setting
  // changes there no substitute of the default configuration reproduces.
  const char *leftOutWhenListed = nullptr;
  // The kernel module reads the setting only when it is loaded: the stack
  // boots again with it after the default configuration's plays.
  bool readAtBoot = false;
  // A row of the client driver's environment table set to "1" instead
  // (OGL_ENV_...), or -1.
  int environmentRow = -1;
};

void PrintTo(const SettingRow &row, std::ostream *out) { *out << row.name; }
std::string rowName(const ::testing::TestParamInfo<SettingRow> &info) { return info.param.name; }

constexpr unsigned kGreen = 1u << 1, kEveryChannel = 0x7;

const Value kEveryVpcTwo[] = {
    {"VTOGL_CORVANTEMP_VPC_POINTS", "2"},     {"VTOGL_CORVANTEMP_VPC_LINES", "2"},
    {"VTOGL_CORVANTEMP_VPC_LINE_LOOP", "2"},  {"VTOGL_CORVANTEMP_VPC_LINE_STRIP", "2"},
    {"VTOGL_CORVANTEMP_VPC_TRIANGLES", "2"},  {"VTOGL_CORVANTEMP_VPC_TRI_STRIP", "2"},
    {"VTOGL_CORVANTEMP_VPC_TRI_FAN", "2"},    {"VTOGL_CORVANTEMP_VPC_QUADS", "2"},
    {"VTOGL_CORVANTEMP_VPC_QUAD_STRIP", "2"}, {"VTOGL_CORVANTEMP_VPC_POLYGON", "2"},
    {"VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_POINTS", "2"},     {"VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_LINES", "2"},
    {"VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_LINE_LOOP", "2"},  {"VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_LINE_STRIP", "2"},
    {"VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_TRIANGLES", "2"},  {"VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_TRI_STRIP", "2"},
    {"VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_TRI_FAN", "2"},    {"VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_QUADS", "2"},
    {"VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_QUAD_STRIP", "2"}, {"VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_POLYGON", "2"},
};

// The names of the rows played at 8 bits, kept for the rows' lifetime.
std::deque<std::string> &eightBitNames() {
  static std::deque<std::string> names;
  return names;
}

// Every setting the device module and the kernel module read that changes
// a drawing path, each against the default configuration of its board.
std::vector<SettingRow> settingRows() {
  std::vector<SettingRow> rows = {
      // The texture chip switches: textured drawing moves to software
      // texturing (the capability bit cleared), or nothing changes (the
      // bit claimed where it is set already, or where no chip draws).
      {.name = "TextureHardwarePresentFalse", .values = {{"TextureHardwarePresent", "FALSE"}},
       .allows = Allows::EdgeLatitude, .softwareTextured = true},
      {.name = "TextureHardwarePresentFalse_NoTextureChip", .values = {{"TextureHardwarePresent", "FALSE"}},
       .textureChip = false, .softwareTextured = true},
      {.name = "DisableBelwin", .values = {{"CORVAN_DISABLE_BELWIN", "TRUE"}}, .allows = Allows::EdgeLatitude,
       .softwareTextured = true},
      {.name = "DisableTextureMapHw", .values = {}, .allows = Allows::EdgeLatitude, .softwareTextured = true,
       .environmentRow = OGL_ENV_VTOGLINT_DSM_DISABLE_TEXTURE_MAP_HW},
      {.name = "IgnoreTexture", .values = {{"IgnoreTexture", "TRUE"}}},
      // Claimed where no chip draws, the texture hardware is a no-op
      // ("NOOP Texture Mapping"): the geometry processor's textured
      // primitives are drawn without their texture, while the client
      // driver's pipeline still textures in software.
      {.name = "IgnoreTexture_NoTextureChip", .values = {{"IgnoreTexture", "TRUE"}}, .textureChip = false,
       .softwareTextured = true, .defaultPlays = DefaultPlays::NoTexturesInDirectMode},
      // The texture unit's level-0 bilinear filter is GL_LINEAR only where
      // no mipmap filter is set: a mipmapped texture is filtered from other
      // levels, and an incomplete one (a mipmap filter over one level)
      // leaves GL's texturing off, which GL_LINEAR would turn back on.
      {.name = "ForceBilinear", .values = {{"FORCE_BILINEAR", "TRUE"}}, .defaultPlays = DefaultPlays::LinearFilters,
       .leftOutWhenListed = "MIPMAP"},
      {.name = "NoTextureReadback", .values = {{"NoTextureReadback", "TRUE"}}},
      {.name = "FasterDownload", .values = {{"FasterDownload", "TRUE"}}},
      {.name = "SeparateSpecular", .values = {{"VTOGL_LMQX_SEPARATE_SPECULAR_GA", "TRUE"}}},
      // 64 is the largest image the programs define (their proxies): below
      // the limit nothing changes.
      {.name = "MaxTextureSize64", .values = {{"MaxTextureSize", "64"}}},
      // The geometry processor's begin words, constant colour and batching.
      {.name = "QuadStripAsTriStrip", .values = {{"QUAD_STRIP_AS_TRI_STRIP", "TRUE"}},
       .defaultPlays = DefaultPlays::QuadStripsAsTriangleStrips},
      // Without the geometry accelerator's capability the client driver
      // transforms, lights and clips itself: pipeline mode's path.
      {.name = "DisableGa", .values = {{"VTOGLINT_DISABLE_GA", "TRUE"}}, .defaultPlays = DefaultPlays::PipelineMode},
      {.name = "LmqxDisableConstColor", .values = {{"VTOGL_LMQX_DISABLE_CONST_COLOR", "TRUE"}}},
      {.name = "DisableConstColor", .values = {{"DisableConstColor", "TRUE"}}},
      {.name = "EveryVpcTwo", .values = {std::begin(kEveryVpcTwo), std::end(kEveryVpcTwo)}},
      {.name = "CdBufferSize4096", .values = {{"CdBufferSize", "4096"}}},
      // The debugging displays paint what they show: device-coordinate
      // primitives (every one of pipeline mode, the driver's clipped ones in
      // device-direct mode) in a constant colour of their own.
      {.name = "ShowDcPrims", .values = {{"VTOGLINT_LMQX_SHOW_DC_PRIMS", "TRUE"}}, .paintedChannels = kEveryChannel},
      // Span primitives are the software rasterizers' (textured drawing
      // without the chip): the chip's board draws none.
      {.name = "ShowSpanPrims", .values = {{"VTOGLINT_LMQX_SHOW_SPAN_PRIMS", "TRUE"}}},
      {.name = "ShowSpanPrims_NoTextureChip", .values = {{"VTOGLINT_LMQX_SHOW_SPAN_PRIMS", "TRUE"}},
       .textureChip = false, .paintedChannels = kGreen},
      // The kernel module's pixel formats and swaps.
      {.name = "SoftImageOverlay", .values = {{"SoftImageOverlay", "TRUE"}}},
      {.name = "PixelFormatAlpha", .values = {{"PixelFormatAlpha", "TRUE"}}},
      {.name = "PixelFormatDepth32", .values = {{"PixelFormatDepth32", "TRUE"}}},
      {.name = "FastBufferSwaps", .values = {{"FastBufferSwaps", "TRUE"}}},
      {.name = "ColorIndexAcceleration_8Bits", .values = {{"ColorIndexAcceleration", "TRUE"}}, .bitsPerPixel = 8},
      // Read when the kernel module is loaded: texel downloads without DMA,
      // the texture loader's time-outs, two chips programmed.
      {.name = "TextureDmaOff", .values = {{"TM_DMA", "FALSE"}}, .readAtBoot = true},
      {.name = "DoTimeout", .values = {{"DO_TIMEOUT", "TRUE"}}, .readAtBoot = true},
      {.name = "TwoChips", .values = {{"NUM_TOVRICK", "1"}}, .readAtBoot = true},
  };
  // At 8 bits the paths that differ there: 3-3-2 software spans, texel
  // formats and copies from the frame buffer.
  for (const char *name : {"DisableBelwin", "ForceBilinear", "FasterDownload", "QuadStripAsTriStrip", "DisableGa",
                           "CdBufferSize4096", "ShowSpanPrims_NoTextureChip"})
    for (const SettingRow &row : std::vector<SettingRow>(rows))
      if (std::string(row.name) == name && row.bitsPerPixel == 32) {
        SettingRow eight = row;
        eight.bitsPerPixel = 8;
        eightBitNames().push_back(std::string(row.name) + "_8Bits");
        eight.name = eightBitNames().back().c_str();
        rows.push_back(eight);
      }
  return rows;
}

enum class Mode { Direct, Pipeline };
const char *modeName(Mode mode) { return mode == Mode::Direct ? "direct" : "pipeline"; }

// The stack's entry points the default configuration's substitutes call.
const GlTable *stackCalls = nullptr;

GLenum asTheBoardBegins(GLenum mode) {
  if (mode != GL_QUAD_STRIP) return mode;
  GLint renderMode = GL_RENDER;
  stackCalls->glGetIntegerv(GL_RENDER_MODE, &renderMode);
  return renderMode == GL_RENDER ? GL_TRIANGLE_STRIP : mode;
}
void beginAsTriangleStrip(GLenum mode) { stackCalls->glBegin(asTheBoardBegins(mode)); }
void drawArraysAsTriangleStrip(GLenum mode, GLint first, GLsizei count) {
  stackCalls->glDrawArrays(asTheBoardBegins(mode), first, count);
}
void drawElementsAsTriangleStrip(GLenum mode, GLsizei count, GLenum type, const GLvoid *indices) {
  stackCalls->glDrawElements(asTheBoardBegins(mode), count, type, indices);
}

bool isFilter(GLenum pname) { return pname == GL_TEXTURE_MIN_FILTER || pname == GL_TEXTURE_MAG_FILTER; }
void texParameteriLinear(GLenum target, GLenum pname, GLint param) {
  stackCalls->glTexParameteri(target, pname, isFilter(pname) ? GLint(GL_LINEAR) : param);
}
void texParameterfLinear(GLenum target, GLenum pname, GLfloat param) {
  stackCalls->glTexParameterf(target, pname, isFilter(pname) ? GLfloat(GL_LINEAR) : param);
}

bool isTextureTarget(GLenum cap) { return cap == GL_TEXTURE_1D || cap == GL_TEXTURE_2D || cap == GL_TEXTURE_3D; }
void enableButTextures(GLenum cap) {
  if (!isTextureTarget(cap)) stackCalls->glEnable(cap);
}

// The stack's table with the row's substitutes.
GlTable defaultTable(DefaultPlays plays, Mode mode) {
  stackCalls = &stackTable();
  GlTable table = stackTable();
  if (plays == DefaultPlays::QuadStripsAsTriangleStrips && mode == Mode::Direct) {
    table.glBegin = beginAsTriangleStrip;
    table.glDrawArrays = drawArraysAsTriangleStrip;
    table.glDrawElements = drawElementsAsTriangleStrip;
  }
  if (plays == DefaultPlays::NoTexturesInDirectMode && mode == Mode::Direct) table.glEnable = enableButTextures;
  if (plays == DefaultPlays::LinearFilters) {
    table.glTexParameteri = texParameteriLinear;
    table.glTexParameterf = texParameterfLinear;
  }
  return table;
}

// Zeroes the painted channels of a frame's window and colour answers.
void leaveOutChannels(unsigned channels, Frame *frame) {
  if (!channels) return;
  for (size_t i = 0; i < frame->colour.size(); ++i)
    if (channels & (1u << (i % 3))) frame->colour[i] = 0;
  for (Answer &answer : frame->playback.answers) {
    if (answer.kind != AnswerKind::Colour) continue;
    const size_t perPixel = size_t(std::max(answer.channels, 1));
    for (size_t v = 0; v < answer.values.size(); ++v)
      if (channels & (1u << (answer.firstChannel + int(v % perPixel)))) answer.values[v] = 0;
  }
}

class SettingsFuzz : public E2eStack, public ::testing::WithParamInterface<SettingRow> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, GetParam().bitsPerPixel));
    if (bootWithSetting_) {
      for (const Value &value : GetParam().values) ASSERT_TRUE(registry_->setDriverSetting(value.key, value.text));
    }
  }
  void SetUp() override {
    E2eStack::SetUp();
    ASSERT_EQ(pdev()->bitsPerPixel, uint32_t(GetParam().bitsPerPixel));
    GlWindow window;
    std::string error;
    ASSERT_TRUE(openGlWindow(&window, 100, 80, kWindowWidth, kWindowHeight, &error)) << error;
    stackTable().glGetIntegerv(GL_DEPTH_BITS, &target_.depthBits);
    stackTable().glGetIntegerv(GL_STENCIL_BITS, &target_.stencilBits);
    closeGlWindow(&window);
    target_.threeThreeTwo = GetParam().bitsPerPixel == 8;
    if (GetParam().allows == Allows::EdgeLatitude) {
      ASSERT_TRUE(ReferenceGl::open(kWindowWidth, kWindowHeight, &error)) << error;
    }
  }

  void TearDown() override {
    // A play a failure cut short leaves no environment row to later tests.
    if (GetParam().environmentRow >= 0) setDriverEnvironment(GetParam().environmentRow, nullptr);
    E2eStack::TearDown();
  }

  GeneratorOptions options() const {
    return {.screenLinearTextured = GetParam().softwareTextured || !GetParam().textureChip};
  }

  // The program on a window and context made for it in mode: with the
  // row's settings written first (and removed after), or in the default
  // configuration through the row's substitutes.
  Frame play(const Program &program, Mode mode, bool withSetting) {
    const SettingRow &row = GetParam();
    const bool writes = withSetting && !row.readAtBoot;
    if (writes) {
      for (const Value &value : row.values) EXPECT_TRUE(registry_->setDriverSetting(value.key, value.text));
    }
    forcePipeline(mode == Mode::Pipeline || (!withSetting && row.defaultPlays == DefaultPlays::PipelineMode));
    if (withSetting && row.environmentRow >= 0) setDriverEnvironment(row.environmentRow, "1");
    GlWindow window;
    std::string error;
    EXPECT_TRUE(openGlWindow(&window, 100, 80, kWindowWidth, kWindowHeight, &error)) << error;
    const GlTable table = withSetting ? stackTable() : defaultTable(row.defaultPlays, mode);
    Frame frame = render(program, table, false);
    closeGlWindow(&window);
    if (row.environmentRow >= 0) setDriverEnvironment(row.environmentRow, nullptr);
    if (writes) {
      for (const Value &value : row.values) EXPECT_TRUE(registry_->removeDriverSetting(value.key));
    }
    leaveOutChannels(row.paintedChannels, &frame);
    return frame;
  }

  // Mesa's plays of the program for the edge mask.
  ReferenceFrames referenceFrames(const Program &program) {
    ReferenceFrames frames;
    std::string error;
    auto mesaPlay = [&](float x, float y, float alpha) {
      auto mesa = ReferenceGl::open(kWindowWidth, kWindowHeight, &error);
      return render(program, mesa->table(), true, x, y, alpha, target_.threeThreeTwo);
    };
    frames.frame = mesaPlay(0, 0, 0);
    for (const Shift &shift : kEdgeShifts) frames.shifted.push_back(mesaPlay(shift.x, shift.y, 0));
    for (const Shift &shift : kWideShifts) frames.shiftedWide.push_back(mesaPlay(shift.x, shift.y, 0));
    if (program.traits.alphaFunc)
      for (float step : {kAlphaStep, -kAlphaStep}) frames.alphaShifted.push_back(mesaPlay(0, 0, step));
    return frames;
  }

  // The setting's play against the default configuration's; under the
  // edge mask (played only when something differs) where the row allows it.
  std::vector<std::string> differences(const Program &program, Mode mode) {
    const Frame usual = play(program, mode, false);
    const Frame set = play(program, mode, true);
    ReferenceFrames plain;
    plain.frame = usual;
    std::vector<std::string> found = compare(program, set, usual, plain, target_, true);
    if (found.empty() || GetParam().allows != Allows::EdgeLatitude) return found;
    return compare(program, set, usual, referenceFrames(program), target_, true);
  }

  void report(uint32_t seed, Mode mode, const std::vector<std::string> &found) {
    Program program = generateProgram(seed, options());
    const std::string first = differenceKey(found.front());
    cutDown(&program, [&](const Program &p) {
      for (const std::string &line : differences(p, mode))
        if (differenceKey(line) == first) return true;
      return false;
    });
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::ostringstream o;
    o << "seed " << seed << ", " << modeName(mode) << ", " << GetParam().name
      << " against the default configuration:\n";
    for (const std::string &line : found) o << "  " << line << "\n";
    o << "replay alone:\n  LARK_FUZZ_FIRST=" << seed << " LARK_FUZZ_SEEDS=1 LARK_FUZZ_MODE=" << modeName(mode) << " "
      << selfPath() << " --gtest_filter='" << test->test_suite_name() << "." << test->name() << "'\n";
    o << "cut-down program:\n" << listing(program);
    o << "the cut-down program's differences:\n";
    for (const std::string &line : differences(program, mode)) o << "  " << line << "\n";
    ADD_FAILURE() << o.str();
  }

  void runSeed(uint32_t seed) {
    const Program program = generateProgram(seed, options());
    const char *leftOut = GetParam().leftOutWhenListed;
    if (leftOut && listing(program).find(leftOut) != std::string::npos) return;
    ++compared_;
    for (Mode mode : modes()) {
      const std::vector<std::string> found = differences(program, mode);
      if (!found.empty()) report(seed, mode, found);
    }
  }

  // A setting read at boot: the default configuration's frames of every
  // seed from this boot, the setting's from a second one. A difference is
  // reported whole: a cut-down would need both boots for every try.
  void runSeedsAcrossBoots(unsigned first, unsigned seeds) {
    struct Played {
      uint32_t seed;
      Mode mode;
      Frame usual;
    };
    std::vector<Played> plays;
    for (uint32_t seed = first; seed < first + seeds; ++seed)
      for (Mode mode : modes()) plays.push_back({seed, mode, play(generateProgram(seed, options()), mode, false)});
    TearDown();
    bootWithSetting_ = true;
    SetUp();
    if (HasFatalFailure()) return;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    for (const Played &p : plays) {
      const Program program = generateProgram(p.seed, options());
      ReferenceFrames plain;
      plain.frame = p.usual;
      const std::vector<std::string> found = compare(program, play(program, p.mode, true), p.usual, plain, target_, true);
      ++compared_;
      if (found.empty()) continue;
      std::ostringstream o;
      o << "seed " << p.seed << ", " << modeName(p.mode) << ", " << GetParam().name
        << " against the default configuration:\n";
      for (const std::string &line : found) o << "  " << line << "\n";
      o << "replay alone:\n  LARK_FUZZ_FIRST=" << p.seed << " LARK_FUZZ_SEEDS=1 LARK_FUZZ_MODE=" << modeName(p.mode)
        << " " << selfPath() << " --gtest_filter='" << test->test_suite_name() << "." << test->name() << "'\n";
      ADD_FAILURE() << o.str();
    }
  }

  // The modes LARK_FUZZ_MODE leaves.
  static std::vector<Mode> modes() {
    const std::string only = std::getenv("LARK_FUZZ_MODE") ? std::getenv("LARK_FUZZ_MODE") : "";
    std::vector<Mode> out;
    for (Mode mode : {Mode::Direct, Mode::Pipeline})
      if (only.empty() || only == modeName(mode)) out.push_back(mode);
    return out;
  }

  Target target_;
  unsigned compared_ = 0;
  bool bootWithSetting_ = false;
};

TEST_P(SettingsFuzz, SeedsMatchTheDefaultConfiguration) {
  const unsigned seeds = environmentNumber("LARK_FUZZ_SEEDS", kDefaultSeeds);
  const unsigned first = environmentNumber("LARK_FUZZ_FIRST", kDefaultFirst);
  if (GetParam().readAtBoot) runSeedsAcrossBoots(first, seeds);
  for (unsigned i = 0; i < seeds && !GetParam().readAtBoot; ++i) {
    runSeed(first + i);
    if (HasFatalFailure()) return;
  }
  // A row whose rule leaves out every program compares nothing.
  if (seeds >= kLeastSeedsToCompare) {
    EXPECT_GT(compared_, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsFuzz, ::testing::ValuesIn(settingRows()), rowName);

// The quad-strip row's substitute draws what the setting draws: in
// device-direct mode a flat quad strip becomes the triangle strip of its
// vertices (its first triangle in the third vertex's colour, not the
// fourth's); pipeline mode's quads do not take the begin word.
class QuadStripSetting : public E2eStack, public ::testing::WithParamInterface<bool> {
protected:
  using Pixels = std::array<std::array<int, 3>, 2>;
  // A flat strip of four vertices of four colours; the pixels inside its
  // first and its second triangle.
  Pixels draw(bool setting, GLenum mode) {
    if (setting) {
      EXPECT_TRUE(registry_->setDriverSetting("QUAD_STRIP_AS_TRI_STRIP", "TRUE"));
    }
    forcePipeline(GetParam());
    GlWindow window;
    std::string error;
    EXPECT_TRUE(openGlWindow(&window, 100, 80, kWindowWidth, kWindowHeight, &error)) << error;
    glViewport(0, 0, kWindowWidth, kWindowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWindowWidth, 0, kWindowHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DITHER);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glShadeModel(GL_FLAT);
    glBegin(mode);
    glColor3f(1, 0, 0), glVertex2i(4, 4);
    glColor3f(0, 1, 0), glVertex2i(4, 28);
    glColor3f(0, 0, 1), glVertex2i(36, 4);
    glColor3f(1, 1, 1), glVertex2i(36, 28);
    glEnd();
    Pixels out{};
    const int at[2][2] = {{8, 10}, {32, 24}};
    for (int i = 0; i < 2; ++i) {
      GLubyte p[3] = {};
      glReadPixels(at[i][0], at[i][1], 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
      out[size_t(i)] = {p[0], p[1], p[2]};
    }
    closeGlWindow(&window);
    if (setting) {
      EXPECT_TRUE(registry_->removeDriverSetting("QUAD_STRIP_AS_TRI_STRIP"));
    }
    return out;
  }
};

TEST_P(QuadStripSetting, DrawsWhatTheSubstituteDraws) {
  const bool pipeline = GetParam();
  const Pixels set = draw(true, GL_QUAD_STRIP);
  const Pixels quads = draw(false, GL_QUAD_STRIP);
  EXPECT_EQ(set, draw(false, pipeline ? GL_QUAD_STRIP : GL_TRIANGLE_STRIP));
  if (!pipeline) {
    EXPECT_NE(set, quads);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, QuadStripSetting, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Pipeline" : "DeviceDirect");
                         });

} // namespace
} // namespace settings_fuzz_test
