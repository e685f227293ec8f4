// Read pixels: the packers from an intermediate row into the client's
// format and type, the bitmap packers and the byte swaps. One rule makes
// every table packer: the format's components in order, each converted to
// the type, packed one after the other. The index and depth packers read
// one word a pixel in both halves of the table.
#include <cstring>
#include <utility>

#include "depth_steps.h"
#include "kdsm_pixels.h"

namespace {

enum FormatCode : int {
  F_RGBA, F_BGRA, F_RGB, F_BGR, F_LUMINANCE_ALPHA, F_LUMINANCE, F_RED, F_GREEN, F_BLUE, F_ALPHA, F_INDEX, F_DEPTH
};
enum TypeCode : int { T_BYTE, T_UBYTE, T_SHORT, T_USHORT, T_INT, T_UINT, T_FLOAT };

constexpr float kInverse255 = 1.0f / 255.0f;
constexpr float kInverseWide = 1.0f / 16777215.0f;
constexpr int kLuminance = 4; // a component slot that stands for luminance

// The components a format writes, in order (kLuminance for luminance).
struct Components {
  int count;
  int slot[4];
};
constexpr Components componentsOf(int f) {
  switch (f) {
  case F_RGBA: return {4, {0, 1, 2, 3}};
  case F_BGRA: return {4, {2, 1, 0, 3}};
  case F_RGB: return {3, {0, 1, 2, 0}};
  case F_BGR: return {3, {2, 1, 0, 0}};
  case F_LUMINANCE_ALPHA: return {2, {kLuminance, 3, 0, 0}};
  case F_LUMINANCE: return {1, {kLuminance, 0, 0, 0}};
  case F_RED: return {1, {0, 0, 0, 0}};
  case F_GREEN: return {1, {1, 0, 0, 0}};
  case F_BLUE: return {1, {2, 0, 0, 0}};
  case F_ALPHA: return {1, {3, 0, 0, 0}};
  default: return {1, {0, 0, 0, 0}};
  }
}

template <int T> struct TypeOf;
template <> struct TypeOf<T_BYTE> { using type = int8_t; };
template <> struct TypeOf<T_UBYTE> { using type = uint8_t; };
template <> struct TypeOf<T_SHORT> { using type = int16_t; };
template <> struct TypeOf<T_USHORT> { using type = uint16_t; };
template <> struct TypeOf<T_INT> { using type = int32_t; };
template <> struct TypeOf<T_UINT> { using type = uint32_t; };
template <> struct TypeOf<T_FLOAT> { using type = float; };

template <int T> void put(uint8_t *&out, typename TypeOf<T>::type value) {
  std::memcpy(out, &value, sizeof value);
  out += sizeof value;
}

// An 8-bit component (packed form) as the type.
template <int T> typename TypeOf<T>::type fromByte(uint32_t c) {
  if constexpr (T == T_BYTE) return int8_t(c >> 1);
  else if constexpr (T == T_UBYTE) return uint8_t(c);
  else if constexpr (T == T_SHORT) return int16_t(c << 7 | c >> 1);
  else if constexpr (T == T_USHORT) return uint16_t(c * 0x101u);
  else if constexpr (T == T_INT) return int32_t(c << 23 | c << 15 | c << 7 | c >> 1);
  else if constexpr (T == T_UINT) return c * 0x01010101u;
  else return float(c) * kInverse255;
}

// A 24-bit component (wide form) as the type.
template <int T> typename TypeOf<T>::type fromWide(uint32_t c) {
  if constexpr (T == T_BYTE) return int8_t(c >> 17);
  else if constexpr (T == T_UBYTE) return uint8_t(c >> 16);
  else if constexpr (T == T_SHORT) return int16_t(c >> 9);
  else if constexpr (T == T_USHORT) return uint16_t(c >> 8);
  else if constexpr (T == T_INT) return int32_t(c << 7 | c >> 17);
  else if constexpr (T == T_UINT) return c << 8 | c >> 16;
  else return float(c) * kInverseWide;
}

// Luminance from the wide sum s = R + G + B + 1.
template <int T> typename TypeOf<T>::type wideLuminance(uint32_t s) {
  if constexpr (T == T_BYTE) return int8_t(s / 0x60000u);
  else if constexpr (T == T_UBYTE) return uint8_t(s / 0x30000u);
  else if constexpr (T == T_SHORT) return int16_t(s / 1536u);
  else if constexpr (T == T_USHORT) return uint16_t(s / 768u);
  else if constexpr (T == T_INT) return int32_t((s / 3) << 7 | s / 0x60000u);
  else if constexpr (T == T_UINT) return (s / 3) << 8 | s / 0x30000u;
  else return float(s / 3) * kInverseWide;
}

// An index word is two's complement: a transfer may leave it negative, and
// GL_FLOAT takes the value itself, sign and all.
template <int T> typename TypeOf<T>::type fromIndex(uint32_t i) {
  if constexpr (T == T_BYTE) return int8_t(i & 0x7Fu);
  else if constexpr (T == T_UBYTE) return uint8_t(i);
  else if constexpr (T == T_SHORT) return int16_t(i & 0x7FFFu);
  else if constexpr (T == T_USHORT) return uint16_t(i);
  else if constexpr (T == T_INT) return int32_t(i & 0x7FFFFFFFu);
  else if constexpr (T == T_UINT) return i;
  else return float(int32_t(i));
}

// A depth-plane word as the type. The whole types take the word as it is:
// the device module's own span reads fetch raw pixel words through them.
template <int T> typename TypeOf<T>::type fromDepth(uint32_t d) {
  if constexpr (T == T_BYTE) return int8_t(d >> 25);
  else if constexpr (T == T_UBYTE) return uint8_t(d >> 24);
  else if constexpr (T == T_SHORT) return int16_t(d >> 17);
  else if constexpr (T == T_USHORT) return uint16_t(d >> 16);
  else if constexpr (T == T_INT) return int32_t(d >> 1);
  else if constexpr (T == T_UINT) return d;
  else return float(depthOfWord(d));
}

template <int F, int T, bool Wide> void packRow(const uint32_t *row, uint8_t *out, uint32_t count, uint32_t) {
  if constexpr (F == F_INDEX || F == F_DEPTH) {
    for (uint32_t i = 0; i < count; ++i)
      put<T>(out, F == F_INDEX ? fromIndex<T>(row[i]) : fromDepth<T>(row[i]));
  } else {
    constexpr Components comps = componentsOf(F);
    for (uint32_t i = 0; i < count; ++i) {
      for (int k = 0; k < comps.count; ++k) {
        const int slot = comps.slot[k];
        if constexpr (Wide) {
          const uint32_t *p = row + 4 * size_t(i);
          if (slot == kLuminance)
            put<T>(out, wideLuminance<T>(p[0] + p[1] + p[2] + 1));
          else
            put<T>(out, fromWide<T>(p[slot]));
        } else {
          const uint32_t v = row[i];
          const uint32_t c = slot == kLuminance
                                 ? ((v & 0xFFu) + ((v >> 8) & 0xFFu) + ((v >> 16) & 0xFFu) + 1) / 3
                                 : (v >> (8 * slot)) & 0xFFu;
          put<T>(out, fromByte<T>(c));
        }
      }
    }
  }
}

template <bool Wide, int F, int... T> constexpr void fillFormat(KdsmPackRow *table, std::integer_sequence<int, T...>) {
  ((table[F * KDSM_PACK_TYPES + T] = packRow<F, T, Wide>), ...);
}

template <bool Wide, int... F> constexpr void fillHalf(KdsmPackRow *table, std::integer_sequence<int, F...>) {
  (fillFormat<Wide, F>(table, std::make_integer_sequence<int, KDSM_PACK_TYPES>{}), ...);
}

struct PackerTable {
  KdsmPackRow rows[2 * KDSM_PACK_HALF];
};

constexpr PackerTable makePackers() {
  PackerTable t{};
  fillHalf<false>(t.rows, std::make_integer_sequence<int, KDSM_PACK_FORMATS>{});
  fillHalf<true>(t.rows + KDSM_PACK_HALF, std::make_integer_sequence<int, KDSM_PACK_FORMATS>{});
  // The index and depth packers are one function in both halves.
  for (int f : {F_INDEX, F_DEPTH})
    for (uint32_t type = 0; type < KDSM_PACK_TYPES; ++type)
      t.rows[KDSM_PACK_HALF + f * KDSM_PACK_TYPES + type] = t.rows[f * KDSM_PACK_TYPES + type];
  return t;
}

constexpr PackerTable kPackers = makePackers();

// Bit k of the row from its start byte is bit 0 of pixel i's index (the
// index masked to the one bit of GL_BITMAP); the destination's other bits
// are kept.
template <bool LsbFirst> void packBitmap(const uint32_t *row, uint8_t *out, uint32_t count, uint32_t firstBit) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t k = firstBit + i;
    const uint8_t bit = uint8_t(1u << (LsbFirst ? k % 8 : 7 - k % 8));
    if (row[i] & 1u)
      out[k / 8] |= bit;
    else
      out[k / 8] &= uint8_t(~bit);
  }
}

} // namespace

KdsmPackRow vtKdsm_packer(uint32_t entry) { return entry < 2 * KDSM_PACK_HALF ? kPackers.rows[entry] : nullptr; }

void vtKdsm_packBgraUnsignedByte(const uint32_t *row, uint8_t *out, uint32_t count, uint32_t firstBit) {
  packRow<F_BGRA, T_UBYTE, false>(row, out, count, firstBit);
}

void vtKdsm_packBitmapLsbFirst(const uint32_t *row, uint8_t *out, uint32_t count, uint32_t firstBit) {
  packBitmap<true>(row, out, count, firstBit);
}
void vtKdsm_packBitmapMsbFirst(const uint32_t *row, uint8_t *out, uint32_t count, uint32_t firstBit) {
  packBitmap<false>(row, out, count, firstBit);
}

void vtKdsm_swapRow16(uint8_t *out, uint32_t elements) {
  for (uint32_t i = 0; i < elements; ++i)
    std::swap(out[2 * size_t(i)], out[2 * size_t(i) + 1]);
}

void vtKdsm_swapRow32(uint8_t *out, uint32_t elements) {
  for (uint32_t i = 0; i < elements; ++i) {
    uint8_t *p = out + 4 * size_t(i);
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
  }
}
