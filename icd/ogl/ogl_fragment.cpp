// The fragment and frame-buffer setters. Each entry tests glBegin, validates,
// converts, runs the group's deferred save and hands the values to its
// unvalidated setter, which compares, stores and notifies once.
#include "ogl/ogl_fragment.h"

#include "ocm_context.h"
#include "ogl/ogl_call.h"
#include "ogl/ogl_group_save.h"
#include "ogl/ogl_lighting.h"

#include <algorithm>
#include <cmath>

namespace {

// Device notification kinds.
enum : uint32_t {
  FRAGMENT_ALPHA_FUNC = 0,
  FRAGMENT_BLEND_FUNC = 2,
  FRAGMENT_LOGIC_OP = 4,
  FRAGMENT_DEPTH_FUNC = 7,
  FRAGMENT_DEPTH_MASK = 9,
  FRAGMENT_STENCIL_MASK = 10,
  FRAGMENT_STENCIL_FUNC = 16,
  FRAGMENT_STENCIL_OP = 17,
  FRAGMENT_SCISSOR = 19,
  // Kinds are unique only within the slot they are sent through. Kind 0 means the alpha function,
  // the colour mask or the accumulation clear value, depending on whether it goes with kFragment,
  // kSelect or kClear.
  SELECT_COLOR_MASK = 0,
  SELECT_INDEX_MASK = 1,
  CLEAR_ACCUM = 0,
  CLEAR_COLOR = 1,
  CLEAR_DEPTH = 2,
  CLEAR_INDEX = 3,
  CLEAR_STENCIL = 4,
};

using Notify = void (*DsmPublicContext::*)(uint32_t);
// Each constant points to a member that is itself a function pointer. It names a device procedure
// without needing a device; vtOgl_callDevice is given the record along with it.
constexpr Notify kFragment = &DsmPublicContext::fragmentStateChanged;
constexpr Notify kSelect = &DsmPublicContext::bufferSelectChanged;
constexpr Notify kClear = &DsmPublicContext::clearValuesChanged;

// Stores values over fields when any differs (numerically for floats) and
// tells the device once; false when nothing changed.
template <typename T, size_t N> bool store(T (&fields)[N], const T (&values)[N]) {
  // Numeric comparison has two effects on floats: -0.0 over a stored 0.0 is no change, while a NaN
  // always counts as one.
  if (std::equal(values, values + N, fields)) return false;
  std::copy(values, values + N, fields);
  return true;
}

template <typename T, size_t N> void storeAndNotify(T (&fields)[N], const T (&values)[N], Notify slot, uint32_t kind) {
  GlobContextRecord *record = vtOgl_currentRecord();
  // The device is told after the fields are written, so it can read the new values from the
  // context.
  if (record && store(fields, values)) vtOgl_callDevice(record, slot, kind);
}

// For single fields. T is deduced from both the field and the value, so the two types must match
// exactly; that is why callers cast the value.
template <typename T> void storeAndNotify(T &field, T value, Notify slot, uint32_t kind) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record || field == value) return;
  field = value;
  vtOgl_callDevice(record, slot, kind);
}

// A GL_NEVER .. GL_ALWAYS comparison.
bool isComparison(GLenum func) { return func >= GL_NEVER && func <= GL_ALWAYS; }

// GL_KEEP, GL_REPLACE, GL_INCR and GL_DECR are consecutive; GL_ZERO and GL_INVERT lie outside that
// run and are tested by name.
bool isStencilOp(GLenum op) { return op == GL_ZERO || op == GL_INVERT || (op >= GL_KEEP && op <= GL_DECR); }

// The range starts after the two source-colour factors, so GL_SRC_COLOR is refused as a source. It
// includes the destination-colour factors and GL_SRC_ALPHA_SATURATE.
bool isSourceFactor(GLenum f) { return f == GL_ZERO || f == GL_ONE || (f >= GL_SRC_ALPHA && f <= GL_SRC_ALPHA_SATURATE); }
bool isDestinationFactor(GLenum f) {
  // The opposite selection: source-colour factors are accepted, while GL_DST_COLOR and
  // GL_SRC_ALPHA_SATURATE lie past the end of the range.
  return f == GL_ZERO || f == GL_ONE || (f >= GL_SRC_COLOR && f <= GL_ONE_MINUS_DST_ALPHA);
}

// The current record outside glBegin/glEnd; with an error to record when
// the test fails: null.
GlobContextRecord *checked(bool valid, GLenum error) {
  // The glBegin test comes first, so the argument error is recorded only for a call made outside
  // glBegin/glEnd.
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (record && !valid) {
    vtOgl_setError(error);
    return nullptr;
  }
  return record;
}

// Without an ocmContext both masks are 0, and the values masked with them become 0.
uint32_t stencilMask(const GlobContextRecord *record) { return record->ocmContext ? record->ocmContext->stencilMax : 0; }
uint32_t indexMask(const GlobContextRecord *record) { return record->ocmContext ? record->ocmContext->indexMax : 0; }

// Dereferences without a test, so a caller must first know that there is a current context. The
// setters below each check vtOgl_currentState for this reason.
OglContext &state() { return *vtOgl_currentState(); }

} // namespace

float vtOgl_clampUnit(float v) {
  // NaN fails both comparisons below and would come out unchanged, so its sign bit picks an end of
  // the range: 0 when set, 1 when clear.
  if (std::isnan(v)) return std::signbit(v) ? 0.0f : 1.0f;
  if (v < 0.0f) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

float vtOgl_clampSignedUnit(float v) {
  if (std::isnan(v)) return std::signbit(v) ? -1.0f : 1.0f;
  if (v < -1.0f) return -1.0f;
  return v > 1.0f ? 1.0f : v;
}

double vtOgl_clampDepth(double v) {
  // Unlike the colour clamps, NaN gives 1.0 whatever its sign.
  if (std::isnan(v)) return 1.0;
  if (v < 0.0) return 0.0;
  return v > 1.0 ? 1.0 : v;
}

void vtOgl_colorWritemaskRgba(const uint8_t stored[4], GLboolean rgba[4]) {
  // Undoes the byte order of vtOgl_setColorMask, which keeps blue before green. A mask of red and
  // green is stored as 1, 0, 1, 0 and comes back as 1, 1, 0, 0.
  rgba[0] = stored[0];
  rgba[1] = stored[2];
  rgba[2] = stored[1];
  rgba[3] = stored[3];
}

// Unvalidated setters.

void vtOgl_setAlphaFunc(GLenum func, float ref) {
  if (!vtOgl_currentState()) return;
  OglColorBufferAttrib &c = state().colorBuffer;
  // Function and reference share one notification, so both are compared first and both are stored
  // before the device is called.
  if (c.alphaTestFunc == func && c.alphaTestRef == ref) return;
  c.alphaTestFunc = func;
  c.alphaTestRef = ref;
  vtOgl_callDevice(vtOgl_currentRecord(), kFragment, FRAGMENT_ALPHA_FUNC);
}

void vtOgl_setBlendFunc(GLenum sfactor, GLenum dfactor) {
  if (!vtOgl_currentState()) return;
  OglColorBufferAttrib &c = state().colorBuffer;
  if (c.blendSrc == sfactor && c.blendDst == dfactor) return;
  c.blendSrc = sfactor;
  c.blendDst = dfactor;
  vtOgl_callDevice(vtOgl_currentRecord(), kFragment, FRAGMENT_BLEND_FUNC);
}

void vtOgl_setDepthFunc(GLenum func) {
  if (!vtOgl_currentState()) return;
  storeAndNotify(state().depth.depthFunc, uint32_t(func), kFragment, FRAGMENT_DEPTH_FUNC);
}

void vtOgl_setLogicOp(GLenum opcode) {
  if (!vtOgl_currentState()) return;
  storeAndNotify(state().colorBuffer.logicOpMode, uint32_t(opcode), kFragment, FRAGMENT_LOGIC_OP);
}

void vtOgl_setScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!vtOgl_currentState()) return;
  const int32_t box[4] = {x, y, width, height};
  storeAndNotify(state().scissor.scissorBox, box, kFragment, FRAGMENT_SCISSOR);
}

void vtOgl_setStencilFunc(GLenum func, int32_t ref, uint32_t valueMask) {
  if (!vtOgl_currentState()) return;
  OglStencilBufferAttrib &s = state().stencil;
  // Values are compared as given: clamping the reference and masking the value mask to the stencil
  // depth is the work of vtOcm_glStencilFunc.
  if (s.stencilFunc == func && s.stencilRef == ref && s.stencilValueMask == valueMask) return;
  s.stencilFunc = func;
  s.stencilRef = ref;
  s.stencilValueMask = valueMask;
  vtOgl_callDevice(vtOgl_currentRecord(), kFragment, FRAGMENT_STENCIL_FUNC);
}

void vtOgl_setStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
  if (!vtOgl_currentState()) return;
  OglStencilBufferAttrib &s = state().stencil;
  if (s.stencilFail == fail && s.stencilPassDepthFail == zfail && s.stencilPassDepthPass == zpass) return;
  s.stencilFail = fail;
  s.stencilPassDepthFail = zfail;
  s.stencilPassDepthPass = zpass;
  vtOgl_callDevice(vtOgl_currentRecord(), kFragment, FRAGMENT_STENCIL_OP);
}

void vtOgl_setClearAccum(float red, float green, float blue, float alpha) {
  if (!vtOgl_currentState()) return;
  const float values[4] = {red, green, blue, alpha};
  storeAndNotify(state().accum.accumClearValue, values, kClear, CLEAR_ACCUM);
}

void vtOgl_setClearColor(float red, float green, float blue, float alpha) {
  if (!vtOgl_currentState()) return;
  const float values[4] = {red, green, blue, alpha};
  storeAndNotify(state().colorBuffer.colorClearValue, values, kClear, CLEAR_COLOR);
}

void vtOgl_setClearDepth(float depth) {
  if (!vtOgl_currentState()) return;
  // Compares after rounding to float, unlike vtOcm_glClearDepth, which compares in double.
  storeAndNotify(state().depth.depthClearValue, float(depth), kClear, CLEAR_DEPTH);
}

void vtOgl_setClearIndex(uint32_t index) {
  if (!vtOgl_currentState()) return;
  storeAndNotify(state().colorBuffer.indexClearValue, uint32_t(index), kClear, CLEAR_INDEX);
}

void vtOgl_setClearStencil(uint32_t s) {
  if (!vtOgl_currentState()) return;
  storeAndNotify(state().stencil.stencilClearValue, uint32_t(s), kClear, CLEAR_STENCIL);
}

void vtOgl_setColorMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  if (!vtOgl_currentState()) return;
  const uint8_t bytes[4] = {red, blue, green, alpha}; // the record's byte order
  // The colour and index masks go through kSelect, whereas the depth and stencil masks go through
  // kFragment.
  storeAndNotify(state().colorBuffer.colorWritemask, bytes, kSelect, SELECT_COLOR_MASK);
}

void vtOgl_setDepthMask(uint8_t flag) {
  if (!vtOgl_currentState()) return;
  storeAndNotify(state().depth.depthWritemask, uint8_t(flag), kFragment, FRAGMENT_DEPTH_MASK);
}

void vtOgl_setIndexMask(uint32_t mask) {
  if (!vtOgl_currentState()) return;
  storeAndNotify(state().colorBuffer.indexWritemask, uint32_t(mask), kSelect, SELECT_INDEX_MASK);
}

void vtOgl_setStencilMask(uint32_t mask) {
  if (!vtOgl_currentState()) return;
  storeAndNotify(state().stencil.stencilWritemask, uint32_t(mask), kFragment, FRAGMENT_STENCIL_MASK);
}

// API entries.

void vtOcm_glAlphaFunc(GLenum func, GLfloat ref) {
  if (!checked(isComparison(func), GL_INVALID_ENUM)) return;
  // Placed after validation and before the setter: a refused call does not reach the save, and the
  // save must see the group before the new values go in. The other entries keep this order.
  OGL_SAVE_GROUP(colorBuffer);
  vtOgl_setAlphaFunc(func, vtOgl_clampUnit(ref));
}

void vtOcm_glBlendFunc(GLenum sfactor, GLenum dfactor) {
  if (!checked(isSourceFactor(sfactor) && isDestinationFactor(dfactor), GL_INVALID_ENUM)) return;
  OGL_SAVE_GROUP(colorBuffer);
  vtOgl_setBlendFunc(sfactor, dfactor);
}

void vtOcm_glDepthFunc(GLenum func) {
  if (!checked(isComparison(func), GL_INVALID_ENUM)) return;
  OGL_SAVE_GROUP(depth);
  vtOgl_setDepthFunc(func);
}

void vtOcm_glLogicOp(GLenum opcode) {
  // The sixteen logic operations are consecutive from GL_CLEAR to GL_SET.
  if (!checked(opcode >= GL_CLEAR && opcode <= GL_SET, GL_INVALID_ENUM)) return;
  OGL_SAVE_GROUP(colorBuffer);
  vtOgl_setLogicOp(opcode);
}

void vtOcm_glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  // Only the size is restricted. A zero size and a negative origin are both accepted.
  if (!checked(width >= 0 && height >= 0, GL_INVALID_VALUE)) return;
  OGL_SAVE_GROUP(scissor);
  vtOgl_setScissor(x, y, width, height);
}

void vtOcm_glStencilFunc(GLenum func, GLint ref, GLuint mask) {
  GlobContextRecord *record = checked(isComparison(func), GL_INVALID_ENUM);
  if (!record) return;
  const uint32_t max = stencilMask(record);
  // The reference is clamped, not masked: with a maximum of 255, 300 becomes 255 and -5 becomes 0.
  // The sign is tested first because -5 taken as unsigned would be huge and end up at 255.
  const int32_t clamped = ref < 0 ? 0 : uint32_t(ref) > max ? int32_t(max) : ref;
  OGL_SAVE_GROUP(stencil);
  vtOgl_setStencilFunc(func, clamped, mask & max);
}

void vtOcm_glStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
  if (!checked(isStencilOp(fail) && isStencilOp(zfail) && isStencilOp(zpass), GL_INVALID_ENUM)) return;
  OGL_SAVE_GROUP(stencil);
  vtOgl_setStencilOp(fail, zfail, zpass);
}

void vtOcm_glClearAccum(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  if (!vtOgl_recordOutsideBegin()) return;
  OGL_SAVE_GROUP(accum);
  // Accumulation values may be negative, so they are clamped to -1..1 and not to 0..1.
  vtOgl_setClearAccum(vtOgl_clampSignedUnit(red), vtOgl_clampSignedUnit(green), vtOgl_clampSignedUnit(blue),
                      vtOgl_clampSignedUnit(alpha));
}

void vtOcm_glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  if (!vtOgl_recordOutsideBegin()) return;
  OGL_SAVE_GROUP(colorBuffer);
  vtOgl_setClearColor(vtOgl_clampUnit(red), vtOgl_clampUnit(green), vtOgl_clampUnit(blue), vtOgl_clampUnit(alpha));
}

void vtOcm_glClearDepth(GLclampd depth) {
  if (!vtOgl_recordOutsideBegin()) return;
  const double clamped = vtOgl_clampDepth(depth);
  OGL_SAVE_GROUP(depth);
  // The clamped double is compared with the stored float, so a value that
  // rounds to the stored one still counts as a change.
  float &stored = state().depth.depthClearValue;
  // 0.1 has no exact float, so setting it twice notifies the device twice; 0.5 has one, so its
  // repeat returns here. Going through vtOgl_setClearDepth would round first and lose this
  // difference.
  if (double(stored) == clamped) return;
  stored = float(clamped);
  vtOgl_callDevice(vtOgl_currentRecord(), kClear, CLEAR_DEPTH);
}

void vtOcm_glClearIndex(GLfloat c) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  // The fraction is dropped before masking: with a mask of 255, 258.7 becomes 258 and then 2.
  const uint32_t index = uint32_t(vtOgl_truncateToInteger(c)) & indexMask(record);
  OGL_SAVE_GROUP(colorBuffer);
  vtOgl_setClearIndex(index);
}

void vtOcm_glClearStencil(GLint s) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OGL_SAVE_GROUP(stencil);
  // Masked, unlike the stencil reference: with 8 bits, 300 becomes 44 here but 255 in
  // vtOcm_glStencilFunc.
  vtOgl_setClearStencil(uint32_t(s) & stencilMask(record));
}

void vtOcm_glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  if (!vtOgl_recordOutsideBegin()) return;
  OGL_SAVE_GROUP(colorBuffer);
  // Any non-zero argument becomes 1, so GL_TRUE and 255 count as the same mask and cause no second
  // notification.
  vtOgl_setColorMask(red != 0, green != 0, blue != 0, alpha != 0);
}

void vtOcm_glDepthMask(GLboolean flag) {
  if (!vtOgl_recordOutsideBegin()) return;
  OGL_SAVE_GROUP(depth);
  vtOgl_setDepthMask(flag != 0);
}

void vtOcm_glIndexMask(GLuint mask) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OGL_SAVE_GROUP(colorBuffer);
  // Bits beyond the index range are dropped before the comparison, so masks that differ only there
  // count as equal.
  vtOgl_setIndexMask(mask & indexMask(record));
}

void vtOcm_glStencilMask(GLuint mask) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OGL_SAVE_GROUP(stencil);
  vtOgl_setStencilMask(mask & stencilMask(record));
}
