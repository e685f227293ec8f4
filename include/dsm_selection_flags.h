// The selection flag words that choose a primitive rasterizer: REMF (enables),
// RMMF (mode modifiers), VDF (what each vertex carries) and the BFD face
// words. X(name, bit) lists, in bit order, with the names the debug output
// prints.
#pragma once

#include "pcm_services.h"

#include <cstdint>

// Each flag word is kept as one list macro that applies X to name and bit pairs, so everything
// expanded from a list shares the same numbering. The REMF, RMMF and BFD lists become enumerators
// below, while the VDF list defines nothing and only checks constants that must already be
// declared. In the three enum lists the closing entry sits one bit above the last real flag, so
// subtracting 1 from it gives a mask of them all: REMF ends at bit 28, giving 0x0FFFFFFF.
#define DSM_REMF_FLAGS(X)                                                                                     \
  X(REMF_ALPHA_TEST, 0) X(REMF_BLEND, 1) X(REMF_DITHER, 2) X(REMF_FOG, 3) X(REMF_STENCIL_TEST, 4)             \
  X(REMF_DEPTH_TEST, 5) X(REMF_COLOR_LOGIC_OP, 6) X(REMF_INDEX_LOGIC_OP, 7) X(REMF_LINE_SMOOTH, 8)            \
  X(REMF_POINT_SMOOTH, 9) X(REMF_POLYGON_SMOOTH, 10) X(REMF_LINE_STIPPLE, 11) X(REMF_POLYGON_STIPPLE, 12)     \
  X(REMF_TEXTURE_1D, 13) X(REMF_TEXTURE_2D, 14) X(REMF_TEXTURE_3D, 15) X(REMF_PRELIGHT_TEXTURE, 16)           \
  X(REMF_PREFILTER_INDEX_TEXTURE, 17) X(REMF_POSTFILTER_INDEX_TEXTURE, 18) X(REMF_TEXTURE_SIMPLE, 19)         \
  X(REMF_POLYGON_OFFSET_FILL, 20) X(REMF_POLYGON_OFFSET_LINE, 21) X(REMF_POLYGON_OFFSET_POINT, 22)            \
  X(REMF_PE_8888, 23) X(REMF_PE_0888, 24) X(REMF_PE_0332, 25) X(REMF_PE_INDEXED_BYTE, 26)                     \
  X(REMF_OCCLUSION, 27) X(REMF_ALWAYS_THE_LAST_ENTRY, 28)

// Each NICE and FAST hint has its own bit, so a word can also carry neither. A flag added at the
// end takes bit 29 and pushes the closing entry to 30; the word has no room past bit 31.
#define DSM_RMMF_FLAGS(X)                                                                                     \
  X(RMMF_COLOR_MASK, 0) X(RMMF_DEPTH_MASK, 1) X(RMMF_FLAT_SHADE, 2) X(RMMF_FOG_HINT_FAST, 3)                  \
  X(RMMF_FOG_HINT_NICE, 4) X(RMMF_INDEX_MASK, 5) X(RMMF_LINE_SMOOTH_HINT_NICE, 6)                             \
  X(RMMF_LINE_SMOOTH_HINT_FAST, 7) X(RMMF_LINE_WIDTH, 8) X(RMMF_PERSPECTIVE_HINT_NICE, 9)                     \
  X(RMMF_PERSPECTIVE_HINT_FAST, 10) X(RMMF_POINT_SIZE, 11) X(RMMF_POINT_SMOOTH_HINT_NICE, 12)                 \
  X(RMMF_POINT_SMOOTH_HINT_FAST, 13) X(RMMF_POLYGON_SMOOTH_HINT_NICE, 14) X(RMMF_POLYGON_SMOOTH_HINT_FAST, 15) \
  X(RMMF_STENCIL_MASK, 16) X(RMMF_FB_SIMPLE_WRITE, 17) X(RMMF_FB_COMPLEX_WRITE, 18)                           \
  X(RMMF_DEPTH_COMPARE_NEVER, 19) X(RMMF_DEPTH_COMPARE_ALWAYS, 20) X(RMMF_DEPTH_COMPARE_LESS, 21)             \
  X(RMMF_DEPTH_COMPARE_GE, 22) X(RMMF_COLOR_RGBA, 23) X(RMMF_COLOR_CONSTANT, 24) X(RMMF_TEXTURE_NO_ALPHA, 25) \
  X(RMMF_TEXTURE_NO_COLOR, 26) X(RMMF_TEXTURE_LEQUAL_R, 27) X(RMMF_TEXTURE_GEQUAL_R, 28)                      \
  X(RMMF_ALWAYS_THE_LAST_ENTRY, 29)

// This list has no closing entry, because every name in it is checked against an existing
// constant; the end marker is declared separately below and must move if bit 7 is taken.
#define DSM_VDF_FLAGS(X)                                                                                      \
  X(VDF_TEXTURE_PER_VERTEX, 0) X(VDF_SPECULAR_RGB_PER_VERTEX, 1) X(VDF_W_RECIPROCAL_PER_VERTEX, 2)            \
  X(VDF_FOG_FACTOR_PER_VERTEX, 3) X(VDF_RGBA_PER_VERTEX, 4) X(VDF_INDEX_PER_VERTEX, 5)                        \
  X(VDF_EDGE_FLAG_PER_VERTEX, 6)

#define DSM_BFD_FLAGS(X)                                                                                      \
  X(BFD_POLYGON_MODE_POINT, 0) X(BFD_POLYGON_MODE_LINE, 1) X(BFD_DO_NOT_BID, 2) X(BFD_NO_HW_TEXTURE, 3)       \
  X(BFD_GA_DISABLED, 4) X(BFD_ALWAYS_THE_LAST_ENTRY, 5)

// The unsigned 1u keeps shifts up to bit 31 well defined, and the trailing comma lets entries
// follow one another in an enumerator list.
#define DSM_FLAG_VALUE(name, bit) name = 1u << bit,
enum : uint32_t { DSM_REMF_FLAGS(DSM_FLAG_VALUE) };
enum : uint32_t { DSM_RMMF_FLAGS(DSM_FLAG_VALUE) };
enum : uint32_t { DSM_BFD_FLAGS(DSM_FLAG_VALUE) };
#undef DSM_FLAG_VALUE
// The VDF values are the vertex pipeline's vertex-content bits.
#define DSM_VDF_MATCHES(name, bit) static_assert(name == 1u << bit);
// Each entry expands to a complete static_assert, so no semicolon follows; VDF_RGBA_PER_VERTEX,
// for example, must equal 0x10 or the build stops.
DSM_VDF_FLAGS(DSM_VDF_MATCHES)
#undef DSM_VDF_MATCHES
enum : uint32_t { VDF_ALWAYS_THE_LAST_ENTRY = 1u << 7 };

// Bids.
enum : uint32_t { BID_NO = 0, BID_SLOW = 1, BID_MEDIUM = 2, BAD_BID_BUD = 3, BID_FAST = 4 };
