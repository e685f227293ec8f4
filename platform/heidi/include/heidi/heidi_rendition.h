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

// Per-vertex parameters of a textured primitive: s, t and a third float.
struct HT_Parameter {
  float s, t, r;
};
static_assert(sizeof(HT_Parameter) == 12);

// Image formats: 3, 4 bytes a pixel in the order blue, green, red, alpha;
// 4, one unsigned 16-bit depth a pixel.
enum HT_Image_Format : int { HT_IMAGE_BGRA32 = 3, HT_IMAGE_DEPTH16 = 4 };

// A host image: rows from the top row down, row_bytes apart. An image made
// without memory owns the block the host allocated for it; one made over a
// caller's memory only points into it (the flag, which says the memory is
// the caller's, changes nothing in this host).
class HEIDI_API HT_Image_Data : public HT_Counted_Object {
public:
  // A new image with no reference yet (the first holder takes one); null
  // when the host cannot allocate it. With memory null the host allocates
  // height x row_bytes bytes, cleared.
  static HT_Image_Data *make(const HT_Point3D &origin, int width, int height, HT_Image_Format format,
                             int row_bytes, void *memory, char caller_memory);
  ~HT_Image_Data() override;
  HT_Point3D origin{};
  int width = 0, height = 0;
  HT_Image_Format format = HT_IMAGE_BGRA32;
  int row_bytes = 0;
  uint8_t *pixels = nullptr;
  bool owns_pixels = false;
};

// A counted handle to a host image; the holder changes the count itself.
struct HT_Shared_Image {
  HT_Image_Data *data = nullptr;
};

// Texture data shared through HT_Texture handles.
class HEIDI_API HT_Texture_Data : public HT_Counted_Object {
public:
  ~HT_Texture_Data() override;
  int wrap_s = 0, wrap_t = 0; // 3: repeat
  // The texture's image (held with a reference of the texture data).
  virtual HT_Image_Data *image() const { return image_; }
  void set_image(HT_Image_Data *image);

private:
  HT_Image_Data *image_ = nullptr;
};

// A counted handle; the holder changes the count of data itself.
struct HT_Texture {
  HT_Texture_Data *data = nullptr;
};

// The texture a material names: an identity word that tells textures apart
// and the texture data it stands for.
class HEIDI_API HT_Rendition_Texture {
public:
  virtual ~HT_Rendition_Texture() = default;
  int identity = 0;
  virtual HT_Texture_Data *texture_data() const { return data; }
  HT_Texture_Data *data = nullptr;
};

struct HT_Material {
  HT_RGB32 color{};
  HT_Rendition_Texture *texture = nullptr;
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
  HT_Rendition_Texture *texture() const { return data->material->texture; }
};

enum : int {
  HT_LINE_PATTERN_COUNT = 10,  // 0..9
  HT_FACE_PATTERN_COUNT = 73,  // 0..72 in the table; 73 is software only
  HT_FACE_PATTERN_SOLID = 64,
  HT_FACE_PATTERN_SOFTWARE = 73,
  HT_LINE_PATTERN_SOFTWARE = 9,
};
