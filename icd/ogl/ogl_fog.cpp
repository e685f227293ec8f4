// The fog group: mode, colour (clamped), index (masked to the colour-index
// range), density, start and end.
#include "ocm_context.h"
#include "ogl/ogl_call.h"
#include "ogl/ogl_deferred_save.h"
#include "ogl/ogl_lighting.h"
#include "pcm_services.h"

#include <algorithm>

namespace {

// Validates, converts and stores fog parameters for the current context. The scalar and integer
// entries turn their arguments into floats and go through vtOcm_glFogfv, which tests glBegin, runs
// the deferred save, validates and then calls vtOgl_setFog. That setter checks nothing: it
// compares with the stored value and reports a change only when there is one.
bool isFogScalar(GLenum pname) {
  return pname == GL_FOG_INDEX || pname == GL_FOG_DENSITY || pname == GL_FOG_START || pname == GL_FOG_END ||
         pname == GL_FOG_MODE;
}

bool isFogMode(int64_t mode) { return mode == GL_EXP || mode == GL_EXP2 || mode == GL_LINEAR; }

// The colour-index mask of the current context.
uint32_t indexMask(void) {
  GlobContextRecord *record = vtOgl_currentRecord();
  // Without an ocmContext the mask is 0, so any index becomes 0.
  return record && record->ocmContext ? record->ocmContext->indexMax : 0;
}

void storeScalar(float &stored, float value, uint32_t id) {
  // A NaN never equals the stored value, so it is stored and reported each time.
  if (stored == value) return;
  stored = value;
  vtPcm_stateChanged(id);
}

// The integer forms: GL_FOG_INDEX masked first, then taken as unsigned.
float fogIntegerValue(GLenum pname, GLint value) {
  // With a mask of 255, -1 becomes 255.0, and the second masking in vtOcm_glFogfv leaves that as
  // it is.
  if (pname == GL_FOG_INDEX) return float(uint32_t(value) & indexMask());
  return float(value);
}

} // namespace

// Scalar names read params[0] only; just GL_FOG_COLOR needs four values. Unknown names are ignored
// without an error.
void vtOgl_setFog(GLenum pname, const float *params) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  OglFogAttrib &fog = ogl->fog;
  switch (pname) {
  case GL_FOG_MODE: {
    const uint32_t mode = uint32_t(vtOgl_truncateToInteger(params[0]));
    if (fog.fogMode == mode) return;
    fog.fogMode = mode;
    vtPcm_stateChanged(PCM_STATE_FOG_MODE);
    return;
  }
  case GL_FOG_COLOR:
    if (std::equal(params, params + 4, fog.fogColor)) return;
    std::copy(params, params + 4, fog.fogColor);
    vtPcm_stateChanged(PCM_STATE_FOG_COLOR);
    return;
  case GL_FOG_INDEX: storeScalar(fog.fogIndex, params[0], PCM_STATE_FOG_INDEX); return;
  // Density, start and end share one notification.
  case GL_FOG_DENSITY: storeScalar(fog.fogDensity, params[0], PCM_STATE_FOG_DISTANCES); return;
  case GL_FOG_START: storeScalar(fog.fogStart, params[0], PCM_STATE_FOG_DISTANCES); return;
  case GL_FOG_END: storeScalar(fog.fogEnd, params[0], PCM_STATE_FOG_DISTANCES); return;
  default: return;
  }
}

void vtOcm_glFogfv(GLenum pname, const GLfloat *params) {
  if (!vtOgl_recordOutsideBegin()) return;
  // Has to precede the store, while the group still holds its old values.
  if (vtOgl_savePending(GL_FOG_BIT)) vtOgl_saveFogGroup();
  float values[4];
  switch (pname) {
  case GL_FOG_INDEX:
    values[0] = float(uint32_t(vtOgl_truncateToInteger(params[0])) & indexMask());
    break;
  case GL_FOG_DENSITY:
    // Written as a negated test so that NaN is refused along with negative densities.
    if (!(params[0] >= 0.0f)) {
      vtOgl_setError(GL_INVALID_VALUE);
      return;
    }
    values[0] = params[0];
    break;
  case GL_FOG_START:
  case GL_FOG_END: values[0] = params[0]; break;
  case GL_FOG_MODE:
    if (!isFogMode(vtOgl_truncateToInteger(params[0]))) {
      vtOgl_setError(GL_INVALID_ENUM);
      return;
    }
    // The value goes on with its fraction; vtOgl_setFog truncates it again, so the mode stored is
    // the one tested here.
    values[0] = params[0];
    break;
  case GL_FOG_COLOR:
    for (int i = 0; i < 4; ++i) values[i] = std::clamp(params[i], 0.0f, 1.0f);
    break;
  default: vtOgl_setError(GL_INVALID_ENUM); return;
  }
  vtOgl_setFog(pname, values);
}

void vtOcm_glFogf(GLenum pname, GLfloat param) {
  // Keeps GL_FOG_COLOR out, since vtOcm_glFogfv would read four floats from the address of a
  // single one.
  if (!isFogScalar(pname)) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  vtOcm_glFogfv(pname, &param);
}

void vtOcm_glFogi(GLenum pname, GLint param) {
  if (!isFogScalar(pname)) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  const float value = fogIntegerValue(pname, param);
  vtOcm_glFogfv(pname, &value);
}

void vtOcm_glFogiv(GLenum pname, const GLint *params) {
  float values[4];
  if (pname == GL_FOG_COLOR) {
    // Colour integers go through a conversion of their own, unlike the scalars, which keep their
    // numeric value.
    for (int i = 0; i < 4; ++i) values[i] = vtOgl_intColorToFloat(params[i]);
  } else if (isFogScalar(pname)) {
    values[0] = fogIntegerValue(pname, params[0]);
  } else {
    // An unknown name is refused before params is read, as its length is not known.
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  vtOcm_glFogfv(pname, values);
}
