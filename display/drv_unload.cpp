// The image's unload: a board record outlives its devices, but not the
// driver. When the engine gives the image back, every board record is
// released with its board service, mappings and semaphores, so nothing is
// left pointing into the unloaded image.
#include "drv_internal.h"

namespace {
__attribute__((destructor)) void releaseBoardsAtUnload(void) { vtDrv_releaseBoards(); }
} // namespace
