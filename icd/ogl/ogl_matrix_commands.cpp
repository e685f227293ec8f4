// The three matrix stacks and the commands that change them. A command
// composes its factor through the product so that the kind word of the top
// stays exact, marks the top changed and names the matrix to the pipeline.
#include "ogl/ogl_matrix_commands.h"

#include "ogl/ogl_call.h"
#include "ogl_matrix.h"
#include "pcm_services.h"

#include <bit>
#include <cmath>

namespace {

// Runs the OpenGL matrix commands on the top of the stack that matrixMode selects. A command first
// asks vtOgl_recordOutsideBegin for the context record and does nothing without one. It then
// either overwrites the top or builds a factor, with a kind bit where the shape is known, and
// hands it to compose, and finishCommand ends both paths. Push clears MK_CHANGED in the copy it
// makes, so that pop can tell whether the level it leaves was altered, and so whether to report a
// change or to carry derived results down.
constexpr float kRadiansPerDegree = 0.0174532924f; // pi / 180 in single precision

// What a command writes into the modelview record's uniformScale.
enum class Scale { Untouched, One, ElementZero };

// The kind word stays 0, not MK_IDENTITY, because callers overwrite elements afterwards. With the
// identity bit set, vtOgl_matrixMultiply would skip the factor.
OglMatrix identityFactor() {
  OglMatrix f{};
  for (int i = 0; i < 16; i += 5) f.m[i] = 1.0f;
  return f;
}

// The top record matrixMode selects and its PcmStateId.
OglMatrix *selectedTop(OglContext *ogl, uint32_t *id) {
  // A mode other than projection or texture falls to modelview. selectedStack and pointTop make
  // the same choice, and the three must agree.
  switch (ogl->transform.matrixMode) {
  case GL_PROJECTION: *id = PCM_STATE_PROJECTION_MATRIX; return ogl->projectionTop;
  case GL_TEXTURE: *id = PCM_STATE_TEXTURE_MATRIX; return ogl->textureTop;
  default: *id = PCM_STATE_MODELVIEW_MATRIX; return &ogl->modelviewTop->matrix;
  }
}

// Steps 3-7 of every command after its checks: T = T x F, or T = load.
void finishCommand(OglContext *ogl, Scale scale) {
  uint32_t id;
  OglMatrix *top = selectedTop(ogl, &id);
  // Runs after the product, so ElementZero reads element 0 of the new top: glScalef(2, 2, 2) on an
  // identity top stores 2. After a full product the kind word holds no MK_SCALE_TESTED, and
  // vtOgl_matrixUniformScale computes the value anew when next asked.
  if (ogl->transform.matrixMode == GL_MODELVIEW && scale != Scale::Untouched)
    ogl->modelviewTop->uniformScale = scale == Scale::One ? 1.0f : top->m[0];
  // Must follow the arithmetic, since both the product and a load overwrite the whole kind word.
  top->kind |= MK_CHANGED;
  vtPcm_stateChanged(id);
}

// The top is both an input and the output here, which works because vtOgl_matrixMultiply copies
// its second operand before writing. On an identity top the factor's type survives: glLoadIdentity
// then glTranslatef leaves MK_TRANSLATION, and the inverse is then a mere negation. On another top
// the kind becomes 0.
void compose(OglContext *ogl, OglMatrix factor, Scale scale) {
  uint32_t id;
  OglMatrix *top = selectedTop(ogl, &id);
  vtOgl_matrixMultiply(&factor, top, top);
  finishCommand(ogl, scale);
}

// Kind 0 drops both the type and the marks of derived data, so inverse, normal matrix and scale
// are computed again on demand. That is why uniformScale may stay untouched.
void load(OglContext *ogl, const float *values) {
  uint32_t id;
  OglMatrix *top = selectedTop(ogl, &id);
  for (int i = 0; i < 16; ++i) top->m[i] = values[i];
  top->kind = 0;
  finishCommand(ogl, Scale::Untouched);
}

// Zero when the bit pattern without the sign is 0.
inline bool isZero(float v) { return (std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu) == 0; }

// The difference of two bounds as glFrustum and glOrtho check it: formed in
// double, rounded to float. 0 means the bounds coincide.
inline float boundSpan(double low, double high) { return float(high - low); }

// depth points into the context so that push and pop can change it in place. It counts entries,
// which puts the top at element depth - 1.
struct Stack {
  int32_t *depth;
  int32_t limit;
  uint32_t id;
};

Stack selectedStack(OglContext *ogl) {
  switch (ogl->transform.matrixMode) {
  case GL_PROJECTION: return {&ogl->projectionStackDepth, OGL_PROJECTION_STACK, PCM_STATE_PROJECTION_MATRIX};
  case GL_TEXTURE: return {&ogl->textureStackDepth, OGL_TEXTURE_STACK, PCM_STATE_TEXTURE_MATRIX};
  default: return {&ogl->modelviewStackDepth, OGL_MODELVIEW_STACK, PCM_STATE_MODELVIEW_MATRIX};
  }
}

// Points the top of the selected stack at element depth - 1.
void pointTop(OglContext *ogl) {
  // Call it after the depth has changed and while it is at least 1.
  switch (ogl->transform.matrixMode) {
  case GL_PROJECTION: ogl->projectionTop = &ogl->projectionStack[ogl->projectionStackDepth - 1]; break;
  case GL_TEXTURE: ogl->textureTop = &ogl->textureStack[ogl->textureStackDepth - 1]; break;
  default: ogl->modelviewTop = &ogl->modelviewStack[ogl->modelviewStackDepth - 1]; break;
  }
}

} // namespace

// Without a current context neither output is written, so the caller must preset them.
void vtOgl_currentMatrix(OglMatrix **top, uint32_t *id) {
  if (OglContext *ogl = vtOgl_currentState()) *top = selectedTop(ogl, id);
}

// The input is read in full before the first write, so in and out may be the same array.
void vtOgl_normalize3(const float in[3], float out[3]) {
  const float x = in[0], y = in[1], z = in[2];
  const float l = float(double(x) * x + double(y) * y + double(z) * z);
  // Written as a negation so that a NaN length also yields the zero vector, as does a length whose
  // square rounds to 0 in float.
  if (!(l > 0.0f)) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  // A vector already of unit length passes through bit for bit, without the rounding of the
  // estimate.
  if (l == 1.0f) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return;
  }
  // A reciprocal square-root estimate refined by two Newton steps in one
  // expression.
  const double y0 = std::bit_cast<float>(0x5f375a00u - (std::bit_cast<uint32_t>(l) >> 1));
  const double a = l * y0 * y0;
  const double t = 3.0 - a;
  // The first step gives y0 * t / 2, and putting that into the second gives this form. With an
  // exact estimate a is 1 and t is 2, so q = y0 * 2 * (12 - 4) / 16 = y0.
  const double q = y0 * t * (12.0 - t * t * a) / 16.0;
  out[0] = float(x * q);
  out[1] = float(y * q);
  out[2] = float(z * q);
}

void vtOcm_glLoadIdentity(void) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  uint32_t id;
  // This sets MK_SCALE_TESTED, after which vtOgl_matrixUniformScale no longer computes
  // uniformScale. Scale::One in the next call therefore has to store the 1.
  vtOgl_loadIdentityMatrix(selectedTop(record->oglContext, &id));
  finishCommand(record->oglContext, Scale::One);
}

void vtOcm_glLoadMatrixf(const GLfloat *m) {
  if (GlobContextRecord *record = vtOgl_recordOutsideBegin()) load(record->oglContext, m);
}

void vtOcm_glLoadMatrixd(const GLdouble *m) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  float values[16];
  for (int i = 0; i < 16; ++i) values[i] = float(m[i]);
  load(record->oglContext, values);
}

void vtOcm_glMultMatrixf(const GLfloat *m) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  // An arbitrary matrix has no known type, so kind stays 0 and later inverses take the general
  // path.
  OglMatrix factor{};
  for (int i = 0; i < 16; ++i) factor.m[i] = m[i];
  compose(record->oglContext, factor, Scale::Untouched);
}

// Only narrows the elements; the check for a usable context is left to glMultMatrixf.
void vtOcm_glMultMatrixd(const GLdouble *m) {
  float values[16];
  for (int i = 0; i < 16; ++i) values[i] = float(m[i]);
  vtOcm_glMultMatrixf(values);
}

// The angle is in degrees. A zero axis leaves the factor an identity matrix with kind 0, so the
// top keeps its values but loses its type.
void vtOcm_glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  const float r = angle * kRadiansPerDegree;
  float s = float(std::sin(double(r)));
  const float c = float(std::cos(double(r)));
  OglMatrix f = identityFactor();
  const bool xs = !isZero(x), ys = !isZero(y), zs = !isZero(z);
  // Rotation about one coordinate axis needs no normalising: only the sign of the component
  // counts, so (0, 0, 5) acts as (0, 0, 1). It also earns MK_ROTATION, which lets the inverse be a
  // transpose.
  if (xs + ys + zs == 1) {
    f.kind = MK_ROTATION;
    if (xs) {
      // Turning about the negative axis equals turning by the opposite angle, which flips the sine
      // and leaves the cosine.
      if (x < 0) s = -s;
      f.m[5] = c, f.m[6] = s, f.m[9] = -s, f.m[10] = c;
    } else if (ys) {
      if (y < 0) s = -s;
      f.m[0] = c, f.m[2] = -s, f.m[8] = s, f.m[10] = c;
    } else {
      if (z < 0) s = -s;
      f.m[0] = c, f.m[1] = s, f.m[4] = -s, f.m[5] = c;
    }
  } else if (xs + ys + zs > 1) {
    // The general formula holds for a unit axis only. For 90 degrees about (1, 1, 0), u and v are
    // about 0.7071, so m[0] = 0.5 + 0.5 * 0 = 0.5.
    const float axis[3] = {x, y, z};
    float unit[3];
    vtOgl_normalize3(axis, unit);
    const double u = unit[0], v = unit[1], w = unit[2], sd = s, cd = c, t = 1.0 - cd;
    f.m[0] = float(u * u + (1.0 - u * u) * cd);
    f.m[1] = float(u * v * t + w * sd);
    f.m[2] = float(u * w * t - v * sd);
    f.m[4] = float(u * v * t - w * sd);
    f.m[5] = float(v * v + (1.0 - v * v) * cd);
    f.m[6] = float(v * w * t + u * sd);
    f.m[8] = float(u * w * t + v * sd);
    f.m[9] = float(v * w * t - u * sd);
    f.m[10] = float(w * w + (1.0 - w * w) * cd);
  }
  compose(record->oglContext, f, Scale::One);
}

void vtOcm_glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
  vtOcm_glRotatef(float(angle), float(x), float(y), float(z));
}

void vtOcm_glScalef(GLfloat x, GLfloat y, GLfloat z) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglMatrix f = identityFactor();
  f.m[0] = x, f.m[5] = y, f.m[10] = z;
  // Set for unequal or zero factors too. The inverse checks for zeros itself, and the
  // uniform-scale test does not trust this bit.
  f.kind = MK_SCALE;
  compose(record->oglContext, f, Scale::ElementZero);
}

void vtOcm_glScaled(GLdouble x, GLdouble y, GLdouble z) { vtOcm_glScalef(float(x), float(y), float(z)); }

void vtOcm_glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglMatrix f = identityFactor();
  // Elements 12 to 14 are the fourth column, where a column-major matrix keeps its translation.
  f.m[12] = x, f.m[13] = y, f.m[14] = z;
  f.kind = MK_TRANSLATION;
  compose(record->oglContext, f, Scale::One);
}

void vtOcm_glTranslated(GLdouble x, GLdouble y, GLdouble z) { vtOcm_glTranslatef(float(x), float(y), float(z)); }

void vtOcm_glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  const float width = boundSpan(l, r), height = boundSpan(b, t), depth = boundSpan(n, f);
  // A bad bound raises the error before the top is touched, and the divisions below rely on
  // nonzero spans. Reversed bounds are accepted, as only a span of 0 is refused.
  if (n <= 0.0 || f <= 0.0 || width == 0.0f || height == 0.0f || depth == 0.0f) {
    vtOgl_setError(GL_INVALID_VALUE);
    return;
  }
  const double iw = 1.0 / width, ih = 1.0 / height, id = 1.0 / depth;
  OglMatrix p{};
  p.m[0] = float(2.0 * n * iw);
  p.m[5] = float(2.0 * n * ih);
  p.m[8] = float((r + l) * iw);
  p.m[9] = float((t + b) * ih);
  // With n = 1 and f = 3, m[10] is -2 and m[14] is -3. A point at z = -1 gets depth 2 - 3 = -1
  // with w = 1, and one at z = -3 gets 6 - 3 = 3 with w = 3, so the range maps to -1..1.
  p.m[10] = float(-(f + n) * id);
  p.m[11] = -1.0f;
  p.m[14] = float(-2.0 * f * n * id);
  compose(record->oglContext, p, Scale::Untouched);
}

void vtOcm_glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  const float width = boundSpan(l, r), height = boundSpan(b, t), depth = boundSpan(n, f);
  // Unlike glFrustum, near and far may be zero or negative here, since nothing is divided by eye
  // depth.
  if (width == 0.0f || height == 0.0f || depth == 0.0f) {
    vtOgl_setError(GL_INVALID_VALUE);
    return;
  }
  const double iw = 1.0 / width, ih = 1.0 / height, id = 1.0 / depth;
  OglMatrix p{};
  p.m[0] = float(2.0 * iw);
  p.m[5] = float(2.0 * ih);
  p.m[10] = float(-2.0 * id);
  // For l = 0 and r = 640, m[0] is 2 / 640 and m[12] is -1, so x = 0 lands on -1 and x = 640 on 1.
  p.m[12] = float(-(r + l) * iw);
  p.m[13] = float(-(t + b) * ih);
  p.m[14] = float(-(f + n) * id);
  p.m[15] = 1.0f;
  compose(record->oglContext, p, Scale::Untouched);
}

void vtOcm_glPushMatrix(void) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglContext *ogl = record->oglContext;
  const Stack stack = selectedStack(ogl);
  if (*stack.depth >= stack.limit) {
    vtOgl_setError(GL_STACK_OVERFLOW);
    return;
  }
  // At depth 1 element 0 is copied to element 1, then depth becomes 2 and the top moves there. The
  // current matrix keeps its values, so no state change is reported.
  const int32_t below = *stack.depth - 1;
  switch (ogl->transform.matrixMode) {
  case GL_PROJECTION:
    ogl->projectionStack[below + 1] = ogl->projectionStack[below];
    ogl->projectionStack[below + 1].kind &= ~MK_CHANGED;
    break;
  case GL_TEXTURE:
    ogl->textureStack[below + 1] = ogl->textureStack[below];
    ogl->textureStack[below + 1].kind &= ~MK_CHANGED;
    break;
  default:
    // The whole record is copied, inverse, normal matrix and scale included, so the kind bits that
    // vouch for them stay true in the copy.
    ogl->modelviewStack[below + 1] = ogl->modelviewStack[below];
    ogl->modelviewStack[below + 1].matrix.kind &= ~MK_CHANGED;
    break;
  }
  ++*stack.depth;
  pointTop(ogl);
}

void vtOcm_glPopMatrix(void) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglContext *ogl = record->oglContext;
  const Stack stack = selectedStack(ogl);
  // The last entry cannot be popped, which keeps the top pointer valid.
  if (*stack.depth <= 1) {
    vtOgl_setError(GL_STACK_UNDERFLOW);
    return;
  }
  uint32_t id;
  const OglMatrix *left = selectedTop(ogl, &id);
  // Read before the depth moves, while the selected top is still the record being left.
  const bool changed = left->kind & MK_CHANGED;
  --*stack.depth;
  pointTop(ogl);
  // An unchanged modelview record left the new top's matrix as it was: what
  // was derived from it above (while a draw validated there) holds for the
  // new top, which may never have derived it. No state change follows to
  // derive it again.
  if (!changed && ogl->transform.matrixMode == GL_MODELVIEW) {
    // The depth is already lowered, so it now indexes the popped record, whose contents are still
    // in place.
    const OglModelviewMatrix &popped = ogl->modelviewStack[*stack.depth];
    OglModelviewMatrix &top = *ogl->modelviewTop;
    // Data and bit travel together: a bit without its data would make vtOgl_matrixInvert return
    // early and leave an old inverse in use.
    const uint32_t derived = popped.matrix.kind & (MK_INVERSE | MK_NORMAL | MK_SCALE_TESTED);
    if (derived & MK_INVERSE) top.inverse = popped.inverse;
    if (derived & MK_NORMAL) top.normalMatrix = popped.normalMatrix;
    if (derived & MK_SCALE_TESTED) {
      top.uniformScale = popped.uniformScale;
      // MK_UNIFORM is replaced rather than added, because the popped test may have answered no.
      top.matrix.kind = (top.matrix.kind & ~MK_UNIFORM) | (popped.matrix.kind & MK_UNIFORM);
    }
    top.matrix.kind |= derived;
  }
  // The projection and texture records share one inverse outside the stack,
  // which may still hold the popped record's: the new top computes it again.
  if (ogl->transform.matrixMode != GL_MODELVIEW) selectedTop(ogl, &id)->kind &= ~(MK_INVERSE | MK_NORMAL);
  // An unchanged level had the same matrix as the one below it, so the pipeline needs no notice.
  if (changed) vtPcm_stateChanged(stack.id);
}
