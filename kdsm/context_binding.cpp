// The binding of kernel rendering contexts and windows, as the dispatcher and
// the display driver's table reach it. Kernel contexts, window records and
// pixel formats belong to their own modules, which are not part of this
// build yet: until they are, no context handle can be locked (the context
// lock answers 1, nothing visible, as for any handle that cannot be
// locked), no window is tracked, and the pixel-format entries describe and
// set nothing.
#include "kdsm.h"

uint32_t vtKdsm_bindContext(const OglCmdHeader &) { return 1; }

void vtKdsm_syncWindowGeometry(uint32_t) {}

void vtKdsm_attachWindow(uint32_t, WNDOBJ *) {}

void vtKdsm_takeOverlayDrawMask(uint32_t) {}

LONG vtKdsm_describePixelFormat(DHPDEV, LONG, ULONG, PIXELFORMATDESCRIPTOR *) { return 0; }

BOOL vtKdsm_setPixelFormat(SURFOBJ *, LONG, HWND) { return FALSE; }

BOOL vtKdsm_swapBuffers(SURFOBJ *, WNDOBJ *) { return FALSE; }

ULONG vtKdsm_wndobjSetup(SURFOBJ *, const OglWndobjSetup &) { return 0; }
