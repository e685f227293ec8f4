// The GL error recorder: the first error stays until glGetError reads it.
#include "ogl_error.h"

#include "glob_process.h"
#include "ogl_context.h"

void vtOgl_setError(uint32_t code) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record || !record->oglContext) return;
  OglContext *ogl = record->oglContext;
  if (ogl->pendingError == 0) ogl->pendingError = code;
}
