// glEvalCoord, glEvalPoint and glEvalMesh. Evaluated values must not change
// the current colour, index, normal and texture coordinates, so each call
// saves them first and issues them again when it is done.
#include "ogl/ogl_evaluator_engine.h"

#include "ogl/ogl_call.h"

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

void mesh2Fill(const OglEvalAttrib &grid, int32_t i1, int32_t j1, int32_t i2, int32_t j2) {
  aroundMesh([&](OglEvalValues &work) {
    // Without the cache every vertex is evaluated.
    std::unique_ptr<OglEvalVertex[]> cache(new (std::nothrow) OglEvalVertex[kColumnCache]);
    const int64_t cached = cache ? kColumnCache : 0;
    for (int32_t i = i1; i < i2; ++i) {
      const float u0 = vtOgl_gridParameter(grid.map2GridU, i);
      const float u1 = vtOgl_gridParameter(grid.map2GridU, i + 1);
      glBegin(GL_QUAD_STRIP);
      for (int32_t j = j2; j >= j1; --j) {
        const int64_t p = int64_t(j2) - j;
        const float v = vtOgl_gridParameter(grid.map2GridV, j);
        if (p < cached) {
          if (i == i1) vtOgl_evalMaps2(u0, v, nullptr, &work);
          else vtOgl_replayEvalVertex(&cache[p], &work);
          vtOgl_evalMaps2(u1, v, &cache[p], &work);
        } else {
          vtOgl_evalMaps2(u0, v, nullptr, &work);
          vtOgl_evalMaps2(u1, v, nullptr, &work);
        }
      }
      glEnd();
    }
  });
}

void mesh2Line(const OglEvalAttrib &grid, int32_t i1, int32_t j1, int32_t i2, int32_t j2) {
  aroundMesh([&](OglEvalValues &work) {
    // Entry -1 is the spare one in front.
    std::unique_ptr<OglEvalVertex[]> storage(new (std::nothrow) OglEvalVertex[kColumnCache + 1]);
    OglEvalVertex *cache = storage ? storage.get() + 1 : nullptr;
    const int64_t size = storage ? kColumnCache : 0; // without the cache every vertex is evaluated
    auto v = [&](int32_t j) { return vtOgl_gridParameter(grid.map2GridV, j); };
    for (int32_t i = i1; i < i2; ++i) {
      const float u0 = vtOgl_gridParameter(grid.map2GridU, i);
      const float u1 = vtOgl_gridParameter(grid.map2GridU, i + 1);
      for (int32_t j = j1; j <= j2; ++j) {
        const int64_t p = int64_t(j) - j1;
        glBegin(GL_LINE_STRIP);
        if (j != j2) {
          if (p < size - 1) {
            if (i == i1) vtOgl_evalMaps2(u0, v(j + 1), &cache[p], &work);
            else vtOgl_replayEvalVertex(&cache[p], &work);
          } else {
            vtOgl_evalMaps2(u0, v(j + 1), nullptr, &work);
          }
        }
        if (p < size && i > i1 && j > j1) vtOgl_replayEvalVertex(&cache[p - 1], &work);
        else vtOgl_evalMaps2(u0, v(j), nullptr, &work);
        vtOgl_evalMaps2(u1, v(j), p < size ? &cache[p - 1] : nullptr, &work);
        glEnd();
      }
    }
    // The closing strip along u of i2. Its points are cached only when a row
    // of cells was drawn; otherwise they are evaluated.
    const bool cached = i2 > i1 && size > 0;
    const float u = vtOgl_gridParameter(grid.map2GridU, i2);
    glBegin(GL_LINE_STRIP);
    for (int32_t j = j2; j >= j1; --j) {
      const int64_t p = int64_t(j) - j1;
      if (cached && p - 1 < size - 1) vtOgl_replayEvalVertex(&cache[p - 1], &work);
      else vtOgl_evalMaps2(u, v(j), nullptr, &work);
    }
    glEnd();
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
  aroundMesh([&](OglEvalValues &work) {
    glBegin(GL_POINTS);
    for (int64_t i = i1; i <= i2; ++i)
      for (int64_t j = j1; j <= j2; ++j)
        vtOgl_evalMaps2(vtOgl_gridParameter(grid.map2GridU, int32_t(i)),
                        vtOgl_gridParameter(grid.map2GridV, int32_t(j)), nullptr, &work);
    glEnd();
  });
}
