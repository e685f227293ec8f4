// The host's renderer and device bases: default virtual slots, the
// face-pattern table, the host's own draw actions and its per-device
// options.
#include "heidi/heidi_standard.h"

namespace {

// Face patterns: 0..63 ordered-dither densities of k/64, 64 solid, 65..72
// hatches. One byte per row of an 8 x 8 cell.
struct FacePatterns {
  // Row r of pattern k is one byte, with column 0 in the top bit (0x80) and column 7 in the
  // lowest. The first index ends at 72, so HT_FACE_PATTERN_SOFTWARE (73) has no rows here and must
  // not be used as an index.
  uint8_t rows[HT_FACE_PATTERN_COUNT][8];
  FacePatterns() {
    // Holds each value 0..63 exactly once. The densities rely on that: a repeated or missing value
    // would give some pattern k more or fewer than k set pixels.
    static const int bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    // A pixel is set when its matrix entry is below k, so pattern k has k pixels set and contains
    // all the pixels of pattern k - 1. Pattern 0 is empty. For k = 3 the entries 0, 1 and 2 pass:
    // row 0 gets columns 0 and 4 (0x80 | 0x08 = 0x88), row 4 gets column 4 (0x08), and the other
    // rows stay 0.
    for (int k = 0; k < 64; ++k)
      for (int r = 0; r < 8; ++r) {
        uint8_t row = 0;
        for (int c = 0; c < 8; ++c)
          if (bayer[r][c] < k)
            row |= uint8_t(0x80 >> c);
        rows[k][r] = row;
      }
    // The density loop stops at 63, so the solid pattern is filled on its own.
    for (int r = 0; r < 8; ++r)
      rows[64][r] = 0xFF;
    static const uint8_t hatches[8][8] = {
        {0xFF, 0, 0, 0, 0xFF, 0, 0, 0},  {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},
        {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
        {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88}, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
        {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}};
    // Hatch k lands at 65 + k, so the eight hatches fill 65..72 and end on the table's last entry.
    // Another hatch needs a larger HT_FACE_PATTERN_COUNT.
    for (int k = 0; k < 8; ++k)
      for (int r = 0; r < 8; ++r)
        rows[65 + k][r] = hatches[k][r];
  }
};
// Renderers keep addresses of these rows instead of copies, so they all share this one table.
const FacePatterns facePatterns;

// The host's own actions: the standard routines with the owner as renderer.
void hostPolyline(void *owner, const HT_Rendition &r, int n, const HT_Point3D *p) {
  // The cast from void pointer is right only because the device constructor stores its own
  // HT_Device_Data address as owner. Code that installs this routine elsewhere must store that
  // same base address.
  HD_Standard_Draw_DC_Polyline(static_cast<HT_Device_Data *>(owner), r, n, p);
}
void hostColorizedPolyline(void *owner, const HT_Rendition &r, int n, const HT_Point3D *p, const HT_RGB32 *c,
                           char s) {
  HD_Standard_Draw_DC_Colorized_Polyline(static_cast<HT_Device_Data *>(owner), r, n, p, c, s);
}
void hostGouraudPolyline(void *owner, const HT_Rendition &r, int n, const HT_Point3D *p, const HT_RGB32 *c) {
  HD_Standard_Draw_DC_Gouraud_Polyline(static_cast<HT_Device_Data *>(owner), r, n, p, c);
}
void hostPolytriangle(void *owner, const HT_Rendition &r, int n, const HT_Point3D *p) {
  HD_Standard_Draw_DC_Polytriangle(static_cast<HT_Device_Data *>(owner), r, n, p);
}
void hostColorizedPolytriangle(void *owner, const HT_Rendition &r, int n, const HT_Point3D *p, const HT_RGB32 *c,
                               char s) {
  HD_Standard_Draw_DC_Colorized_Polytriangle(static_cast<HT_Device_Data *>(owner), r, n, p, c, s);
}
void hostGouraudPolytriangle(void *owner, const HT_Rendition &r, int n, const HT_Point3D *p, const HT_RGB32 *c) {
  HD_Standard_Draw_DC_Gouraud_Polytriangle(static_cast<HT_Device_Data *>(owner), r, n, p, c);
}
void hostTexturedPolytriangle(void *owner, const HT_Rendition &r, int n, const HT_Point3D *p, const HT_RGB32 *c,
                              const HT_Parameter *t, const float *e) {
  HD_Standard_Draw_DC_Textured_Polytriangle(static_cast<HT_Device_Data *>(owner), r, n, p, c, t, e);
}
void hostRectangle(void *owner, const HT_Rendition &r, int x1, int x2, int y1, int y2) {
  HD_Standard_Draw_DC_Rectangle(static_cast<HT_Device_Data *>(owner), r, x1, x2, y1, y2);
}
// Fills the places that have no host drawing routine. Its address also serves as a mark: the image
// calls below compare against it to see whether a place has been replaced.
void hostNothing(void *) {}

// Action places hold routines of differing signatures under one plain function pointer type. The
// cast loses the signature, so a caller must cast back to the very type the routine was written
// with before calling it.
template <typename F> void (*generic(F f))() { return reinterpret_cast<void (*)()>(f); }

} // namespace

// Points each of the entries 0..72 at its eight shared rows; nothing is copied, so the renderer
// has no pattern memory to free.
HT_Renderer_Data::HT_Renderer_Data() {
  for (int k = 0; k < HT_FACE_PATTERN_COUNT; ++k)
    face_patterns[k] = facePatterns.rows[k];
}
HT_Renderer_Data::~HT_Renderer_Data() = default;
// The comma expression first raises host_slot_calls and then yields the value after it. A call
// that reaches such a default is therefore counted, while one answered by an override is not,
// unless the override calls the base.
int HT_Renderer_Data::reserved_1() { return ++host_slot_calls, 1; }
int HT_Renderer_Data::validate_line_pattern_lengths() { return ++host_slot_calls, 1; }
int HT_Renderer_Data::validate_face_pattern_bits() { return ++host_slot_calls, 1; }
// Both option slots hand out the same object, so a change made through one shows through the
// other. Neither call is counted.
HT_Renderer_Options *HT_Renderer_Data::renderer_options() { return &own_renderer_options; }
HT_Renderer_Options *HT_Renderer_Data::renderer_options_2() { return &own_renderer_options; }
int HT_Renderer_Data::optimize_current_options() { return ++host_slot_calls, 1; }
int HT_Renderer_Data::optimize_current_renderer_options() { return ++host_slot_calls, 1; }
// There is no table at this level; a caller must be ready for null.
HT_Option_Table *HT_Renderer_Data::option_table() { return nullptr; }
// The default answer is 0 here and in flush_and_swap, whereas the other counted slots that return
// a value answer 1.
int HT_Renderer_Data::bind_window() { return ++host_slot_calls, 0; }
void HT_Renderer_Data::reset_cached_state() { ++host_slot_calls; }
int HT_Renderer_Data::flush_and_swap(int) { return ++host_slot_calls, 0; }
void HT_Renderer_Data::reserved_12() { ++host_slot_calls; }
int HT_Renderer_Data::query_user_configuration() { return ++host_slot_calls, 1; }
void HT_Renderer_Data::reserved_14() { ++host_slot_calls; }

HT_Device_Data::HT_Device_Data() {
  // Every place gets this device as owner and a callable routine first. The lines after the loop
  // replace only the routine, so they must follow it and can rely on the owner being set.
  for (auto &a : actions)
    a = {this, generic(&hostNothing)};
  actions[HT_DC_POLYLINE].routine = generic(&hostPolyline);
  actions[HT_DC_COLORIZED_POLYLINE].routine = generic(&hostColorizedPolyline);
  actions[HT_DC_GOURAUD_POLYLINE].routine = generic(&hostGouraudPolyline);
  actions[HT_DC_POLYTRIANGLE].routine = generic(&hostPolytriangle);
  actions[HT_DC_COLORIZED_POLYTRIANGLE].routine = generic(&hostColorizedPolytriangle);
  actions[HT_DC_GOURAUD_POLYTRIANGLE].routine = generic(&hostGouraudPolytriangle);
  actions[HT_DC_TEXTURED_POLYTRIANGLE].routine = generic(&hostTexturedPolytriangle);
  actions[HT_DC_RECTANGLE].routine = generic(&hostRectangle);

  // The host's per-device setting a device reads from its first table.
  HT_Option_Definition *depth =
      option_definitions.add(HT_Option_Definition(HT_String("Buffer Depth"), HT_OPTION_INTEGER, 1, 0));
  // One value block serves both tables below, because HT_Option copies the contents into a block
  // of its own. Setting the depth in user_options thus leaves the one in options alone. The two
  // options do share the definition, which option_definitions owns and must keep alive.
  HT_Option_Value value(HT_OPTION_INTEGER, 1);
  value.set_as_int(0, HT_DEFAULT_BUFFER_DEPTH);
  options.add(HT_Option(depth, value));
  user_options.add(HT_Option(depth, value));
}

HT_Device_Data::~HT_Device_Data() = default;

void heidi_drawDcPolyline(HT_Device_Data *device, int place, const HT_Rendition &rendition, int count,
                          const HT_Point3D *points) {
  // The place selects both the routine and the owner it receives, so a replaced action gets its
  // own owner, not necessarily this device. Only places whose routine has the polyline signature
  // fit, such as HT_DC_POLYLINE and HT_DC_POLYTRIANGLE; nothing checks this.
  const HT_Action &a = device->actions[place];
  reinterpret_cast<HT_DC_Polyline_Routine>(a.routine)(a.owner, rendition, count, points);
}
void heidi_drawDcColorized(HT_Device_Data *device, int place, const HT_Rendition &rendition, int count,
                           const HT_Point3D *points, const HT_RGB32 *colors, char single) {
  // The place must hold a routine with the colorized signature, as the colorized polyline and
  // polytriangle places do; single is handed on unchanged.
  const HT_Action &a = device->actions[place];
  reinterpret_cast<HT_DC_Colorized_Routine>(a.routine)(a.owner, rendition, count, points, colors, single);
}
void heidi_drawDcGouraud(HT_Device_Data *device, int place, const HT_Rendition &rendition, int count,
                         const HT_Point3D *points, const HT_RGB32 *colors) {
  // Fits the Gouraud polyline and polytriangle places, whose routines take colors but no single
  // flag.
  const HT_Action &a = device->actions[place];
  reinterpret_cast<HT_DC_Gouraud_Routine>(a.routine)(a.owner, rendition, count, points, colors);
}
void heidi_drawDcDot(HT_Device_Data *device, const HT_Rendition &rendition, const HT_Point3D *point) {
  const HT_Action &a = device->actions[HT_DC_DOT];
  reinterpret_cast<HT_DC_Dot_Routine>(a.routine)(a.owner, rendition, point);
}
void heidi_emptyAction(HT_Device_Data *device) {
  const HT_Action &a = device->actions[HT_EMPTY_ACTION];
  reinterpret_cast<HT_Empty_Routine>(a.routine)(a.owner);
}
void heidi_drawDcTextured(HT_Device_Data *device, const HT_Rendition &rendition, int count, const HT_Point3D *points,
                          const HT_RGB32 *colors, const HT_Parameter *parameters, const float *extra) {
  const HT_Action &a = device->actions[HT_DC_TEXTURED_POLYTRIANGLE];
  reinterpret_cast<HT_DC_Textured_Routine>(a.routine)(a.owner, rendition, count, points, colors, parameters, extra);
}
void heidi_drawDcRectangle(HT_Device_Data *device, const HT_Rendition &rendition, int x1, int x2, int y1, int y2) {
  const HT_Action &a = device->actions[HT_DC_RECTANGLE];
  // Both x values come before both y values: a rectangle from (10, 20) to (110, 70) is passed as
  // 10, 110, 20, 70.
  reinterpret_cast<HT_DC_Rectangle_Routine>(a.routine)(a.owner, rendition, x1, x2, y1, y2);
}
// The host has no image actions of its own: its places hold the empty
// routine, which takes no arguments, and are not called.
void heidi_drawDcImage(HT_Device_Data *device, int place, const HT_Rendition &rendition, const HT_Point3D *start,
                       const HT_Point3D *end, int row_bytes, const void *pixels) {
  const HT_Action &a = device->actions[place];
  if (a.routine != generic(&hostNothing))
    reinterpret_cast<HT_DC_Image_Routine>(a.routine)(a.owner, rendition, start, end, row_bytes, pixels);
}
void heidi_readDcImage(HT_Device_Data *device, int place, const HT_Rendition &rendition, const HT_Point3D *start,
                       const HT_Point3D *end, HT_Shared_Image *result) {
  const HT_Action &a = device->actions[place];
  // When the place still has the empty routine, result is left untouched, so a caller should set
  // its data to null beforehand to tell that nothing was read.
  if (a.routine != generic(&hostNothing))
    reinterpret_cast<HT_Read_DC_Image_Routine>(a.routine)(a.owner, rendition, start, end, result);
}
