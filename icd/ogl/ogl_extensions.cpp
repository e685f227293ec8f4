// The extension functions: thin passes to the device module's surface and
// damage-rectangle procedures.
#include "ogl_extensions.h"

#include "alloc_tracker.h"
#include "dsm_public_context.h"
#include "dsm_surface.h"
#include "glob_process.h"
#include "ogl_context.h"
#include "sum_context.h"

#include <algorithm>

namespace {

// Passes surface, buffer-region and swap-hint calls on to the procedures of the current context's
// device. Each entry that needs the device fetches it here and gives up with 0, null or no action
// when there is none. A buffer region is a heap object behind an opaque handle: creation fixes its
// planes, a read saves a rectangle into a fresh device surface, draws restore from that surface,
// and deletion frees both. The region also remembers a rectangle, which links one draw to the next
// when swaps do not copy.
DsmPublicContext *currentDevice(GlobContextRecord **record = nullptr) {
  GlobContextRecord *current = vtGlob_currentRecord();
  // Written even when null. Callers may use the record once the returned device is non-null, since
  // that implies a record.
  if (record) *record = current;
  return current ? current->dsmPublicContext : nullptr;
}

// The smallest interval holding both [a, a + na) and [b, b + nb).
void enclose(int32_t a, int32_t na, int32_t b, int32_t nb, int32_t *start, int32_t *size) {
  // The sums are taken in 64 bits because a + na can exceed int32_t. [10, 30) and [20, 50) give
  // start 10 and size 40.
  const int64_t low = std::min<int64_t>(a, b);
  const int64_t high = std::max<int64_t>(int64_t(a) + na, int64_t(b) + nb);
  *start = int32_t(low);
  *size = int32_t(std::min<int64_t>(high - low, INT32_MAX));
}

} // namespace

GLuint glGetHardwareBufferVTEXT(void) {
  const DsmPublicContext *dsm = currentDevice();
  if (!dsm) return 0;
  const uint32_t needed = SUM_BUFFER_BACK_LEFT | SUM_BUFFER_DEPTH;
  // Both bits must be present; a back buffer without depth still answers 0.
  if ((dsm->deviceBuffers & needed) != needed) return 0;
  return (dsm->capabilities & DSM_CAP_TEXTURE_HARDWARE) ? 3 : 1;
}

GLuint glCreateSurfaceVTEXT(void **surface, GLuint planes) {
  GlobContextRecord *record;
  DsmPublicContext *dsm = currentDevice(&record);
  if (!dsm || !surface) return 0;
  // The surface takes the width and height of the current viewport; its origin plays no part.
  const int32_t *viewport = record->oglContext->viewport.viewport;
  dsm->createSurface(viewport[2], viewport[3], planes, surface, 0);
  return 1;
}

GLuint glSaveSurfaceVTEXT(void *surface, GLint x, GLint y, GLsizei width, GLsizei height, GLuint planes) {
  DsmPublicContext *dsm = currentDevice();
  if (!dsm || !surface) return 0;
  dsm->saveSurface(x, y, width, height, planes, surface);
  return 1;
}

GLuint glRestoreSurfaceVTEXT(void *surface, GLint x, GLint y, GLsizei width, GLsizei height, GLuint planes) {
  DsmPublicContext *dsm = currentDevice();
  if (!dsm || !surface) return 0;
  dsm->restoreSurface(x, y, width, height, planes, surface);
  return 1;
}

GLuint glFreeSurfaceVTEXT(void *surface) {
  DsmPublicContext *dsm = currentDevice();
  if (!dsm || !surface) return 0;
  dsm->freeSurface(surface);
  return 1;
}

OglRegionHandle glNewBufferRegion(GLenum type) {
  // type is a bit number, so 2 gives the plane mask 4. Values from 32 up are refused because
  // shifting a 32-bit one that far is undefined.
  if (!currentDevice() || type >= 32) return nullptr;
  // The raw memory is reset before use, since a read frees whatever surface it finds in the
  // region.
  auto *region = static_cast<OglBufferRegion *>(vtGlob_alloc(sizeof(OglBufferRegion), ALLOC_CLASS_OBJECT));
  if (!region) return nullptr;
  *region = OglBufferRegion{};
  region->planes = 1u << type;
  return region;
}

void glReadBufferRegion(OglRegionHandle handle, GLint x, GLint y, GLsizei width, GLsizei height) {
  GlobContextRecord *record;
  DsmPublicContext *dsm = currentDevice(&record);
  auto *region = static_cast<OglBufferRegion *>(handle);
  if (!dsm || !region || width <= 0 || height <= 0) return;
  // Each read replaces the earlier surface. The pointer is cleared so that a failed creation
  // leaves no reference to the freed one.
  if (region->surface) {
    dsm->freeSurface(region->surface);
    region->surface = nullptr;
  }
  // The rectangle is saved as asked (in window coordinates, as every
  // caller of the device's surfaces gives it); a draw restores no pixel
  // outside it, not even the columns the planes reserve besides.
  dsm->createSurface(width, height, region->planes, &region->surface, 0);
  // Without a surface the region stays valid, but draws from it do nothing until a read succeeds.
  if (!region->surface) return;
  dsm->saveSurface(x, y, width, height, region->planes, region->surface);
  if (!record->sumContext->swapCopy) {
    region->x = x;
    region->y = y;
    region->width = width;
    region->height = height;
  }
}

// Without PFD_SWAP_COPY the back buffer after a swap may hold an older frame,
// so the restore covers the remembered rectangle too: the smallest rectangle
// enclosing both.
void glDrawBufferRegion(OglRegionHandle handle, GLint x, GLint y, GLsizei width, GLsizei height, GLint, GLint) {
  GlobContextRecord *record;
  DsmPublicContext *dsm = currentDevice(&record);
  auto *region = static_cast<OglBufferRegion *>(handle);
  if (!dsm || !region || !region->surface || width <= 0 || height <= 0) return;
  const bool swapCopy = record->sumContext->swapCopy != 0;
  int32_t rx = x, ry = y, rw = width, rh = height;
  // A zero size means that no rectangle has been remembered yet.
  if (!swapCopy && region->width > 0 && region->height > 0) {
    enclose(x, width, region->x, region->width, &rx, &rw);
    enclose(y, height, region->y, region->height, &ry, &rh);
  }
  // With (0, 0, 100, 50) remembered and (80, 20, 60, 40) asked for, the restore covers (0, 0, 140,
  // 60).
  dsm->restoreSurface(rx, ry, rw, rh, region->planes, region->surface);
  // The rectangle asked for is remembered, not the enclosing one, so the restored area does not
  // grow with every draw.
  if (!swapCopy) {
    region->x = x;
    region->y = y;
    region->width = width;
    region->height = height;
  }
}

void glDeleteBufferRegion(OglRegionHandle handle) {
  DsmPublicContext *dsm = currentDevice();
  auto *region = static_cast<OglBufferRegion *>(handle);
  if (!dsm || !region) return;
  // The surface belongs to the device and has to go back through it before the region that holds
  // its only pointer here is freed.
  if (region->surface) dsm->freeSurface(region->surface);
  region->planes = 0;
  region->surface = nullptr;
  vtGlob_free(region, ALLOC_CLASS_OBJECT);
}

GLuint glBufferRegionEnabled(void) { return 1; }

void glAddSwapHintRectWIN(GLint x, GLint y, GLsizei width, GLsizei height) {
  DsmPublicContext *dsm = currentDevice();
  if (!dsm) return;
  dsm->addSwapHintRect(std::max(x, 0), std::max(y, 0), width, height);
}
