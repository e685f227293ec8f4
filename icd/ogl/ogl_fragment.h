// Per-fragment and frame-buffer state: alpha, blend, logic op, depth,
// stencil, scissor, the write masks and the clear values. The draw buffer is
// in ogl_buffer_select.h.
#pragma once

#include <GL/gl.h>
#include <cstdint>

void vtOcm_glAlphaFunc(GLenum func, GLfloat ref);
void vtOcm_glBlendFunc(GLenum sfactor, GLenum dfactor);
void vtOcm_glDepthFunc(GLenum func);
void vtOcm_glLogicOp(GLenum opcode);
void vtOcm_glScissor(GLint x, GLint y, GLsizei width, GLsizei height);
void vtOcm_glStencilFunc(GLenum func, GLint ref, GLuint mask);
void vtOcm_glStencilOp(GLenum fail, GLenum zfail, GLenum zpass);
void vtOcm_glClearAccum(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void vtOcm_glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void vtOcm_glClearDepth(GLclampd depth);
void vtOcm_glClearIndex(GLfloat c);
void vtOcm_glClearStencil(GLint s);
void vtOcm_glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
void vtOcm_glDepthMask(GLboolean flag);
void vtOcm_glIndexMask(GLuint mask);
void vtOcm_glStencilMask(GLuint mask);

// Without test, clamp, mask or deferred save: compare, store and notify.
// What the attribute stack restores through.
void vtOgl_setAlphaFunc(GLenum func, float ref);
void vtOgl_setBlendFunc(GLenum sfactor, GLenum dfactor);
void vtOgl_setDepthFunc(GLenum func);
void vtOgl_setLogicOp(GLenum opcode);
void vtOgl_setScissor(int32_t x, int32_t y, int32_t width, int32_t height);
void vtOgl_setStencilFunc(GLenum func, int32_t ref, uint32_t valueMask);
void vtOgl_setStencilOp(GLenum fail, GLenum zfail, GLenum zpass);
void vtOgl_setClearAccum(float red, float green, float blue, float alpha);
void vtOgl_setClearColor(float red, float green, float blue, float alpha);
void vtOgl_setClearDepth(float depth);
void vtOgl_setClearIndex(uint32_t index);
void vtOgl_setClearStencil(uint32_t s);
void vtOgl_setColorMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
void vtOgl_setDepthMask(uint8_t flag);
void vtOgl_setIndexMask(uint32_t mask);
void vtOgl_setStencilMask(uint32_t mask);

// The clamps of the setters, on sign and magnitude: a NaN becomes the bound
// on the side of its sign bit, -0 stays -0.
float vtOgl_clampUnit(float v);        // [0, 1]
float vtOgl_clampSignedUnit(float v);  // [-1, 1]
double vtOgl_clampDepth(double v);     // [0, 1], NaN gives 1

// colorWritemask as red, green, blue, alpha (it is stored red, blue, green,
// alpha), for the queries.
void vtOgl_colorWritemaskRgba(const uint8_t stored[4], GLboolean rgba[4]);
