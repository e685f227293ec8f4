// glPixelMap, glPixelStore, glPixelTransfer, glPixelZoom and the unpack
// modes of display-list replay.
#include "ogl/ogl_pixel_state.h"

#include "alloc_tracker.h"
#include "ogl/ogl_call.h"
#include "ogl/ogl_group_save.h"
#include "ogl/ogl_lighting.h"
#include "ogl/ogl_state.h"
#include "pcm_services.h"

#include <bit>
#include <cmath>

namespace {

// These kinds are the argument of the device's pixelStateChanged and tell it which part of the
// pixel state was altered.
enum : uint32_t { PIXEL_STORE = 0, PIXEL_TRANSFER = 1, PIXEL_MAPS = 2, PIXEL_ZOOM = 3 };

// Tells the device first and then, if asked, marks the pixel transfer state of the vertex pipeline
// as changed. Callers must have stored the new values already. Changes to the pack and unpack
// modes don't come through here; they notify the device only.
void pixelChanged(uint32_t kind, bool pipelineToo) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record) return;
  vtOgl_callDevice(record, &DsmPublicContext::pixelStateChanged, kind);
  if (pipelineToo) vtPcm_stateChanged(PCM_STATE_PIXEL_TRANSFER);
}

// The index maps (I_TO_I, S_TO_S) hold integers; the integer-indexed ones
// (the first six) need a power-of-two size.
constexpr uint32_t kIntegerMaps = 2;
// Maps 0 to 5 are looked up by an integer index. Maps 6 to 9 are looked up by a colour component
// and take any size from 1 to the table limit.
constexpr uint32_t kPowerOfTwoMaps = 6;

// The float scale and bias fields with their active bits.
struct TransferFloat {
  GLenum pname;
  float OglPixelModeAttrib::*field;
  // The bit this field sets in pixelTransferActive while it differs from its neutral value.
  uint32_t bit;
  // Chooses the neutral value: 1 for a scale, 0 for a bias.
  bool scale;
};
// The bits run from 0x4 to 0x800. They must stay clear of 0x1 and 0x2 for the two map flags and of
// 0x1000 and 0x2000 for index shift and offset, which vtOgl_pixelTransferActiveBits adds itself.
constexpr TransferFloat kTransferFloats[] = {
    {GL_RED_SCALE, &OglPixelModeAttrib::redScale, 0x4, true},
    {GL_GREEN_SCALE, &OglPixelModeAttrib::greenScale, 0x8, true},
    {GL_BLUE_SCALE, &OglPixelModeAttrib::blueScale, 0x10, true},
    {GL_ALPHA_SCALE, &OglPixelModeAttrib::alphaScale, 0x20, true},
    {GL_DEPTH_SCALE, &OglPixelModeAttrib::depthScale, 0x40, true},
    {GL_RED_BIAS, &OglPixelModeAttrib::redBias, 0x80, false},
    {GL_GREEN_BIAS, &OglPixelModeAttrib::greenBias, 0x100, false},
    {GL_BLUE_BIAS, &OglPixelModeAttrib::blueBias, 0x200, false},
    {GL_ALPHA_BIAS, &OglPixelModeAttrib::alphaBias, 0x400, false},
    {GL_DEPTH_BIAS, &OglPixelModeAttrib::depthBias, 0x800, false},
};

// A null result means that pname is no float scale or bias; both callers rely on this to tell the
// names apart.
const TransferFloat *findTransferFloat(GLenum pname) {
  for (const TransferFloat &row : kTransferFloats)
    if (row.pname == pname) return &row;
  return nullptr;
}

// This must accept the same names as vtOgl_setPixelTransfer. A name accepted here but not there
// would be dropped without an error.
bool isTransferPname(GLenum pname) {
  return pname == GL_MAP_COLOR || pname == GL_MAP_STENCIL || pname == GL_INDEX_SHIFT || pname == GL_INDEX_OFFSET ||
         findTransferFloat(pname);
}

bool isStoreFlag(GLenum pname) {
  return pname == GL_PACK_SWAP_BYTES || pname == GL_PACK_LSB_FIRST || pname == GL_UNPACK_SWAP_BYTES ||
         pname == GL_UNPACK_LSB_FIRST;
}

// The modes of one direction and the field a pname names.
struct StoreField {
  // At most one of the two pointers is set. Both null marks an unknown pname, which glPixelStorei
  // turns into GL_INVALID_ENUM.
  uint8_t *flag;   // a flag, or
  int32_t *value;  // an integer
  // Limits the value to 1, 2, 4 or 8 instead of to any non-negative number.
  bool alignment;
};

// The pointers lead into the store passed in, so writing through them changes the context's own
// modes.
StoreField storeField(OglPixelStoreAttrib &store, GLenum pname) {
  switch (pname) {
  case GL_PACK_SWAP_BYTES: return {&store.pack.swapBytes, nullptr, false};
  case GL_PACK_LSB_FIRST: return {&store.pack.lsbFirst, nullptr, false};
  case GL_UNPACK_SWAP_BYTES: return {&store.unpack.swapBytes, nullptr, false};
  case GL_UNPACK_LSB_FIRST: return {&store.unpack.lsbFirst, nullptr, false};
  case GL_PACK_ROW_LENGTH: return {nullptr, &store.pack.rowLength, false};
  case GL_PACK_SKIP_ROWS: return {nullptr, &store.pack.skipRows, false};
  case GL_PACK_SKIP_PIXELS: return {nullptr, &store.pack.skipPixels, false};
  case GL_PACK_ALIGNMENT: return {nullptr, &store.pack.alignment, true};
  case GL_PACK_SKIP_IMAGES_EXT: return {nullptr, &store.pack.skipImages, false};
  case GL_PACK_IMAGE_HEIGHT_EXT: return {nullptr, &store.pack.imageHeight, false};
  case GL_UNPACK_ROW_LENGTH: return {nullptr, &store.unpack.rowLength, false};
  case GL_UNPACK_SKIP_ROWS: return {nullptr, &store.unpack.skipRows, false};
  case GL_UNPACK_SKIP_PIXELS: return {nullptr, &store.unpack.skipPixels, false};
  case GL_UNPACK_ALIGNMENT: return {nullptr, &store.unpack.alignment, true};
  case GL_UNPACK_SKIP_IMAGES_EXT: return {nullptr, &store.unpack.skipImages, false};
  case GL_UNPACK_IMAGE_HEIGHT_EXT: return {nullptr, &store.unpack.imageHeight, false};
  default: return {nullptr, nullptr, false};
  }
}

// Prepares the map and, when it may be filled, stores each value converted
// by the map's kind, then notifies.
template <typename T, typename ToInteger, typename ToFloat>
void pixelMap(GLenum map, GLsizei mapsize, const T *values, ToInteger toInteger, ToFloat toFloat) {
  // The subtraction is unsigned: a map just below GL_PIXEL_MAP_I_TO_I becomes 0xFFFFFFFF, so the
  // single upper bound test in vtOgl_preparePixelMap catches names on both sides.
  const uint32_t index = map - GL_PIXEL_MAP_I_TO_I;
  if (!vtOgl_preparePixelMap(index, mapsize)) return;
  // The map is read only after the call above, which has replaced its entries array.
  OglPixelMap &m = vtOgl_currentState()->pixelMaps[index];
  // With null values the map still takes its new size, and its entries remain the zeros of the
  // fresh allocation.
  if (values) {
    // Both kinds use four-byte entries in the same untyped array, so the index alone tells how
    // they must be written and later read.
    if (index < kIntegerMaps) {
      uint32_t *entries = static_cast<uint32_t *>(m.entries);
      for (GLsizei i = 0; i < mapsize; ++i) entries[i] = toInteger(values[i]);
    } else {
      float *entries = static_cast<float *>(m.entries);
      for (GLsizei i = 0; i < mapsize; ++i) entries[i] = toFloat(values[i]);
    }
  }
  pixelChanged(PIXEL_MAPS, true);
}

} // namespace

int32_t vtOgl_roundToInteger(float v) {
  if (std::isnan(v)) return 0;
  const float r = std::round(v);
  // The limits are tested before the cast because converting an out-of-range float to an integer
  // is undefined. The bound is 2 to the power 31, since INT32_MAX itself has no exact float form.
  if (r >= 2147483648.0f) return INT32_MAX;
  if (r <= -2147483648.0f) return INT32_MIN;
  return int32_t(r);
}

uint32_t vtOgl_pixelTransferActiveBits(const OglPixelModeAttrib &mode) {
  uint32_t bits = 0;
  if (mode.mapColor) bits |= 0x1;
  if (mode.mapStencil) bits |= 0x2;
  for (const TransferFloat &row : kTransferFloats) {
    const float v = mode.*row.field;
    // A scale is neutral only if its bits are those of 1.0. A bias is compared by value, so -0.0
    // counts as neutral too. For example, red scale 2 and depth bias 0.5 with all else neutral
    // give 0x4 | 0x800 = 0x804.
    const bool identity = row.scale ? std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(1.0f) : v == 0.0f;
    if (!identity) bits |= row.bit;
  }
  if (mode.indexShift != 0) bits |= 0x1000;
  if (mode.indexOffset != 0) bits |= 0x2000;
  return bits;
}

bool vtOgl_preparePixelMap(uint32_t index, GLsizei mapsize) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return false;
  // The size range is tested before the map name, so a bad map with size 0 reports
  // GL_INVALID_VALUE, not GL_INVALID_ENUM.
  if (mapsize < 1 || mapsize > OGL_MAX_PIXEL_MAP_TABLE) {
    vtOgl_setError(GL_INVALID_VALUE);
    return false;
  }
  if (index >= uint32_t(OGL_PIXEL_MAPS)) {
    vtOgl_setError(GL_INVALID_ENUM);
    return false;
  }
  // Size 256 passes for these maps and 255 fails. The range test above has already ruled out zero
  // and negative sizes, so the unsigned cast keeps the value.
  if (index < kPowerOfTwoMaps && !std::has_single_bit(uint32_t(mapsize))) {
    vtOgl_setError(GL_INVALID_VALUE);
    return false;
  }
  // One element size serves both kinds of map, as a float and a uint32_t both take four bytes. The
  // zeroed memory matters when the caller has no values to store.
  void *entries = vtGlob_calloc(size_t(mapsize), sizeof(uint32_t), ALLOC_CLASS_OBJECT);
  if (!entries) {
    vtOgl_setError(GL_OUT_OF_MEMORY);
    return false;
  }
  OglPixelMap &map = record->oglContext->pixelMaps[index];
  // Nothing after this point can fail, so the map never keeps a pointer to the freed array. The
  // class must match the one used for the allocation.
  if (map.entries) vtGlob_free(map.entries, ALLOC_CLASS_OBJECT);
  map.entries = entries;
  map.size = uint32_t(mapsize);
  return true;
}

void vtOcm_glPixelMapfv(GLenum map, GLsizei mapsize, const GLfloat *values) {
  // For the integer maps, adding a half before truncating rounds positive values to the nearest
  // integer: 2.7 becomes 3.2 and then 3. The other maps store the float as given, without
  // clamping.
  pixelMap(
      map, mapsize, values, [](float v) { return uint32_t(vtOgl_truncateToInteger(v + 0.5f)); },
      [](float v) { return v; });
}

void vtOcm_glPixelMapuiv(GLenum map, GLsizei mapsize, const GLuint *values) {
  // The integer maps keep the raw value. The others scale the full unsigned range to 0..1,
  // dividing in double so that 4294967295 gives exactly 1.0.
  pixelMap(
      map, mapsize, values, [](GLuint v) { return uint32_t(v); },
      [](GLuint v) { return float(double(v) / 4294967295.0); });
}

void vtOcm_glPixelMapusv(GLenum map, GLsizei mapsize, const GLushort *values) {
  // Same split as for the 32-bit form, with 65535 as the value that becomes 1.0.
  pixelMap(
      map, mapsize, values, [](GLushort v) { return uint32_t(v); },
      [](GLushort v) { return float(double(v) / 65535.0); });
}

void vtOcm_glPixelStorei(GLenum pname, GLint param) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  const StoreField field = storeField(record->oglContext->pixelStore, pname);
  if (field.flag) {
    // Any nonzero value becomes 1 before the comparison, so setting 5 on a flag that is already 1
    // counts as no change and does not reach the device.
    const uint8_t flag = param != 0;
    if (*field.flag == flag) return;
    *field.flag = flag;
  } else if (field.value) {
    // Zero is legal for the lengths, heights and skips, but not for an alignment.
    const bool valid =
        field.alignment ? (param == 1 || param == 2 || param == 4 || param == 8) : param >= 0;
    if (!valid) {
      vtOgl_setError(GL_INVALID_VALUE);
      return;
    }
    if (*field.value == param) return;
    *field.value = param;
  } else {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  vtOgl_callDevice(record, &DsmPublicContext::pixelStateChanged, uint32_t(PIXEL_STORE));
}

void vtOcm_glPixelStoref(GLenum pname, GLfloat param) {
  // Flags must not be rounded: 0.3 has to switch a flag on, yet would round to 0. The integer
  // modes are rounded, so 2.5 becomes 3.
  vtOcm_glPixelStorei(pname, isStoreFlag(pname) ? GLint(param != 0.0f) : vtOgl_roundToInteger(param));
}

void vtOgl_setPixelTransfer(GLenum pname, float value) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  OglPixelModeAttrib &mode = ogl->pixelMode;
  if (pname == GL_MAP_COLOR || pname == GL_MAP_STENCIL) {
    uint8_t &flag = pname == GL_MAP_COLOR ? mode.mapColor : mode.mapStencil;
    const uint8_t on = value != 0.0f;
    if (flag == on) return;
    flag = on;
  } else if (pname == GL_INDEX_SHIFT || pname == GL_INDEX_OFFSET) {
    int32_t &field = pname == GL_INDEX_SHIFT ? mode.indexShift : mode.indexOffset;
    // The value is held in 64 bits so that it can be clamped before narrowing: 3000000000 is
    // stored as INT32_MAX and does not wrap to a negative number.
    const int64_t wide = vtOgl_truncateToInteger(value);
    const int32_t v = wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? INT32_MIN : int32_t(wide);
    if (field == v) return;
    field = v;
  } else if (const TransferFloat *row = findTransferFloat(pname)) {
    float &field = mode.*row->field;
    // A NaN never compares equal, so it is stored and reported on each call. 0.0 and -0.0 compare
    // equal, so the old zero stays.
    if (field == value) return;
    field = value;
  } else {
    return;
  }
  // The mask is rebuilt from the whole group after each stored change and before the notification,
  // so it agrees with the fields when the device is told.
  mode.pixelTransferActive = vtOgl_pixelTransferActiveBits(mode);
  pixelChanged(PIXEL_TRANSFER, true);
}

void vtOcm_glPixelTransferf(GLenum pname, GLfloat param) {
  if (!vtOgl_recordOutsideBegin()) return;
  if (!isTransferPname(pname)) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  float value = param;
  if (pname == GL_MAP_COLOR || pname == GL_MAP_STENCIL) value = param != 0.0f ? 1.0f : 0.0f;
  else if (pname == GL_INDEX_SHIFT || pname == GL_INDEX_OFFSET) value = float(vtOgl_roundToInteger(param));
  // The save must come before the setter, while the group still holds its old values.
  OGL_SAVE_GROUP(pixelMode);
  vtOgl_setPixelTransfer(pname, value);
}

void vtOcm_glPixelTransferi(GLenum pname, GLint param) { vtOcm_glPixelTransferf(pname, float(param)); }

void vtOgl_setPixelZoom(float xfactor, float yfactor) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  OglPixelModeAttrib &mode = ogl->pixelMode;
  if (mode.zoomX == xfactor && mode.zoomY == yfactor) return;
  mode.zoomX = xfactor;
  mode.zoomY = yfactor;
  const uint32_t one = std::bit_cast<uint32_t>(1.0f);
  // The zoom is inactive only when both factors are exactly 1.0. Factors 1 and -1, which flip an
  // image vertically, make it active.
  mode.pixelZoomActive = std::bit_cast<uint32_t>(xfactor) == one && std::bit_cast<uint32_t>(yfactor) == one ? 0 : 1;
  pixelChanged(PIXEL_ZOOM, true);
}

void vtOcm_glPixelZoom(GLfloat xfactor, GLfloat yfactor) {
  if (!vtOgl_recordOutsideBegin()) return;
  // As in glPixelTransferf, the group is saved before the raw setter overwrites it.
  OGL_SAVE_GROUP(pixelMode);
  vtOgl_setPixelZoom(xfactor, yfactor);
}

void vtOgl_setUnpackState(const OglPixelStoreModes *modes) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record || !modes) return;
  // All unpack modes are replaced in one assignment, with no range test; the pack modes stay as
  // they are.
  record->oglContext->pixelStore.unpack = *modes;
  vtOgl_callDevice(record, &DsmPublicContext::pixelStateChanged, uint32_t(PIXEL_STORE));
}

// The initial pixel maps: size 1, the one entry 0.
bool vtOgl_initPixelMap(OglContext *ogl, int index) {
  // The map must not own an array yet: entries is overwritten without being freed.
  OglPixelMap &map = ogl->pixelMaps[index];
  // Integer 0 and float 0.0 have the same bits.
  map.entries = vtGlob_calloc(1, sizeof(uint32_t), ALLOC_CLASS_OBJECT);
  // If the allocation fails the size is 0, so size and entries still agree.
  map.size = map.entries ? 1 : 0;
  // True means failure here, the opposite of vtOgl_preparePixelMap.
  return map.entries == nullptr;
}
