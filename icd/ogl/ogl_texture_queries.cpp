// The texture queries: names, environment, generation, parameters, level
// descriptions and the texels of a level.
#include "ogl/ogl_query_values.h"
#include "ogl/ogl_texture_entries.h"
#include "ogl/ogl_textures.h"

namespace {

// The values of one query in their value class (enumerants and flags
// integers, colours normalised, the rest plain floats), so every form
// converts them by the queries' one rule.
struct Values {
  // The two arrays share storage, so only the member that valueClass names may be read; the first
  // count entries are the answer.
  union {
    float f[4];
    int32_t i[4];
  };
  int count;
  OglValueClass valueClass;
};

// Enumerants and flags travel as one integer, so a float query gets the number itself and no
// colour scaling.
Values integer(int32_t value) {
  Values out{};
  out.i[0] = value;
  out.count = 1;
  out.valueClass = OGL_VALUE_INTEGER;
  return out;
}
// Copies up to four floats, the capacity of the union; a larger count would write past it. The
// result keeps no pointer into the context state.
Values floats(const float *values, int count, OglValueClass valueClass) {
  Values out{};
  for (int k = 0; k < count; ++k) out.f[k] = values[k];
  out.count = count;
  out.valueClass = valueClass;
  return out;
}

// T selects the conversion for the caller's params. The float pointer also carries integer
// answers, because f and i overlap and valueClass goes along with it. Only count elements are
// handed over, so a one-value query needs room for one element only.
template <typename T> void put(const Values &values, T *out) {
  vtOgl_putValues(values.valueClass, values.f, uint32_t(values.count), out);
}

// Returns false and leaves out untouched for an unknown pname. It raises no error itself;
// getTexEnv turns the false into GL_INVALID_ENUM.
bool texEnvValues(GLenum pname, Values &out) {
  const OglTextureAttrib &texture = vtOgl_currentState()->texture;
  switch (pname) {
  case GL_TEXTURE_ENV_MODE: out = integer(int32_t(texture.textureEnvMode)); return true;
  case OGL_TEXTURE_LIGHTING_MODE: out = integer(int32_t(texture.textureLightingMode)); return true;
  case GL_TEXTURE_ENV_COLOR: out = floats(texture.textureEnvColor, 4, OGL_VALUE_NORMALIZED); return true;
  default: return false;
  }
}

// The target is checked before the null test and pname after it, so a wrong target raises an error
// even with null params, while a wrong pname does not.
template <typename T> void getTexEnv(GLenum target, GLenum pname, T *params) {
  if (!vtOgl_recordOutsideBegin()) return;
  if (target != GL_TEXTURE_ENV) return vtOgl_setError(GL_INVALID_ENUM);
  if (!params) return;
  Values values;
  if (!texEnvValues(pname, values)) return vtOgl_setError(GL_INVALID_ENUM);
  put(values, params);
}

// Null params end the query before coord and pname are checked, so no enum error is raised then.
template <typename T> void getTexGen(GLenum coord, GLenum pname, T *params) {
  if (!vtOgl_recordOutsideBegin() || !params) return;
  // The four coordinate enumerants are consecutive, and this range check keeps the index below
  // within 0..3: GL_S gives 0 and GL_Q gives 3.
  if (coord < GL_S || coord > GL_Q) return vtOgl_setError(GL_INVALID_ENUM);
  const OglTexGenCoord &gen = vtOgl_currentState()->texture.texGen[coord - GL_S];
  // Set only by the two plane cases; the mode and the error case return before it is read.
  const float *plane;
  switch (pname) {
  case GL_TEXTURE_GEN_MODE: return put(integer(int32_t(gen.textureGenMode)), params);
  case GL_OBJECT_PLANE: plane = gen.objectPlane; break;
  case GL_EYE_PLANE: plane = gen.eyePlane; break;
  default: return vtOgl_setError(GL_INVALID_ENUM);
  }
  put(floats(plane, 4, OGL_VALUE_FLOAT), params);
}

// The red, green, blue and alpha components (bits 0..3) an internal format
// holds; the texel format the device picks may carry more.
uint32_t componentMask(uint32_t f) {
  constexpr uint32_t kRgb = 0x7, kAlpha = 0x8;
  switch (f) {
  case GL_ALPHA: case GL_ALPHA4: case GL_ALPHA8: case GL_ALPHA12: case GL_ALPHA16: return kAlpha;
  // The bare numbers 2, 3 and 4 are the old component counts that OpenGL still accepts as internal
  // formats. Luminance is left out of the mask because it has a size query of its own, so only
  // alpha counts here.
  case 2: case GL_LUMINANCE_ALPHA: case GL_LUMINANCE4_ALPHA4: case GL_LUMINANCE6_ALPHA2:
  case GL_LUMINANCE8_ALPHA8: case GL_LUMINANCE12_ALPHA4: case GL_LUMINANCE12_ALPHA12:
  case GL_LUMINANCE16_ALPHA16: return kAlpha;
  case 3: case GL_RGB: case GL_R3_G3_B2: case GL_RGB4: case GL_RGB5: case GL_RGB8: case GL_RGB10:
  case GL_RGB12: case GL_RGB16: case GL_BGR_EXT: return kRgb;
  case 4: case GL_RGBA: case GL_RGBA2: case GL_RGBA4: case GL_RGB5_A1: case GL_RGBA8: case GL_RGB10_A2:
  case GL_RGBA12: case GL_RGBA16: case GL_BGRA_EXT: return kRgb | kAlpha;
  // An undefined level, whose internal format is 0, also lands here and reports zero bits for red,
  // green, blue and alpha.
  default: return 0; // luminance, intensity, depth
  }
}

// Answers come from the context's parameter set for the target, not from the bound object. That
// set must be refreshed before p is read, or a change made through a sharing context would be
// missed.
template <typename T> void getTexParameter(GLenum target, GLenum pname, T *params) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record || !params) return;
  const int32_t t = vtOgl_textureTargetIndex(target);
  if (t < 0) return vtOgl_setError(GL_INVALID_ENUM);
  vtOgl_refreshCurrentTextureParams(); // another sharing context may have changed the object
  const OglTextureParams &p = record->oglContext->texture.textureParams[t];
  Values values;
  switch (pname) {
  case GL_TEXTURE_MAG_FILTER: values = integer(int32_t(p.textureMagFilter)); break;
  case GL_TEXTURE_MIN_FILTER: values = integer(int32_t(p.textureMinFilter)); break;
  case GL_TEXTURE_WRAP_S: values = integer(int32_t(p.textureWrapS)); break;
  case GL_TEXTURE_WRAP_T: values = integer(int32_t(p.textureWrapT)); break;
  case OGL_TEXTURE_WRAP_R: values = integer(int32_t(p.textureWrapR)); break;
  case OGL_TEXTURE_COMPARE_OPERATOR: values = integer(int32_t(p.textureCompareOperator)); break;
  case GL_TEXTURE_BORDER_COLOR: values = floats(p.textureBorderColor, 4, OGL_VALUE_NORMALIZED); break;
  // A priority is no colour: its integer form rounds.
  case GL_TEXTURE_PRIORITY: values = floats(&p.texturePriority, 1, OGL_VALUE_FLOAT); break;
  case OGL_GENERATE_MIPMAP: values = integer(p.generateMipmap ? 1 : 0); break;
  case OGL_TEXTURE_COMPARE: values = integer(p.textureCompare ? 1 : 0); break;
  // Residency is the one parameter that is not stored: the device is asked about a single texture,
  // the one bound to this target, and any nonzero answer becomes 1.
  case GL_TEXTURE_RESIDENT:
    values = integer(vtOgl_askDevice(record, &DsmPublicContext::isTextureResident, int32_t(1),
                                     record->oglContext->boundTextures[t]) != 0
                         ? 1
                         : 0);
    break;
  default: return vtOgl_setError(GL_INVALID_ENUM);
  }
  put(values, params);
}

// The integer answer of a level query; false when an error was raised or
// params is null (nothing to write).
bool texLevelParameter(GLenum target, GLint level, GLenum pname, bool hasParams, GLint &out) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return false;
  // The level is checked ahead of the null test, so a bad level raises its error even without
  // params; a bad target or pname then goes unreported. The bound also protects the levels array
  // indexed below.
  if (level < 0 || level >= OGL_TEXTURE_LEVELS) return vtOgl_setError(GL_INVALID_VALUE), false;
  if (!hasParams) return false;
  OglContext *ogl = record->oglContext;
  const OglTextureObject *object;
  switch (target) {
  case GL_TEXTURE_1D: object = ogl->boundTextures[OGL_TARGET_1D]; break;
  case GL_TEXTURE_2D: object = ogl->boundTextures[OGL_TARGET_2D]; break;
  case OGL_TEXTURE_3D: object = ogl->boundTextures[OGL_TARGET_3D]; break;
  case GL_PROXY_TEXTURE_1D: object = ogl->proxyTextures[OGL_TARGET_1D]; break;
  case GL_PROXY_TEXTURE_2D: object = ogl->proxyTextures[OGL_TARGET_2D]; break;
  case OGL_PROXY_TEXTURE_3D: object = ogl->proxyTextures[OGL_TARGET_3D]; break;
  default: return vtOgl_setError(GL_INVALID_ENUM), false;
  }
  // Stands in for a level 0 that got its size only because a higher level was defined first. If
  // level 2 comes first with width 16, level 0 is laid out 64 wide, yet its width must still read
  // as 0 until an image defines it.
  static const OglTextureLevel kUndefinedLevel{};
  const OglTextureLevel &l =
      object->levels[level].layout & OGL_LEVEL_SIZED_ONLY ? kUndefinedLevel : object->levels[level];
  const GLint border = GLint(vtOgl_levelBorder(l));
  // Luminance and intensity sizes are the first component's, unmasked.
  auto componentBits = [&](int which, bool always = false) {
    uint32_t texelFormat = 0, bytesPerTexel = 0, sizes[4] = {};
    // The device is asked anew for the sizes, with -1 where a level's definition passes its pixel
    // type, so the answer does not depend on the type the image was loaded from.
    vtOgl_callDevice(record, &DsmPublicContext::chooseTexelFormat, GLenum(l.internalFormat), GLint(-1),
                     &texelFormat, &bytesPerTexel, sizes);
    // For GL_RGB the mask is 0x7: bit 3 is clear, so alpha reports 0 even if the chosen texel
    // carries it, while a red size of 1 reports 8 bits.
    return (always || (componentMask(l.internalFormat) >> which & 1)) ? GLint(sizes[which] * 8) : 0;
  };
  switch (pname) {
  // Stored sizes exclude the border, but the query includes it on both sides: 64 texels with a
  // border of 1 give 66.
  case GL_TEXTURE_WIDTH: out = l.width + 2 * border; return true;
  // A one-dimensional image is one row: its border lies left and right only.
  case GL_TEXTURE_HEIGHT:
    out = target == GL_TEXTURE_1D || target == GL_PROXY_TEXTURE_1D ? GLint(l.height) : l.height + 2 * border;
    return true;
  case OGL_TEXTURE_DEPTH: out = l.depth + 2 * border; return true;
  case GL_TEXTURE_COMPONENTS: out = GLint(l.internalFormat); return true;
  case GL_TEXTURE_BORDER: out = border; return true;
  case GL_TEXTURE_RED_SIZE: out = componentBits(0); return true;
  case GL_TEXTURE_GREEN_SIZE: out = componentBits(1); return true;
  case GL_TEXTURE_BLUE_SIZE: out = componentBits(2); return true;
  case GL_TEXTURE_ALPHA_SIZE: out = componentBits(3); return true;
  case GL_TEXTURE_LUMINANCE_SIZE:
  case GL_TEXTURE_INTENSITY_SIZE: out = componentBits(0, true); return true;
  default: return vtOgl_setError(GL_INVALID_ENUM), false;
  }
}

// Colour formats read colour textures, GL_DEPTH_COMPONENT depth textures;
// no index format reads either.
bool isPackFormat(GLenum f) {
  // GL_RED to GL_LUMINANCE_ALPHA are consecutive enumerants, so the range covers the single
  // components, RGB, RGBA and both luminance formats; the two BGR orders lie outside it and are
  // named.
  return f == GL_DEPTH_COMPONENT || (f >= GL_RED && f <= GL_LUMINANCE_ALPHA) || f == GL_BGR_EXT || f == GL_BGRA_EXT;
}

} // namespace

// Name 0 is the default texture, which OpenGL does not count as a texture name, so it is answered
// without a lookup.
GLboolean vtOcm_glIsTexture(GLuint texture) {
  if (!vtOgl_recordOutsideBegin() || texture == 0) return GL_FALSE;
  return vtOgl_lookupTexture(texture) ? GL_TRUE : GL_FALSE;
}

void vtOcm_glGetTexEnvfv(GLenum target, GLenum pname, GLfloat *params) { getTexEnv(target, pname, params); }
void vtOcm_glGetTexEnviv(GLenum target, GLenum pname, GLint *params) { getTexEnv(target, pname, params); }
void vtOcm_glGetTexGendv(GLenum coord, GLenum pname, GLdouble *params) { getTexGen(coord, pname, params); }
void vtOcm_glGetTexGenfv(GLenum coord, GLenum pname, GLfloat *params) { getTexGen(coord, pname, params); }
void vtOcm_glGetTexGeniv(GLenum coord, GLenum pname, GLint *params) { getTexGen(coord, pname, params); }
void vtOcm_glGetTexParameterfv(GLenum target, GLenum pname, GLfloat *params) {
  getTexParameter(target, pname, params);
}
void vtOcm_glGetTexParameteriv(GLenum target, GLenum pname, GLint *params) { getTexParameter(target, pname, params); }

void vtOcm_glGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint *params) {
  // Stays unset when texLevelParameter returns false, so it may be read only after true; the
  // caller's params then remain unchanged.
  GLint value;
  if (texLevelParameter(target, level, pname, params != nullptr, value)) params[0] = value;
}

void vtOcm_glGetTexLevelParameterfv(GLenum target, GLint level, GLenum pname, GLfloat *params) {
  GLint value;
  // Every level answer is an integer, so a plain cast serves and the value classes are not needed.
  if (texLevelParameter(target, level, pname, params != nullptr, value)) params[0] = GLfloat(value);
}

void vtOcm_glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid *pixels) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  // Proxy targets describe sizes and formats only and have no texels to return.
  if (target == GL_PROXY_TEXTURE_1D || target == GL_PROXY_TEXTURE_2D || target == OGL_PROXY_TEXTURE_3D)
    return vtOgl_setError(GL_INVALID_ENUM);
  if (level < 0 || level >= OGL_TEXTURE_LEVELS) return vtOgl_setError(GL_INVALID_VALUE);
  // The pixel types from GL_BYTE to GL_FLOAT are consecutive; GL_BITMAP lies outside them and is
  // refused.
  if (!isPackFormat(format) || type < GL_BYTE || type > GL_FLOAT) return vtOgl_setError(GL_INVALID_ENUM);
  if (!pixels) return;
  const int32_t t = vtOgl_textureTargetIndex(target);
  if (t < 0) return vtOgl_setError(GL_INVALID_ENUM);
  OglTextureObject *object = record->oglContext->boundTextures[t];
  const OglTextureLevel &l = object->levels[level];
  // A level without storage writes nothing and raises no error. This comes before the depth check,
  // since an undefined level has no meaningful format to compare.
  if (!l.data) return;
  // Depth texels can be read only as GL_DEPTH_COMPONENT and colour texels only as a colour format;
  // a mix in either direction is an error.
  if (vtOgl_isDepthInternalFormat(GLint(l.internalFormat)) != (format == GL_DEPTH_COMPONENT))
    return vtOgl_setError(GL_INVALID_OPERATION);
  // With this flag the newest texels may be in texture memory alone. They must come back into the
  // level's storage before the read below, or the caller would get stale ones.
  if (object->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY)
    vtOgl_callDevice(record, &DsmPublicContext::hwTextureImageChanged, object);
  // The three device calls share one signature, so the target index only picks the member and a
  // single call passes the same arguments.
  auto slot = t == OGL_TARGET_1D   ? &DsmPublicContext::getTexImage1D
              : t == OGL_TARGET_2D ? &DsmPublicContext::getTexImage2D
                                   : &DsmPublicContext::getTexImage3D;
  vtOgl_callDevice(record, slot, object, level, format, type, pixels);
}
