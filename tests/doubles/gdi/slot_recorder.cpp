/*
 * Swaps a primitive table's entries for free functions that find the active recorder through one
 * global pointer. Each of them logs a SlotCall and then returns the chosen answer or calls the
 * saved original, except the access brackets, which always go on to the original. install() saves
 * the table before overwriting it and uninstall() copies it back, so the table must outlive the
 * recorder's hold on it.
 */
#include "slot_recorder.h"

#include <algorithm>

namespace {
SlotRecorder *g_recorder = nullptr;

// The table's function pointers carry no slot number, so each slot gets its own instantiation with
// the number built in.
template <int Slot> int32_t recordBlt(DrvBltParams *p) { return g_recorder->blt(Slot, p); }
int32_t recordLine(DrvLineParams *p) { return g_recorder->line(p); }
int32_t recordOpaque(const DrvRect *r, uint32_t colour, uint32_t codes) { return g_recorder->rect(16, r, colour, codes); }
int32_t recordRun(const DrvRect *r, uint32_t colour, uint32_t codes) { return g_recorder->rect(18, r, colour, codes); }
int32_t recordGlyph(int32_t x, int32_t y, uint32_t width, uint32_t height, const uint8_t *bits) {
  SlotCall call{};
  call.slot = 17;
  // Stored as edges: x 10 with width 8 gives a right edge of 18, one past the last column.
  call.rect = {x, y, x + int32_t(width), y + int32_t(height)};
  g_recorder->calls.push_back(call);
  return g_recorder->passThrough ? g_recorder->original.glyphExpand(x, y, width, height, bits) : g_recorder->answer;
}
int32_t recordEndText() {
  int32_t answer = g_recorder->plain(19, 0, 0);
  return g_recorder->passThrough ? g_recorder->original.endText() : answer;
}
int32_t recordBegin(uint32_t dst, uint32_t src) {
  g_recorder->plain(5, dst, src);
  // The bracket's answer comes from the original even without pass-through, so the chosen answer
  // is not used here.
  return g_recorder->original.beginAccess(dst, src);
}
int32_t recordEnd() {
  g_recorder->plain(6, 0, 0);
  return g_recorder->original.endAccess();
}
int32_t recordCursor(DrvCursorState *c) {
  g_recorder->plain(2, c->cursorFlags, 0);
  return g_recorder->passThrough ? g_recorder->original.setCursorShape(c) : g_recorder->answer;
}
int32_t recordMove(DrvCursorState *c) {
  g_recorder->plain(3, c->cursorFlags, 0);
  return g_recorder->passThrough ? g_recorder->original.moveCursor(c) : g_recorder->answer;
}

using BltSlot = int32_t (*)(DrvBltParams *);

BltSlot originalBlt(const DrvPrimitiveTable &t, int slot) {
  switch (slot) {
  case 7: return t.solidFill;
  case 8: return t.monoPatternFill;
  case 9: return t.colorPatternFill;
  case 10: return t.screenToScreen;
  case 11: return t.screenToHost;
  case 12: return t.hostToScreen;
  case 13: return t.indexed8ToScreen;
  case 14: return t.fourBppToScreen;
  // Slot 15 arrives here.
  default: return t.monoToScreen;
  }
}
} // namespace

void SlotRecorder::install(DrvPrimitiveTable *t, bool pass) {
  // Restores any table this recorder already holds. Otherwise, installing on the same table twice
  // would save the recording functions as the originals, and pass-through would call itself
  // without end.
  uninstall();
  g_recorder = this;
  table = t;
  original = *t;
  passThrough = pass;
  t->setCursorShape = recordCursor;
  t->moveCursor = recordMove;
  t->beginAccess = recordBegin;
  t->endAccess = recordEnd;
  t->solidFill = recordBlt<7>;
  t->monoPatternFill = recordBlt<8>;
  t->colorPatternFill = recordBlt<9>;
  t->screenToScreen = recordBlt<10>;
  t->screenToHost = recordBlt<11>;
  t->hostToScreen = recordBlt<12>;
  t->indexed8ToScreen = recordBlt<13>;
  // An absent primitive stays null, so the table still shows it as missing and pass-through has no
  // null pointer to call.
  if (t->fourBppToScreen)
    t->fourBppToScreen = recordBlt<14>;
  t->monoToScreen = recordBlt<15>;
  t->textOpaqueRect = recordOpaque;
  t->glyphExpand = recordGlyph;
  t->glyphRun = recordRun;
  t->endText = recordEndText;
  t->polyline = recordLine;
}

void SlotRecorder::uninstall() {
  // The whole table is copied back, which also undoes changes made to its other entries since
  // install().
  if (table)
    *table = original;
  table = nullptr;
  // Leaves the global alone if another recorder has taken over since.
  if (g_recorder == this)
    g_recorder = nullptr;
}

int32_t SlotRecorder::blt(int slot, DrvBltParams *p) {
  SlotCall call{};
  call.slot = slot;
  call.blt = *p;
  calls.push_back(call);
  return passThrough ? originalBlt(original, slot)(p) : answer;
}

int32_t SlotRecorder::line(DrvLineParams *p) {
  SlotCall call{};
  call.slot = 20;
  call.line = *p;
  // call.line holds just the caller's pointer, so the points themselves are copied to outlast the
  // call.
  call.points.assign(p->points, p->points + p->count);
  calls.push_back(call);
  return passThrough ? original.polyline(p) : answer;
}

int32_t SlotRecorder::rect(int slot, const DrvRect *r, uint32_t colour, uint32_t codes) {
  SlotCall call{};
  call.slot = slot;
  call.rect = *r;
  call.a = colour;
  call.b = codes;
  calls.push_back(call);
  if (!passThrough)
    return answer;
  return slot == 16 ? original.textOpaqueRect(r, colour, codes) : original.glyphRun(r, colour, codes);
}

// Logs without forwarding; callers that pass through call the original themselves.
int32_t SlotRecorder::plain(int slot, uint32_t a, uint32_t b) {
  SlotCall call{};
  call.slot = slot;
  call.a = a;
  call.b = b;
  calls.push_back(call);
  return answer;
}

// Cursor slots 2 and 3 count as well, since only the brackets 5 and 6 are left out.
std::vector<int> SlotRecorder::drawingSlots() const {
  std::vector<int> out;
  for (const SlotCall &c : calls)
    if (c.slot != 5 && c.slot != 6)
      out.push_back(c.slot);
  return out;
}

// Slots 5, 6 give true; 5, 7, 6 give false, and so does an empty log. A cursor call in between
// also makes it false.
bool SlotRecorder::engineDrew() const { return count(5) > 0 && drawingSlots().empty(); }

size_t SlotRecorder::count(int slot) const {
  return size_t(std::count_if(calls.begin(), calls.end(), [slot](const SlotCall &c) { return c.slot == slot; }));
}
