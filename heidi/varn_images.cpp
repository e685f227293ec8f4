// Colour and depth image transfers. With a 16- or 32-bit pixel format the
// board copies the rectangle into a vendor surface and back, and the host
// is handed an image that only stands for the saved rectangle; otherwise
// pixels move row by row through glReadPixels and glDrawPixels. A single
// row of colour with depth buffering, not from a fast read, is drawn as
// batched points.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "varn_append.h"
#include "varn_counted_ref.h"

namespace {

// The vendor surfaces' plane bits.
constexpr GLuint kColorPlane = 2, kDepthPlane = 4;
constexpr int kErrorFlags = 8;

// A request's rectangle: rows run from y1 (the top row, in GL's upward
// window coordinates) down to y2. The surface functions take the
// rectangle's lowest row, y2, in the same upward coordinates: the device
// module turns it into a row from the top itself, with the window's height
// at the time of the call, and clips it to the window; passing a row
// counted from the top would save and restore the band mirrored about the
// middle.
struct ImageRect {
  int x1, y1, y2, width, rows;
  bool empty() const { return width <= 0 || rows <= 0; }
};

ImageRect rectOf(const VarnDevice &d) {
  ImageRect r{};
  if (!d.startPoint || !d.endPoint)
    return r;
  r.x1 = int(d.startPoint->x);
  r.y1 = int(d.startPoint->y);
  r.y2 = int(d.endPoint->y);
  const int64_t width = int64_t(int(d.endPoint->x)) - r.x1 + 1;
  const int64_t rows = int64_t(r.y1) - r.y2 + 1;
  // A rectangle whose pixels cannot be counted in an int is no rectangle.
  if (width <= 0 || rows <= 0 || width * rows > INT_MAX / 4)
    return r;
  r.width = int(width);
  r.rows = int(rows);
  return r;
}

void swapRedBlue(uint8_t *row, int width) {
  for (int x = 0; x < width; ++x, row += 4) {
    uint8_t t = row[0];
    row[0] = row[2];
    row[2] = t;
  }
}

void clearErrors() {
  for (int k = 0; k < kErrorFlags && glGetError() != GL_NO_ERROR; ++k) {
  }
}

// Hands the caller a new image; false when the host could not make one.
bool handOut(VarnDevice &d, const ImageRect &r, HT_Image_Format format, int rowBytes, void *memory,
             char callerMemory, HT_Image_Data **made) {
  HT_Image_Data *image = HT_Image_Data::make(*d.startPoint, r.width, r.rows, format, rowBytes, memory, callerMemory);
  *made = image;
  if (!image)
    return false;
  VarnCountedRef::assign(&d.resultImage->data, image);
  return true;
}

void post(void *owner, VarnPixelTransfer kind, const HT_Rendition &r, const HT_Point3D *start,
          const HT_Point3D *end, int rowBytes, const void *pixels, HT_Shared_Image *result) {
  VarnDevice *d = static_cast<VarnDevice *>(owner);
  d->pendingRendition = &r;
  d->startPoint = start;
  d->endPoint = end;
  d->rowBytes = rowBytes;
  d->pixels = pixels;
  d->resultImage = result;
  d->pixelKind = kind;
  d->postCommand(VarnRenderCommand::PixelTransfer);
  // The caller's points, memory and holder are valid only for the post.
  d->pendingRendition = nullptr;
  d->startPoint = d->endPoint = nullptr;
  d->pixels = nullptr;
  d->resultImage = nullptr;
}

} // namespace

void drawDcColorImage(void *owner, const HT_Rendition &r, const HT_Point3D *start, const HT_Point3D *end,
                      int rowBytes, const void *pixels) {
  VarnDevice *d = static_cast<VarnDevice *>(owner);
  // An image a fast read handed out holds no pixels: whatever its rows, it
  // is drawn back by restoring the surface it stands for. (The render
  // thread touches the readback blocks only while this thread waits.)
  const bool fastImage = d->fastSurfaces() && d->readbackSurfaceOf(static_cast<const uint8_t *>(pixels));
  if (!fastImage && end->y == start->y && d->bufferDepth > 1)
    return drawImageRowAsPoints(d, start, end, pixels);
  post(owner, VarnPixelTransfer::DrawColor, r, start, end, rowBytes, pixels, nullptr);
}

void drawDcDepthImage(void *owner, const HT_Rendition &r, const HT_Point3D *start, const HT_Point3D *end,
                      int rowBytes, const void *pixels) {
  post(owner, VarnPixelTransfer::DrawDepth, r, start, end, rowBytes, pixels, nullptr);
}

void readDcColorImage(void *owner, const HT_Rendition &r, const HT_Point3D *start, const HT_Point3D *end,
                      HT_Shared_Image *result) {
  post(owner, VarnPixelTransfer::ReadColor, r, start, end, 0, nullptr, result);
}

void readDcDepthImage(void *owner, const HT_Rendition &r, const HT_Point3D *start, const HT_Point3D *end,
                      HT_Shared_Image *result) {
  post(owner, VarnPixelTransfer::ReadDepth, r, start, end, 0, nullptr, result);
}

// Pixel k of the row becomes a point at start.x + k, stepping its depth
// linearly from 99 % of the start depth toward the end depth. The count
// never passes the row's width, and a row that ends before it starts draws
// nothing.
void drawImageRowAsPoints(VarnDevice *d, const HT_Point3D *start, const HT_Point3D *end, const void *pixels) {
  const float dx = end->x - start->x;
  if (dx < 0.0f || !pixels)
    return;
  const HT_RGB32 *colors = static_cast<const HT_RGB32 *>(pixels);
  const int width = int(end->x) - int(start->x) + 1;
  int last = int(dx);
  if (last > width - 1)
    last = width - 1;
  const VarnActionKey key{VarnKeyKind::Point, GL_POINTS, GL_FLAT, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k <= last; ++k) {
    HT_Point3D p = *start;
    if (dx != 0.0f) {
      p.x = start->x + float(k);
      p.z = 0.99f * start->z + float(k) * (end->z - start->z) / dx;
    }
    EnterCriticalSection(&d->deviceLock);
    varnPrepareBatch(d, key, 1);
    varnAppendPrimitive(d, 1, &p, VarnColorRule::PerVertex, &colors[k], nullptr);
    LeaveCriticalSection(&d->deviceLock);
  }
}

// Command PixelTransfer, after the pending batch is drawn.
void VarnDevice::pixelTransfer() {
  switch (pixelKind) {
  case VarnPixelTransfer::ReadColor:
    return doReadColorImage();
  case VarnPixelTransfer::ReadDepth:
    return doReadDepthImage();
  case VarnPixelTransfer::DrawColor:
    return doDrawColorImage();
  case VarnPixelTransfer::DrawDepth:
    return doDrawDepthImage();
  }
}

// The surfaces serve a device only on the board's hardware buffer, with a
// 16- or 32-bit pixel format and every surface function present.
bool VarnDevice::fastSurfaces() const {
  return varnHardwareStatus == 1 && !noFastPixelPath && glCreateSurfaceVTEXT && glSaveSurfaceVTEXT &&
         glRestoreSurfaceVTEXT;
}

void VarnDevice::doReadColorImage() {
  const ImageRect r = rectOf(*this);
  if (r.empty() || !resultImage)
    return;
  const int bytesPerRow = r.width * 4;
  const size_t bytes = size_t(bytesPerRow) * size_t(r.rows);
  if (fastReadback && fastSurfaces()) {
    if (!readbackBuffer || size_t(readbackEnd - readbackBuffer) < bytes) {
      // The old block stays with the surface holding its last read: images
      // handed out earlier point into it and still draw what they saved.
      if (uint8_t *block = static_cast<uint8_t *>(std::calloc(bytes, 1))) {
        if (readbackBuffer) {
          retiredReadbacks.push_back({readbackBuffer, readbackEnd, colorSurface});
          colorSurface = nullptr;
        }
        readbackBuffer = block;
        readbackEnd = block + bytes;
      }
    }
    if (readbackBuffer && size_t(readbackEnd - readbackBuffer) >= bytes) {
      HT_Image_Data *image = nullptr;
      if (!handOut(*this, r, HT_IMAGE_BGRA32, bytesPerRow, readbackBuffer, 1, &image))
        return;
      if (!colorSurface)
        glCreateSurfaceVTEXT(&colorSurface, kColorPlane);
      glSaveSurfaceVTEXT(colorSurface, r.x1, r.y2, r.width, r.rows, kColorPlane);
      return;
    }
    // No block for this read: the rows are read into host memory instead.
  }
  HT_Image_Data *image = nullptr;
  if (!handOut(*this, r, HT_IMAGE_BGRA32, bytesPerRow, nullptr, 0, &image))
    return;
  for (int i = 0; i < r.rows; ++i) {
    uint8_t *row = image->pixels + size_t(i) * size_t(bytesPerRow);
    glReadPixels(r.x1, r.y1 - i, r.width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
    swapRedBlue(row, r.width);
  }
}

void VarnDevice::doReadDepthImage() {
  const ImageRect r = rectOf(*this);
  if (r.empty() || !resultImage)
    return;
  const int bytesPerRow = (r.width * 2 + 3) & ~3;
  HT_Image_Data *image = nullptr;
  if (!handOut(*this, r, HT_IMAGE_DEPTH16, bytesPerRow, nullptr, 0, &image))
    return;
  if (fastSurfaces()) {
    glFinish();
    if (!depthSurface)
      glCreateSurfaceVTEXT(&depthSurface, kDepthPlane);
    glSaveSurfaceVTEXT(depthSurface, r.x1, r.y2, r.width, r.rows, kDepthPlane);
    return;
  }
  clearErrors();
  for (int i = 0; i < r.rows; ++i) {
    glReadPixels(r.x1, r.y1 - i, r.width, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
                 image->pixels + size_t(i) * size_t(bytesPerRow));
    clearErrors();
  }
}

// The colour surface behind a fast-read image's memory: the current
// block's, or that of the retired block the memory lies in; null when the
// memory is the host's own.
void **VarnDevice::readbackSurfaceOf(const uint8_t *memory) {
  const auto within = [memory](const uint8_t *begin, const uint8_t *end) {
    return begin && std::less_equal<>()(begin, memory) && std::less_equal<>()(memory, end);
  };
  if (within(readbackBuffer, readbackEnd))
    return &colorSurface;
  for (VarnReadbackBlock &block : retiredReadbacks)
    if (within(block.begin, block.end))
      return &block.surface;
  return nullptr;
}

// Frees every colour and depth surface, the retired blocks' too, while the
// context is current (without one only the handles go); the blocks
// themselves stay for the images that point into them.
void VarnDevice::freeSurfaces(bool contextCurrent) {
  if (contextCurrent && glFreeSurfaceVTEXT) {
    if (colorSurface)
      glFreeSurfaceVTEXT(colorSurface);
    if (depthSurface)
      glFreeSurfaceVTEXT(depthSurface);
    for (VarnReadbackBlock &block : retiredReadbacks)
      if (block.surface)
        glFreeSurfaceVTEXT(block.surface);
  }
  colorSurface = depthSurface = nullptr;
  for (VarnReadbackBlock &block : retiredReadbacks)
    block.surface = nullptr;
}

void VarnDevice::doDrawColorImage() {
  const ImageRect r = rectOf(*this);
  if (r.empty() || !pixels)
    return;
  const uint8_t *source = static_cast<const uint8_t *>(pixels);
  void **surface = fastSurfaces() ? readbackSurfaceOf(source) : nullptr;
  if (surface) {
    // Nothing is drawn once a window-size change has freed the surface.
    if (*surface)
      glRestoreSurfaceVTEXT(*surface, r.x1, r.y2, r.width, r.rows, kColorPlane);
    return;
  }
  uint8_t *row = static_cast<uint8_t *>(std::malloc(size_t(r.width) * 4));
  if (!row)
    return;
  const int z = int(startPoint->z);
  glDisable(GL_DEPTH_TEST);
  for (int i = 0; i < r.rows; ++i, source += rowBytes) {
    std::memcpy(row, source, size_t(r.width) * 4);
    swapRedBlue(row, r.width);
    glRasterPos3i(r.x1, r.y1 - i, z);
    glFlush();
    glDrawPixels(r.width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
  }
  std::free(row);
  if (depthTestOn)
    glEnable(GL_DEPTH_TEST);
}

void VarnDevice::doDrawDepthImage() {
  const ImageRect r = rectOf(*this);
  if (r.empty())
    return;
  if (fastSurfaces()) {
    // The surface holds the last fast depth read; the image is not read.
    if (depthSurface)
      glRestoreSurfaceVTEXT(depthSurface, r.x1, r.y2, r.width, r.rows, kDepthPlane);
    return;
  }
  if (!pixels)
    return;
  const int stride = rowBytes > 0 ? rowBytes : r.width * 2;
  const uint8_t *source = static_cast<const uint8_t *>(pixels);
  glColorMask(0, 0, 0, 0);
  glDepthFunc(GL_ALWAYS);
  glFlush();
  for (int i = 0; i < r.rows; ++i, source += stride) {
    glRasterPos2i(r.x1, r.y1 - i);
    glDrawPixels(r.width, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, source);
  }
  glColorMask(1, 1, 1, 1);
  glDepthFunc(GL_LEQUAL);
  glFlush();
}
