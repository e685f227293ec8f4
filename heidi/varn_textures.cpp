// Textured triangle strips: batched like the other strips, with one texture
// resident in the device's context, reloaded only when the rendition's
// texture changes. Without texture hardware, or for a texture GL will not
// take, the host's standard routine draws the strip.
#include <climits>
#include <cstdlib>

#include "heidi/heidi_standard.h"
#include "varn_append.h"
#include "varn_counted_ref.h"

namespace {

// The host's wrap mode that repeats; every other value clamps.
constexpr int kWrapRepeat = 3;
// GL may hold several error flags; each glGetError clears one.
constexpr int kErrorFlags = 8;

bool stripNeedsHost(const HT_Rendition &r, int count, const HT_Parameter *parameters,
                    const HT_Texture_Data *data) {
  return !varnTextureHardware || count < 0 || count > kVarnBatchVertices || r.face_pattern() < 0 ||
         r.face_pattern() >= HT_FACE_PATTERN_COUNT || (parameters && !data);
}

} // namespace

void drawDcTexturedPolytriangle(void *owner, const HT_Rendition &r, int count, const HT_Point3D *points,
                                const HT_RGB32 *colors, const HT_Parameter *parameters, const float *extra) {
  VarnDevice *d = static_cast<VarnDevice *>(owner);
  HT_Rendition_Texture *texture = r.texture();
  HT_Texture_Data *data = nullptr;
  VarnCountedRef::assign(&data, texture ? texture->texture_data() : nullptr);
  if (data)
    (void)data->image(); // asked once, as the host expects; the render thread reads it
  bool toHost = stripNeedsHost(r, count, parameters, data);
  if (!toHost) {
    EnterCriticalSection(&d->deviceLock);
    VarnActionKey key{VarnKeyKind::Triangle, GL_TRIANGLE_STRIP, GL_SMOOTH, 0, 0, 0, 0, r.face_pattern(),
                      parameters ? 1 : 0};
    varnPrepareBatch(d, key, count);
    if (parameters && texture->identity != d->cachedTextureId) {
      VarnCountedRef::assign(&d->currentTexture.data, data);
      d->postCommand(VarnRenderCommand::LoadTexture);
      // A texture GL refused is asked for again by the next strip.
      d->cachedTextureId = d->textureLoaded ? texture->identity : 0;
      toHost = !d->textureLoaded;
    }
    if (!toHost)
      varnAppendPrimitive(d, count, points, VarnColorRule::PerVertex, colors, parameters);
    LeaveCriticalSection(&d->deviceLock);
  }
  if (toHost)
    HD_Standard_Draw_DC_Textured_Polytriangle(d, r, count, points, colors, parameters, extra);
  VarnCountedRef::release(&data);
}

// Command LoadTexture: the strips batched so far belong to the previous
// texture, so they are drawn before it is replaced.
void VarnDevice::runLoadTexture() {
  const HT_Texture_Data *data = currentTexture.data;
  const HT_Image_Data *image = data ? data->image() : nullptr;
  bool repeatS = data && data->wrap_s == kWrapRepeat;
  bool repeatT = data && data->wrap_t == kWrapRepeat;
  if (batch.numVertices != 0)
    flushBatch();
  textureLoaded = loadTexture(image, repeatS, repeatT) ? 1 : 0;
}

// The image turned upside down (GL's rows run from the bottom) and each
// texel from blue, green, red, alpha to red, green, blue, alpha. False when
// the image cannot be converted or GL refuses its size.
bool VarnDevice::loadTexture(const HT_Image_Data *image, bool repeatS, bool repeatT) {
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
    return false;
  const int width = image->width, height = image->height;
  if (width > INT_MAX / 4 / height)
    return false;
  const size_t rowBytes = size_t(width) * 4;
  const size_t sourceStride = image->row_bytes > 0 ? size_t(image->row_bytes) : rowBytes;
  if (sourceStride < rowBytes)
    return false;
  uint8_t *buffer = static_cast<uint8_t *>(std::malloc(rowBytes * size_t(height)));
  if (!buffer)
    return false;
  for (int r = 0; r < height; ++r) {
    const uint8_t *from = image->pixels + size_t(r) * sourceStride;
    uint8_t *to = buffer + size_t(height - 1 - r) * rowBytes;
    for (int x = 0; x < width; ++x, from += 4, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  }
  for (int k = 0; k < kErrorFlags && glGetError() != GL_NO_ERROR; ++k) {
  }
  glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
  bool taken = glGetError() == GL_NO_ERROR;
  std::free(buffer);
  if (!taken)
    return false;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeatS ? GL_REPEAT : GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeatT ? GL_REPEAT : GL_CLAMP);
  return true;
}
