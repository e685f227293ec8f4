// What a draw action receives: device-coordinate points, 32-bit colours and
// the rendition (colour, line and face attributes) of the primitive.
#pragma once

#include <cstdint>

#include "heidi/heidi_objects.h"

struct HT_Point3D {
  float x, y, z; // device pixels from the window's lower left; depth in buffer units
};

// Bytes in memory: blue, green, red, alpha.
struct HT_RGB32 {
  uint8_t blue, green, red, alpha;
};
static_assert(sizeof(HT_RGB32) == 4);

// Texture data shared through HT_Texture handles.
class HEIDI_API HT_Texture_Data : public HT_Counted_Object {
public:
  int wrap_s = 0, wrap_t = 0; // 3: repeat
};

// A counted handle; the holder changes the count of data itself.
struct HT_Texture {
  HT_Texture_Data *data = nullptr;
};

struct HT_Material {
  HT_RGB32 color{};
};

// Line patterns 0..8 are the host's dashed patterns (0 solid), 9 is its
// free-form pattern; weights are in pixels.
struct HT_Line_Attributes {
  int pattern = 0;
  int weight = 1;
};

// Face patterns 0..72 index the device's face-pattern table (64 solid);
// 73 is a pattern only the host's software routines draw.
struct HT_Face_Attributes {
  int pattern = 64;
};

struct HT_Rendition_Data {
  HT_Material *material;
  HT_Line_Attributes *line;
  HT_Face_Attributes *face;
};

// The handle a draw action is given.
struct HT_Rendition {
  HT_Rendition_Data *data;
  const HT_RGB32 &color() const { return data->material->color; }
  int line_pattern() const { return data->line->pattern; }
  int line_weight() const { return data->line->weight; }
  int face_pattern() const { return data->face->pattern; }
};

enum : int {
  HT_LINE_PATTERN_COUNT = 10,  // 0..9
  HT_FACE_PATTERN_COUNT = 73,  // 0..72 in the table; 73 is software only
  HT_FACE_PATTERN_SOLID = 64,
  HT_FACE_PATTERN_SOFTWARE = 73,
  HT_LINE_PATTERN_SOFTWARE = 9,
};
