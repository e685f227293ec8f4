// The constant API template, expanded from the API table: each entry is its
// immediate implementation where one is built, else the shared placeholder.
// The headers declare the implementations the table names; the placeholder
// and the colour-table entries, which the command layer itself implements,
// are here.
#include "ocm/ocm_entries.h"
#include "dlm_compile.h"
#include "dlm_list.h"
#include "ocm_context.h"
#include "ogl/ogl_capabilities.h"
#include "ogl/ogl_feedback.h"
#include "ogl/ogl_lighting.h"
#include "ogl/ogl_matrix_commands.h"
#include "ogl/ogl_transform.h"
#include "ogl/ogl_buffer_select.h"
#include "ogl/ogl_fragment.h"
#include "ogl/ogl_raster_state.h"
#include "ogl/ogl_pixel_state.h"
#include "ogl/ogl_pixel_ops.h"
#include "ogl/ogl_texture_entries.h"
#include "ogl/ogl_draw_commands.h"
#include "ogl/ogl_queries.h"
#include "ogl/ogl_attrib_stack.h"
#include "ogl/ogl_evaluators.h"
#include "pcm/pcm_arrays.h"
#include "pcm/pcm_immediate_entries.h"
#include "pcm/pcm_pipeline.h"
#include "pcm/pcm_raster_pos.h"

intptr_t vtOcm_placeholder(void) { return 0; }

// The colour-table extension entries: no command of the driver defines a
// colour table, so they accept the call and return.
void vtOcm_glColorTableEXT(GLenum, GLenum, GLsizei, GLenum, GLenum, const void *) {}
void vtOcm_glColorSubTableEXT(GLenum, GLsizei, GLsizei, GLenum, GLenum, const void *) {}
void vtOcm_glGetColorTableEXT(GLenum, GLenum, GLenum, void *) {}
void vtOcm_glGetColorTableParameterivEXT(GLenum, GLenum, GLint *) {}
void vtOcm_glGetColorTableParameterfvEXT(GLenum, GLenum, GLfloat *) {}

// The immediate column of the API table: each built entry must have exactly
// its entry's type.
const OcmApiTable vtOcm_apiTemplate = {{
#define OCM_IMMEDIATE(name, function) reinterpret_cast<OcmProc>(static_cast<OcmFn_##name>(&function)),
#define OCM_IMMEDIATE_UNBUILT(name) reinterpret_cast<OcmProc>(&vtOcm_placeholder),
#include "api/ocm_template_rows.def"
}};
