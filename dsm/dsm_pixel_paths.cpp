// The pixel paths' life with the device context.
#include "dsm_pixel_paths.h"

void vtCorvanDSM_initPixelPaths(DsmPrivateContext *) {}
void vtCorvanDSM_termPixelPaths(DsmPrivateContext *) {}
