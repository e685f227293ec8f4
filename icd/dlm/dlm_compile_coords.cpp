// Compiling evaluator coordinates and raster positions: each call becomes a
// record of its own holding exactly its coordinates as floats (doubles
// rounded, integers and shorts converted, no normalising), replayed through
// the float entry point so the maps and matrices of execution time apply.
// Between glBegin and glEnd the record splits the open primitive: vertices
// before it replay before it, those after it after it.
#include "dlm/dlm_compile_family.h"

// gl<Call>: (compile function, record class, flush pending texture images).
#define DLM_SCALAR_glEvalCoord1d DLM_MARKED_WITH((EvalCoord1d, EvalCoord1f, NO))
#define DLM_VECTOR_glEvalCoord1dv DLM_MARKED_WITH((EvalCoord1dv, EvalCoord1f, NO))
#define DLM_SCALAR_glEvalCoord1f DLM_MARKED_WITH((EvalCoord1f, EvalCoord1f, NO))
#define DLM_VECTOR_glEvalCoord1fv DLM_MARKED_WITH((EvalCoord1fv, EvalCoord1f, NO))
#define DLM_SCALAR_glEvalCoord2d DLM_MARKED_WITH((EvalCoord2d, EvalCoord2f, NO))
#define DLM_VECTOR_glEvalCoord2dv DLM_MARKED_WITH((EvalCoord2dv, EvalCoord2f, NO))
#define DLM_SCALAR_glEvalCoord2f DLM_MARKED_WITH((EvalCoord2f, EvalCoord2f, NO))
#define DLM_VECTOR_glEvalCoord2fv DLM_MARKED_WITH((EvalCoord2fv, EvalCoord2f, NO))
#define DLM_SCALAR_glRasterPos2d DLM_MARKED_WITH((RasterPos2d, RasterPos2f, NO))
#define DLM_VECTOR_glRasterPos2dv DLM_MARKED_WITH((RasterPos2dv, RasterPos2f, NO))
#define DLM_SCALAR_glRasterPos2f DLM_MARKED_WITH((RasterPos2f, RasterPos2f, NO))
#define DLM_VECTOR_glRasterPos2fv DLM_MARKED_WITH((RasterPos2fv, RasterPos2f, NO))
#define DLM_SCALAR_glRasterPos2i DLM_MARKED_WITH((RasterPos2i, RasterPos2f, NO))
#define DLM_VECTOR_glRasterPos2iv DLM_MARKED_WITH((RasterPos2iv, RasterPos2f, NO))
#define DLM_SCALAR_glRasterPos2s DLM_MARKED_WITH((RasterPos2s, RasterPos2f, NO))
#define DLM_VECTOR_glRasterPos2sv DLM_MARKED_WITH((RasterPos2sv, RasterPos2f, NO))
#define DLM_SCALAR_glRasterPos3d DLM_MARKED_WITH((RasterPos3d, RasterPos3f, NO))
#define DLM_VECTOR_glRasterPos3dv DLM_MARKED_WITH((RasterPos3dv, RasterPos3f, NO))
#define DLM_SCALAR_glRasterPos3f DLM_MARKED_WITH((RasterPos3f, RasterPos3f, NO))
#define DLM_VECTOR_glRasterPos3fv DLM_MARKED_WITH((RasterPos3fv, RasterPos3f, NO))
#define DLM_SCALAR_glRasterPos3i DLM_MARKED_WITH((RasterPos3i, RasterPos3f, NO))
#define DLM_VECTOR_glRasterPos3iv DLM_MARKED_WITH((RasterPos3iv, RasterPos3f, NO))
#define DLM_SCALAR_glRasterPos3s DLM_MARKED_WITH((RasterPos3s, RasterPos3f, NO))
#define DLM_VECTOR_glRasterPos3sv DLM_MARKED_WITH((RasterPos3sv, RasterPos3f, NO))
#define DLM_SCALAR_glRasterPos4d DLM_MARKED_WITH((RasterPos4d, RasterPos4f, NO))
#define DLM_VECTOR_glRasterPos4dv DLM_MARKED_WITH((RasterPos4dv, RasterPos4f, NO))
#define DLM_SCALAR_glRasterPos4f DLM_MARKED_WITH((RasterPos4f, RasterPos4f, NO))
#define DLM_VECTOR_glRasterPos4fv DLM_MARKED_WITH((RasterPos4fv, RasterPos4f, NO))
#define DLM_SCALAR_glRasterPos4i DLM_MARKED_WITH((RasterPos4i, RasterPos4f, NO))
#define DLM_VECTOR_glRasterPos4iv DLM_MARKED_WITH((RasterPos4iv, RasterPos4f, NO))
#define DLM_SCALAR_glRasterPos4s DLM_MARKED_WITH((RasterPos4s, RasterPos4f, NO))
#define DLM_VECTOR_glRasterPos4sv DLM_MARKED_WITH((RasterPos4sv, RasterPos4f, NO))

#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes)                                       \
  DLM_WHEN(DLM_IS_MARKED(DLM_SCALAR_##name))(DLM_SCALAR_ENTRY(name, params, args, DLM_MARK_VALUE(DLM_SCALAR_##name))) \
  DLM_WHEN(DLM_IS_MARKED(DLM_VECTOR_##name))(DLM_VECTOR_ENTRY(name, params, args, DLM_MARK_VALUE(DLM_VECTOR_##name)))
#include "api/ocm_api_table.def"
