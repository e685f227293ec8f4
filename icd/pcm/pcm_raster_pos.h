// The raster position: one point run through the pipeline's own validation,
// stage list and runner without being drawn, and the 24 glRasterPos entries
// that feed it.
#pragma once

#include <GL/gl.h>

// position: x, y, z, w. Sets the raster position, its validity, colour or
// index, texture coordinates and eye distance, and has the device convert
// the position to window coordinates.
void vtPcm_rasterPos(const GLfloat *position);

#define PCM_RASTER_POS_TYPES(X) X(d, GLdouble) X(f, GLfloat) X(i, GLint) X(s, GLshort)

#define PCM_DECLARE_RASTER_POS(sfx, T)                  \
  void vtOcm_glRasterPos2##sfx(T x, T y);               \
  void vtOcm_glRasterPos2##sfx##v(const T *v);          \
  void vtOcm_glRasterPos3##sfx(T x, T y, T z);          \
  void vtOcm_glRasterPos3##sfx##v(const T *v);          \
  void vtOcm_glRasterPos4##sfx(T x, T y, T z, T w);     \
  void vtOcm_glRasterPos4##sfx##v(const T *v);
PCM_RASTER_POS_TYPES(PCM_DECLARE_RASTER_POS)
#undef PCM_DECLARE_RASTER_POS
