// The primitive-rasterizer table, its per-context copy and the binders.
#include "dsm_rasterizer_table.h"

#include "dsm_current.h"
#include "dsm_deferred_validation.h"
#include "dsm_emitters.h"
#include "dsm_process_data.h"
#include "dsm_selection_flags.h"
#include "dsm_tex_raster.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace {

// Picks the rasterizer that draws a primitive class under the current selection words and keeps
// that choice in the draw slots. The static rows are copied into a context as a mask and an
// expected value per word; the class masks are gathered from that copy, so it must be made first.
// A binder in a slot chooses a row, replaces itself with the row's handler and draws. Later runs
// go straight to the handler until invalidation puts the binder back. Disabled names and row marks
// live in process data, shared by contexts.
constexpr uint32_t kPointsLines = 0x00B; // points, lines, line strips
constexpr uint32_t kLineLoop = 0x004;
// Bit n of a class mask stands for primitive class n: 0x3F0 is classes 4 to 9, 0x1F0 is 4 to 8 and
// 0x200 is 9 alone.
constexpr uint32_t kPolygons = 0x3F0;
constexpr uint32_t kPolygonsButPolygon = 0x1F0;
constexpr uint32_t kPolygon = 0x200;
constexpr uint32_t kModes = BFD_POLYGON_MODE_POINT | BFD_POLYGON_MODE_LINE;
constexpr uint32_t kNoHw = BFD_NO_HW_TEXTURE;
constexpr uint32_t kEdges = VDF_EDGE_FLAG_PER_VERTEX;
constexpr uint32_t kRgba = RMMF_COLOR_RGBA;

// A row of the device-coordinate (colour-index or RGBA) group, bid 4.
constexpr RasterizerDescriptor dcRow(uint32_t classes, PcmStageFn handler, uint32_t rmmfOne, uint32_t rmmfZero,
                                     uint32_t vdfOne, uint32_t vdfZero, uint32_t bfdOne, uint32_t bfdZero) {
  return {classes, BID_FAST, handler, 0, 0, rmmfOne, rmmfZero, vdfOne, vdfZero, bfdOne, bfdZero, 0};
}
// A row of the software textured group, bid 1.
constexpr RasterizerDescriptor texRow(uint32_t classes, PcmStageFn handler, uint32_t bfdOne, uint32_t bfdZero) {
  // Only BFD bits are given, so these rows serve colour-index and RGBA states alike.
  return {classes, BID_SLOW, handler, 0, 0, 0, 0, 0, 0, bfdOne, bfdZero, 0};
}

constexpr const char *kIndexProgram = "corvan_gp_index_light_fog";
constexpr const char *kIndexName = "_vtCorvanDSM_indexLightFogRasterizer";
constexpr const char *kRgbaProgram = "corvan_gp_rgba";
constexpr const char *kRgbaName = "_vtCorvanDSM_dcRgbaRasterizer";

// The names read from VTOGL_CORVAN_DISABLE_RASTERIZERS are kept for the
// process (dsm_process_data.h).
constexpr uint32_t kMaxDisabledNames = 100;

// The slot that a class's binder fills.
PcmStageFn *slotOf(DsmPublicContext *dsm, bool front, uint32_t primitiveClass) {
  // The class is not range-checked here: bindAndDraw first refuses, for either face, classes from
  // DSM_FRONT_DRAW_SLOTS up.
  return front ? &dsm->drawFrontPrimitives[primitiveClass] : &dsm->drawBackPrimitives[primitiveClass];
}

int32_t bindAndDraw(bool front, uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                    PcmPrimHeader **prims) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  DsmPublicContext *dsm = vtCorvanDSM_currentPublic();
  if (!c || !dsm || c->currentClass >= DSM_FRONT_DRAW_SLOTS) return 0;
  // REMF, RMMF and VDF are common to both faces and only the BFD word differs, so front and back
  // can end up with different rows, such as filled fronts and outlined backs.
  const int32_t row = vtCorvanDSM_chooseRasterizer(c, c->currentClass, front ? c->bfdFront : c->bfdBack);
  // Every state validation produces has a row; only rows disabled by name
  // leave a class without one. The run is not drawn, and the application
  // learns of it.
  if (row < 0) {
    vtCorvanDSM_recordGlError(GL_INVALID_OPERATION);
    return 0;
  }
  const PcmStageFn handler = c->rasterizerTable[row].handler;
  if (!handler) return 0; // the row's rasterizer is not built: nothing is drawn, the binder stays
  *slotOf(dsm, front, c->currentClass) = handler;
  // The new slot content counts only from the next call through it, so the run that caused the
  // binding has to be drawn here or it would be lost.
  return handler(numVertices, vertices, numPrims, prims);
}

} // namespace

// The row index is shared with vtCorvanDSM_rasterizerNames and rowDisabled, so a row moved here
// must move in the names too. Rows 0 to 6 want RMMF_COLOR_RGBA clear and rows 7 to 13 want it set,
// both with BFD_NO_HW_TEXTURE clear. Rows 14 to 25 want that bit set, so the two bid groups never
// qualify together.
RasterizerDescriptor vtCorvanDSM_rasterizerDescriptors[DSM_RASTERIZER_ROWS] = {
    dcRow(kPointsLines, vtCorvanDSM_indexLightFogEmit, 0, kRgba, 0, 0, 0, kNoHw),
    dcRow(kPolygons, vtCorvanDSM_indexLightFogFill, 0, kRgba, 0, 0, 0, kModes | kNoHw),
    dcRow(kPolygonsButPolygon, vtCorvanDSM_indexLightFogLine, 0, kRgba, 0, 0, BFD_POLYGON_MODE_LINE,
          BFD_POLYGON_MODE_POINT | kNoHw),
    dcRow(kPolygons, vtCorvanDSM_indexLightFogPoint, 0, kRgba, 0, 0, BFD_POLYGON_MODE_POINT,
          BFD_POLYGON_MODE_LINE | kNoHw),
    dcRow(kPolygon, vtCorvanDSM_indexLightFogOutline, 0, kRgba, 0, kEdges, BFD_POLYGON_MODE_LINE, kNoHw),
    dcRow(kPolygon, vtCorvanDSM_indexLightFogOutlineEdges, 0, kRgba, kEdges, 0, BFD_POLYGON_MODE_LINE, kNoHw),
    dcRow(kLineLoop, vtCorvanDSM_indexLightFogOutline, 0, kRgba, 0, 0, 0, kNoHw),
    dcRow(kPointsLines, vtCorvanDSM_dcRgbaEmit, kRgba, 0, 0, 0, 0, kNoHw),
    dcRow(kPolygons, vtCorvanDSM_dcRgbaFill, kRgba, 0, 0, 0, 0, kModes | kNoHw),
    dcRow(kPolygonsButPolygon, vtCorvanDSM_dcRgbaLine, kRgba, 0, 0, 0, BFD_POLYGON_MODE_LINE,
          BFD_POLYGON_MODE_POINT | kNoHw),
    dcRow(kPolygons, vtCorvanDSM_dcRgbaPoint, kRgba, 0, 0, 0, BFD_POLYGON_MODE_POINT,
          BFD_POLYGON_MODE_LINE | kNoHw),
    dcRow(kPolygon, vtCorvanDSM_dcRgbaOutline, kRgba, 0, 0, kEdges, BFD_POLYGON_MODE_LINE, kNoHw),
    dcRow(kPolygon, vtCorvanDSM_dcRgbaOutlineEdges, kRgba, 0, kEdges, 0, BFD_POLYGON_MODE_LINE, kNoHw),
    dcRow(kLineLoop, vtCorvanDSM_dcRgbaOutline, kRgba, 0, 0, 0, 0, kNoHw),
    texRow(kLineLoop, vtCorvanDSM_gpTexLineLoop, kNoHw, 0),
    texRow(kPolygons, vtCorvanDSM_gpTexLineLoop, kNoHw | BFD_POLYGON_MODE_LINE, BFD_POLYGON_MODE_POINT),
    texRow(0x008, vtCorvanDSM_gpTexLineStrip, kNoHw, 0),
    texRow(0x002, vtCorvanDSM_gpTexLines, kNoHw, 0),
    texRow(0x001, vtCorvanDSM_gpTexPoints, kNoHw, 0),
    texRow(kPolygons, vtCorvanDSM_gpTexPoints, kNoHw | BFD_POLYGON_MODE_POINT, BFD_POLYGON_MODE_LINE),
    texRow(0x200, vtCorvanDSM_gpTexPolygon, kNoHw, kModes),
    texRow(0x080, vtCorvanDSM_gpTexQuads, kNoHw, kModes),
    texRow(0x100, vtCorvanDSM_gpTexQuadStrip, kNoHw, kModes),
    texRow(0x020, vtCorvanDSM_gpTexTriStrip, kNoHw, kModes),
    texRow(0x040, vtCorvanDSM_gpTexTriFan, kNoHw, kModes),
    texRow(0x010, vtCorvanDSM_gpTexTriangles, kNoHw, kModes),
};

// One program can stand for several rows: disabling corvan_gp_rgba takes out rows 7 to 13, and
// corvan_gp_tm_points rows 18 and 19.
const RasterizerNames vtCorvanDSM_rasterizerNames[DSM_RASTERIZER_ROWS] = {
    {kIndexProgram, kIndexName},
    {kIndexProgram, kIndexName},
    {kIndexProgram, kIndexName},
    {kIndexProgram, kIndexName},
    {kIndexProgram, kIndexName},
    {kIndexProgram, kIndexName},
    {kIndexProgram, kIndexName},
    {kRgbaProgram, kRgbaName},
    {kRgbaProgram, kRgbaName},
    {kRgbaProgram, kRgbaName},
    {kRgbaProgram, kRgbaName},
    {kRgbaProgram, kRgbaName},
    {kRgbaProgram, kRgbaName},
    {kRgbaProgram, kRgbaName},
    {"corvan_gp_tm_line_loop", "_vtCorvanDSM_gpTexLineLoop"},
    {"corvan_gp_tm_line_loop", "_vtCorvanDSM_gpTexLineLoop"},
    {"corvan_gp_tm_line_strip", "_vtCorvanDSM_gpTexLineStrip"},
    {"corvan_gp_tm_lines", "_vtCorvanDSM_gpTexLines"},
    {"corvan_gp_tm_points", "_vtCorvanDSM_gpTexPoints"},
    {"corvan_gp_tm_points", "_vtCorvanDSM_gpTexPoints"},
    {"corvan_gp_tm_polygon", "_vtCorvanDSM_gpTexPolygon"},
    {"corvan_gp_tm_quads", "_vtCorvanDSM_gpTexQuads"},
    {"corvan_gp_tm_quad_strip", "_vtCorvanDSM_gpTexQuadStrip"},
    {"corvan_gp_tm_tri_strip", "_vtCorvanDSM_gpTexTriStrip"},
    {"corvan_gp_tm_tri_fan", "_vtCorvanDSM_gpTexTriFan"},
    {"corvan_gp_tm_triangles", "_vtCorvanDSM_gpTexTriangles"},
};

void vtCorvanDSM_initRasterizerTable(DsmPrivateContext *c) {
  vtCorvanDSM_readDisabledRasterizers();
  DsmProcessData *process = vtCorvanDSM_processData();
  for (int r = 0; r < DSM_RASTERIZER_ROWS; ++r) {
    RasterizerDescriptor row = vtCorvanDSM_rasterizerDescriptors[r];
    // The mark is kept for the process: it holds for every later context of
    // the process, and for no other process.
    if (process && vtCorvanDSM_isRasterizerDisabled(vtCorvanDSM_rasterizerNames[r].program))
      process->rowDisabled[r] = true;
    // The row is a local copy, so the shared static row stays unmarked. With this bit among its
    // ones it qualifies only for a face word that carries the bit. A mark set by an earlier
    // context counts even if the name has since left the list.
    if (process && process->rowDisabled[r]) row.bfdOne |= BFD_DO_NOT_BID;
    // Each one/zero pair becomes an expected value and a mask, so a single comparison tests both,
    // and a bit in neither is ignored. Row 9 expects LINE under a mask of LINE, POINT and
    // NO_HW_TEXTURE: the first must be set, the other two clear.
    c->rasterizerTable[r] = DsmRasterizerRow{row.classMask,
                                             row.remfOne,
                                             row.remfOne | row.remfZero,
                                             row.rmmfOne,
                                             row.rmmfOne | row.rmmfZero,
                                             row.vdfOne,
                                             row.vdfOne | row.vdfZero,
                                             row.bfdOne,
                                             row.bfdOne | row.bfdZero,
                                             row.handler,
                                             vtCorvanDSM_rasterizerNames[r].rasterizer,
                                             row.bid};
  }
  // The face words start from the device: which unit applies textures and
  // whether the geometry accelerator draws.
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  vtCorvanDSM_applyTextureState(c, record ? record->oglContext : nullptr, 0);
}

// Collects, per class, the bits whose change can alter its choice. The edge flag is tested only by
// class 9 rows, so changing it leaves other classes bound. Run this again whenever rasterizerTable
// is rebuilt, or invalidation works from old masks.
void vtCorvanDSM_computeClassSelectionMasks(DsmPrivateContext *c) {
  for (uint32_t cls = 0; cls < DSM_SELECTION_CLASSES; ++cls) {
    DsmClassSelectionMasks masks{};
    for (const DsmRasterizerRow &row : c->rasterizerTable)
      if (row.classMask & (1u << cls)) {
        masks.remf |= row.remfMask;
        masks.rmmf |= row.rmmfMask;
        masks.vdf |= row.vdfMask;
        masks.bfd |= row.bfdMask;
      }
    c->classSelectionMasks[cls] = masks;
  }
}

// The highest bid wins, and the earlier row wins a tie because a later one must bid strictly more.
// Take class 9 with RGBA colour, line mode, edge flags and BFD_NO_HW_TEXTURE clear: row 8 fails on
// the mode, row 9 lacks the class, row 10 wants point mode, row 11 wants no edge flags, and row 12
// is chosen.
int32_t vtCorvanDSM_chooseRasterizer(const DsmPrivateContext *c, uint32_t primitiveClass, uint32_t bfd) {
  // Shifting a 32-bit one by 32 or more is undefined.
  if (primitiveClass >= 32) return -1;
  int32_t best = -1;
  // Signed and wider than the bid, so that even a bid of 0 beats the start value.
  int64_t bestBid = -1;
  for (int32_t r = 0; r < DSM_RASTERIZER_ROWS; ++r) {
    const DsmRasterizerRow &row = c->rasterizerTable[r];
    const bool qualifies = (row.classMask & (1u << primitiveClass)) && (c->remf & row.remfMask) == row.remfOne &&
                           (c->rmmf & row.rmmfMask) == row.rmmfOne && (c->vdf & row.vdfMask) == row.vdfOne &&
                           (bfd & row.bfdMask) == row.bfdOne;
    if (!qualifies || int64_t(row.bid) <= bestBid) continue;
    best = r;
    bestBid = row.bid;
    // No row in the table bids more than BID_FAST, so no later one could win.
    if (row.bid == BID_FAST) break;
  }
  return best;
}

int32_t vtCorvanDSM_bindFrontRasterizer(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                                        PcmPrimHeader **prims) {
  return bindAndDraw(true, numVertices, vertices, numPrims, prims);
}

int32_t vtCorvanDSM_bindBackRasterizer(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                                       PcmPrimHeader **prims) {
  return bindAndDraw(false, numVertices, vertices, numPrims, prims);
}

void vtCorvanDSM_readDisabledRasterizers(void) {
  DsmProcessData *process = vtCorvanDSM_processData();
  if (!process) return;
  std::vector<std::string> &disabledNames = process->disabledNames;
  // Cleared before the lookup, so an unset variable leaves an empty list, not the names of an
  // earlier call.
  disabledNames.clear();
  const char *value = std::getenv("VTOGL_CORVAN_DISABLE_RASTERIZERS");
  if (!value) return;
  while (std::isspace(static_cast<unsigned char>(*value))) ++value;
  std::string name;
  bool ended = false; // white space ended the name: the rest up to the comma is ignored
  const auto store = [&] {
    if (!name.empty() && disabledNames.size() < kMaxDisabledNames) disabledNames.push_back(name);
    name.clear();
    ended = false;
  };
  // For "corvan_gp_rgba old,corvan_gp_tm_lines" the space sets ended, "old" is skipped, and the
  // comma stores the first name and resets the flag for the second.
  for (; *value; ++value) {
    const char ch = *value;
    if (ch == ',') store();
    else if (std::isspace(static_cast<unsigned char>(ch))) ended = true;
    else if (!ended) name += ch;
  }
  // No comma follows the last name, so it is stored here.
  store();
}

bool vtCorvanDSM_isRasterizerDisabled(const char *program) {
  const DsmProcessData *process = vtCorvanDSM_processData();
  if (!program || !process) return false;
  for (const std::string &name : process->disabledNames)
    if (name == program) return true;
  return false;
}

void vtCorvanDSM_invalidateRasterizerSlots(DsmPrivateContext *c, uint32_t request) {
  DsmPublicContext *dsm = vtCorvanDSM_currentPublic();
  for (uint32_t cls = 0; cls < DSM_SELECTION_CLASSES; ++cls) {
    const DsmClassSelectionMasks &m = c->classSelectionMasks[cls];
    // These three words are shared by the faces, so a change a class tests rebinds both its slots;
    // a BFD change rebinds only its own face.
    const bool both = ((request & 0x4) && (m.remf & c->remfChanged)) || ((request & 0x2) && (m.rmmf & c->rmmfChanged)) ||
                      ((request & 0x8) && (m.vdf & c->vdfChanged));
    const bool front = both || ((request & 0x10) && (m.bfd & c->bfdFrontChanged));
    const bool back = both || ((request & 0x20) && (m.bfd & c->bfdBackChanged));
    if (!dsm) continue;
    // Front slots exist for classes 0-9 only, back slots for 0-12.
    if (front && cls < DSM_FRONT_DRAW_SLOTS) dsm->drawFrontPrimitives[cls] = vtCorvanDSM_bindFrontRasterizer;
    if (back && cls < DSM_BACK_DRAW_SLOTS) dsm->drawBackPrimitives[cls] = vtCorvanDSM_bindBackRasterizer;
  }
  // Cleared after the loop because every class is compared with the same changed words. Words not
  // requested keep their bits for a later call.
  if (request & 0x4) c->remfChanged = 0;
  if (request & 0x2) c->rmmfChanged = 0;
  if (request & 0x8) c->vdfChanged = 0;
  if (request & 0x10) c->bfdFrontChanged = 0;
  if (request & 0x20) c->bfdBackChanged = 0;
}
