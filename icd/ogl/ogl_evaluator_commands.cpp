// glEvalCoord, glEvalPoint and glEvalMesh. Evaluated values must not change
// the current colour, index, normal and texture coordinates, so each call
// saves them first and issues them again when it is done.
#include "ogl/ogl_evaluator_engine.h"

#include "ogl/ogl_call.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Entries of the column cache of glEvalMesh2.
constexpr int32_t kColumnCache = 1024;

void evalCoord1(float u) {
  if (!vtOgl_currentRecord()) return;
  OglEvalValues saved, work;
  vtOgl_saveEvalValues(&saved);
  work = saved;
  vtOgl_evalMaps1(u, &work);
  vtOgl_restoreEvalValues(&saved);
}

void evalCoord2(float u, float v) {
  if (!vtOgl_currentRecord()) return;
  OglEvalValues saved, work;
  vtOgl_saveEvalValues(&saved);
  work = saved;
  vtOgl_evalMaps2(u, v, nullptr, &work);
  vtOgl_restoreEvalValues(&saved);
}

// Saves the current values, runs the mesh on a working copy, restores.
template <typename Body> void aroundMesh(Body body) {
  OglEvalValues saved, work;
  vtOgl_saveEvalValues(&saved);
  work = saved;
  body(work);
  vtOgl_restoreEvalValues(&saved);
}

// GL_FILL: for each row of v a quad strip along u, each u giving (u, v) then
// (u, v + 1), as glEvalCoord2 would in that order (a flat-shaded cell takes
// the colour of its corner (u + 1, v + 1)). A row's upper points are the
// next row's lower ones: they are cached per u and replayed.
void mesh2Fill(const OglEvalAttrib &grid, int32_t i1, int32_t j1, int32_t i2, int32_t j2) {
  aroundMesh([&](OglEvalValues &work) {
    // Without the cache every vertex is evaluated.
    std::unique_ptr<OglEvalVertex[]> cache(new (std::nothrow) OglEvalVertex[kColumnCache]);
    const int64_t cached = cache ? kColumnCache : 0;
    for (int32_t j = j1; j < j2; ++j) {
      const float v0 = vtOgl_gridParameter(grid.map2GridV, j);
      const float v1 = vtOgl_gridParameter(grid.map2GridV, j + 1);
      glBegin(GL_QUAD_STRIP);
      for (int32_t i = i1; i <= i2; ++i) {
        const int64_t p = int64_t(i) - i1;
        const float u = vtOgl_gridParameter(grid.map2GridU, i);
        if (p < cached) {
          if (j == j1) vtOgl_evalMaps2(u, v0, nullptr, &work);
          else vtOgl_replayEvalVertex(&cache[p], &work);
          vtOgl_evalMaps2(u, v1, &cache[p], &work);
        } else {
          vtOgl_evalMaps2(u, v0, nullptr, &work);
          vtOgl_evalMaps2(u, v1, nullptr, &work);
        }
      }
      glEnd();
    }
  });
}

// GL_LINE: a line strip along u for each v, then a line strip along v for
// each u, as glEvalCoord2 would in that order (each strip starts the line
// stipple again). The points of the rows are cached and replayed by the
// columns.
void mesh2Line(const OglEvalAttrib &grid, int32_t i1, int32_t j1, int32_t i2, int32_t j2) {
  aroundMesh([&](OglEvalValues &work) {
    const int64_t columns = int64_t(i2) - i1 + 1, rows = int64_t(j2) - j1 + 1;
    const int64_t points = columns > 0 && rows > 0 ? columns * rows : 0;
    // Without the cache (too many points, or no memory) every vertex is evaluated.
    std::unique_ptr<OglEvalVertex[]> cache(points <= int64_t(kColumnCache) * 16
                                               ? new (std::nothrow) OglEvalVertex[size_t(std::max<int64_t>(points, 1))]
                                               : nullptr);
    for (int32_t j = j1; j <= j2; ++j) {
      const float v = vtOgl_gridParameter(grid.map2GridV, j);
      glBegin(GL_LINE_STRIP);
      for (int32_t i = i1; i <= i2; ++i) {
        OglEvalVertex *record = cache ? &cache[(int64_t(i) - i1) * rows + (int64_t(j) - j1)] : nullptr;
        vtOgl_evalMaps2(vtOgl_gridParameter(grid.map2GridU, i), v, record, &work);
      }
      glEnd();
    }
    for (int32_t i = i1; i <= i2; ++i) {
      const float u = vtOgl_gridParameter(grid.map2GridU, i);
      glBegin(GL_LINE_STRIP);
      for (int32_t j = j1; j <= j2; ++j) {
        if (cache) vtOgl_replayEvalVertex(&cache[(int64_t(i) - i1) * rows + (int64_t(j) - j1)], &work);
        else vtOgl_evalMaps2(u, vtOgl_gridParameter(grid.map2GridV, j), nullptr, &work);
      }
      glEnd();
    }
  });
}

} // namespace

void vtOcm_glEvalCoord1f(GLfloat u) { evalCoord1(u); }
void vtOcm_glEvalCoord1d(GLdouble u) { evalCoord1(float(u)); }
void vtOcm_glEvalCoord1fv(const GLfloat *u) { evalCoord1(u[0]); }
void vtOcm_glEvalCoord1dv(const GLdouble *u) { evalCoord1(float(u[0])); }
void vtOcm_glEvalCoord2f(GLfloat u, GLfloat v) { evalCoord2(u, v); }
void vtOcm_glEvalCoord2d(GLdouble u, GLdouble v) { evalCoord2(float(u), float(v)); }
void vtOcm_glEvalCoord2fv(const GLfloat *u) { evalCoord2(u[0], u[1]); }
void vtOcm_glEvalCoord2dv(const GLdouble *u) { evalCoord2(float(u[0]), float(u[1])); }

void vtOcm_glEvalPoint1(GLint i) {
  if (OglContext *ogl = vtOgl_currentState()) evalCoord1(vtOgl_gridParameter(ogl->eval.map1Grid, i));
}

void vtOcm_glEvalPoint2(GLint i, GLint j) {
  if (OglContext *ogl = vtOgl_currentState())
    evalCoord2(vtOgl_gridParameter(ogl->eval.map2GridU, i), vtOgl_gridParameter(ogl->eval.map2GridV, j));
}

void vtOcm_glEvalMesh1(GLenum mode, GLint i1, GLint i2) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  if (mode != GL_POINT && mode != GL_LINE) return vtOgl_setError(GL_INVALID_ENUM);
  const OglGridAxis grid = record->oglContext->eval.map1Grid;
  if (grid.segments == 0) return;
  aroundMesh([&](OglEvalValues &work) {
    glBegin(mode == GL_POINT ? GL_POINTS : GL_LINE_STRIP);
    for (int64_t i = i1; i <= i2; ++i) vtOgl_evalMaps1(vtOgl_gridParameter(grid, int32_t(i)), &work);
    glEnd();
  });
}

void vtOcm_glEvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  if (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL) return vtOgl_setError(GL_INVALID_ENUM);
  const OglEvalAttrib grid = record->oglContext->eval;
  if (grid.map2GridU.segments == 0 || grid.map2GridV.segments == 0) return;
  if (mode == GL_FILL) return mesh2Fill(grid, i1, j1, i2, j2);
  if (mode == GL_LINE) return mesh2Line(grid, i1, j1, i2, j2);
  // GL_POINT: the points row by row of v, along u in each.
  aroundMesh([&](OglEvalValues &work) {
    glBegin(GL_POINTS);
    for (int64_t j = j1; j <= j2; ++j)
      for (int64_t i = i1; i <= i2; ++i)
        vtOgl_evalMaps2(vtOgl_gridParameter(grid.map2GridU, int32_t(i)),
                        vtOgl_gridParameter(grid.map2GridV, int32_t(j)), nullptr, &work);
    glEnd();
  });
}
