// The context lock that every drawing sub-command runs first (owner switch,
// the published context words, the clip load), the window copy into the
// client's private context, the scissor and the overlay draw mask taken
// back at OGLCMD_BIND_CONTEXT.
#include <algorithm>
#include <cstring>

#include "kdsm_objects.h"

namespace {

// Packs x into the high half and y into the low half, each cut to 16 bits: (100, 200) gives
// 0x006400C8. A negative value keeps its two's complement low bits, so -1 becomes 0xFFFF.
uint32_t corner(int64_t x, int64_t y) { return (uint32_t(x) & 0xFFFF) << 16 | (uint32_t(y) & 0xFFFF); }

// 64-bit rectangles for the scissor arithmetic, clamped back to 32 bits.
int32_t clamp32(int64_t v) {
  // Pins an out-of-range value to the nearest limit instead of wrapping it, so a far-off scissor
  // edge stays on its own side of the window.
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Does nothing if the board already belongs to this context. currentContextObj moves only after a
// successful switch. The context must be locked, since vtKdsm_lockContext sets the object stored
// here.
void switchOwner(KdsmContext *context) {
  DrvModulePrivate *module = kdsmModule();
  const DrvBoardService &slots = module->service;
  if (slots.ownerId && *slots.ownerId == context->hwContextId)
    return;
  if (slots.switchContext && slots.switchContext(slots.idCookie, context->hwContextId) == 0)
    module->currentContextObj = context->object;
}

// The end of every clip load: with nothing visible, rectangle 0 taken and
// its twin 1 excluded (no pixel passes); the window origin and the screen
// confinement of the client rectangle; then the stream is submitted.
void endClipLoad(KdsmStream &stream, const RECTL &client, bool nothingVisible) {
  const DrvModeEntry &mode = kdsmMode();
  const int32_t screenWidth = mode.screenWidth, screenHeight = mode.screenHeight;
  // Both corners are held to the screen: a client from (-10, 20) to (700, 500) on a 640 by 480
  // screen gives (0, 20) and (640, 480).
  const uint32_t low = corner(std::max(client.left, 0), std::max(client.top, 0));
  const uint32_t high = corner(std::min(screenWidth, client.right), std::min(screenHeight, client.bottom));
  if (nothingVisible) {
    vtKdsm_streamWrite(stream, BOARD_REG_STREAM_CLIP_RECTS, low);
    vtKdsm_streamWrite(stream, BOARD_REG_STREAM_CLIP_RECTS + 8, low);
    vtKdsm_streamWrite(stream, BOARD_REG_STREAM_CLIP_RECTS + 4, high);
    vtKdsm_streamWrite(stream, BOARD_REG_STREAM_CLIP_RECTS + 12, high);
    // Bits 0 and 1 turn both rectangles on, as the normal load does for two; bit 17 goes with the
    // exclusion of rectangle 1.
    vtKdsm_streamWrite(stream, BOARD_REG_STREAM_CLIP_RECT_ENABLES, 0x20003);
    vtKdsm_streamWrite(stream, BOARD_REG_STREAM_CLIP_ENABLE, 0);
  }
  // The bottom row goes in the high half and the left edge in the low half: left 100 and bottom
  // 500 give 499 << 16 | 100. The client is not clamped here, so a window partly off the screen
  // keeps its true origin.
  vtKdsm_streamWrite(stream, BOARD_REG_WINDOW_ORIGIN,
                     corner(int64_t(client.bottom) - 1, 0) | (uint32_t(client.left) & 0xFFFF));
  vtKdsm_streamWrite(stream, BOARD_REG_SCREEN_MIN, low);
  vtKdsm_streamWrite(stream, BOARD_REG_SCREEN_MAX, high);
  vtKdsm_submitStream(stream);
}

} // namespace

// Cuts the first rectangle in place to the bounds and returns 1. If it is empty or they do not
// overlap, it returns 0 and leaves the coordinates alone. Right and bottom edges are exclusive: a
// rectangle starting at x = 40 misses bounds that end at 40.
uint32_t vtKdsm_clipRect(int32_t &x0, int32_t &y0, int32_t &x1, int32_t &y1, int32_t bx0, int32_t by0, int32_t bx1,
                         int32_t by1) {
  if (x0 >= bx1 || x1 <= bx0 || y0 >= by1 || y1 <= by0 || x0 >= x1 || y0 >= y1)
    return 0;
  x0 = std::max(x0, bx0);
  y0 = std::max(y0, by0);
  x1 = std::min(x1, bx1);
  y1 = std::min(y1, by1);
  return 1;
}

// Returns 1 when nothing can be drawn and 0 when some pixel is visible. The client area is
// narrowed by the scissor and the screen to one box, and the window's clip list is then cut to
// that box. The context must be locked. If no stream can be begun, the board keeps its old clip
// and the result is still 1.
uint32_t vtKdsm_loadClipRects(KdsmContext *context) {
  KdsmStream stream;
  if (!vtKdsm_beginStream(stream))
    return 1;
  KdsmWindow *record = vtKdsm_windowOf(context->window);
  if (!context->window || !record) {
    // The clip registers are the board's, not the hardware context's: what
    // the last lock loaded, maybe another process's window, would confine
    // this context's drawing. A context without a window draws nowhere.
    endClipLoad(stream, RECTL{0, 0, 0, 0}, true);
    return 1;
  }
  const DrvModeEntry &mode = kdsmMode();
  const int32_t screenWidth = mode.screenWidth, screenHeight = mode.screenHeight;
  const RECTL client = context->window->rclClient;
  const uint32_t n = record->clipCount;
  vtKdsm_streamWrite(stream, BOARD_REG_STREAM_DRAW_BUFFER, record->drawSelect);

  bool nothingVisible = false;
  int32_t rx0 = client.left, ry0 = client.top, rx1 = client.right, ry1 = client.bottom;
  if (context->scissorEnable) {
    // The scissor box in screen pixels, worked out in 64 bits.
    const int64_t left = int64_t(client.left) + context->scissorX;
    // The scissor's y counts up from the window's bottom while the screen's counts down. With
    // client.bottom 500, scissorY 10 and height 100, the box covers rows 390 to 490.
    const int64_t bottom = int64_t(client.bottom) - context->scissorY;
    int32_t sx0 = clamp32(left), sy0 = clamp32(bottom - context->scissorHeight);
    int32_t sx1 = clamp32(left + context->scissorWidth), sy1 = clamp32(bottom);
    // A negative size, an empty box or one outside the window hides everything; it does not fall
    // back to the whole window.
    if (context->scissorWidth < 0 || context->scissorHeight < 0 ||
        !vtKdsm_clipRect(sx0, sy0, sx1, sy1, client.left, client.top, client.right, client.bottom))
      nothingVisible = true;
    else
      rx0 = sx0, ry0 = sy0, rx1 = sx1, ry1 = sy1;
  }
  if (!nothingVisible && !vtKdsm_clipRect(rx0, ry0, rx1, ry1, 0, 0, screenWidth, screenHeight))
    nothingVisible = true;

  // A hidden window takes this branch whatever its count, which spares it the mask fills.
  if (n <= 8 || nothingVisible) {
    if (n == 0)
      nothingVisible = true;
    if (!nothingVisible) {
      // Stays true unless at least one rectangle survives the cut.
      nothingVisible = true;
      uint32_t k = 0;
      for (KdsmClipChunk *chunk = record->clipList; chunk; chunk = chunk->next) {
        // The limit on k keeps the writes within the eight register pairs, whatever the chunk
        // counts add up to.
        for (uint32_t i = 0; i < chunk->count && k < 8; ++i) {
          KdsmRect r = chunk->rects[i];
          // A skipped rectangle uses no slot, so the used slots stay contiguous, as the enable
          // mask below needs.
          if (!vtKdsm_clipRect(r.left, r.top, r.right, r.bottom, rx0, ry0, rx1, ry1))
            continue;
          // Each slot takes two words, so slot 2 is written at offsets 16 and 20.
          vtKdsm_streamWrite(stream, BOARD_REG_STREAM_CLIP_RECTS + 8 * k, corner(r.left, r.top));
          vtKdsm_streamWrite(stream, BOARD_REG_STREAM_CLIP_RECTS + 4 + 8 * k, corner(r.right, r.bottom));
          ++k;
        }
        if (k > 0) {
          // Three rectangles give 7. Since k runs on across chunks, the write after a later chunk
          // covers the earlier ones too.
          vtKdsm_streamWrite(stream, BOARD_REG_STREAM_CLIP_RECT_ENABLES, (1u << k) - 1);
          vtKdsm_streamWrite(stream, BOARD_REG_STREAM_CLIP_ENABLE, 0);
          nothingVisible = false;
        }
      }
    }
  } else if (vtKdsm_acquireHardware()) {
    // More than eight rectangles: the clip-mask plane.
    nothingVisible = true;
    // Written directly because the stream holding the same word is not submitted until
    // endClipLoad, after the mask fills.
    vtKdsm_writeReg(BOARD_REG_STREAM_DRAW_BUFFER, record->drawSelect);
    // Turns the previous clip off before the plane is filled, so it cannot limit the fills.
    vtKdsm_writeReg(BOARD_REG_STREAM_CLIP_RECT_ENABLES, 0);
    vtKdsm_writeReg(BOARD_REG_STREAM_CLIP_ENABLE, 0);
    int32_t cx0 = client.left, cy0 = client.top, cx1 = client.right, cy1 = client.bottom;
    // Zeroes the whole on-screen client area, not just the scissored box, so no ones from an
    // earlier load remain in it.
    if (vtKdsm_clipRect(cx0, cy0, cx1, cy1, 0, 0, screenWidth, screenHeight))
      vtKdsm_fillClipMask(cx0, cy0, cx1, cy1, 0);
    for (KdsmClipChunk *chunk = record->clipList; chunk; chunk = chunk->next)
      for (uint32_t i = 0; i < chunk->count; ++i) {
        KdsmRect r = chunk->rects[i];
        // The window counts as visible only once a fill with 1 has succeeded.
        if (vtKdsm_clipRect(r.left, r.top, r.right, r.bottom, rx0, ry0, rx1, ry1) &&
            vtKdsm_fillClipMask(r.left, r.top, r.right, r.bottom, 1))
          nothingVisible = false;
      }
    // Rectangle 0 holds the combined box, and the mask picks the pixels within it.
    vtKdsm_writeReg(BOARD_REG_STREAM_CLIP_RECTS, corner(rx0, ry0));
    vtKdsm_writeReg(BOARD_REG_STREAM_CLIP_RECTS + 4, corner(rx1, ry1));
    if (!nothingVisible) {
      vtKdsm_writeReg(BOARD_REG_STREAM_CLIP_RECT_ENABLES, 1);
      vtKdsm_writeReg(BOARD_REG_STREAM_CLIP_ENABLE, 1);
    }
    vtKdsm_fifoDone();
  } else {
    // Without the hardware the mask cannot be built, so the context draws nowhere rather than
    // under a stale clip.
    nothingVisible = true;
  }

  endClipLoad(stream, client, nothingVisible);
  return nothingVisible ? 1 : 0;
}

// Returns 1, telling the caller there is nothing to draw, if the handle cannot be locked or no
// pixel is visible. On a failed lock the three published words keep their former values.
uint32_t vtKdsm_bindContext(const OglCmdHeader &header) {
  KdsmContext *context = vtKdsm_lockContext(header.contextHandle);
  if (!context)
    return 1;
  switchOwner(context);
  vtKdsm_noteBound(context);
  vtDsm_privateContext = context->dsmPrivate;
  vtDi_publicContext = context->diPublic;
  vtOgl_context = context->oglContext;
  const uint32_t result = vtKdsm_loadClipRects(context);
  vtKdsm_unlockContext(context);
  vtKdsm_fifoDone();
  return result;
}

// Loads the clip with the scissor off and then restores the saved flag, all under one lock. The
// board keeps this wider clip until the next load. Unlike vtKdsm_bindContext, it neither switches
// the owner nor publishes the context words.
uint32_t vtKdsm_bindContextUnscissored(const OglCmdHeader &header) {
  KdsmContext *context = vtKdsm_lockContext(header.contextHandle);
  if (!context)
    return 1;
  const uint32_t scissorEnable = context->scissorEnable;
  context->scissorEnable = 0;
  const uint32_t result = vtKdsm_loadClipRects(context);
  context->scissorEnable = scissorEnable;
  vtKdsm_unlockContext(context);
  vtKdsm_fifoDone();
  return result;
}

// Does nothing for a context with no window or whose private context cannot be secured.
void vtKdsm_syncWindowGeometry(uint32_t handle) {
  KdsmContext *context = vtKdsm_lockContext(handle);
  if (!context)
    return;
  KdsmRect rect;
  const bool haveWindow = vtKdsm_windowRect(context, rect);
  KdsmClientContext client{};
  if (haveWindow && vtKdsm_secureContext(context, client)) {
    // The sizes are subtracted in 64 bits and clamped, so extreme edges cannot overflow.
    const int32_t words[6] = {rect.left, rect.top, clamp32(int64_t(rect.right) - rect.left),
                              clamp32(int64_t(rect.bottom) - rect.top), 0, 0};
    vtKdsm_writeField(client, KDSM_FIELD(windowX), words[0]);
    vtKdsm_writeField(client, KDSM_FIELD(windowY), words[1]);
    vtKdsm_writeField(client, KDSM_FIELD(windowWidth), words[2]);
    vtKdsm_writeField(client, KDSM_FIELD(windowHeight), words[3]);
    vtKdsm_writeField(client, KDSM_FIELD(spanWindowWidth), words[2]);
    vtKdsm_writeField(client, KDSM_FIELD(spanWindowHeight), words[3]);
    DrvModulePrivate *module = kdsmModule();
    uint32_t layer = 0;
    // The overlay masks are refreshed only with the soft overlay on and a client whose planeKind
    // reads as 2.
    if (module->softImageOverlay && vtKdsm_readField(client, KDSM_FIELD(planeKind), &layer) && layer == 2) {
      uint32_t indexMask = 0, planeMask = 0, enable = 0;
      vtKdsm_writeField(client, KDSM_FIELD(overlayFrontSelect), module->overlayFrontIndex);
      vtKdsm_writeField(client, KDSM_FIELD(overlayPlaneMask), module->overlayDrawMask);
      if (vtKdsm_readField(client, KDSM_FIELD(overlayIndexMask), &indexMask) &&
          vtKdsm_readField(client, KDSM_FIELD(colourMask), &planeMask) &&
          vtKdsm_readField(client, KDSM_FIELD(drawBufferEnable), &enable)) {
        // Replaces just the low byte: colour mask 0xFFFFFF, index mask 0xFF and draw mask 0xF0
        // give 0xFFFFF0.
        planeMask = (planeMask & ~0xFFu) | (indexMask & module->overlayDrawMask & 0xFFu);
        vtKdsm_writeField(client, KDSM_FIELD(colourMask), planeMask);
        if (vtKdsm_acquireHardware()) {
          // The same product of enable and mask that a colour clear uses, so the board matches the
          // updated field.
          vtKdsm_writeReg(BOARD_REG_WRITE_MASK, enable & planeMask);
          vtKdsm_fifoDone();
        }
      }
    }
    vtKdsm_releaseContext(client);
  }
  vtKdsm_unlockContext(context);
}

// The reverse of vtKdsm_syncWindowGeometry, which hands the module's mask to the client. Any value
// other than 0x0F or 0xF0 leaves the module's mask unchanged.
void vtKdsm_takeOverlayDrawMask(uint32_t handle) {
  KdsmContext *context = vtKdsm_lockContext(handle);
  if (!context)
    return;
  KdsmClientContext client{};
  uint32_t mask = 0;
  // Only the two masks the overlay flip uses are taken.
  if (vtKdsm_secureContext(context, client) && vtKdsm_readField(client, KDSM_FIELD(overlayPlaneMask), &mask) &&
      (mask == 15 || mask == 240))
    kdsmModule()->overlayDrawMask = mask;
  // Also runs when securing failed; the release skips a null handle.
  vtKdsm_releaseContext(client);
  vtKdsm_unlockContext(context);
}

// A which of 1 sets the enable flag; any other value stores the box. The result is 1 in every
// case, so it says nothing about visibility.
uint32_t vtKdsm_setScissor(const KdsmCommand &command, uint32_t which) {
  KdsmContext *context = vtKdsm_lockContext(command.header->contextHandle);
  if (!context)
    return 1;
  if (which == 1) {
    OglCmdScissorEnable record;
    std::memcpy(&record, command.record, sizeof record);
    context->scissorEnable = record.enable ? 1 : 0;
  } else {
    OglCmdScissorBox record;
    std::memcpy(&record, command.record, sizeof record);
    // The box is stored unchecked, even while the scissor is off; vtKdsm_loadClipRects deals with
    // negative sizes.
    context->scissorX = record.x;
    context->scissorY = record.y;
    context->scissorWidth = record.width;
    context->scissorHeight = record.height;
  }
  // Reloads at once, so the new scissor applies without another bind.
  vtKdsm_loadClipRects(context);
  vtKdsm_unlockContext(context);
  vtKdsm_fifoDone();
  return 1;
}
