// The 24 glRasterPos entries: refused between glBegin and glEnd, otherwise
// widened to four floats (z = 0 and w = 1 where the call gives fewer) and
// handed to the raster-position worker.
#include "pcm_raster_pos.h"

#include "ogl/ogl_call.h"

namespace {

void rasterPos(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  if (!vtOgl_recordOutsideBegin()) return;
  const GLfloat position[4] = {x, y, z, w};
  vtPcm_rasterPos(position);
}

} // namespace

#define PCM_DEFINE_RASTER_POS(sfx, T)                                                                  \
  void vtOcm_glRasterPos2##sfx(T x, T y) { rasterPos(GLfloat(x), GLfloat(y), 0.0f, 1.0f); }            \
  void vtOcm_glRasterPos2##sfx##v(const T *v) { vtOcm_glRasterPos2##sfx(v[0], v[1]); }                 \
  void vtOcm_glRasterPos3##sfx(T x, T y, T z) { rasterPos(GLfloat(x), GLfloat(y), GLfloat(z), 1.0f); } \
  void vtOcm_glRasterPos3##sfx##v(const T *v) { vtOcm_glRasterPos3##sfx(v[0], v[1], v[2]); }           \
  void vtOcm_glRasterPos4##sfx(T x, T y, T z, T w) {                                                   \
    rasterPos(GLfloat(x), GLfloat(y), GLfloat(z), GLfloat(w));                                         \
  }                                                                                                    \
  void vtOcm_glRasterPos4##sfx##v(const T *v) { vtOcm_glRasterPos4##sfx(v[0], v[1], v[2], v[3]); }
PCM_RASTER_POS_TYPES(PCM_DEFINE_RASTER_POS)
#undef PCM_DEFINE_RASTER_POS
