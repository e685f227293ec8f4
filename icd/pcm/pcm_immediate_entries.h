// The immediate per-vertex entries of pipeline mode (API entries 2-45 and
// 50-115): each stores its converted values into the current slot of the
// vertex-input buffer and marks them in the slot's set-bit word; a vertex
// closes the slot. Written once per family (the API table's family rows give
// the types) and expanded here and in the definitions.
#pragma once

#include "api/ocm_type_families.h"

#include <GL/gl.h>

#define PCM_DECLARE_COLOR(sfx, T)                           \
  void vtPcm_glColor3##sfx(T red, T green, T blue);         \
  void vtPcm_glColor3##sfx##v(const T *v);                  \
  void vtPcm_glColor4##sfx(T red, T green, T blue, T alpha); \
  void vtPcm_glColor4##sfx##v(const T *v);
#define PCM_DECLARE_INDEX(sfx, T)  \
  void vtPcm_glIndex##sfx(T c);    \
  void vtPcm_glIndex##sfx##v(const T *c);
#define PCM_DECLARE_NORMAL(sfx, T)             \
  void vtPcm_glNormal3##sfx(T nx, T ny, T nz); \
  void vtPcm_glNormal3##sfx##v(const T *v);
#define PCM_DECLARE_COORDS(sfx, T)                        \
  void vtPcm_glTexCoord1##sfx(T s);                       \
  void vtPcm_glTexCoord1##sfx##v(const T *v);             \
  void vtPcm_glTexCoord2##sfx(T s, T t);                  \
  void vtPcm_glTexCoord2##sfx##v(const T *v);             \
  void vtPcm_glTexCoord3##sfx(T s, T t, T r);             \
  void vtPcm_glTexCoord3##sfx##v(const T *v);             \
  void vtPcm_glTexCoord4##sfx(T s, T t, T r, T q);        \
  void vtPcm_glTexCoord4##sfx##v(const T *v);             \
  void vtPcm_glVertex2##sfx(T x, T y);                    \
  void vtPcm_glVertex2##sfx##v(const T *v);               \
  void vtPcm_glVertex3##sfx(T x, T y, T z);               \
  void vtPcm_glVertex3##sfx##v(const T *v);               \
  void vtPcm_glVertex4##sfx(T x, T y, T z, T w);          \
  void vtPcm_glVertex4##sfx##v(const T *v);

OCM_COLOR_TYPES(PCM_DECLARE_COLOR)
OCM_INDEX_TYPES(PCM_DECLARE_INDEX)
OCM_NORMAL_TYPES(PCM_DECLARE_NORMAL)
OCM_COORD_TYPES(PCM_DECLARE_COORDS)
void vtPcm_glEdgeFlag(GLboolean flag);
void vtPcm_glEdgeFlagv(const GLboolean *flag);

// Materials (entries 46-49) and glEnd (entry 116).
void vtPcm_glMaterialf(GLenum face, GLenum pname, GLfloat param);
void vtPcm_glMaterialfv(GLenum face, GLenum pname, const GLfloat *params);
void vtPcm_glMateriali(GLenum face, GLenum pname, GLint param);
void vtPcm_glMaterialiv(GLenum face, GLenum pname, const GLint *params);
void vtPcm_glEnd(void);
