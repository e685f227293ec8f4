// The device-module interface record (DsmPublicContext): one per device
// entry of a context, allocated zero-filled and preset by the client driver,
// filled by the device module. Data words 0-97 are written by the device
// module's state initialisation at the first window bind; words 98-190 are
// procedure slots in a fixed order, the last 23 the primitive draw slots.
// Fields keep the word order; the one data word that holds an address and
// every procedure slot are pointer-sized.
#pragma once

#include "pcm_services.h"

#include <GL/gl.h>
#include <cstddef>
#include <cstdint>

// Defines the call table and data record through which the client driver reaches the device
// module. One macro list holds a row for each named procedure slot, and it is expanded three
// times: into a function-pointer typedef per slot, into the members of DsmPublicContext, and into
// compile-time checks of each member's position. The typedefs must come before the record, because
// its members use them. The record puts plain data words first, then the named procedures, then
// two arrays of draw handlers indexed by primitive mode. Changing a row, a data word or an array
// length moves what follows, so the assertions at the end tie the slot numbers to the real
// offsets.
struct OglTextureObject;
struct SumPixelFormat;
// The slot signatures use these types through pointers alone, so declaring them is enough here.
// Code that reads the fields of a DsmPixelBuffer has to include dsm_pixel_buffer.h for the full
// definition. The declarations must stand before the first expansion of the slot list, since a
// bare type name inside a parameter list has to be known already.
struct DsmPixelBuffer;
struct OglColorTable;

// A slot the client driver never calls or that has no signature of its own.
typedef void (*DsmProc)(void);

// X(slot, name, result, parameters, preset): the procedure slots 98-167 in
// order. The preset is what the client driver stores before the device
// module's info entry runs: NOTHING does nothing (and answers 0), ONE answers
// 1, OWN is a preset of its own that writes safe values through the
// slot's out-parameters.
#define DSM_PROCEDURE_SLOTS(X)                                                                               \
  X(98, createDeviceContext, int32_t, (void), NOTHING)                                                       \
  X(99, installImmediateTable, void, (void), NOTHING)                                                        \
  X(100, fetchCurrentState, void, (void), NOTHING)                                                           \
  X(101, releaseCurrentState, void, (void), NOTHING)                                                         \
  X(102, destroyDeviceContext, void, (int32_t count, const uint32_t *handles), NOTHING)                      \
  X(103, setRasterPos, void, (void), NOTHING)                                                                \
  X(104, accum, void, (GLenum op, GLfloat value), NOTHING)                                                   \
  X(105, bitmap, void,                                                                                       \
    (GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,               \
     const GLubyte *bitmap),                                                                                 \
    NOTHING)                                                                                                 \
  X(106, copyPixels, void, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum type), NOTHING)          \
  X(107, drawPixels, void, (GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels),  \
    NOTHING)                                                                                                 \
  X(108, readPixels, void,                                                                                   \
    (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels), NOTHING)    \
  X(109, texSubImage1D, int32_t,                                                                             \
    (OglTextureObject * object, GLint level, GLint x, GLsizei width, GLenum format, GLenum type,             \
     const void *pixels),                                                                                    \
    NOTHING)                                                                                                 \
  X(110, copyTexSubImage1D, int32_t,                                                                         \
    (OglTextureObject * object, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width), NOTHING)       \
  X(111, texSubImage2D, int32_t,                                                                             \
    (OglTextureObject * object, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, \
     GLenum type, const void *pixels),                                                                       \
    NOTHING)                                                                                                 \
  X(112, copyTexSubImage2D, int32_t,                                                                         \
    (OglTextureObject * object, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, \
     GLsizei height),                                                                                        \
    NOTHING)                                                                                                 \
  X(113, setTexturePriority, void, (OglTextureObject * object, GLfloat priority), NOTHING)                   \
  X(114, reserved114, void, (void), NOTHING)                                                                 \
  X(115, stubReturnZero, int32_t, (void), NOTHING)                                                           \
  X(116, deleteHwTexture, void, (OglTextureObject * object), NOTHING)                                        \
  X(117, hwTextureImageChanged, void, (OglTextureObject * object), NOTHING)                                  \
  X(118, isTextureResident, int32_t, (OglTextureObject * object), ONE)                                       \
  X(119, defineHwTexture, void, (OglTextureObject * object), NOTHING)                                        \
  X(120, textureImageDefined, int32_t, (OglTextureObject * object), NOTHING)                                 \
  X(121, texSubImage3D, int32_t,                                                                             \
    (OglTextureObject * object, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height,       \
     GLsizei depth, GLenum format, GLenum type, const void *pixels),                                         \
    NOTHING)                                                                                                 \
  X(122, copyTexSubImage3D, int32_t,                                                                         \
    (OglTextureObject * object, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y,  \
     GLsizei width, GLsizei height),                                                                         \
    NOTHING)                                                                                                 \
  X(123, getTexImage1D, void, (OglTextureObject * object, GLint level, GLenum format, GLenum type, void *pixels), \
    NOTHING)                                                                                                 \
  X(124, getTexImage2D, void, (OglTextureObject * object, GLint level, GLenum format, GLenum type, void *pixels), \
    NOTHING)                                                                                                 \
  X(125, getTexImage3D, void, (OglTextureObject * object, GLint level, GLenum format, GLenum type, void *pixels), \
    NOTHING)                                                                                                 \
  X(126, chooseTexelFormat, void,                                                                            \
    (GLenum internalFormat, GLint type, uint32_t * texelFormat, uint32_t * bytesPerTexel,                    \
     uint32_t * componentSizes),                                                                             \
    OWN)                                                                                                     \
  X(127, storeColorTable, int32_t, (OglColorTable * table, GLenum format, GLenum type, const void *pixels),   \
    NOTHING)                                                                                                 \
  X(128, getColorTable, void, (const OglColorTable *table, GLenum format, GLenum type, void *pixels), NOTHING) \
  X(129, downloadColorTable, uint32_t, (OglColorTable * table), NOTHING)                                     \
  X(130, deleteColorTable, void, (OglColorTable * table), NOTHING)                                           \
  X(131, colorTableNop, void, (void), NOTHING)                                                               \
  X(132, textureFitsProxy, int32_t,                                                                          \
    (int32_t dimensions, GLint level, GLenum internalFormat, GLsizei width, GLsizei height, GLsizei depth,   \
     GLint border, GLenum format, GLenum type),                                                              \
    ONE)                                                                                                     \
  X(133, storePolygonStipple, void, (DsmPixelBuffer * source, DsmPixelBuffer * destination), NOTHING)       \
  X(134, getPolygonStipple, void, (const uint32_t *stipple, GLubyte *mask), NOTHING)                         \
  X(135, createSurface, int32_t,                                                                             \
    (GLsizei width, GLsizei height, uint32_t planes, void **surface, uint32_t flags), OWN)                   \
  X(136, saveSurface, void, (GLint x, GLint y, GLsizei width, GLsizei height, uint32_t planes, void *surface), \
    NOTHING)                                                                                                 \
  X(137, restoreSurface, void,                                                                               \
    (GLint x, GLint y, GLsizei width, GLsizei height, uint32_t planes, void *surface), NOTHING)              \
  X(138, freeSurface, void, (void *surface), NOTHING)                                                        \
  X(139, addSwapHintRect, void, (GLint x, GLint y, GLsizei width, GLsizei height), NOTHING)                  \
  X(140, getOcclusionResult, void, (uint8_t * result), OWN)                                                  \
  X(141, arrayFormatsChanged, void, (uint32_t bits), NOTHING)                                                \
  X(142, arrayPointerChanged, void, (uint32_t bits), NOTHING)                                                \
  X(143, reserved143, void, (void), NOTHING)                                                                 \
  X(144, reserved144, void, (void), NOTHING)                                                                 \
  X(145, initContextState, int32_t, (SumPixelFormat * format, int32_t version), NOTHING)                    \
  X(146, reserved146, void, (void), NOTHING)                                                                 \
  X(147, makeCurrent, void, (void), NOTHING)                                                                 \
  X(148, flushCommandPage, void, (void), NOTHING)                                                            \
  X(149, finish, void, (void), NOTHING)                                                                      \
  X(150, setWindowRectangles, void,                                                                          \
    (int32_t x, int32_t y, int32_t width, int32_t height, int32_t flag1, int32_t *rect1, int32_t flag2,      \
     int32_t *rect2, int32_t flag3, int32_t *rect3),                                                         \
    NOTHING)                                                                                                 \
  X(151, begin, void, (GLenum mode), NOTHING)                                                                \
  X(152, validateBeforeDraw, void, (uint32_t primitiveClass, uint32_t * vertexContent), NOTHING)             \
  X(153, geometryStateChanged, void, (uint32_t dirtyA, uint32_t dirtyB), NOTHING)                            \
  X(154, rasterStateChanged, void, (uint32_t kind), NOTHING)                                                 \
  X(155, fragmentStateChanged, void, (uint32_t kind), NOTHING)                                               \
  X(156, pixelStateChanged, void, (uint32_t kind), NOTHING)                                                  \
  X(157, bufferSelectChanged, void, (uint32_t kind), NOTHING)                                                \
  X(158, clearValuesChanged, void, (uint32_t kind), NOTHING)                                                 \
  X(159, validateTextureUnit, void, (uint32_t changes), NOTHING)                                             \
  X(160, ancillaryBufferReady, void, (uint32_t which), NOTHING)                                              \
  X(161, pushCurrentState, void, (uint32_t which), NOTHING)                                                  \
  X(162, resetVertexFormats, void, (void), NOTHING)                                                          \
  X(163, reserved163, void, (void), NOTHING)                                                                 \
  X(164, clear, void, (GLbitfield mask), NOTHING)                                                            \
  X(165, debugQuery, void, (uint32_t type, uint32_t size, void *out), NOTHING)                               \
  X(166, reserved166, void, (void), NOTHING)                                                                 \
  X(167, reserved167, void, (void), NOTHING)

// Slot types: DsmFn_createDeviceContext is int32_t (*)(void) ...
#define DSM_SLOT_TYPE(slot, name, ret, params, preset) typedef ret(*DsmFn_##name) params;
// Each parameter list in a row is parenthesised, so its commas stay inside one macro argument and
// the list can then be pasted unchanged as the parameter list of the pointer type. Row 164, for
// example, gives typedef void(*DsmFn_clear)(GLbitfield mask). The slot number and the preset are
// ignored in this expansion; a changed signature in the list changes the typedef and the member
// together.
DSM_PROCEDURE_SLOTS(DSM_SLOT_TYPE)
#undef DSM_SLOT_TYPE

enum : int {
  // Subtracting this from a slot number gives the slot's index in pointers from
  // createDeviceContext. Slot 149 (finish) is 149 - 98 = 51 pointers in, which is 204 bytes with
  // 4-byte pointers and 408 with 8-byte ones. A slot number times the pointer size is therefore
  // not an offset into the record.
  DSM_FIRST_PROCEDURE_SLOT = 98,
  // One past the last named slot: 98 + 70 rows = 168. A row added to the list moves the draw
  // arrays, so this value and the rows must change together or the assertions below stop the
  // build.
  DSM_FIRST_DRAW_SLOT = 168,
  // Ten entries match the GL modes GL_POINTS (0) to GL_POLYGON (9), so the mode is the index
  // without any translation. GL_TRIANGLES is 4 and lands in slot 168 + 4 = 172.
  DSM_FRONT_DRAW_SLOTS = 10, // 168-177, one per primitive mode
  // Longer than the ten modes need: mode 9 uses slot 178 + 9 = 187. The three spare entries still
  // count towards the record's size, so shortening the array to ten breaks the size assertion.
  DSM_BACK_DRAW_SLOTS = 13,  // 178-190; 188-190 unused
  // One past the highest slot number, 190, with the 98 data words counted in. The number of
  // procedure pointers is 191 - 98 = 93, made up of 70 named slots, 10 front and 13 back.
  DSM_SLOT_COUNT = 191,
};

// Capability bits of data word 0.
inline constexpr uint32_t DSM_CAP_GEOMETRY_ACCELERATOR = 0x1;
// These bits are numbered separately from the deviceFlags bits of DsmPrivateContext, where the
// texture chip is 0x80 and not 0x2. Bit 0x1 stands for the geometry accelerator in both words, but
// the words cannot be copied into one another.
inline constexpr uint32_t DSM_CAP_TEXTURE_HARDWARE = 0x2;
inline constexpr uint32_t DSM_CAP_BOARD_MODULE = 0x4;
// Option bits of data word 93.
inline constexpr uint32_t DSM_OPTION_FAST_TEXTURE_DOWNLOAD = 0x1;

// Word numbers in the field comments count 4-byte words and equal real offsets only up to
// rendererName, or throughout when pointers are 4 bytes. The whole record takes 98 * 4 + 93 * 4 =
// 764 bytes with 4-byte pointers. With 8-byte pointers it takes 1144: 400 bytes of data, including
// 4 for alignment and 4 for the wider address, and 744 of procedures. Both sides must be built
// with the same pointer size and the same slot list.
struct DsmPublicContext {
  // Data words 0-97.
  uint32_t capabilities;        // 0
  uint32_t capabilitiesExtra;   // 1
  uint32_t deviceBuffers;       // 2: buffer bits of the buffers the device provides
  // Holds the place of two words so that rendererName starts at word 5, byte 20. Changing the
  // length moves everything after it and fails the assertion on rendererName.
  uint32_t deviceWords3[2];     // 3, 4: the device module's own
  // Stored inside the record, so there is no separate buffer to own or free. 128 bytes fill 32
  // words (5 + 32 = 37) and leave room for 127 characters and a terminator. As the record starts
  // zero-filled, a shorter text copied in once stays terminated.
  char rendererName[128];       // 5-36
  // The only pointer among the data words. With 8-byte pointers it is aligned from byte 148 up to
  // 152, so later fields no longer sit at word number times 4. The record holds just the address:
  // the text must stay valid for as long as anyone reads it through here, and the field is null
  // until it is filled in.
  const char *extensions;       // 37: the device's extension string
  // Spans the gap up to the line width limits: 38 + 46 = 84. The length is part of the layout and
  // is checked below.
  uint32_t deviceWords38[46];   // 38-83: the device module's own
  uint32_t lineWidthMax;        // 84
  uint32_t lineWidthGranularity; // 85
  uint32_t pointSizeMax;        // 86
  uint32_t pointSizeGranularity; // 87
  uint32_t deviceWord88;        // 88: the device module's own
  // A float holds the 24-bit maximum 16777215 exactly, but 4294967295, the 32-bit maximum, rounds
  // up to 4294967296. Code that converts a scaled depth back to an integer has to allow for that.
  float deviceDepthScale;       // 89: the largest depth-buffer value
  float deviceXOffset;          // 90
  float deviceYOffset;          // 91
  float deviceYScale;           // 92
  // Takes DSM_OPTION_FAST_TEXTURE_DOWNLOAD. The other constants with the DSM_OPTION_ prefix, in
  // dsm_private_context.h, belong to optionWord of the private record, where the same value 0x1 is
  // DSM_OPTION_GA_DISABLED, so a mix-up compiles without complaint.
  uint32_t optionBits;          // 93
  uint32_t deviceWord94;        // 94: the device module's own
  uint32_t maxTextureSize;      // 95
  // The last data words: 96 + 2 = 98, the first procedure slot. The data part ends at byte 392
  // with 4-byte pointers and 400 with 8-byte ones, both aligned for a pointer, so no padding comes
  // before createDeviceContext.
  uint32_t deviceWords96[2];    // 96, 97: the device module's own

  // Procedure slots 98-167.
#define DSM_SLOT_FIELD(slot, name, ret, params, preset) DsmFn_##name name;
  // Makes one member per row, in row order. The order of the rows alone decides where a procedure
  // sits; the number written in a row has no effect on this expansion. Because each member has its
  // own pointer type, a handler with the wrong signature is rejected when it is assigned without a
  // cast.
  DSM_PROCEDURE_SLOTS(DSM_SLOT_FIELD)
#undef DSM_SLOT_FIELD

  // Primitive draw slots: 168 + mode front-facing, 178 + mode back-facing.
  PcmStageFn drawFrontPrimitives[DSM_FRONT_DRAW_SLOTS];
  // Indexed by the GL mode like the front array, so entries 10 to 12 have no mode that reaches
  // them.
  PcmStageFn drawBackPrimitives[DSM_BACK_DRAW_SLOTS];
};

// Every slot sits at its word: the procedure slots follow one another from
// createDeviceContext, one pointer each, up to the last draw slot.
#define DSM_SLOT_AT_ITS_WORD(slot, name, ret, params, preset)                                          \
  static_assert(offsetof(DsmPublicContext, name) - offsetof(DsmPublicContext, createDeviceContext) == \
                (slot - DSM_FIRST_PROCEDURE_SLOT) * sizeof(void *));
// Compares each row's written number with the offset its member really has. Row 164 (clear) must
// lie 164 - 98 = 66 pointers after createDeviceContext. If a row is inserted, dropped or swapped
// without renumbering, the build stops at the rows that moved. Signatures are not compared, so a
// changed parameter list passes this check.
DSM_PROCEDURE_SLOTS(DSM_SLOT_AT_ITS_WORD)
#undef DSM_SLOT_AT_ITS_WORD
static_assert(offsetof(DsmPublicContext, drawFrontPrimitives) - offsetof(DsmPublicContext, createDeviceContext) ==
              (DSM_FIRST_DRAW_SLOT - DSM_FIRST_PROCEDURE_SLOT) * sizeof(void *));
// Measures from the first procedure to the end of the record, so it covers the lengths of both
// draw arrays and shows that nothing follows them: 93 pointers, or 372 bytes with 4-byte pointers.
static_assert(sizeof(DsmPublicContext) - offsetof(DsmPublicContext, createDeviceContext) ==
              (DSM_SLOT_COUNT - DSM_FIRST_PROCEDURE_SLOT) * sizeof(void *));
// Fixes the start of the record absolutely, which works because no pointer comes before this
// field.
static_assert(offsetof(DsmPublicContext, rendererName) == 5 * 4);
// Measured from deviceWords38 and not from the start of the record, because the pointer before it
// changes size and alignment between builds. This keeps the check true for both pointer sizes.
static_assert(offsetof(DsmPublicContext, lineWidthMax) - offsetof(DsmPublicContext, deviceWords38) == 46 * 4);
// Words 84 to 97 are 14 words, 56 bytes. Adding or removing one among them, or any padding before
// the first pointer, fails here.
static_assert(offsetof(DsmPublicContext, createDeviceContext) - offsetof(DsmPublicContext, lineWidthMax) ==
              14 * 4);

// The device module's private record; its size comes from the info entry.
struct DsmPrivateContext;
