// The device side of a rendering context: creation and destruction,
// make-current, the hand-over of the per-vertex table, the current vertex
// state read back from the board, the occlusion result and the debug query.
// All of them are DsmPublicContext slots and act on the calling thread's
// context.
#pragma once

#include "dsm_private_context.h"

#include <GL/gl.h>
#include <cstdint>

// 0, or -1 when the context cannot reach the board (no kernel context, or
// no command buffers from the kernel or the allocator); the client driver
// then undoes the rendering context's creation.
int32_t vtCorvanDSM_createDeviceContext(void);
void vtCorvanDSM_destroyDeviceContext(int32_t count, const uint32_t *handles);
void vtCorvanDSM_makeCurrent(void);
void vtCorvanDSM_installImmediateTable(void);
void vtCorvanDSM_fetchCurrentState(void);
void vtCorvanDSM_releaseCurrentState(void);
void vtCorvanDSM_getOcclusionResult(uint8_t *result);
void vtCorvanDSM_debugQuery(uint32_t type, uint32_t size, void *out);
void vtCorvanDSM_addSwapHintRect(GLint x, GLint y, GLsizei width, GLsizei height);
void vtCorvanDSM_reserved146(void);
void vtCorvanDSM_reserved163(void);
void vtCorvanDSM_setWindowRectangles(int32_t x, int32_t y, int32_t width, int32_t height, int32_t flag1,
                                     int32_t *rect1, int32_t flag2, int32_t *rect2, int32_t flag3,
                                     int32_t *rect3);

// The words of the GL state record that the debug query reads.
enum : uint32_t { DSM_DEBUG_STATE_WORDS = 3950 };
