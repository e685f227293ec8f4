// The memory surfaces of the save/restore extension and the buffer regions.
#pragma once

#include "dsm_surface.h"

#include <GL/gl.h>
#include <cstdint>

// Slot 135: a surface for width x height pixels of the planes, its address
// through surface (null when the allocation failed); returns the width the
// planes were laid out for (0 on failure). The width leaves room for the
// left-edge alignment of a save.
int32_t vtCorvanDSM_createSurface(GLsizei width, GLsizei height, uint32_t planes, void **surface, uint32_t flags);
// Slots 136-138.
void vtCorvanDSM_saveSurface(GLint x, GLint y, GLsizei width, GLsizei height, uint32_t planes, void *surface);
void vtCorvanDSM_restoreSurface(GLint x, GLint y, GLsizei width, GLsizei height, uint32_t planes, void *surface);
void vtCorvanDSM_freeSurface(void *surface);

// Colour pixels per 32-bit word at a colour depth: 4 at 8 bits, 2 at 12 or
// 16, 1 otherwise.
uint32_t vtCorvanDSM_pixelsPerWord(uint32_t colourBits);
