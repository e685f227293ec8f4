// The host's standard software drawing routines, which a device calls for
// primitives it cannot draw itself, with the device standing as renderer.
// This host records each call (with the first point and the rendition's
// attributes) instead of drawing.
#pragma once

#include <string>
#include <vector>

#include "heidi/heidi_device.h"

HEIDI_API void HD_Standard_Draw_DC_Polyline(HT_Device_Data *renderer, const HT_Rendition &rendition, int count,
                                            const HT_Point3D *points);
HEIDI_API void HD_Standard_Draw_DC_Colorized_Polyline(HT_Device_Data *renderer, const HT_Rendition &rendition,
                                                      int count, const HT_Point3D *points,
                                                      const HT_RGB32 *colors, char single);
HEIDI_API void HD_Standard_Draw_DC_Gouraud_Polyline(HT_Device_Data *renderer, const HT_Rendition &rendition,
                                                    int count, const HT_Point3D *points, const HT_RGB32 *colors);
HEIDI_API void HD_Standard_Draw_DC_Polytriangle(HT_Device_Data *renderer, const HT_Rendition &rendition, int count,
                                                const HT_Point3D *points);
HEIDI_API void HD_Standard_Draw_DC_Colorized_Polytriangle(HT_Device_Data *renderer,
                                                          const HT_Rendition &rendition, int count,
                                                          const HT_Point3D *points, const HT_RGB32 *colors,
                                                          char single);
HEIDI_API void HD_Standard_Draw_DC_Gouraud_Polytriangle(HT_Device_Data *renderer, const HT_Rendition &rendition,
                                                        int count, const HT_Point3D *points,
                                                        const HT_RGB32 *colors);
HEIDI_API void HD_Standard_Draw_DC_Textured_Polytriangle(HT_Device_Data *renderer, const HT_Rendition &rendition,
                                                         int count, const HT_Point3D *points,
                                                         const HT_RGB32 *colors, const HT_Parameter *parameters,
                                                         const float *extra);
HEIDI_API void HD_Standard_Draw_DC_Rectangle(HT_Device_Data *renderer, const HT_Rendition &rendition, int x1, int x2,
                                             int y1, int y2);

struct HeidiStandardCall {
  std::string routine;  // the routine's name without "HD_Standard_Draw_DC_"
  HT_Device_Data *renderer;
  int count;
  HT_Point3D first;     // {0, 0, 0} without points
  int line_pattern, line_weight, face_pattern;
  char single;
  // The pointers a routine was given (null where it takes none).
  const void *points = nullptr, *colors = nullptr, *parameters = nullptr, *extra = nullptr;
  int rectangle[4] = {}; // x1, x2, y1, y2
  DWORD thread = 0;      // the calling thread
};
HEIDI_API std::vector<HeidiStandardCall> heidi_standardCalls();
HEIDI_API void heidi_clearStandardCalls();
