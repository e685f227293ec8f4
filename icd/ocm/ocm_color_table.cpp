// The colour-table extension entries: no command of the driver defines a
// colour table, so they accept the call and return.
#include "ocm/ocm_entries.h"

void vtOcm_glColorTableEXT(GLenum, GLenum, GLsizei, GLenum, GLenum, const void *) {}
void vtOcm_glColorSubTableEXT(GLenum, GLsizei, GLsizei, GLenum, GLenum, const void *) {}
void vtOcm_glGetColorTableEXT(GLenum, GLenum, GLenum, void *) {}
void vtOcm_glGetColorTableParameterivEXT(GLenum, GLenum, GLint *) {}
void vtOcm_glGetColorTableParameterfvEXT(GLenum, GLenum, GLfloat *) {}
