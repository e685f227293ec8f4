// The geometry-state writers: each dirty bit of the validation's two words
// becomes its register packets and control-word bits, then the control
// words go out.
#include "dsm_geometry_state.h"

#include "dsm_vertex_packets.h"

#include <algorithm>

namespace {

// Turns two words of dirty bits into register packets and into bits of three words kept in the
// context: rasterControl, pipelineControl and formatSelectData. Frequent combinations take short
// paths that may finish early; the rest run one Writer method per dirty group. Many of those
// methods only change the kept words, so the general path sends these words last, after all groups
// have had their say. Packets are appended at cmdWritePtr, which each step moves past what it
// wrote.
enum : uint32_t {
  // Per-light bases (plus 4 per light).
  LIGHT_COLOURS6 = BOARD_REG_LIGHT_COLOURS + 0x60,
};

// rasterControl, pipelineControl and formatSelectData bits of this group.
enum : uint32_t {
  RC_PROJECTIVE = 0x1,
  RC_LIGHTING = 0x20,
  RC_CULL_FRONT = 0x2000000,
  RC_CULL_BACK = 0x4000000,
  RC_FRONT_CW = 0x8000000,
  PC_AMBIENT = 0x1,
  // Two bits that are set and cleared together.
  PC_TWO_SIDED = 0x8 | 0x2000000,
  PC_RESCALE = 0x20,
  PC_NOT_NORMALISED = 0x40,
  PC_LOCAL_VIEWER = 0x80,
  PC_LIGHT_IN_EYE = 0x4000000,
  FS_FLAT = 0x100000,
  FS_TRACK_EMISSION = 0x200000,
  FS_TRACK_SPECULAR = 0x400000,
  FS_TRACK_DIFFUSE = 0x800000,
  FS_TRACK_AMBIENT = 0x1000000,
  // The union of the four FS_TRACK bits above, used to clear the old selection before a new one is
  // set.
  FS_TRACK_BITS = 0x1E00000,
  FS_BACK_FACES = 0x2000000,
  FS_FRONT_FACES = 0x4000000,
};

inline void setBits(uint32_t &word, uint32_t bits, bool on) { word = on ? word | bits : word & ~bits; }
// Replaces one byte of the word and drops higher bits of value: 0xAABBCCDD with shift 8 and value
// 0x112 becomes 0xAABB12DD.
inline void setField(uint32_t &word, uint32_t shift, uint32_t value) {
  word = (word & ~(0xFFu << shift)) | (value & 0xFF) << shift;
}

// Bundles the contexts for one validation call. Methods that only set bits rely on a later packet
// to carry the word to the board.
struct Writer {
  DsmPrivateContext *c;
  DiPublicContext *di;
  const OglContext &gl;

  bool enabled(uint32_t bit) const { return gl.enableWords[OGL_ENABLE_WORD_TRANSFORM] & bit; }
  const PcmGeometryDerived &geometry() const { return gl.geometryDerived; }
  const PcmLightingDerived &lighting() const { return gl.lightingDerived; }

  // {0, header} and 16 floats, after one page test.
  void matrix(uint32_t header, const float *m) {
    // The words go through the returned pointer, and cmdWritePtr moves only once all 2 + 16 = 18
    // are stored.
    uint32_t *p = vtCorvanDSM_packetSpace(c, c->cmdWritePtr);
    p[0] = 0;
    p[1] = header;
    for (int i = 0; i < 16; ++i) p[2 + i] = dsmWord(m[i]);
    c->cmdWritePtr = p + 18;
  }
  void deviceMatrix() {
    matrix(c->endSequence[3], gl.deviceModelviewProjection.m);
    vtCorvanDSM_padCommandStream(c);
  }
  void eyeMatrix() {
    // Without a record no packet goes out.
    if (!geometry().eyeMatrixRecord) return;
    matrix(c->endSequence[5], geometry().eyeMatrixRecord->matrix.m);
    vtCorvanDSM_padCommandStream(c);
  }
  void eyeNormalMatrix() {
    const OglMatrix *n = geometry().eyeNormalMatrix;
    if (!n) return;
    const float *m = n->m;
    // OpenGL matrices are stored by column, so the steps of four send the upper 3x3 part row by
    // row; the translation and the last row are left out.
    dsmEmit(c, BOARD_REG_EYE_NORMAL_MATRIX, dsmWord(m[0]), dsmWord(m[4]), dsmWord(m[8]), dsmWord(m[1]), dsmWord(m[5]),
            dsmWord(m[9]), dsmWord(m[2]), dsmWord(m[6]), dsmWord(m[10]));
    vtCorvanDSM_padCommandStream(c);
  }
  void projective() { setBits(c->rasterControl, RC_PROJECTIVE, geometry().geometryFlags & PCM_GEOMETRY_PROJECTIVE); }
  void lightInEye() {
    setBits(c->pipelineControl, PC_LIGHT_IN_EYE, geometry().geometryFlags & PCM_GEOMETRY_LIGHT_IN_EYE);
  }
  // A packet and a trailing 0 word.
  template <typename... Words> void withTrailer(uint32_t address, Words... words) {
    // The trailing word is stored straight after the packet, with no separate request for space.
    dsmEmit(c, address, words...);
    *c->cmdWritePtr++ = 0;
    vtCorvanDSM_padCommandStream(c);
  }
  void viewport() {
    const int32_t *v = gl.viewport.viewport;
    const float x = float(v[0]), y = float(v[1]), w = float(v[2]), h = float(v[3]);
    // The x bounds are limited to -10 and 3000; the y bounds are negated, so the top edge comes
    // first. A viewport of 0, 0, 640, 480 sends -0.5, 639.5, -479.5 and 0.5.
    withTrailer(BOARD_REG_VIEWPORT, dsmWord(std::max(x - 0.5f, -10.0f)), dsmWord(std::min(x + w - 0.5f, 3000.0f)),
                dsmWord(0.5f - y - h), dsmWord(0.5f - y));
  }
  void cullFace() {
    if (!enabled(OGL_ENABLE_CULL_FACE)) {
      c->rasterControl &= ~(RC_CULL_FRONT | RC_CULL_BACK);
      return;
    }
    switch (gl.polygon.cullFaceMode) {
    // Each single-face mode also clears the other face's bit, or a change from front to back would
    // cull both. An unknown mode keeps the former bits.
    case GL_FRONT: c->rasterControl = (c->rasterControl | RC_CULL_FRONT) & ~RC_CULL_BACK; break;
    case GL_BACK: c->rasterControl = (c->rasterControl | RC_CULL_BACK) & ~RC_CULL_FRONT; break;
    case GL_FRONT_AND_BACK: c->rasterControl |= RC_CULL_FRONT | RC_CULL_BACK; break;
    default: break;
    }
  }
  void frontFace() { setBits(c->rasterControl, RC_FRONT_CW, gl.polygon.frontFace == GL_CW); }
  void depthRange() {
    const float n = gl.viewport.depthRange[0], f = gl.viewport.depthRange[1];
    // The board gets the smaller bound first even when the range is reversed: near 1 and far 0
    // with a depthMax of 65535 send 0 and 65535. The product is formed in double, which holds any
    // 32-bit maximum exactly.
    const float lo = f > n ? n : f, hi = f > n ? f : n;
    const double depthMax = c->depthMax;
    withTrailer(BOARD_REG_DEPTH_RANGE, dsmWord(float(lo * depthMax)), dsmWord(float(hi * depthMax)));
  }
  // Enabled planes are packed into consecutive slots, and their count goes into the top three bits
  // of formatSelectData. With planes 1 and 4 enabled they use slots 0 and 1, and 2 << 29 =
  // 0x40000000 is merged in. The largest count, six, fits the field.
  void clipPlanes() {
    uint32_t k = 0;
    for (int i = 0; i < 6; ++i) {
      if (!(geometry().enabledClipPlanes & (1u << i))) continue;
      const float *plane = geometry().deviceClipPlanes[i];
      withTrailer(BOARD_REG_CLIP_PLANES + 16 * k, dsmWord(plane[0]), dsmWord(plane[1]), dsmWord(plane[2]),
                  dsmWord(plane[3]));
      ++k;
    }
    c->formatSelectData = (c->formatSelectData & 0x1FFFFFFF) | k << 29;
  }
  void lightingEnable() {
    setBits(c->rasterControl, RC_LIGHTING, enabled(OGL_ENABLE_LIGHTING));
    di->flags |= DSM_FLAG_DRAW_STATE_PENDING;
  }
  void lightEnables() { setField(c->formatSelectData, 0, lighting().enabledLights); }
  void lightModel() {
    const float *ambient = gl.lighting.lightModelAmbient;
    dsmEmit(c, BOARD_REG_MODEL_AMBIENT, dsmWord(ambient[0]), dsmWord(ambient[1]), dsmWord(ambient[2]));
    setBits(c->pipelineControl, PC_TWO_SIDED, gl.lighting.lightModelTwoSide);
  }
  void viewer() {
    setBits(c->pipelineControl, PC_LOCAL_VIEWER, gl.lighting.lightModelLocalViewer);
    const float *v = lighting().viewer;
    dsmEmit(c, BOARD_REG_VIEWER, dsmWord(v[0]), dsmWord(v[1]), dsmWord(v[2]));
  }
  void shadeModel() { setBits(c->formatSelectData, FS_FLAT, gl.lighting.shadeModel == GL_FLAT); }
  void threeFloats(uint32_t address, const float *v) {
    dsmEmit(c, address, dsmWord(v[0]), dsmWord(v[1]), dsmWord(v[2]));
  }
  void lightPositions() {
    const PcmLightingDerived &l = lighting();
    for (uint32_t i = 0; i < 8; ++i) {
      // Lights whose geometry did not change are skipped and get no packet.
      if (!(l.geometryChangedLights & (1u << i))) continue;
      const PcmLightDerived &light = l.lights[i];
      threeFloats((BOARD_REG_LIGHT_POSITION + 4 * i) | 0x2000, light.position);
      if (l.spotLights & (1u << i)) {
        // The spot direction is sent reversed, so a z of -1 goes out as 1.
        const float negated[3] = {-light.spotDirection[0], -light.spotDirection[1], -light.spotDirection[2]};
        threeFloats((BOARD_REG_LIGHT_SPOT_DIRECTION + 4 * i) | 0x2000, negated);
      }
      // A positional light's half vector varies from vertex to vertex, so a fixed one is sent just
      // for directional lights.
      if (!(l.positionalLights & (1u << i)))
        threeFloats((BOARD_REG_LIGHT_HALF_VECTOR + 4 * i) | 0x2000, light.halfVector);
      if (l.attenuatedLights & (1u << i))
        threeFloats((BOARD_REG_LIGHT_ATTENUATION + 4 * i) | 0x2000, light.attenuation);
    }
    vtCorvanDSM_padCommandStream(c);
  }
  void lightColours() {
    const PcmLightingDerived &l = lighting();
    for (uint32_t i = 0; i < 8; ++i) {
      if (!(l.colorChangedLights & (1u << i))) continue;
      const OglLight &light = gl.lighting.lights[i];
      const float *a = light.ambient, *d = light.diffuse, *s = light.specular;
      // The test covers the whole set, not this light: if one light has ambient, every changed
      // light sends nine floats, otherwise six starting with diffuse. PC_AMBIENT is set from the
      // same value in vtCorvanDSM_geometryStateChanged, and the two must agree.
      if (l.lightsWithAmbient)
        dsmEmit(c, (BOARD_REG_LIGHT_COLOURS + 4 * i) | 0x8000, dsmWord(a[0]), dsmWord(a[1]), dsmWord(a[2]),
                dsmWord(d[0]), dsmWord(d[1]), dsmWord(d[2]), dsmWord(s[0]), dsmWord(s[1]), dsmWord(s[2]));
      else
        dsmEmit(c, (LIGHT_COLOURS6 + 4 * i) | 0x5000, dsmWord(d[0]), dsmWord(d[1]), dsmWord(d[2]), dsmWord(s[0]),
                dsmWord(s[1]), dsmWord(s[2]));
      if (!(l.spotLights & (1u << i))) continue;
      const float e = light.spotExponent;
      const float cosine = l.lights[i].spotCosCutoff;
      // A whole exponent is sent both as a float and as an integer, with the cutoff in a third
      // packet. An exponent of 10 takes this path; 10.5 sends exponent and cutoff together in one
      // packet and leaves the integer register alone.
      if (e == std::floor(e)) {
        dsmEmit(c, BOARD_REG_LIGHT_SPOT_EXPONENT + 4 * i, dsmWord(e));
        dsmEmit(c, BOARD_REG_LIGHT_SPOT_EXPONENT_INT + 4 * i, uint32_t(int32_t(e)));
        dsmEmit(c, BOARD_REG_LIGHT_SPOT_CUTOFF + 4 * i, dsmWord(cosine));
      } else {
        dsmEmit(c, (BOARD_REG_LIGHT_SPOT_EXPONENT + 4 * i) | 0x1000, dsmWord(e), dsmWord(cosine));
      }
    }
    vtCorvanDSM_padCommandStream(c);
  }
  void normals() {
    const uint32_t flags = geometry().geometryFlags;
    // This bit has the opposite sense of the flag: it is set when normalising is off.
    setBits(c->pipelineControl, PC_NOT_NORMALISED, !(flags & PCM_GEOMETRY_NORMALIZE));
    setBits(c->pipelineControl, PC_RESCALE, flags & PCM_GEOMETRY_RESCALE);
    if (flags & PCM_GEOMETRY_RESCALE) {
      dsmEmit(c, BOARD_REG_RESCALE_FACTOR, dsmWord(geometry().rescaleFactor));
      vtCorvanDSM_padCommandStream(c);
    }
  }
  // The select packet {header, formatSelectData, 0} and a trailing 0.
  void selectPacket(uint32_t *p) {
    // Writes four words at p without moving cmdWritePtr; the caller must add them.
    p[0] = dsmPacketHeader(2, c->formatSelectRegister);
    p[1] = c->formatSelectData;
    p[2] = 0;
    p[3] = 0;
  }
  void vertexStateZeros() {
    uint32_t *p = vtCorvanDSM_packetSpace(c, c->cmdWritePtr);
    for (uint32_t i = 0; i < 4; ++i) {
      p[2 * i] = dsmPacketHeader(1, BOARD_REG_VERTEX_STATE + 4 * i);
      p[2 * i + 1] = 0;
    }
    c->cmdWritePtr = p + 8;
  }

  void combined(bool withNormal) {
    deviceMatrix();
    // Must come before the raster control packet below, which carries the bit set here.
    projective();
    eyeMatrix();
    if (withNormal) eyeNormalMatrix();
    uint32_t *p = vtCorvanDSM_packetSpace(c, c->cmdWritePtr);
    p[0] = dsmPacketHeader(1, BOARD_REG_RASTER_CONTROL);
    p[1] = c->rasterControl;
    p += 2;
    if (withNormal) {
      p[0] = dsmPacketHeader(1, BOARD_REG_PIPELINE_CONTROL);
      p[1] = c->pipelineControl;
      p += 2;
    }
    c->cmdWritePtr = p;
    vtCorvanDSM_padCommandStream(c);
  }
  void lightingOnly() {
    setBits(c->rasterControl, RC_LIGHTING, enabled(OGL_ENABLE_LIGHTING));
    // Sent at once because the caller returns before the closing control packets when no other
    // group is dirty.
    dsmEmit(c, BOARD_REG_RASTER_CONTROL, c->rasterControl);
    vtCorvanDSM_padCommandStream(c);
    di->flags |= DSM_FLAG_DRAW_STATE_PENDING;
  }
  void lightEnablesOnly() {
    lightEnables();
    uint32_t *p = vtCorvanDSM_packetSpace(c, c->cmdWritePtr);
    p[0] = dsmPacketHeader(1, BOARD_REG_LIGHT_ENABLES);
    p[1] = 0;
    selectPacket(p + 2);
    c->cmdWritePtr = p + 6;
    vtCorvanDSM_padCommandStream(c);
  }
};

} // namespace

void vtCorvanDSM_updateColorMaterialBits(DsmPrivateContext *c, const OglContext &gl) {
  uint32_t &select = c->formatSelectData;
  // With colour material off both faces and both codes are cleared, but the tracked parameter bits
  // stay in formatSelectData.
  if (!(gl.enableWords[OGL_ENABLE_WORD_TRANSFORM] & OGL_ENABLE_COLOR_MATERIAL)) {
    select &= ~(FS_FRONT_FACES | FS_BACK_FACES);
    c->frontColorMaterialBits = c->backColorMaterialBits = 0;
    return;
  }
  switch (gl.lighting.colorMaterialFace) {
  case GL_FRONT:
    select = (select | FS_FRONT_FACES) & ~FS_BACK_FACES;
    c->backColorMaterialBits = 0;
    break;
  case GL_BACK:
    select = (select | FS_BACK_FACES) & ~FS_FRONT_FACES;
    c->frontColorMaterialBits = 0;
    break;
  case GL_FRONT_AND_BACK:
    select |= FS_FRONT_FACES | FS_BACK_FACES;
    break;
  default:
    break;
  }
  // The codes are 1 ambient, 2 diffuse, 4 specular and 8 emission, so ambient and diffuse together
  // give 3. For both faces that stores 3 in each face word and sets 0x1800000 in the select word.
  uint32_t bits = 0, code = 0;
  switch (gl.lighting.colorMaterialParameter) {
  case GL_EMISSION: bits = FS_TRACK_EMISSION, code = 8; break;
  case GL_AMBIENT: bits = FS_TRACK_AMBIENT, code = 1; break;
  case GL_DIFFUSE: bits = FS_TRACK_DIFFUSE, code = 2; break;
  case GL_SPECULAR: bits = FS_TRACK_SPECULAR, code = 4; break;
  case GL_AMBIENT_AND_DIFFUSE: bits = FS_TRACK_AMBIENT | FS_TRACK_DIFFUSE, code = 3; break;
  // An unknown parameter keeps the old tracking bits and codes, although the face bits above have
  // already changed.
  default: return;
  }
  select = (select & ~FS_TRACK_BITS) | bits;
  if (select & FS_FRONT_FACES) c->frontColorMaterialBits = code;
  if (select & FS_BACK_FACES) c->backColorMaterialBits = code;
}

void vtCorvanDSM_geometryStateChanged(uint32_t a, uint32_t b) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  if (!c || !record || !record->oglContext || !record->diPublicContext) return;
  Writer w{c, record->diPublicContext, *record->oglContext};
  // The dirty words are accumulated before the short paths zero a or b, so the record keeps
  // everything reported.
  c->dirtyGroups |= 0x1;
  c->geometryDirtyA |= a;
  c->geometryDirtyB |= b;

  // Only these exact values qualify; 0x407 is 0x403 plus the normal matrix bit. With a = 0x407 and
  // b = 2, combined runs, then lightEnablesOnly, and the function returns without the general
  // packets.
  if (a == 0x403 || a == 0x407) {
    w.combined(a == 0x407);
    if (b == 0) return;
    a = 0;
  }
  if (b == 1 || b == 2) {
    if (b == 1)
      w.lightingOnly();
    else
      w.lightEnablesOnly();
    if (a == 0) return;
    b = 0;
  }
  if (a & 0x1) w.deviceMatrix();
  if (a & 0x400) w.projective();
  if (a & 0x800) w.lightInEye();
  if (a & 0x2) w.eyeMatrix();
  if (a & 0x4) w.eyeNormalMatrix();
  if (a & 0x8) w.viewport();
  if (a & 0x30) w.cullFace();
  if (a & 0x40) w.frontFace();
  if (a & 0x200) w.depthRange();
  if (a & 0x180) w.clipPlanes();

  if (b) {
    const PcmLightingDerived &l = w.lighting();
    // These light masks are refreshed for any lighting bit that gets this far, each in its own
    // byte, clear of the single control bits.
    setField(c->formatSelectData, 8, l.attenuatedLights);
    setField(c->pipelineControl, 16, l.spotLights);
    setField(c->pipelineControl, 8, l.positionalLights);
    setBits(c->pipelineControl, PC_AMBIENT, l.lightsWithAmbient != 0);
    if (b & 0x1) w.lightingEnable();
    if (b & 0x2) w.lightEnables();
    if (b & 0x4) w.lightModel();
    if (b & 0x8) w.viewer();
    if (b & 0x10) w.shadeModel();
    if (b & 0x20) w.lightPositions();
    if (b & 0x40) w.lightColours();
    if (b & 0x80) w.normals();
    if (b & 0x100) vtCorvanDSM_updateColorMaterialBits(c, w.gl);
  }

  // The control words are read here, after the methods above have finished changing them.
  uint32_t *p = vtCorvanDSM_packetSpace(c, c->cmdWritePtr);
  p[0] = dsmPacketHeader(1, BOARD_REG_RASTER_CONTROL);
  p[1] = c->rasterControl;
  p[2] = dsmPacketHeader(1, BOARD_REG_PIPELINE_CONTROL);
  p[3] = c->pipelineControl;
  c->cmdWritePtr = p + 4;
  w.selectPacket(c->cmdWritePtr);
  c->cmdWritePtr += 4;
  if (b & 0x100) w.vertexStateZeros();
  vtCorvanDSM_padCommandStream(c);
}
