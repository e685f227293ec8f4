// A board with a texture loaded into texture memory and the texture unit
// programmed as the device module programs it, drawing window-aligned
// textured rectangles through the board's own rasterizer.
#pragma once

#include <cstring>
#include <vector>

#include "board/texture_memory.h"
#include "board_texture_unit.h"
#include "raster_fixture.h"

namespace texture {

// Texture-unit fields as the device module writes them.
inline constexpr uint32_t kBase = 0xCE1200;
inline constexpr uint32_t kControl = 0xCE1204;
inline constexpr uint32_t kLevels = 0xCE1208;
inline constexpr uint32_t kBorder = 0xCE120C;
inline constexpr uint32_t kSizes = 0xCE1214;
inline constexpr uint32_t kEnvironment = 0xE00408;
inline constexpr uint32_t kEnvColour = 0xD21144;
inline constexpr uint32_t kTextureOn = 0x10000000;  // fragment control
inline constexpr uint32_t kNoBorder = 0x800;
inline constexpr uint32_t kMagLinear = 0x40000;
inline constexpr uint32_t kCompare = 0x4000000;
inline constexpr uint32_t kCompareGequal = 0x2000000;
enum Wrap : uint32_t { kRepeat = 2, kClampToBorder = 4, kClamp = 5, kClampToEdge = 6 };
enum Min : uint32_t { kNearest = 0, kLinear = 1, kNearestMipNearest = 2, kLinearMipNearest = 3, kNearestMipLinear = 4,
                      kLinearMipLinear = 5 };
enum Layout : uint32_t { kIntensity = 0, kAlpha = 1, kLuminance = 2, kLuminanceAlpha = 3, kRgb = 4, kRgba = 5,
                         kDepth = 6 };
// Environment operations {alpha, colour}.
inline constexpr uint32_t kModulate = 0, kFragment = 1, kTexel = 2, kBlend = 3, kDecal = 4;


} // namespace texture

class TextureTest : public RasterTest {
protected:
  static constexpr uint32_t kGroup = 3, kMember = 5;

  // A 2D texture of levels in the layout, with the component size code (1
  // 8-bit, 3 16-bit) and texel size given: every framed texel holds the
  // frame bytes, the texels proper texel(level, x, y). program() stores them.
  template <typename Texel>
  void load(uint32_t width, uint32_t height, uint32_t levels, uint32_t texelBytes, Texel texel,
            std::vector<uint8_t> frame = {}) {
    std::vector<uint8_t> storage;
    for (uint32_t l = 0; l < levels; ++l) {
      const uint32_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
      for (int32_t y = -1; y <= int32_t(h); ++y)
        for (int32_t x = -1; x <= int32_t(w); ++x) {
          std::vector<uint8_t> bytes(texelBytes, 0);
          const bool inside = x >= 0 && y >= 0 && x < int32_t(w) && y < int32_t(h);
          if (inside) bytes = texel(l, uint32_t(x), uint32_t(y));
          else if (!frame.empty()) bytes = frame;
          bytes.resize(texelBytes);
          storage.insert(storage.end(), bytes.begin(), bytes.end());
        }
    }
    storage_ = std::move(storage);
    texelBytes_ = texelBytes;
    levels_ = levels;
    width_ = width;
    height_ = height;
  }

  // The unit for the loaded texture: 2D, the filters, wraps S and T, layout
  // and component size code; environment {alpha, colour} operations.
  void program(uint32_t min, bool magLinear, uint32_t wrapS, uint32_t wrapT, uint32_t layout, uint32_t size = 1,
               uint32_t alphaOp = texture::kTexel, uint32_t colourOp = texture::kTexel, uint32_t extra = 0) {
    using namespace texture;
    const uint32_t control = 0x400000 | 1u << 23 | min << 19 | (magLinear ? kMagLinear : 0) | size << 15 |
                             layout << 12 | kNoBorder | wrapS << 8 | wrapT << 5 | kRepeat << 2 | extra;
    write(kBase, kGroup << 8 | kMember);
    write(kControl, control);
    write(kLevels, levels_ << 24);
    const uint32_t lw = log2(width_), lh = log2(height_);
    write(kSizes, (lw << 8 | lh << 4) << 12 | lw << 8 | lh << 4);
    write(kEnvironment, 0x10000 | alphaOp << 24 | colourOp << 20);
    write(raster::kFragmentControl, kTextureOn);
    store();
  }

  // The loaded texels into texture memory where the unit as programmed reads
  // them: a page descriptor gives the member room, then every texel (the
  // frame as border texels) under the name the sampler looks up.
  void store() {
    write(BOARD_REG_TEX_GROUP, kGroup << 8);
    write(BOARD_REG_TEX_PAGE, 0);
    write(BOARD_REG_TEX_DESCRIPTOR, kMember << 24 | 1u << 28);
    write(BOARD_REG_TEX_ACCESS_MODE, 6);
    BoardTextureUnit unit{};
    boardTextureSetup(board, &unit);
    ASSERT_EQ(unit.texelBytes, texelBytes_);
    size_t at = 0;
    for (uint32_t l = 0; l < levels_; ++l) {
      const int32_t w = int32_t(std::max(1u, width_ >> l)), h = int32_t(std::max(1u, height_ >> l));
      for (int32_t y = -1; y <= h; ++y)
        for (int32_t x = -1; x <= w; ++x, at += texelBytes_) {
          BoardTexelKey key;
          ASSERT_TRUE(boardTextureTexelKey(unit, l, x, y, 0, &key));
          ASSERT_TRUE(boardTextureTexelWrite(board, &key, boardTextureChipWord(unit, &storage_[at])));
        }
    }
  }

  // A window-aligned rectangle of w x h pixels at (x, y) with texture
  // coordinates s0..s1 and t0..t1 across it, fragment colour rgb.
  void rectangle(float x, float y, float w, float h, float s0, float t0, float s1, float t1,
                 uint32_t rgb = 0xFFFFFF, float alpha = 1.0f) {
    auto v = [&](float px, float py, float s, float t) {
      BoardRasterVertex r = vertex(px, py, 0.5f, rgb, alpha);
      r.texture[0] = s, r.texture[1] = t, r.texture[2] = 0, r.texture[3] = 1;
      return r;
    };
    polygon({v(x, y, s0, t0), v(x + w, y, s1, t0), v(x + w, y + h, s1, t1), v(x, y + h, s0, t1)});
  }

  static std::vector<uint8_t> rgba(uint32_t c) {
    return {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
  }
  static uint32_t log2(uint32_t n) {
    uint32_t l = 0;
    while ((1u << (l + 1)) <= n) ++l;
    return l;
  }

  uint32_t levels_ = 1, width_ = 1, height_ = 1, texelBytes_ = 1;
  std::vector<uint8_t> storage_;
};
