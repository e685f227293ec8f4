// The raster-state notification: smoothing, line width and point size, line
// stipple, polygon modes, polygon offset and the polygon stipple.
#include "dsm_notify.h"

#include <cstring>

namespace {

enum : uint32_t {
  REG_POINT_SIZE_B = BOARD_REG_POINT_SIZE + 4,
};

// primitiveControl (STREAM_PRIMITIVE_CONTROL) bits.
enum : uint32_t {
  PC_POLYGON_STIPPLE = BOARD_STREAM_PRIMITIVE_CONTROL_POLYGON_STIPPLE_MASK,
  PC_LINE_SMOOTH = BOARD_STREAM_PRIMITIVE_CONTROL_LINE_SMOOTH_MASK,
  PC_WIDE_LINE = BOARD_STREAM_PRIMITIVE_CONTROL_WIDE_LINE_MASK,
  PC_LINE_STIPPLE = BOARD_STREAM_PRIMITIVE_CONTROL_LINE_STIPPLE_MASK,
  PC_LINE_SMOOTH_NICEST = BOARD_STREAM_PRIMITIVE_CONTROL_LINE_SMOOTH_NICEST_MASK,
  PC_STIPPLE_RESTART = BOARD_STREAM_PRIMITIVE_CONTROL_STIPPLE_RESTART_MASK,
  PC_POINT_SMOOTH = BOARD_STREAM_PRIMITIVE_CONTROL_POINT_SMOOTH_MASK,
  PC_LARGE_POINT = BOARD_STREAM_PRIMITIVE_CONTROL_LARGE_POINT_MASK,
  PC_POLYGON_OFFSET = BOARD_STREAM_PRIMITIVE_CONTROL_POLYGON_OFFSET_MASK,
};

enum : uint32_t {
  RC_LINE_SMOOTH_NICEST = 0x10,
  LSC_LINE_SMOOTH = 0x1000000,
  FORMAT_OFFSET_BITS = BOARD_FORMAT_SELECT_OFFSET_FILL_MASK | BOARD_FORMAT_SELECT_OFFSET_LINE_MASK |
                       BOARD_FORMAT_SELECT_OFFSET_POINT_MASK,
  LINE_MODE_CLASSES = 0x200,
  NEW_PRIMITIVE = 2,
};

// It caps only what is sent to the board. pointSizeValue keeps the uncapped size, so turning
// smoothing off brings the full size back.
constexpr float kSmoothPointLimit = 2.0f;

bool enabled(const OglContext *gl, uint32_t bit) { return (gl->enableWords[OGL_ENABLE_WORD_FRAGMENT] & bit) != 0; }

// A GL width or size as the board draws it: 1.0 up to 1.0, the largest
// drawable width beyond it, else rounded to a whole number. large: above 1.
float boardSize(const DsmPrivateContext *c, float size, bool &large) {
  large = size > 1.0f; // NaN counts as 1.0
  // Zero and negative sizes come out as 1.0 here too, with large left false.
  if (!large) return 1.0f;
  const float largest = float(c->maxDrawableWidth);
  // The upper limit is tested before the rounding, so an infinite or huge size never reaches the
  // integer conversion. Within range, 2.4 becomes 2.9 and is cut to 2, while 2.5 becomes 3.0 and
  // stays 3.
  return size > largest ? largest : float(dsmTruncate(size + 0.5f));
}

// Serves both the enable (kind 0) and the hint (kind 14). It works out the enable bits and the
// hint bits afresh from the GL state, so either notification alone leaves all four registers in
// step.
void lineSmooth(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  float width;
  if (enabled(s.gl, OGL_ENABLE_LINE_SMOOTH)) {
    // GL_DONT_CARE counts as nicest, since only GL_FASTEST selects the cheaper form.
    const bool nicest = s.gl->hint.lineSmoothHint != GL_FASTEST;
    c->primitiveControl |= PC_LINE_SMOOTH;
    c->primitiveControl = dsmSetBits(c->primitiveControl, PC_LINE_SMOOTH_NICEST, nicest);
    c->rasterControl = dsmSetBits(c->rasterControl, RC_LINE_SMOOTH_NICEST, nicest);
    // This bit sits at 24, just above the repeat field in bits 16-23 that lineStipple fills, so
    // the two handlers can share the word without disturbing each other.
    c->lineStippleControl |= LSC_LINE_SMOOTH;
    // Smooth lines go out at width 1.0 with the wide bit off. lineWidthValue is left alone,
    // because the other branch needs it to restore the width when smoothing ends.
    c->primitiveControl &= ~PC_WIDE_LINE;
    width = 1.0f;
  } else {
    c->primitiveControl &= ~(PC_LINE_SMOOTH | PC_LINE_SMOOTH_NICEST);
    c->lineStippleControl &= ~LSC_LINE_SMOOTH;
    c->rasterControl &= ~RC_LINE_SMOOTH_NICEST;
    if (c->lineWidthValue > 1.0f) c->primitiveControl |= PC_WIDE_LINE;
    width = c->lineWidthValue;
  }
  dsmWriteRegisters(c, {{BOARD_REG_STREAM_PRIMITIVE_CONTROL, c->primitiveControl},
                        {BOARD_REG_RASTER_CONTROL, c->rasterControl},
                        {BOARD_REG_LINE_STIPPLE, c->lineStippleControl},
                        {BOARD_REG_LINE_WIDTH, dsmBits(width)}});
}

// Sends the control word along with the size, so callers must update primitiveControl first. The
// size goes to both point size registers, which have to stay equal.
void writePointSize(DsmPrivateContext *c, float size) {
  dsmWriteRegisters(c, {{BOARD_REG_STREAM_PRIMITIVE_CONTROL, c->primitiveControl},
                        {BOARD_REG_POINT_SIZE, dsmBits(size)},
                        {REG_POINT_SIZE_B, dsmBits(size)}});
}

} // namespace

void vtCorvanDSM_writeBoardPointSize(DsmPrivateContext *c) {
  // Smoothing is read from the shadowed control word, which pointSmooth keeps current, so no GL
  // context is needed here. A kept size of 5 is sent as 2 with smoothing on and as 5 with it off.
  const bool smooth = (c->primitiveControl & PC_POINT_SMOOTH) != 0;
  const float size = smooth && c->pointSizeValue > kSmoothPointLimit ? kSmoothPointLimit : c->pointSizeValue;
  dsmWriteRegisters(c, {{BOARD_REG_POINT_SIZE, dsmBits(size)}, {REG_POINT_SIZE_B, dsmBits(size)}});
}

namespace {

void pointSmooth(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  const bool on = enabled(s.gl, OGL_ENABLE_POINT_SMOOTH);
  c->primitiveControl = dsmSetBits(c->primitiveControl, PC_POINT_SMOOTH, on);
  writePointSize(c, on && c->pointSizeValue > kSmoothPointLimit ? kSmoothPointLimit : c->pointSizeValue);
}

void lineWidth(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  bool wide;
  // The full width is kept even while smoothing is on and 1.0 is what gets sent. lineSmooth reads
  // it back later.
  c->lineWidthValue = boardSize(c, s.gl->line.lineWidth, wide);
  const bool smooth = enabled(s.gl, OGL_ENABLE_LINE_SMOOTH);
  c->primitiveControl = dsmSetBits(c->primitiveControl, PC_WIDE_LINE, wide && !smooth);
  dsmWriteRegisters(c, {{BOARD_REG_STREAM_PRIMITIVE_CONTROL, c->primitiveControl},
                        {BOARD_REG_LINE_WIDTH, dsmBits(smooth ? 1.0f : c->lineWidthValue)}});
}

void pointSize(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  bool large;
  c->pointSizeValue = boardSize(c, s.gl->point.pointSize, large);
  // The large bit follows the requested size alone and stays set when smoothing caps the size that
  // is sent.
  c->primitiveControl = dsmSetBits(c->primitiveControl, PC_LARGE_POINT, large);
  const bool smooth = enabled(s.gl, OGL_ENABLE_POINT_SMOOTH);
  writePointSize(c, smooth && c->pointSizeValue > kSmoothPointLimit ? kSmoothPointLimit : c->pointSizeValue);
}

void lineStipple(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  const OglLineAttrib &line = s.gl->line;
  // The field holds the repeat less one, so the GL range of 1 to 256 fits eight bits: a repeat of
  // 3 stores 0x020000. The repeat must be at least 1, because 0 would wrap around.
  c->lineStippleControl = dsmSetField(c->lineStippleControl, 0xFF0000, 16, uint32_t(line.lineStippleRepeat) - 1u);
  c->lineStippleControl = dsmSetField(c->lineStippleControl, 0xFFFF, 0, line.lineStipplePattern);
  dsmWriteRegisters(c, {{BOARD_REG_LINE_STIPPLE, c->lineStippleControl}, {BOARD_REG_PRIMITIVE_START, NEW_PRIMITIVE}});
}

void lineStippleEnable(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  if (enabled(s.gl, OGL_ENABLE_LINE_STIPPLE)) {
    c->primitiveControl |= PC_LINE_STIPPLE;
    // The flag remembers that stippling was on, so that a later disable can tell a real change
    // from a repeated notification.
    s.di->flags |= DSM_FLAG_LINE_STIPPLE;
  } else {
    c->primitiveControl &= ~PC_LINE_STIPPLE;
    // The restart bit is cleared only on the change from on to off. Further disables leave it as
    // it is.
    if (s.di->flags & DSM_FLAG_LINE_STIPPLE) {
      c->primitiveControl &= ~PC_STIPPLE_RESTART;
      s.di->flags &= ~DSM_FLAG_LINE_STIPPLE;
    }
  }
  dsmWriteRegisters(c, {{BOARD_REG_STREAM_PRIMITIVE_CONTROL, c->primitiveControl}});
  dsmWriteRegisters(c, {{BOARD_REG_PRIMITIVE_START, NEW_PRIMITIVE}});
}

// rasterControl with one face's mode field set; other modes leave it.
uint32_t withPolygonMode(uint32_t word, uint32_t mode, uint32_t shift) {
  switch (mode) {
  // The field is two bits wide: 2 for points, 1 for lines and 0 for fill. The mask is unsigned, so
  // shifting it up to bits 30-31 is well defined.
  case GL_POINT: return dsmSetField(word, 3u << shift, shift, 2);
  case GL_LINE: return dsmSetField(word, 3u << shift, shift, 1);
  case GL_FILL: return dsmSetField(word, 3u << shift, shift, 0);
  default: return word;
  }
}

void polygonMode(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  const uint32_t *modes = s.gl->polygon.polygonMode; // front, back
  // Front takes bits 30-31 and back bits 28-29. Front GL_LINE with back GL_FILL therefore gives a
  // top hex digit of 4, and the remaining bits of rasterControl are preserved.
  c->rasterControl = withPolygonMode(c->rasterControl, modes[0], 30);
  c->rasterControl = withPolygonMode(c->rasterControl, modes[1], 28);
  // One face in line mode is enough, whichever it is.
  if (modes[0] == GL_LINE || modes[1] == GL_LINE) {
    c->lineModeClasses = LINE_MODE_CLASSES;
    s.di->flags |= DSM_FLAG_LINE_MODE_FACE;
  } else {
    c->lineModeClasses = 0;
    // Runs once, at the first notification after both faces have left line mode. Clearing the flag
    // stops the extra register write from being repeated on later mode changes.
    if (s.di->flags & DSM_FLAG_LINE_MODE_FACE) {
      c->gpPolygonControl |= 0x4;
      dsmWriteRegisters(c, {{BOARD_REG_GP_POLYGON_CONTROL, c->gpPolygonControl}});
      s.di->flags &= ~DSM_FLAG_LINE_MODE_FACE;
    }
  }
  dsmWriteRegisters(c, {{BOARD_REG_RASTER_CONTROL, c->rasterControl}});
}

void polygonOffset(const DsmNotifyScope &s) {
  // Factor and units go out as GL holds them, with no copy kept in the context. Whether they apply
  // is decided separately, by offsetEnable.
  const OglPolygonAttrib &p = s.gl->polygon;
  dsmWriteRegisters(s.c, {{BOARD_REG_POLYGON_OFFSET_FACTOR, dsmBits(p.polygonOffsetFactor)},
                          {BOARD_REG_POLYGON_OFFSET_UNITS, dsmBits(p.polygonOffsetUnits)}});
}

// One offset enable into its bit of the vertex-format select data.
void offsetEnable(const DsmNotifyScope &s, uint32_t glEnable, uint32_t selectBit) {
  DsmPrivateContext *c = s.c;
  c->formatSelectData = dsmSetBits(c->formatSelectData, selectBit, enabled(s.gl, glEnable));
  // The general offset bit stays on while at least one of the fill, line and point selects is set.
  // Disabling the fill offset with the line offset still enabled must not clear it, so the test
  // uses the updated select word and not the enable just changed.
  c->primitiveControl = dsmSetBits(c->primitiveControl, PC_POLYGON_OFFSET, c->formatSelectData & FORMAT_OFFSET_BITS);
  DsmPacketRun run(c);
  run.packet(BOARD_REG_STREAM_PRIMITIVE_CONTROL, {c->primitiveControl});
  // The register comes from the context and not from a constant. The whole select word is resent,
  // so its other bits have to be kept correct in formatSelectData.
  run.packet(c->formatSelectRegister, {c->formatSelectData, 0});
  run.word(0);
  run.end();
}
void offsetFill(const DsmNotifyScope &s) {
  offsetEnable(s, OGL_ENABLE_POLYGON_OFFSET_FILL, BOARD_FORMAT_SELECT_OFFSET_FILL_MASK);
}
void offsetLine(const DsmNotifyScope &s) {
  offsetEnable(s, OGL_ENABLE_POLYGON_OFFSET_LINE, BOARD_FORMAT_SELECT_OFFSET_LINE_MASK);
}
void offsetPoint(const DsmNotifyScope &s) {
  offsetEnable(s, OGL_ENABLE_POLYGON_OFFSET_POINT, BOARD_FORMAT_SELECT_OFFSET_POINT_MASK);
}

// A stipple row as the board takes it: its first byte in bits 24-31.
uint32_t stippleRow(const uint32_t &row) {
  // Going through bytes makes the result independent of the host's byte order: bytes 12 34 56 78
  // in memory give 0x12345678, even where the word itself reads as 0x78563412.
  unsigned char bytes[4];
  std::memcpy(bytes, &row, sizeof bytes);
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void polygonStipple(const DsmNotifyScope &s) {
  const uint32_t *rows = s.gl->polygonStipple.polygonStipple;
  // The 32 rows go out as four packets of eight. Eight words are 0x20 bytes of registers, so the
  // last packet carries rows 24-31 and starts at offset 0x60.
  for (uint32_t p = 0; p < 4; ++p) {
    const uint32_t *r = rows + 8 * p;
    DsmPacketRun run(s.c);
    run.packet(BOARD_REG_POLYGON_STIPPLE + 0x20 * p, {stippleRow(r[0]), stippleRow(r[1]), stippleRow(r[2]),
                                                 stippleRow(r[3]), stippleRow(r[4]), stippleRow(r[5]),
                                                 stippleRow(r[6]), stippleRow(r[7])});
    run.word(0);
    run.end();
  }
}

void polygonStippleEnable(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  // Changes the enable bit only. The pattern is sent by polygonStipple, under its own kind.
  c->primitiveControl = dsmSetBits(c->primitiveControl, PC_POLYGON_STIPPLE, enabled(s.gl, OGL_ENABLE_POLYGON_STIPPLE));
  dsmWriteRegisters(c, {{BOARD_REG_STREAM_PRIMITIVE_CONTROL, c->primitiveControl}});
}

// X(kind, handler): kinds 2 (polygon smoothing), 15, 16 (point and polygon
// smoothing hints) and 17 have none.
#define DSM_RASTER_HANDLERS(X)                                                                           \
  X(0, lineSmooth) X(1, pointSmooth) X(3, lineWidth) X(4, lineStipple) X(5, lineStippleEnable)          \
  X(6, pointSize) X(7, polygonMode) X(8, polygonOffset) X(9, offsetFill) X(10, offsetLine)              \
  X(11, offsetPoint) X(12, polygonStipple) X(13, polygonStippleEnable) X(14, lineSmooth)

// Built at compile time, so a kind number beyond the array would not compile. The table starts
// value-initialised, which leaves the kinds without a handler empty.
constexpr std::array<DsmNotifyHandler, DSM_KIND_RASTER_ALL> kHandlers = [] {
  std::array<DsmNotifyHandler, DSM_KIND_RASTER_ALL> table{};
#define DSM_RASTER_ROW(kind, handler) table[kind] = handler;
  DSM_RASTER_HANDLERS(DSM_RASTER_ROW)
#undef DSM_RASTER_ROW
  return table;
}();

// Make-current's order.
constexpr uint32_t kAllKinds[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

} // namespace

void vtCorvanDSM_rasterStateChanged(uint32_t kind) {
  DsmNotifyScope s;
  // The scope must be filled before s.c is used, and the short circuit guarantees that order. A
  // false result from dsmMarkKind ends the call with nothing dispatched.
  if (!dsmNotifyScope(s) || !dsmMarkKind(s.c, DSM_GROUP_RASTER, s.c->rasterDirtyKinds, kind)) return;
  // kAllKinds leaves out 14 because kind 0 already runs lineSmooth. The smoothing kinds come
  // before width and size, so lineWidth and pointSize have the last word on the registers they
  // share, using freshly computed values.
  dsmDispatchKind(s, kind, kHandlers, kAllKinds);
}
