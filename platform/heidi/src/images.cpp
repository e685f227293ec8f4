// Host images and texture data.
#include <cstdlib>
#include <cstring>

#include "heidi/heidi_rendition.h"

// Makes host images over cleared host memory or over a caller's block, and lets texture data hold
// one counted image. Ownership is settled in make and acted on in the destructor.
HT_Image_Data *HT_Image_Data::make(const HT_Point3D &origin, int width, int height, HT_Image_Format format,
                                   int row_bytes, void *memory, char) {
  if (width < 0 || height < 0 || row_bytes < 0)
    return nullptr;
  HT_Image_Data *image = new HT_Image_Data;
  if (!image)
    return nullptr;
  image->origin = origin;
  image->width = width;
  image->height = height;
  image->format = format;
  image->row_bytes = row_bytes;
  if (memory) {
    image->pixels = static_cast<uint8_t *>(memory); // the caller's: never freed here
  } else {
    size_t bytes = size_t(height) * size_t(row_bytes);
    // An empty image still asks for one byte, so a null result can only mean failure.
    image->pixels = static_cast<uint8_t *>(std::calloc(bytes ? bytes : 1, 1));
    image->owns_pixels = true;
    if (!image->pixels) {
      delete image;
      return nullptr;
    }
  }
  return image;
}

HT_Image_Data::~HT_Image_Data() {
  if (owns_pixels)
    std::free(pixels);
}

HT_Texture_Data::~HT_Texture_Data() { heidi_release(image_); }

void HT_Texture_Data::set_image(HT_Image_Data *image) {
  // Taking the new reference first keeps an image alive when it is set again while this texture
  // holds its only reference.
  heidi_acquire(image);
  heidi_release(image_);
  image_ = image;
}
