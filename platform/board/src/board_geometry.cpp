// The geometry processor's input: the words the device module sends to the
// vertex, attribute and material registers and through the input programs it
// uploads, turned into current attributes (kept where the state snapshot
// reads them) and emitted vertices (the trace tests compare). Transform and
// lighting are not modelled.
#include <algorithm>
#include <bit>
#include <cstring>

#include "board_internal.h"

namespace {

// Where the current attributes live: the registers the kernel module's state
// snapshot reads.
enum : uint32_t {
  kAlphaValidWord = BOARD_REG_ALPHA_VALID, // bit 1: the colour's alpha was sent
  kFrontFlagsWord = BOARD_REG_FRONT_MATERIAL_FLAGS, // bit 1: the front shininess is an integer
  kBackFlagsWord = BOARD_REG_BACK_MATERIAL_FLAGS,
  kNormalState = BOARD_REG_NORMAL_STATE, // x, y, z
  kColourState = BOARD_REG_COLOUR_STATE, // red, green, blue, alpha
  kTextureState = BOARD_REG_TEXTURE_STATE, // s, t, r, q
  kEdgeFlagState = BOARD_REG_EDGE_FLAG_STATE,
  kFrontMaterialState = BOARD_REG_FRONT_MATERIAL_STATE, // 14 words, the back's 0x40 further
  kFlagBit = 0x2,
};

// The format-select word and its colour-material bits: the faces, and the
// components that follow the colour.
enum : uint32_t {
  kFormatSelect = 0xDC21C8,
  kSelectTrackEmission = 0x200000,
  kSelectTrackSpecular = 0x400000,
  kSelectTrackDiffuse = 0x800000,
  kSelectTrackAmbient = 0x1000000,
  kSelectBackFaces = 0x2000000,
  kSelectFrontFaces = 0x4000000,
};

// Processor inputs (bits 0-19 of an input-program word) that take a group of
// components; the component is the input's offset from the first.
enum Target : uint8_t { POSITION, NORMAL, COLOUR, TEXTURE };
struct InputGroup {
  uint32_t first;
  uint32_t size;
  Target target;
};
constexpr InputGroup kGroups[] = {
    {0x28880, 3, POSITION}, {0x28C80, 4, POSITION}, {0x28820, 3, NORMAL},
    {0x28840, 3, COLOUR},   {0x28C40, 4, COLOUR},   {0x28C10, 4, TEXTURE},
};
// Single-word inputs.
enum : uint32_t {
  kInputEdgeFlag = 0x28100,
  kInputColour3ub = 0xB88D7, // red, green, blue bytes in memory order
  kInputColour4ub = 0xB88D8, // red, green, blue, alpha bytes in memory order
  kInputFrontMaterial = 0x20300, // 16 inputs, the back's 0x40 further
  kInputBackMaterial = 0x20340,
};
// Material inputs 0-15 to the 14 words of a face's state: ambient, diffuse,
// specular and emission red, green, blue (0-11), shininess (13), diffuse
// alpha (15); -1 feeds nothing.
constexpr int kMaterialWord[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, -1, 13, -1, 6};

// Registers that feed the inputs directly: a run of words starting at
// `address`, word k feeding input `input` + k.
struct DirectRun {
  uint32_t address;
  uint32_t words;
  uint32_t input;
};
constexpr DirectRun kDirect[] = {
    {BOARD_REG_VERTEX3, 3, 0x28880}, {BOARD_REG_VERTEX4, 4, 0x28C80}, {BOARD_REG_NORMAL, 3, 0x28820}, {BOARD_REG_COLOUR3, 3, 0x28840},
    {BOARD_REG_COLOUR4, 4, 0x28C40}, {BOARD_REG_TEXCOORD4, 4, 0x28C10}, {BOARD_REG_EDGE_FLAG, 1, kInputEdgeFlag},
};
enum : uint32_t {
  kBeginRegister = BOARD_REG_BEGIN,
  kEndRegister = BOARD_REG_END,
  kStartRegister = 0xE00120, // 2: the next begin starts a new primitive
  kStartWord = 2,
  kDcSpecular = 0xC80420,    // device-coordinate specular, three words
  kDcFog = 0xC8042C,         // device-coordinate fog factor
  kPackedRgb = BOARD_REG_PACKED_RGB, // red bits 24-31, green 16-23, blue 8-15
  kPackedRgba = BOARD_REG_PACKED_RGBA, // and alpha 0-7
  kFrontMaterialRegisters = BOARD_REG_FRONT_MATERIAL,
  kBackMaterialRegisters = BOARD_REG_BACK_MATERIAL,
  kMaterialRegisterBytes = 0x40,
  kShininessInteger = 0x38, // the other material offsets feed input offset / 4
  kDataArea = BOARD_REG_FORMAT_DATA, // routed through the program word 0x1000 further
  kDataAreaBytes = 0x1000,
  kProgramDistance = 0x1000,
};

float asFloat(uint32_t word) { return std::bit_cast<float>(word); }
uint32_t asWord(float value) { return std::bit_cast<uint32_t>(value); }
uint32_t &state(Board *b, uint32_t address) { return boardRegister(b, address); }
float stateFloat(Board *b, uint32_t address) { return asFloat(boardRegister(b, address)); }

void setFlag(Board *b, uint32_t address, bool on) {
  uint32_t &word = state(b, address);
  word = on ? word | kFlagBit : word & ~kFlagBit;
}

void traceVertex(Board *b) {
  b->verticesEmitted++;
  if (b->vertices.size() >= b->vertexLimit) return;
  BoardVertex v{};
  v.owner = b->owner;
  v.mode = b->primitiveMode;
  std::copy_n(b->position, 4, v.position);
  for (uint32_t i = 0; i < 4; ++i) v.colour[i] = stateFloat(b, kColourState + 4 * i);
  for (uint32_t i = 0; i < 3; ++i) v.normal[i] = stateFloat(b, kNormalState + 4 * i);
  for (uint32_t i = 0; i < 4; ++i) v.texture[i] = stateFloat(b, kTextureState + 4 * i);
  v.edgeFlag = state(b, kEdgeFlagState) & 0xFFu;
  b->vertices.push_back(v);
}

void emitVertex(Board *b) {
  traceVertex(b);
  boardGpVertexIn(b, b->position);
}

// Colour material: while the select word names a face and its tracked
// components, they follow the current colour (ambient, diffuse with its
// alpha, specular, emission). Only vertices the processor transforms track:
// colours of device-coordinate runs are lit already.
void trackColourMaterial(Board *b) {
  if (boardGpDeviceCoordinates(b)) return;
  const uint32_t select = state(b, kFormatSelect);
  if (!(select & (kSelectFrontFaces | kSelectBackFaces))) return;
  struct Tracked {
    uint32_t bit, word, words;
  };
  static constexpr Tracked kTracked[] = {
      {kSelectTrackAmbient, 0, 3}, {kSelectTrackDiffuse, 3, 4}, {kSelectTrackSpecular, 7, 3}, {kSelectTrackEmission, 10, 3}};
  for (uint32_t face = 0; face < 2; ++face) {
    if (!(select & (face ? kSelectBackFaces : kSelectFrontFaces))) continue;
    const uint32_t base = kFrontMaterialState + 0x40 * face;
    for (const Tracked &t : kTracked)
      if (select & t.bit)
        for (uint32_t i = 0; i < t.words; ++i) state(b, base + 4 * (t.word + i)) = state(b, kColourState + 4 * i);
  }
}

// A colour of bytes: red, green, blue and, when hasAlpha, alpha.
void setByteColour(Board *b, const uint8_t bytes[4], bool hasAlpha) {
  for (uint32_t i = 0; i < 3; ++i) state(b, kColourState + 4 * i) = asWord(bytes[i] / 255.0f);
  state(b, kColourState + 12) = asWord(hasAlpha ? bytes[3] / 255.0f : 1.0f);
  setFlag(b, kAlphaValidWord, hasAlpha);
  trackColourMaterial(b);
}

// Component k of a group input. A nonzero fill field completes the group:
// the components after k take 0, the fourth 1. A position is emitted when
// its group is complete.
void feedGroup(Board *b, const InputGroup &g, uint32_t k, uint32_t value, bool fill) {
  const uint32_t last = fill ? 3 : k;
  const auto filled = [&](uint32_t i) { return i == k ? asFloat(value) : i == 3 ? 1.0f : 0.0f; };
  switch (g.target) {
  case POSITION:
    for (uint32_t i = k; i <= last; ++i) b->position[i] = filled(i);
    if (g.size == 3) b->position[3] = 1.0f;
    if (fill || k + 1 == g.size) emitVertex(b);
    return;
  case NORMAL:
    for (uint32_t i = k; i <= std::min(last, 2u); ++i) state(b, kNormalState + 4 * i) = asWord(filled(i));
    return;
  case COLOUR:
    for (uint32_t i = k; i <= last; ++i) state(b, kColourState + 4 * i) = asWord(filled(i));
    if (g.size == 3) {
      state(b, kColourState + 12) = asWord(1.0f);
      setFlag(b, kAlphaValidWord, false);
    } else if (last == 3) {
      setFlag(b, kAlphaValidWord, true);
    }
    trackColourMaterial(b);
    return;
  case TEXTURE:
    for (uint32_t i = k; i <= last; ++i) state(b, kTextureState + 4 * i) = asWord(filled(i));
    return;
  }
}

void feedMaterial(Board *b, bool back, uint32_t component, uint32_t value) {
  const int word = kMaterialWord[component & 0xF];
  if (word < 0) return;
  const uint32_t base = kFrontMaterialState + (back ? 0x40u : 0u);
  state(b, base + 4 * uint32_t(word)) = value;
  if (word == 13) setFlag(b, back ? kBackFlagsWord : kFrontFlagsWord, false);
}

// One data word for a processor input (an input-program word: bits 0-19 the
// input, bits 20-27 the fill field). Inputs not modelled take nothing.
void feedInput(Board *b, uint32_t programWord, uint32_t value) {
  const uint32_t input = programWord & 0xFFFFFu;
  const bool fill = ((programWord >> 20) & 0xFFu) != 0;
  if (boardDepthPointInput(b, input, value)) return;
  for (const InputGroup &g : kGroups)
    if (input >= g.first && input < g.first + g.size) return feedGroup(b, g, input - g.first, value, fill);
  if (input >= kInputFrontMaterial && input < kInputBackMaterial + 0x10) {
    const bool back = input >= kInputBackMaterial;
    if ((input & 0x30u) == 0) feedMaterial(b, back, input & 0xFu, value);
    return;
  }
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  switch (input) {
  case kInputEdgeFlag:
    state(b, kEdgeFlagState) = value;
    break;
  case kInputColour3ub:
    setByteColour(b, bytes, false);
    break;
  case kInputColour4ub:
    setByteColour(b, bytes, true);
    break;
  default:
    break;
  }
}

// A packed colour register: red in the top byte down to alpha in the low one.
void feedPackedColour(Board *b, uint32_t value, bool hasAlpha) {
  const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  setByteColour(b, bytes, hasAlpha);
}

void feedMaterialRegister(Board *b, uint32_t address, uint32_t value) {
  const bool back = address >= kBackMaterialRegisters;
  const uint32_t offset = address - (back ? kBackMaterialRegisters : kFrontMaterialRegisters);
  if (offset == kShininessInteger) {
    state(b, kFrontMaterialState + (back ? 0x40u : 0u) + 4 * 13) = value;
    setFlag(b, back ? kBackFlagsWord : kFrontFlagsWord, true);
    return;
  }
  feedMaterial(b, back, offset / 4, value);
}

} // namespace

void boardGeometryWrite(Board *b, uint32_t a, uint32_t v) {
  if (a == kStartRegister) {
    if (v == kStartWord) boardGpStart(b);
    return;
  }
  const uint32_t block = a >> 16;
  if (block != 0xCA && block != 0xCB && block != 0xC8 && block != 0xDC && block != 0xEE) return;
  // The select word also carries the colour-material bits: a face that
  // starts tracking takes the current colour at once.
  if (a == kFormatSelect) trackColourMaterial(b);
  if (a >= kDataArea && a < kDataArea + kDataAreaBytes) return feedInput(b, boardRegister(b, a + kProgramDistance), v);
  if ((a & ~0x1FFu) == kFrontMaterialRegisters && (a & 0xFFu) < kMaterialRegisterBytes)
    return feedMaterialRegister(b, a, v);
  for (const DirectRun &run : kDirect)
    if (a >= run.address && a < run.address + 4 * run.words) return feedInput(b, run.input + (a - run.address) / 4, v);
  switch (a) {
  case kBeginRegister:
    b->primitiveMode = v;
    boardGpBegin(b, v);
    break;
  case kEndRegister:
    b->primitiveMode = BOARD_NO_PRIMITIVE;
    boardGpEnd(b);
    break;
  case kDcSpecular:
  case kDcSpecular + 4:
  case kDcSpecular + 8:
    b->gp.specularSent = true;
    break;
  case kDcFog:
    b->gp.fogSent = true;
    break;
  case kPackedRgb:
    feedPackedColour(b, v, false);
    break;
  case kPackedRgba:
    feedPackedColour(b, v, true);
    break;
  default:
    break;
  }
}

// OpenGL's initial current values and materials.
void boardGeometryReset(Board *b) {
  boardGpReset(b);
  std::fill_n(b->position, 4, 0.0f);
  b->primitiveMode = BOARD_NO_PRIMITIVE;
  const float colour[4] = {1, 1, 1, 1}, normal[3] = {0, 0, 1}, texture[4] = {0, 0, 0, 1};
  for (uint32_t i = 0; i < 4; ++i) state(b, kColourState + 4 * i) = asWord(colour[i]);
  for (uint32_t i = 0; i < 3; ++i) state(b, kNormalState + 4 * i) = asWord(normal[i]);
  for (uint32_t i = 0; i < 4; ++i) state(b, kTextureState + 4 * i) = asWord(texture[i]);
  state(b, kEdgeFlagState) = 1;
  state(b, kAlphaValidWord) = kFlagBit;
  state(b, kFrontFlagsWord) = state(b, kBackFlagsWord) = 0;
  // Ambient 0.2, diffuse 0.8 with alpha 1, specular and emission 0, shininess 0.
  const float material[14] = {0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f, 1.0f, 0, 0, 0, 0, 0, 0, 0};
  for (uint32_t face = 0; face < 2; ++face)
    for (uint32_t i = 0; i < 14; ++i) state(b, kFrontMaterialState + 0x40 * face + 4 * i) = asWord(material[i]);
}

uint64_t board_vertexCount(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return board->verticesEmitted;
}

size_t board_vertexCopy(Board *board, size_t first, BoardVertex *out, size_t max) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  if (first >= board->vertices.size()) return 0;
  const size_t n = std::min(max, board->vertices.size() - first);
  std::copy_n(board->vertices.begin() + ptrdiff_t(first), n, out);
  return n;
}

size_t board_vertexTake(Board *board, BoardVertex *out, size_t max, uint64_t *firstIndex) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  // Vertices past the cap are counted, not held: the held ones come first.
  *firstIndex = board->vertexTaken;
  const size_t n = std::min(max, board->vertices.size());
  std::copy_n(board->vertices.begin(), n, out);
  board->vertices.erase(board->vertices.begin(), board->vertices.begin() + ptrdiff_t(n));
  board->vertexTaken += n;
  return n;
}

void board_vertexClear(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  board->vertices.clear();
  board->verticesEmitted = 0;
  board->vertexTaken = 0;
}

void board_setVertexLimit(Board *board, size_t limit) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  board->vertexLimit = limit;
  if (board->vertices.size() > limit) board->vertices.resize(limit);
}
