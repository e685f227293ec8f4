// OGLCMD_READ_PIXELS_PACKED through the booted kernel side: pixels seeded in
// the board's planes come back packed under every format and type, checked
// against a reference packer written here, into client buffers that end at
// a guard page.
#include <cmath>
#include <cstring>
#include <vector>

#include <GL/gl.h>

#include "kpix_fixture.h"

namespace {

constexpr uint32_t kBgr = 0x80E0, kBgra = 0x80E1;

class KpixRead : public KpixBoot {
protected:
  OglCmdReadPixelsPacked request(int x, int y, uint32_t w, uint32_t h, uint32_t format, uint32_t type,
                                 uint32_t mode, void *destination) {
    auto r = header<OglCmdReadPixelsPacked>(OGLCMD_READ_PIXELS_PACKED);
    r.header.flags = 0;
    r.pack.alignment = 1;
    r.transfer.redScale = r.transfer.greenScale = r.transfer.blueScale = r.transfer.alphaScale = 1.0f;
    r.transfer.depthScale = 1.0f;
    r.accessMode = mode;
    r.x = x, r.y = y, r.width = w, r.height = h;
    r.format = format, r.type = type;
    r.destination = reinterpret_cast<uintptr_t>(destination);
    return r;
  }
  int read(OglCmdReadPixelsPacked &r) { return command(r); }
  // Distinct channels at every window pixel: 0x00RRGGBB.
  static uint32_t seed(int x, int y) {
    return uint32_t((7 + 13 * x + 3 * y) & 0xFF) << 16 | uint32_t((200 - 5 * x + 11 * y) & 0xFF) << 8 |
           uint32_t((31 * x + 17 * y) & 0xFF);
  }
  void seedWindow() {
    for (int y = 0; y < kWinH; ++y)
      for (int x = 0; x < kWinW; ++x)
        setPixel(x, y, seed(x, y));
  }
};

// --- the reference packer -------------------------------------------------

uint32_t components(uint32_t format) {
  switch (format) {
  case GL_RGBA:
  case kBgra: return 4;
  case GL_RGB:
  case kBgr: return 3;
  case GL_LUMINANCE_ALPHA: return 2;
  default: return 1;
  }
}
uint32_t elementBytes(uint32_t type) {
  return type == GL_SHORT || type == GL_UNSIGNED_SHORT ? 2 : type == GL_BYTE || type == GL_UNSIGNED_BYTE ? 1 : 4;
}

struct Transfer {
  float scale[4], bias[4];
};

// One element from a component: an 8-bit value c when narrow, a 24-bit
// fraction C when wide, as little-endian bytes.
std::vector<uint8_t> element(uint32_t type, bool wide, uint32_t v) {
  uint32_t bits = 0;
  const double unit = wide ? 16777215.0 : 255.0;
  switch (type) {
  case GL_BYTE: bits = wide ? v >> 17 : v >> 1; break;
  case GL_UNSIGNED_BYTE: bits = wide ? v >> 16 : v; break;
  case GL_SHORT: bits = wide ? v >> 9 : (v << 7 | v >> 1); break;
  case GL_UNSIGNED_SHORT: bits = wide ? v >> 8 : v * 0x101u; break;
  case GL_INT: bits = wide ? (v << 7 | v >> 17) : (v * 0x808080u | v >> 1); break;
  case GL_UNSIGNED_INT: bits = wide ? (v << 8 | v >> 16) : v * 0x01010101u; break;
  case GL_FLOAT: {
    const float f = float(v) * float(1.0 / unit);
    std::memcpy(&bits, &f, 4);
    break;
  }
  }
  std::vector<uint8_t> out(elementBytes(type));
  std::memcpy(out.data(), &bits, out.size());
  return out;
}

// The expected bytes of one pixel 0x00RRGGBB of the 24-bit buffer. Its
// components are 24-bit fractions only under a transfer; the 8-bit ones
// widen to every type alike, except for luminance: the byte types take the
// average of the 8-bit components, the wider ones that of the 24-bit ones.
std::vector<uint8_t> packPixel(uint32_t pixel, uint32_t format, uint32_t type, const Transfer *t, bool swap) {
  const bool wide = t != nullptr;
  uint32_t c[4] = {(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF, 255};
  uint32_t C[4];
  for (int k = 0; k < 4; ++k) {
    C[k] = c[k] * 0x10101u;
    if (t) {
      const float f = std::clamp(float(C[k]) * (1.0f / 16777215.0f) * t->scale[k] + t->bias[k], 0.0f, 1.0f);
      C[k] = uint32_t(double(f) * 16777215.0 + 0.5); // a full component stays 0xFFFFFF
    }
  }
  std::vector<int> order;
  switch (format) {
  case GL_RGBA: order = {0, 1, 2, 3}; break;
  case kBgra: order = {2, 1, 0, 3}; break;
  case GL_RGB: order = {0, 1, 2}; break;
  case kBgr: order = {2, 1, 0}; break;
  case GL_LUMINANCE_ALPHA: order = {-1, 3}; break;
  case GL_LUMINANCE: order = {-1}; break;
  case GL_RED: order = {0}; break;
  case GL_GREEN: order = {1}; break;
  case GL_BLUE: order = {2}; break;
  case GL_ALPHA: order = {3}; break;
  }
  std::vector<uint8_t> out;
  for (int k : order) {
    std::vector<uint8_t> e;
    if (k >= 0) {
      e = element(type, wide, wide ? C[k] : c[k]);
    } else if (!wide && (type == GL_BYTE || type == GL_UNSIGNED_BYTE)) {
      e = element(type, false, (c[0] + c[1] + c[2] + 1) / 3);
    } else {
      // Luminance from the wide sum, by type.
      const uint32_t s = C[0] + C[1] + C[2] + 1;
      uint32_t bits = 0;
      switch (type) {
      case GL_BYTE: bits = s / 0x60000u; break;
      case GL_UNSIGNED_BYTE: bits = s / 0x30000u; break;
      case GL_SHORT: bits = s / 1536u; break;
      case GL_UNSIGNED_SHORT: bits = s / 768u; break;
      case GL_INT: bits = (s / 3) << 7 | s / 0x60000u; break;
      case GL_UNSIGNED_INT: bits = (s / 3) << 8 | s / 0x30000u; break;
      case GL_FLOAT: {
        const float f = float(s / 3) * (1.0f / 16777215.0f);
        std::memcpy(&bits, &f, 4);
        break;
      }
      }
      e.resize(elementBytes(type));
      std::memcpy(e.data(), &bits, e.size());
    }
    if (swap && e.size() > 1)
      std::reverse(e.begin(), e.end());
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

struct ReadCase {
  uint32_t format, type;
  bool transfer, swap;
  int32_t alignment, rowLength, skipRows, skipPixels;
};

TEST_F(KpixRead, EveryFormatAndTypeMatchesTheReferencePackerWithinTheImageExtent) {
  start();
  seedWindow();
  const uint32_t formats[] = {GL_RGBA, kBgra, GL_RGB, kBgr, GL_LUMINANCE_ALPHA, GL_LUMINANCE,
                              GL_RED,  GL_GREEN, GL_BLUE, GL_ALPHA};
  const uint32_t types[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT};
  // The pack modes rotate over the cases so that each format and type meets
  // several alignments, row lengths, skips, swaps and transfers.
  const int32_t alignments[] = {1, 2, 4, 8, 0};
  const Transfer transfer{{0.5f, 1.0f, 2.0f, 0.75f}, {0.0f, 0.1f, 0.0f, 0.0f}};
  int n = 0;
  for (uint32_t format : formats)
    for (uint32_t type : types) {
      const ReadCase c{format, type, n % 3 == 1, n % 4 == 2, alignments[n % 5], n % 2 ? 9 : 0, n % 3, n % 4};
      ++n;
      const int x = 3, y = 2;
      const uint32_t w = 5, h = 3;
      const uint32_t comps = components(format), bpe = elementBytes(type);
      const uint64_t length = c.rowLength ? uint64_t(c.rowLength) : w;
      uint64_t e = length * comps * bpe;
      if (c.alignment > 1)
        e = (e + uint64_t(c.alignment) - 1) / uint64_t(c.alignment) * uint64_t(c.alignment);
      const uint64_t skip = uint64_t(c.skipRows) * e + uint64_t(c.skipPixels) * comps * bpe;
      // The buffer ends where the last row's last pixel does.
      GuardedBuffer buffer(skip + (h - 1) * e + w * comps * bpe);
      auto r = request(x, y, w, h, format, type, OGL_READ_ACCESS_RGB888, buffer.data());
      r.pack.swapBytes = c.swap;
      r.pack.alignment = c.alignment;
      r.pack.rowLength = c.rowLength;
      r.pack.skipRows = c.skipRows;
      r.pack.skipPixels = c.skipPixels;
      if (c.transfer) {
        r.transfer.transferTerms = 1;
        r.transfer.redScale = transfer.scale[0], r.transfer.greenScale = transfer.scale[1];
        r.transfer.blueScale = transfer.scale[2], r.transfer.alphaScale = transfer.scale[3];
        r.transfer.greenBias = transfer.bias[1];
      }
      ASSERT_EQ(read(r), 1);
      std::vector<uint8_t> expected(buffer.size(), 0xCD);
      for (uint32_t k = 0; k < h; ++k)
        for (uint32_t i = 0; i < w; ++i) {
          const std::vector<uint8_t> bytes =
              packPixel(seed(x + int(i), y + int(k)), format, type, c.transfer ? &transfer : nullptr, c.swap);
          std::copy(bytes.begin(), bytes.end(), expected.begin() + ptrdiff_t(skip + k * e + i * comps * bpe));
        }
      const std::vector<uint8_t> got(buffer.data(), buffer.data() + buffer.size());
      EXPECT_EQ(got, expected) << std::hex << "format 0x" << format << " type 0x" << type << std::dec
                               << " transfer " << c.transfer << " swap " << c.swap << " alignment " << c.alignment
                               << " row length " << c.rowLength << " skips " << c.skipRows << "," << c.skipPixels;
    }
}

TEST_F(KpixRead, TallReadsGoInChunksWithAPartialLastAndEveryRowFindsItsBoardRow) {
  start();
  seedWindow();
  // 64 pixels of 4 bytes: 24 rows a chunk, so 24 and then 8.
  GuardedBuffer buffer(size_t(kWinW) * kWinH * 4);
  auto r = request(0, 0, kWinW, kWinH, GL_RGBA, GL_UNSIGNED_BYTE, OGL_READ_ACCESS_RGB888, buffer.data());
  clearLog();
  ASSERT_EQ(read(r), 1);
  EXPECT_EQ(dmaValuesAt(BOARD_REG_READ_SIZE), (std::vector<uint32_t>{64u << 16 | 24, 64u << 16 | 8}));
  // The first chunk holds the window's bottom rows, read from the screen row
  // of window row 23 down.
  EXPECT_EQ(dmaValuesAt(BOARD_REG_READ_START).front(), uint32_t(kWinX) << 16 | uint32_t(kWinY + kWinH - 24));
  for (int y = 0; y < kWinH; ++y)
    for (int x = 0; x < kWinW; ++x) {
      const uint8_t *p = buffer.data() + (size_t(y) * kWinW + x) * 4;
      const uint32_t v = seed(x, y);
      ASSERT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[3]}),
                (std::vector<uint8_t>{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255}))
          << x << "," << y;
    }
  EXPECT_EQ(reg(BOARD_REG_READ_BYTE_ORDER), 0x1B1B1B1Bu);
}

TEST_F(KpixRead, ARectangleIsClampedToTheCallersWindow) {
  start();
  seedWindow();
  // Pixels beside the window belong to someone else.
  board_setPixel(board_, BOARD_PLANE_COLOR0, kWinX - 1, kWinY + kWinH - 1, 0xABCDEF);
  board_setPixel(board_, BOARD_PLANE_COLOR0, kWinX, kWinY - 1, 0xABCDEF);
  const int x = -2, y = kWinH - 2;
  const uint32_t w = 6, h = 4;
  GuardedBuffer buffer(size_t(w) * h * 3);
  auto r = request(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, OGL_READ_ACCESS_RGB888, buffer.data());
  ASSERT_EQ(read(r), 1);
  for (uint32_t k = 0; k < h; ++k)
    for (uint32_t i = 0; i < w; ++i) {
      const int wx = x + int(i), wy = y + int(k);
      const uint8_t *p = buffer.data() + (k * w + i) * 3;
      if (wx < 0 || wy >= kWinH) {
        EXPECT_EQ(p[0], 0xCD) << wx << "," << wy; // left as it was
        EXPECT_EQ(p[2], 0xCD);
      } else {
        const uint32_t v = seed(wx, wy);
        EXPECT_EQ(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], v) << wx << "," << wy;
      }
    }
}

TEST_F(KpixRead, DepthStencilAndIndexFormsAndTheirTransfers) {
  start();
  for (int x = 0; x < 5; ++x) {
    setPixel(x, 0, 0x80000000u + uint32_t(x), BOARD_PLANE_DEPTH);
    setPixel(x, 0, uint32_t(0x81 + x), BOARD_PLANE_STENCIL);
  }
  // Depth: the word as it is, then with a depth bias of 1.
  writeRegister(BOARD_REG_SRC_MODE, 0x140000);
  GuardedBuffer depth(5 * 4);
  auto r = request(0, 0, 5, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, OGL_READ_ACCESS_DEPTH, depth.data());
  ASSERT_EQ(read(r), 1);
  for (int x = 0; x < 5; ++x) {
    uint32_t v;
    std::memcpy(&v, depth.data() + 4 * x, 4);
    EXPECT_EQ(v, 0x80000000u + uint32_t(x));
  }
  r.transfer.transferTerms = 1;
  r.transfer.depthBias = 1.0f;
  ASSERT_EQ(read(r), 1);
  for (int x = 0; x < 5; ++x) {
    uint32_t v;
    std::memcpy(&v, depth.data() + 4 * x, 4);
    EXPECT_EQ(v, 0xFFFFFFFFu);
  }

  // Stencil of an odd width (the board's rows end on whole words), looked
  // up in S_TO_S masked to its size, and as a byte without the map.
  writeRegister(BOARD_REG_SRC_MODE, 0x2150000);
  const uint32_t table[4] = {10, 11, 12, 13};
  GuardedBuffer stencil(5);
  auto s = request(0, 0, 5, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, OGL_READ_ACCESS_STENCIL, stencil.data());
  ASSERT_EQ(read(s), 1);
  EXPECT_EQ(std::vector<uint8_t>(stencil.data(), stencil.data() + 5), (std::vector<uint8_t>{0x81, 0x82, 0x83, 0x84, 0x85}));
  s.transfer.transferTerms = 1;
  s.transfer.mapStencil = 1;
  s.maps[1] = OglPixelMapWire{4, reinterpret_cast<uintptr_t>(table)};
  ASSERT_EQ(read(s), 1);
  EXPECT_EQ(std::vector<uint8_t>(stencil.data(), stencil.data() + 5), (std::vector<uint8_t>{11, 12, 13, 10, 11}));
  // A map the kernel cannot read leaves the image alone.
  std::memset(stencil.data(), 0xCD, 5);
  s.maps[1] = OglPixelMapWire{4, 0x10};
  ASSERT_EQ(read(s), 1);
  EXPECT_EQ(stencil.data()[0], 0xCD);
  // An access mode outside the table reads nothing.
  auto bad = request(0, 0, 5, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 6, stencil.data());
  ASSERT_EQ(read(bad), 1);
  EXPECT_EQ(stencil.data()[0], 0xCD);
}

TEST_F(KpixRead, ThreeThreeTwoBufferWidensByRepeatingBitsAndIndexReadsLookUpColourMaps) {
  start(8, 4);
  setPixel(0, 0, 5u << 5 | 2u << 2 | 1u); // red 5, green 2, blue 1
  writeRegister(BOARD_REG_SRC_MODE, 4u << 16 | 0x4000);
  GuardedBuffer narrow(3), wide(6);
  auto r = request(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, OGL_READ_ACCESS_RGB332, narrow.data());
  ASSERT_EQ(read(r), 1);
  EXPECT_EQ(std::vector<uint8_t>(narrow.data(), narrow.data() + 3), (std::vector<uint8_t>{0xB6, 0x49, 0x55}));
  r = request(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_SHORT, OGL_READ_ACCESS_RGB332, wide.data());
  ASSERT_EQ(read(r), 1);
  uint16_t red;
  std::memcpy(&red, wide.data(), 2);
  EXPECT_EQ(red, 0xB6DB6D >> 8);

  // Colour indexes read as RGBA through I_TO_R .. I_TO_A.
  setPixel(1, 0, 2);
  writeRegister(BOARD_REG_SRC_MODE, 0x2000000u | 0x4000);
  const float reds[4] = {0, 0, 1.0f, 0}, greens[4] = {0, 0, 0.5f, 0}, blues[4] = {0, 0, 0, 0}, alphas[4] = {0, 0, 2.0f, 0};
  GuardedBuffer rgba(4);
  auto c = request(1, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, OGL_READ_ACCESS_INDEX, rgba.data());
  c.transfer.transferTerms = 1;
  const float *maps[4] = {reds, greens, blues, alphas};
  for (int k = 0; k < 4; ++k)
    c.maps[2 + k] = OglPixelMapWire{4, reinterpret_cast<uintptr_t>(maps[k])};
  ASSERT_EQ(read(c), 1);
  EXPECT_EQ(std::vector<uint8_t>(rgba.data(), rgba.data() + 4), (std::vector<uint8_t>{255, 128, 0, 255}));
  // Without any other transfer term too (an index has no colour of its
  // own), and as GL_FLOAT through the 24-bit form.
  c.transfer.transferTerms = 0;
  std::memset(rgba.data(), 0xCD, 4);
  ASSERT_EQ(read(c), 1);
  EXPECT_EQ(std::vector<uint8_t>(rgba.data(), rgba.data() + 4), (std::vector<uint8_t>{255, 128, 0, 255}));
  GuardedBuffer floats(16);
  auto f = request(1, 0, 1, 1, GL_RGBA, GL_FLOAT, OGL_READ_ACCESS_INDEX, floats.data());
  for (int k = 0; k < 4; ++k)
    f.maps[2 + k] = OglPixelMapWire{4, reinterpret_cast<uintptr_t>(maps[k])};
  ASSERT_EQ(read(f), 1);
  float got[4];
  std::memcpy(got, floats.data(), sizeof got);
  const float expected[4] = {1.0f, 0.5f, 0, 1.0f};
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(got[k], expected[k], 1e-6) << "component " << k;

  // An index the offset makes negative keeps its sign as GL_FLOAT.
  GuardedBuffer index(4);
  auto n = request(1, 0, 1, 1, GL_COLOR_INDEX, GL_FLOAT, OGL_READ_ACCESS_INDEX, index.data());
  n.transfer.transferTerms = 1;
  n.transfer.indexOffset = -7;
  ASSERT_EQ(read(n), 1);
  float negative = 0;
  std::memcpy(&negative, index.data(), 4);
  EXPECT_EQ(negative, -5.0f);
}

TEST_F(KpixRead, BitmapRowsStartAtTheSkippedBitAndKeepTheirOtherBits) {
  start();
  writeRegister(BOARD_REG_SRC_MODE, 0x2150000);
  for (int x = 0; x < 4; ++x)
    setPixel(x, 0, x % 2 ? 0x01 : 0xFE, BOARD_PLANE_STENCIL); // bit 0: 0 1 0 1
  struct BitCase {
    uint8_t lsbFirst;
    uint8_t second, third; // bytes 1 and 2 of the row after the read
  } cases[] = {
      // LSB first: pixels at bits 2, 3, 4, 5 of byte 1.
      {1, uint8_t((0xF0 & ~0x3C) | 0x08 | 0x20), 0xF0},
      // MSB first: pixels at masks 0x20, 0x10, 0x08, 0x04.
      {0, uint8_t((0xF0 & ~0x3C) | 0x10 | 0x04), 0xF0},
  };
  for (const BitCase &bc : cases) {
    GuardedBuffer bits(2, 0xF0); // row bytes (10 + 4 + 7) / 8 with skip pixels 10
    auto r = request(0, 0, 4, 1, GL_STENCIL_INDEX, GL_BITMAP, OGL_READ_ACCESS_STENCIL, bits.data());
    r.pack.skipPixels = 10;
    r.pack.lsbFirst = bc.lsbFirst;
    ASSERT_EQ(read(r), 1);
    EXPECT_EQ(bits.data()[0], 0xF0) << "first byte untouched, lsbFirst " << int(bc.lsbFirst);
    EXPECT_EQ(bits.data()[1], bc.second) << "lsbFirst " << int(bc.lsbFirst);
  }
}

TEST_F(KpixRead, DestinationsTheKernelCannotWriteAreLeftAlone) {
  start();
  seedWindow();
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  void *readOnly = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  auto r = request(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, OGL_READ_ACCESS_RGB888, readOnly);
  EXPECT_EQ(read(r), 1);
  EXPECT_EQ(static_cast<uint8_t *>(readOnly)[0], 0);
  // A row length that makes the image larger than the buffer: nothing is
  // written, not the part that would fit.
  GuardedBuffer small(4 * 4 * 4);
  r = request(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, OGL_READ_ACCESS_RGB888, small.data());
  r.pack.rowLength = 5;
  EXPECT_EQ(read(r), 1);
  EXPECT_EQ(small.data()[0], 0xCD);
  // Negative skips and odd alignments are no pack state at all.
  for (auto bad : {std::pair{-1, 1}, {0, 3}}) {
    r = request(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, OGL_READ_ACCESS_RGB888, small.data());
    r.pack.skipRows = bad.first;
    r.pack.alignment = bad.second;
    EXPECT_EQ(read(r), 1);
    EXPECT_EQ(small.data()[0], 0xCD);
  }
  munmap(readOnly, page);
}

} // namespace
