// Texturing and fog of the software draw-pixels pass, through real escapes:
// the texel of the raster position applied to every source pixel by the
// texture environment (on a board that leaves texturing to software), fog
// of colour-index drawing, the texture-memory manager's own copy of a
// texture preferred to the client's storage, and texture and fog records
// no client driver would send.
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "dsm_selection_flags.h"
#include "texel_formats.h"
#include "engine/eng.h"
#include "kpix_pass.h"

namespace {

// Texel (i, j, k) of the test textures: every texel a different colour.
std::array<uint8_t, 4> texelAt(int i, int j, int k) {
  return {uint8_t(40 + 90 * i), uint8_t(30 + 60 * j + 100 * k), uint8_t(200 - 50 * i), 255};
}
uint32_t rgbOf(const std::array<uint8_t, 4> &t) { return uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2]; }

// A level-0 texture with its framed RGBA storage, as the client driver keeps it.
struct ClientTexture {
  OglTextureObject object{};
  std::vector<uint8_t> storage;
  ClientTexture(uint32_t target, int w, int h, int d) {
    const int rows = target == OGL_TARGET_1D ? 3 : h + 2, slices = target == OGL_TARGET_3D ? d + 2 : 1;
    storage.assign(size_t(w + 2) * rows * slices * 4, 0);
    object.target = target;
    width_ = w, rows_ = rows;
    for (int k = 0; k < (target == OGL_TARGET_3D ? d : 1); ++k)
      for (int j = 0; j < (target == OGL_TARGET_1D ? 1 : h); ++j)
        for (int i = 0; i < w; ++i)
          put(i, j, k, texelAt(i, j, k));
    object.deviceTexture = -1;
    object.levelCount = 1;
    OglTextureLevel &l = object.levels[0];
    l.data = storage.data();
    l.texelFormat = DSM_TEXEL_RGBA8;
    l.layout = 4;
    l.width = uint16_t(w), l.height = uint16_t(h), l.depth = uint16_t(d);
  }
  void put(int i, int j, int k, const std::array<uint8_t, 4> &t) {
    const size_t at = ((size_t(k + (object.target == OGL_TARGET_3D ? 1 : 0)) * rows_ + (j + 1)) * (width_ + 2) + (i + 1)) * 4;
    std::memcpy(&storage[at], t.data(), 4);
  }
  int width_ = 0, rows_ = 0;
};

class KpixFragment : public KpixPass {
protected:
  // RGBA drawing on a board that leaves texturing to software, the texture
  // bound to its target, nearest filters and REPEAT wraps.
  void startTextured(ClientTexture &texture, uint32_t envMode, float s, float t = 0.0f, float r = 0.0f) {
    startPass();
    const uint32_t target = texture.object.target;
    priv_->bfdFront = BFD_NO_HW_TEXTURE;
    priv_->remf = target == OGL_TARGET_1D ? REMF_TEXTURE_1D : target == OGL_TARGET_2D ? REMF_TEXTURE_2D : REMF_TEXTURE_3D;
    ogl_->boundTextures[target] = &texture.object;
    OglTextureParams &p = ogl_->texture.textureParams[target];
    p.textureWrapS = p.textureWrapT = p.textureWrapR = GL_REPEAT;
    p.textureMinFilter = p.textureMagFilter = GL_NEAREST;
    ogl_->texture.textureEnvMode = envMode;
    ogl_->current.currentRasterTextureCoords[0] = s;
    ogl_->current.currentRasterTextureCoords[1] = t;
    ogl_->current.currentRasterTextureCoords[2] = r;
    ogl_->current.currentRasterTextureCoords[3] = 1.0f;
  }
  // Every window pixel of a 3 x 2 image drawn at (4, 6) with zoom 2: each
  // source pixel's 2 x 2 block gets want(source colour).
  void expectBlocks(const std::function<uint32_t(uint32_t)> &want, const char *what) {
    ogl_->pixelMode.zoomX = ogl_->pixelMode.zoomY = 2.0f;
    std::vector<uint8_t> pixels = image(3, 2);
    ASSERT_EQ(pass(pixels, 3, 2, 4.0f, 6.0f), 1);
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
          EXPECT_EQ(pixel(4 + 2 * i + b % 2, 6 + 2 * j + b / 2), want(colour(i, j)))
              << what << ": source " << i << "," << j << " block pixel " << b;
  }
};

uint32_t unchanged(uint32_t c) { return c; }

TEST_F(KpixFragment, TheRasterPositionsTexelReplacesEveryPixelInEachDimension) {
  const struct {
    uint32_t target;
    int w, h, d;
    float s, t, r;
    int i, j, k; // the texel those coordinates select
  } cases[] = {
      {OGL_TARGET_1D, 4, 1, 1, 0.6f, 0.0f, 0.0f, 2, 0, 0},
      {OGL_TARGET_2D, 2, 2, 1, 0.75f, 0.25f, 0.0f, 1, 0, 0},
      {OGL_TARGET_2D, 2, 2, 1, -0.25f, 1.75f, 0.0f, 1, 1, 0}, // REPEAT
      {OGL_TARGET_3D, 2, 2, 2, 0.25f, 0.75f, 0.75f, 0, 1, 1},
  };
  for (const auto &c : cases) {
    ClientTexture texture(c.target, c.w, c.h, c.d);
    startTextured(texture, GL_REPLACE, c.s, c.t, c.r);
    const uint32_t texel = rgbOf(texelAt(c.i, c.j, c.k));
    expectBlocks([&](uint32_t) { return texel; }, "replace");
    restart();
  }
}

TEST_F(KpixFragment, ModulateScalesEachSourcePixelByTheTexel) {
  ClientTexture texture(OGL_TARGET_2D, 2, 2, 1);
  texture.put(0, 0, 0, {128, 255, 64, 255});
  startTextured(texture, GL_MODULATE, 0.25f, 0.25f);
  expectBlocks(
      [](uint32_t c) {
        const float t[3] = {128 / 255.0f, 1.0f, 64 / 255.0f};
        uint32_t out = 0;
        for (int k = 0; k < 3; ++k)
          out |= uint32_t(float((c >> (16 - 8 * k)) & 0xFF) * t[k] + 0.5f) << (16 - 8 * k);
        return out;
      },
      "modulate");
}

TEST_F(KpixFragment, TheBoardsOwnTexturingAndStencilImagesLeaveColoursAlone) {
  ClientTexture texture(OGL_TARGET_2D, 2, 2, 1);
  startTextured(texture, GL_REPLACE, 0.75f, 0.25f);
  priv_->bfdFront = 0; // the board textures the pixels itself
  expectBlocks(unchanged, "board texturing");
  restart();
  // A stencil image is neither textured nor fogged, and REMF stays.
  startTextured(texture, GL_REPLACE, 0.75f, 0.25f);
  priv_->remf |= REMF_FOG;
  const uint32_t remf = priv_->remf;
  std::vector<uint8_t> stencil = {5, 6};
  GuardedBuffer out(8, 0);
  source_ = DsmPixelBuffer{stencil.data(), 2, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1, 0, 0, 0};
  destination_ = DsmPixelBuffer{out.data(), 2, 1, GL_COLOR_INDEX, GL_UNSIGNED_INT, 4, 8, 0, 0};
  priv_->fragment.stencilMax = 0xFF;
  auto rec = header<OglCmdDrawPixels>(OGLCMD_DRAW_PIXELS);
  rec.header.flags = 0;
  rec.source = reinterpret_cast<uintptr_t>(&source_);
  rec.destination = reinterpret_cast<uintptr_t>(&destination_);
  ASSERT_EQ(command(rec), 1);
  uint32_t words[2];
  std::memcpy(words, out.data(), sizeof words);
  EXPECT_EQ(words[0], 5u);
  EXPECT_EQ(words[1], 6u);
  EXPECT_EQ(priv_->remf, remf);
}

// Records no client driver sends: the pass draws the untextured colours
// and reads nothing outside what the records really hold.
TEST_F(KpixFragment, HostileTextureRecordsLeaveThePixelsUntextured) {
  GuardedBuffer shortStorage(16 * 4 - 1); // one byte short of the framed 2 x 2 level
  GuardedBuffer shortObject(sizeof(OglTextureObject) - 8);
  const struct {
    const char *name;
    std::function<void(ClientTexture &, OglContext &)> spoil;
  } cases[] = {
      {"storage short of the framed level",
       [&](ClientTexture &t, OglContext &) { t.object.levels[0].data = shortStorage.data(); }},
      {"object record at a guard page",
       [&](ClientTexture &t, OglContext &o) {
         std::memcpy(shortObject.data(), &t.object, shortObject.size());
         o.boundTextures[OGL_TARGET_2D] = reinterpret_cast<OglTextureObject *>(shortObject.data());
       }},
      {"no storage", [](ClientTexture &t, OglContext &) { t.object.levels[0].data = nullptr; }},
      {"width 0", [](ClientTexture &t, OglContext &) { t.object.levels[0].width = 0; }},
      {"width beyond the texture unit", [](ClientTexture &t, OglContext &) { t.object.levels[0].width = 40000; }},
      {"unknown texel format", [](ClientTexture &t, OglContext &) { t.object.levels[0].texelFormat = 0xF; }},
      {"no texel format", [](ClientTexture &t, OglContext &) { t.object.levels[0].texelFormat = 0; }},
      {"no bound texture", [](ClientTexture &, OglContext &o) { o.boundTextures[OGL_TARGET_2D] = nullptr; }},
  };
  for (const auto &c : cases) {
    ClientTexture texture(OGL_TARGET_2D, 2, 2, 1);
    startTextured(texture, GL_REPLACE, 0.75f, 0.25f);
    c.spoil(texture, *ogl_);
    expectBlocks(unchanged, c.name);
    restart();
  }
}

TEST_F(KpixFragment, OutOfRangeSamplerInputsStayInsideTheLevel) {
  // Coordinates that are no numbers, wraps and filters that are no modes
  // and a colour table of absurd size: the pass still samples the level
  // (or nothing) and draws every pixel.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::vector<uint8_t> entries(16, 0x77);
  for (const float s : {nan, inf, -inf, 3e38f}) {
    ClientTexture texture(OGL_TARGET_2D, 2, 2, 1);
    startTextured(texture, GL_REPLACE, s, s);
    OglTextureParams &p = ogl_->texture.textureParams[OGL_TARGET_2D];
    p.textureWrapS = 0x1234;
    p.textureMinFilter = GL_LINEAR_MIPMAP_LINEAR;
    ogl_->currentColorTable = &ogl_->colorTables[0];
    ogl_->colorTables[0] = OglColorTable{entries.data(), -1, {}, {}, 1u << 30, {DSM_TEXEL_RGBA8, 4}, {1, 0}};
    std::vector<uint8_t> pixels = image(3, 2);
    clearLog();
    ASSERT_EQ(pass(pixels, 3, 2, 4.0f, 6.0f), 1);
    EXPECT_EQ(portStores().size(), 6u) << s;
    restart();
  }
}

// The manager's copy of a texture holds its texels once texture memory
// held newer ones; the client's storage may be stale, so the pass samples
// the manager's copy, and only the calling process's.
TEST_F(KpixFragment, TheManagersCopyOfTheCallersTextureIsSampled) {
  ClientTexture texture(OGL_TARGET_2D, 2, 2, 1);
  startTextured(texture, GL_REPLACE, 0.75f, 0.25f);
  texture.object.deviceTexture = 7;
  TextureRequest r{};
  r.magic = TEXTURE_REQUEST_MAGIC;
  r.flags = 1; // framed
  r.processId = EngGetCurrentProcessId();
  r.handle = 7;
  r.slot = -1;
  r.level0Data = reinterpret_cast<uintptr_t>(texture.storage.data());
  r.levels = 1;
  r.dimension = 2;
  r.width = r.height = 2;
  r.hwTexelFormat = DSM_HW_RGBA32;
  auto send = [&](OglCmdNumber sub, uint32_t which) {
    r.command = which;
    OglCmdTextureRequest record{};
    record.header.subCommand = sub;
    record.request = reinterpret_cast<uintptr_t>(&r);
    OglResultWord out{};
    return command(&record, int(sizeof record), &out, int(sizeof out)) == 1 ? out.value : 0xFFFFFFFFu;
  };
  ASSERT_EQ(send(OGLCMD_TEXTURE_DEFINE, 3), 0u);
  send(OGLCMD_TEXTURE_GET_SLOT, 4);
  ASSERT_GE(r.slot, 0) << "the board holds no texture memory";
  OglCmdTextureSlotOp op{};
  op.header.subCommand = OGLCMD_TEXTURE_SLOT_OP;
  op.operation = 2; // modified in texture memory
  op.slot = r.slot;
  op.processId = r.processId;
  op.handle = 7;
  OglResultWord held{};
  ASSERT_EQ(command(op, &held, int(sizeof held)), 1);
  ASSERT_EQ(held.value, 1u);
  send(OGLCMD_TEXTURE_CHANGED, 5); // read back into the manager's copy

  // The client's storage changes behind the manager's back.
  texture.put(1, 0, 0, {1, 2, 3, 255});
  const uint32_t kept = rgbOf(texelAt(1, 0, 0));
  expectBlocks([&](uint32_t) { return kept; }, "manager's copy");

  // Another handle the manager does not hold: the client's storage.
  texture.object.deviceTexture = 8;
  expectBlocks([](uint32_t) { return 0x010203u; }, "client storage");
  send(OGLCMD_TEXTURE_DELETE, 6);
}

// Colour-index drawing the device module asks the pass to fog: each index
// gets (1 - f) x the fog index added, masked to the index bits; fog
// values that are no numbers or far out of range give defined factors.
TEST_F(KpixFragment, ColourIndexPixelsAreFoggedWithTheRasterPositionsFactor) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    uint32_t mode;
    double value;
    bool asked; // the device module's index-fog bit
    uint32_t want[3];
  } cases[] = {
      {GL_LINEAR, 0.25, true, {10 + 30, 100 + 30, (250 + 30) & 0xFF}}, // low bits kept, not capped
      {GL_LINEAR, 1.0, true, {10, 100, 250}},
      {GL_LINEAR, 0.25, false, {10, 100, 250}},
      {GL_EXP, inf, true, {10 + 40, 100 + 40, (250 + 40) & 0xFF}}, // no fog left: the whole fog index
      {GL_EXP2, 1e300, true, {10 + 40, 100 + 40, (250 + 40) & 0xFF}},
      {GL_EXP, nan, true, {10, 100, 250}},                 // exp(0): no fog
  };
  for (const auto &c : cases) {
    startPass();
    priv_->rmmf = 0; // colour index
    priv_->fragment.colourMax[0] = 255.0f;
    priv_->remf = REMF_FOG;
    priv_->fragment.pixelPathFlags = 0x2 | (c.asked ? 0x8000000u : 0);
    priv_->fragment.fogMode = c.mode;
    priv_->fragment.fogColour[0] = 40.0f;
    priv_->span.attributes[DSM_ATTR_FOG] = c.value;
    std::vector<uint8_t> indexes = {10, 100, 250};
    GuardedBuffer out(12, 0);
    ogl_->current.currentRasterPosition[0] = ogl_->current.currentRasterPosition[1] = 0.0f;
    source_ = DsmPixelBuffer{indexes.data(), 3, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 1, 0, 0, 0};
    destination_ = DsmPixelBuffer{out.data(), 3, 1, GL_COLOR_INDEX, GL_UNSIGNED_INT, 4, 12, 0, 0};
    auto rec = header<OglCmdDrawPixels>(OGLCMD_DRAW_PIXELS);
    rec.header.flags = 0;
    rec.source = reinterpret_cast<uintptr_t>(&source_);
    rec.destination = reinterpret_cast<uintptr_t>(&destination_);
    ASSERT_EQ(command(rec), 1);
    uint32_t words[3];
    std::memcpy(words, out.data(), sizeof words);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(words[i], c.want[i]) << "mode 0x" << std::hex << c.mode << std::dec << " value " << c.value
                                     << " pixel " << i;
    restart();
  }
}

} // namespace
