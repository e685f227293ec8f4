// The host's renderer and device classes. A plug-in derives its device from
// HT_Device_Data, replaces virtual slots and draw actions, and hands it to
// the host through its HD_Device export; the host deletes it through slot 0.
#pragma once

#include "heidi/heidi_options.h"
#include "heidi/heidi_rendition.h"

struct HT_Window_Size {
  int width, height;
};

// Left, right, bottom, top.
struct HT_Fudge_Rectangle {
  float left, right, bottom, top;
};

class HEIDI_API HT_Renderer_Options {
public:
  void set_window_size(int width, int height) { window_size = {width, height}; }
  void set_window_origin(int x, int y) { window_origin_x = x, window_origin_y = y; }
  void set_buffer_depth(int depth) { buffer_depth = depth; }
  void set_pixel_aspect(float aspect) { pixel_aspect = aspect; }
  void set_color_system(int system) { color_system = system; }
  void set_clipping_fudge(const HT_Fudge_Rectangle &rect) { clipping_fudge = rect; }

  HT_Window_Size window_size{0, 0};
  int window_origin_x = 0, window_origin_y = 0;
  int buffer_depth = 0;
  float pixel_aspect = 0.0f;
  int color_system = 0;
  HT_Fudge_Rectangle clipping_fudge{};
};

// Where a device draws: the host's window and its device context.
struct HT_Device_Options {
  HWND window_id = nullptr;
  HDC context_id = nullptr;
};

// Virtual slots in table order (slot 0 is the deleting destructor).
class HEIDI_API HT_Renderer_Data : public HT_Object {
public:
  HT_Renderer_Data();
  virtual ~HT_Renderer_Data();                                  // 0
  virtual int reserved_1();                                     // 1
  virtual int validate_line_pattern_lengths();                  // 2
  virtual int validate_face_pattern_bits();                     // 3
  virtual HT_Renderer_Options *renderer_options();              // 4
  virtual HT_Renderer_Options *renderer_options_2();            // 5
  virtual int optimize_current_options();                       // 6
  virtual int optimize_current_renderer_options();              // 7
  virtual HT_Option_Table *option_table();                      // 8
  virtual int bind_window();                                    // 9
  virtual void reset_cached_state();                            // 10
  virtual int flush_and_swap(int how);                          // 11
  virtual void reserved_12();                                   // 12
  virtual int query_user_configuration();                       // 13
  virtual void reserved_14();                                   // 14

  // The 8-byte face patterns 0..72 (one byte per row of an 8 x 8 cell).
  const uint8_t *face_patterns[HT_FACE_PATTERN_COUNT];
  HT_Renderer_Options current_renderer_options; // the host's, read by devices
  HT_Renderer_Options own_renderer_options;     // a device's own
  // Counts of the host's default slot bodies, for tests.
  int host_slot_calls = 0;
};

class HEIDI_API HT_Physical_Renderer_Data : public HT_Renderer_Data {};

// A draw action: its owner and a routine called with the owner first and
// then the arguments of the matching standard routine.
struct HT_Action {
  void *owner;
  void (*routine)();
};

// Places of the device-coordinate actions in a device's sequence.
enum HT_Action_Place : int {
  HT_DC_POLYLINE = 0,
  HT_DC_COLORIZED_POLYLINE = 1,
  HT_DC_GOURAUD_POLYLINE = 2,
  HT_DC_POLYTRIANGLE = 3,
  HT_DC_COLORIZED_POLYTRIANGLE = 4,
  HT_DC_GOURAUD_POLYTRIANGLE = 5,
  HT_DC_TEXTURED_POLYTRIANGLE = 6,
  HT_DC_RECTANGLE = 15,
  HT_DC_DOT = 17,
  HT_DC_COLOR_IMAGE = 22,
  HT_DC_DEPTH_IMAGE = 23,
  HT_READ_DC_COLOR_IMAGE = 25,
  HT_READ_DC_DEPTH_IMAGE = 26,
  HT_EMPTY_ACTION = 27,
  HT_ACTION_COUNT = 32,
};

class HT_Device_Data;
// The routine types of the actions a device may replace.
typedef void (*HT_DC_Polyline_Routine)(void *owner, const HT_Rendition &rendition, int count,
                                       const HT_Point3D *points);
typedef void (*HT_DC_Colorized_Routine)(void *owner, const HT_Rendition &rendition, int count,
                                        const HT_Point3D *points, const HT_RGB32 *colors, char single);
typedef void (*HT_DC_Gouraud_Routine)(void *owner, const HT_Rendition &rendition, int count,
                                      const HT_Point3D *points, const HT_RGB32 *colors);
typedef void (*HT_DC_Dot_Routine)(void *owner, const HT_Rendition &rendition, const HT_Point3D *point);
typedef void (*HT_Empty_Routine)(void *owner);
// Colours and parameters one per point; extra only reaches the host's
// routine.
typedef void (*HT_DC_Textured_Routine)(void *owner, const HT_Rendition &rendition, int count,
                                       const HT_Point3D *points, const HT_RGB32 *colors,
                                       const HT_Parameter *parameters, const float *extra);
typedef void (*HT_DC_Rectangle_Routine)(void *owner, const HT_Rendition &rendition, int x1, int x2, int y1, int y2);
// An image drawn from start (its top-left pixel) to end (its bottom-right).
typedef void (*HT_DC_Image_Routine)(void *owner, const HT_Rendition &rendition, const HT_Point3D *start,
                                    const HT_Point3D *end, int row_bytes, const void *pixels);
// The rectangle from start to end read into a new image held by result.
typedef void (*HT_Read_DC_Image_Routine)(void *owner, const HT_Rendition &rendition, const HT_Point3D *start,
                                         const HT_Point3D *end, HT_Shared_Image *result);

class HEIDI_API HT_Device_Data : public HT_Physical_Renderer_Data {
public:
  HT_Device_Data();
  ~HT_Device_Data() override;

  // Every place starts with the host's own action (owner: this device),
  // which draws through the host's standard routine where there is one.
  HT_Action actions[HT_ACTION_COUNT];
  HT_Option_Definition_Table option_definitions;
  HT_Option_Table options;      // the host's per-device settings ("Buffer Depth", ...)
  HT_Option_Table user_options; // the settings the user last chose
  HT_Option_Table device_option_table;
  HT_Device_Options device_options;
};

// Calls of a device's actions as the host makes them.
HEIDI_API void heidi_drawDcPolyline(HT_Device_Data *device, int place, const HT_Rendition &rendition, int count,
                                    const HT_Point3D *points);
HEIDI_API void heidi_drawDcColorized(HT_Device_Data *device, int place, const HT_Rendition &rendition, int count,
                                     const HT_Point3D *points, const HT_RGB32 *colors, char single);
HEIDI_API void heidi_drawDcGouraud(HT_Device_Data *device, int place, const HT_Rendition &rendition, int count,
                                   const HT_Point3D *points, const HT_RGB32 *colors);
HEIDI_API void heidi_drawDcDot(HT_Device_Data *device, const HT_Rendition &rendition, const HT_Point3D *point);
HEIDI_API void heidi_emptyAction(HT_Device_Data *device);
HEIDI_API void heidi_drawDcTextured(HT_Device_Data *device, const HT_Rendition &rendition, int count,
                                    const HT_Point3D *points, const HT_RGB32 *colors,
                                    const HT_Parameter *parameters, const float *extra);
HEIDI_API void heidi_drawDcRectangle(HT_Device_Data *device, const HT_Rendition &rendition, int x1, int x2, int y1,
                                     int y2);
// place: HT_DC_COLOR_IMAGE or HT_DC_DEPTH_IMAGE.
HEIDI_API void heidi_drawDcImage(HT_Device_Data *device, int place, const HT_Rendition &rendition,
                                 const HT_Point3D *start, const HT_Point3D *end, int row_bytes, const void *pixels);
// place: HT_READ_DC_COLOR_IMAGE or HT_READ_DC_DEPTH_IMAGE.
HEIDI_API void heidi_readDcImage(HT_Device_Data *device, int place, const HT_Rendition &rendition,
                                 const HT_Point3D *start, const HT_Point3D *end, HT_Shared_Image *result);

// The host's default "Buffer Depth" (a device's first option table holds it).
enum : int { HT_DEFAULT_BUFFER_DEPTH = 24 };
