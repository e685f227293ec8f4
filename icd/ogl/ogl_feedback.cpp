// Feedback and selection: the render mode with its buffers, the name stack,
// the feedback writer and the eager hit record, written at the first hit and
// widened in place by later hits under the same names.
#include "ogl/ogl_feedback.h"

#include "ogl/ogl_call.h"
#include "pcm_services.h"

#include <bit>

namespace {

// Room is counted in elements written, so that no address beyond the
// application's buffer is ever formed.
bool feedbackFull(const OglContext *ogl) {
  // A buffer of size 0 is full from the start, so the first append overflows.
  return ogl->feedbackWritePointer - ogl->feedbackBufferPointer >= ogl->feedbackBufferSize;
}

// false once the buffer is full (the overflow flag is then set).
bool appendFeedback(OglContext *ogl, float value) {
  // Overflow means a value was turned away, not that the last place was used: four values fit a
  // buffer of size 4 and leave the flag clear.
  if (feedbackFull(ogl)) {
    ogl->feedbackOverflow = 1;
    return false;
  }
  *ogl->feedbackWritePointer++ = value;
  return true;
}

// Values that fitted before the overflow stay in the buffer.
void appendFeedbackValues(OglContext *ogl, uint32_t count, const float *values) {
  for (uint32_t i = 0; i < count; ++i)
    if (!appendFeedback(ogl, values[i])) return;
}

// The name-stack calls: the current state when the call goes ahead (outside
// glBegin/glEnd, in selection mode), else null.
OglContext *nameStackState(void) {
  // In the other render modes the name calls are ignored without an error.
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record || record->oglContext->renderMode != GL_SELECT) return nullptr;
  return record->oglContext;
}

} // namespace

void vtOgl_writeFeedback(uint32_t token, uint32_t vertexCount, uint32_t valueCount, const float *values) {
  OglContext *ogl = vtOgl_currentState();
  // Once a value has been dropped nothing more is appended, so the buffer has no gap in the
  // middle. Entering feedback mode again or setting a new buffer clears the flag.
  if (!ogl || ogl->feedbackOverflow) return;
  if (!appendFeedback(ogl, float(token))) return;
  // Only polygons carry a count. A triangle with three coordinates per vertex takes 11 floats: the
  // token, 3.0 and nine coordinates.
  if (token == GL_POLYGON_TOKEN && !appendFeedback(ogl, float(vertexCount))) return;
  appendFeedbackValues(ogl, valueCount, values);
}

void vtOgl_writeFeedbackValues(uint32_t valueCount, const float *values) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl || ogl->feedbackOverflow) return;
  appendFeedbackValues(ogl, valueCount, values);
}

bool vtOgl_writeSelectWord(uint32_t word) {
  OglContext *ogl = vtOgl_currentState();
  // No context counts as no room, so a caller writing several words stops at once.
  if (!ogl) return true;
  if (ogl->selectionOverflow) return true;
  if (ogl->selectionWritePointer - ogl->selectionBufferPointer >= ogl->selectionBufferSize) {
    ogl->selectionOverflow = 1;
    return true;
  }
  *ogl->selectionWritePointer++ = word;
  return false;
}

void vtOgl_recordSelectHit(uint32_t minDepth, uint32_t maxDepth) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl || ogl->selectionOverflow) return;
  // Same names as the previous hit: only the depth range grows, no words are added and the hit
  // count stays. A range of 50..80 hit again at 30..60 becomes 30..80.
  if (ogl->hitRecordOpen) {
    uint32_t *depths = ogl->hitRecordDepths;
    if (depths[0] > minDepth) depths[0] = minDepth;
    if (depths[1] < maxDepth) depths[1] = maxDepth;
    return;
  }
  // Set before the words are written. Should they not fit, the overflow flag stops later hits at
  // the top of this function, so the open branch never touches depths that were not written.
  ogl->hitRecordOpen = 1;
  ++ogl->selectionHitCount; // counted even when the record is cut short
  if (vtOgl_writeSelectWord(uint32_t(ogl->nameStackDepth)) || vtOgl_writeSelectWord(minDepth) ||
      vtOgl_writeSelectWord(maxDepth))
    return;
  // The two words just written are the minimum and maximum. A record under two names takes five
  // words: 2, minimum, maximum, then the names from the bottom of the stack up.
  ogl->hitRecordDepths = ogl->selectionWritePointer - 2;
  for (int32_t i = 0; i < ogl->nameStackDepth; ++i)
    if (vtOgl_writeSelectWord(ogl->nameStack[i])) return;
}

GLint vtOcm_glRenderMode(GLenum mode) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return 0;
  OglContext *ogl = record->oglContext;
  GLint result = 0;
  // The result describes the mode being left, so it is taken before the resets below. Feedback
  // reports values written, selection reports hit records, and either gives -1 after an overflow.
  if (ogl->renderMode == GL_FEEDBACK)
    result = ogl->feedbackOverflow ? -1 : GLint(ogl->feedbackWritePointer - ogl->feedbackBufferPointer);
  else if (ogl->renderMode == GL_SELECT)
    result = ogl->selectionOverflow ? -1 : GLint(ogl->selectionHitCount);
  // A refused mode returns 0 and leaves the current mode, its buffer and the name stack as they
  // were.
  if (mode != GL_RENDER && mode != GL_FEEDBACK && mode != GL_SELECT) {
    vtOgl_setError(GL_INVALID_ENUM);
    return 0;
  }
  // The buffer has to be supplied before its mode is entered.
  if ((mode == GL_FEEDBACK && !ogl->feedbackBufferPointer) || (mode == GL_SELECT && !ogl->selectionBufferPointer)) {
    vtOgl_setError(GL_INVALID_OPERATION);
    return 0;
  }
  if (mode != ogl->renderMode) {
    ogl->renderMode = mode;
    vtPcm_stateChanged(PCM_STATE_RENDER_MODE);
  }
  // Asking for the mode already in force also restarts its buffer, though no state change is
  // reported.
  if (mode == GL_FEEDBACK) {
    ogl->feedbackOverflow = 0;
    ogl->feedbackWritePointer = ogl->feedbackBufferPointer;
  } else if (mode == GL_SELECT) {
    ogl->selectionOverflow = 0;
    ogl->selectionWritePointer = ogl->hitRecordDepths = ogl->selectionBufferPointer;
    ogl->selectionHitCount = 0;
  }
  // The name stack is empty in every mode but selection, and starts empty
  // there.
  ogl->nameStackDepth = 0;
  ogl->hitRecordOpen = 0;
  vtOgl_callDevice(record, &DsmPublicContext::flushCommandPage);
  return result;
}

void vtOcm_glFeedbackBuffer(GLsizei size, GLenum type, GLfloat *buffer) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglContext *ogl = record->oglContext;
  if (type < GL_2D || type > GL_4D_COLOR_TEXTURE) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  if (size < 0) {
    vtOgl_setError(GL_INVALID_VALUE);
    return;
  }
  // The buffer cannot be exchanged while the writer is filling it.
  if (ogl->renderMode == GL_FEEDBACK) {
    vtOgl_setError(GL_INVALID_OPERATION);
    return;
  }
  ogl->feedbackBufferType = type;
  ogl->feedbackBufferSize = size;
  ogl->feedbackOverflow = 0;
  ogl->feedbackBufferPointer = ogl->feedbackWritePointer = buffer;
}

void vtOcm_glPassThrough(GLfloat token) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record || record->oglContext->renderMode != GL_FEEDBACK) return;
  // The vertex count of 0 is not written, as this is not a polygon token; the item takes two
  // floats.
  vtOgl_writeFeedback(GL_PASS_THROUGH_TOKEN, 0, 1, &token);
}

void vtOcm_glSelectBuffer(GLsizei size, GLuint *buffer) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglContext *ogl = record->oglContext;
  if (size < 0) {
    vtOgl_setError(GL_INVALID_VALUE);
    return;
  }
  // Open hit records point into the present buffer, so it stays in place during selection.
  if (ogl->renderMode == GL_SELECT) {
    vtOgl_setError(GL_INVALID_OPERATION);
    return;
  }
  ogl->selectionBufferSize = size;
  ogl->selectionOverflow = 0;
  ogl->selectionBufferPointer = ogl->selectionWritePointer = buffer;
}

void vtOcm_glInitNames(void) {
  if (OglContext *ogl = nameStackState()) {
    ogl->nameStackDepth = 0;
    // Closing the record makes the next hit write a new one instead of widening a record that
    // lists the old names. Every successful change to the stack does this.
    ogl->hitRecordOpen = 0;
  }
}

void vtOcm_glLoadName(GLuint name) {
  OglContext *ogl = nameStackState();
  if (!ogl) return;
  if (ogl->nameStackDepth == 0) {
    vtOgl_setError(GL_INVALID_OPERATION);
    return;
  }
  // Replaces the top name in place, so at least one name must have been pushed.
  ogl->nameStack[ogl->nameStackDepth - 1] = name;
  ogl->hitRecordOpen = 0;
}

void vtOcm_glPushName(GLuint name) {
  OglContext *ogl = nameStackState();
  if (!ogl) return;
  if (ogl->nameStackDepth >= OGL_NAME_STACK) {
    vtOgl_setError(GL_STACK_OVERFLOW);
    return;
  }
  ogl->nameStack[ogl->nameStackDepth++] = name;
  ogl->hitRecordOpen = 0;
}

void vtOcm_glPopName(void) {
  OglContext *ogl = nameStackState();
  if (!ogl) return;
  if (ogl->nameStackDepth == 0) {
    vtOgl_setError(GL_STACK_UNDERFLOW);
    return;
  }
  // The value stays in the array; the depth alone decides which names count.
  --ogl->nameStackDepth;
  ogl->hitRecordOpen = 0;
}
