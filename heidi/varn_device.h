// The varnhd device: the host's device class with its virtual slots and
// draw actions replaced so that everything is drawn with OpenGL on the
// board, on one render thread per device. The host thread never calls
// OpenGL: it fills the batch or the pending parameters, posts a command
// word and waits until the render thread has carried it out.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "heidi/heidi_device.h"
#include "ogl_extensions.h"
#include "varn_batch.h"

// Process-wide state of the plug-in (varn_factory.cpp), one copy for each
// simulated process as each real process has its own copy of the plug-in's
// data; the three names stand for the calling process's words.
struct VarnProcessState {
  int firstDevice = 1;     // 1 until the first device's constructor finishes
  int hardwareStatus = 0;  // 0 unknown, 1 hardware buffer found, 2 none (refuse devices)
  int textureHardware = 0; // bit 1 of the hardware-buffer answer
};
VarnProcessState &varnProcessState(void);
#define varnFirstDevice (varnProcessState().firstDevice)
#define varnHardwareStatus (varnProcessState().hardwareStatus)
#define varnTextureHardware (varnProcessState().textureHardware)

enum class VarnRenderCommand : int32_t {
  Idle = 0,
  Init = 1,
  Flush = 2,
  FlushAndSwap = 3,
  LoadTexture = 4,
  DrawRectangle = 5,
  SetupProjection = 6,
  UpdateWindow = 7,
  Exit = 8,
  PixelTransfer = 9,
};

enum class VarnPixelTransfer : int32_t {
  ReadColor = 1,
  ReadDepth = 2,
  DrawColor = 3,
  DrawDepth = 4,
};

// A readback block a larger fast colour read replaced, with the colour
// surface that holds the block's last read (null once freed).
struct VarnReadbackBlock {
  uint8_t *begin, *end;
  void *surface;
};

struct VarnLineStipple {
  int factor;
  uint16_t pattern;
};

class VarnDevice : public HT_Device_Data {
public:
  VarnDevice();
  ~VarnDevice() override;

  // Virtual slots.
  int reserved_1() override { return 0; }
  HT_Renderer_Options *renderer_options() override { return rendererOptions(); }
  HT_Renderer_Options *renderer_options_2() override { return rendererOptions(); }
  HT_Option_Table *option_table() override { return optionTable(); }
  int bind_window() override { return bindWindow(); }
  void reset_cached_state() override { resetCachedState(); }
  int flush_and_swap(int how) override { return flushAndSwap(how); }
  void reserved_12() override {}
  void reserved_14() override {}

  HT_Renderer_Options *rendererOptions() { return &own_renderer_options; }
  HT_Option_Table *optionTable() { return &device_option_table; }
  int bindWindow();
  void resetCachedState();
  int flushAndSwap(int ignored);

  // Posting (host thread).
  DWORD postCommand(VarnRenderCommand command);
  void flushPending();

  // Render thread.
  static DWORD renderThreadEntry(void *device);
  DWORD renderThread();
  void initContext();
  bool setupPixelFormat();
  void initGLState();
  bool bindVendorExtensions();
  void updateWindow();
  void setupProjection();
  void disableLighting();
  void setDepthTest(bool on);
  void flushBatch();
  void setColor(uint32_t color);
  void setColorCached(uint32_t color);
  void stopRenderThread();
  void releaseGl();
  // Textures (varn_textures.cpp).
  void runLoadTexture();
  bool loadTexture(const HT_Image_Data *image, bool repeatS, bool repeatT);
  // Image transfers (varn_images.cpp).
  void pixelTransfer();
  bool fastSurfaces() const;
  void doReadColorImage();
  void doReadDepthImage();
  void doDrawColorImage();
  void doDrawDepthImage();
  void **readbackSurfaceOf(const uint8_t *memory);
  void freeSurfaces(bool contextCurrent);
  // The rectangle (varn_rectangle.cpp).
  void doDrawRectangle();

  // 1. Option definitions: "Double Buffering", "Fast Readback", "Dithering".
  HT_Option_Definition *doubleBufferingDefinition = nullptr;
  HT_Option_Definition *fastReadbackDefinition = nullptr;
  HT_Option_Definition *ditheringDefinition = nullptr;
  // 2. Options: "Double Buffering", "Dithering", "Fast Readback" of the
  // first table, then of the second.
  HT_Option *firstOptions[3] = {};
  HT_Option *secondOptions[3] = {};
  // 3.-9.
  HDC hdc = nullptr;
  int windowWidth = 0, windowHeight = 0;
  int cachedTextureId = 0;
  uint8_t doubleBuffering = 1;
  VarnLineStipple lineStipples[9] = {};
  uint32_t faceStipples[HT_FACE_PATTERN_COUNT][32] = {};
  double maxDepth = 0.0;
  int bufferDepth = 0;
  float scaleX = 0.0f, scaleY = 0.0f, depthScale = 0.0f;
  // 10. The GL state cache and the batch.
  uint32_t cachedColor = kNoColor;
  int cachedLineWidth = -1;
  int cachedLinePattern = 0;
  int cachedFacePattern = HT_FACE_PATTERN_SOLID;
  GLenum cachedShadeModel = GL_FLAT;
  uint8_t depthTestOn = 0, colorMaterialOn = 0;
  uint8_t vertexArrayOn = 0, colorArrayOn = 0, texCoordArrayOn = 0;
  VarnPrimitiveBatch batch{};
  // 11. The texture last posted for loading, and whether GL took it (a
  // texture GL refuses, or that cannot be converted, goes to the host).
  HT_Texture currentTexture;
  uint8_t textureLoaded = 0;
  // 12. Pending-command parameters of the image and rectangle actions.
  int rectX1 = 0, rectX2 = 0, rectY1 = 0, rectY2 = 0;
  const HT_Rendition *pendingRendition = nullptr;
  VarnPixelTransfer pixelKind = VarnPixelTransfer::ReadColor;
  const HT_Point3D *startPoint = nullptr, *endPoint = nullptr;
  int rowBytes = 0;
  const void *pixels = nullptr;
  HT_Shared_Image *resultImage = nullptr;
  // 13. Images handed out by fast colour reads point into readbackBuffer;
  // a larger read retires the block, with the colour surface holding its
  // last read, instead of freeing it, so those images stay valid until the
  // device goes and still draw the rectangle they saved.
  uint8_t noFastPixelPath = 0, fastReadback = 0;
  uint8_t *readbackBuffer = nullptr, *readbackEnd = nullptr;
  std::vector<VarnReadbackBlock> retiredReadbacks;
  // 14.
  HGLRC glContext = nullptr;
  uint8_t bound = 0;
  // 15.
  HANDLE threadHandle = nullptr, requestEvent = nullptr, doneEvent = nullptr;
  VarnRenderCommand command = VarnRenderCommand::Idle;
  // 16.
  OglCreateSurfaceFn glCreateSurfaceVTEXT = nullptr;
  OglSaveSurfaceFn glSaveSurfaceVTEXT = nullptr;
  OglRestoreSurfaceFn glRestoreSurfaceVTEXT = nullptr;
  OglFreeSurfaceFn glFreeSurfaceVTEXT = nullptr;
  OglGetHardwareBufferFn glGetHardwareBufferVTEXT = nullptr;
  void *colorSurface = nullptr, *depthSurface = nullptr;
  // 17.
  CRITICAL_SECTION deviceLock;
  bool deviceLockReady = false;
};

// "Buffer Depth" of the first option table, 0 when the host has none;
// larger values than 30 are clamped to 30, where 2^n - 1 still fits a
// signed 32-bit word.
int varnBufferDepthOption(VarnDevice *device);
// "Fast Readback" of the first option table, false when the host has none.
bool varnFastReadbackOption(VarnDevice *device);

// The draw actions (owner first, then the standard routine's arguments).
void drawDcPolyline(void *owner, const HT_Rendition &rendition, int count, const HT_Point3D *points);
void drawDcColorizedPolyline(void *owner, const HT_Rendition &rendition, int count, const HT_Point3D *points,
                             const HT_RGB32 *colors, char single);
void drawDcGouraudPolyline(void *owner, const HT_Rendition &rendition, int count, const HT_Point3D *points,
                           const HT_RGB32 *colors);
void drawDcPolytriangle(void *owner, const HT_Rendition &rendition, int count, const HT_Point3D *points);
void drawDcColorizedPolytriangle(void *owner, const HT_Rendition &rendition, int count, const HT_Point3D *points,
                                 const HT_RGB32 *colors, char single);
void drawDcGouraudPolytriangle(void *owner, const HT_Rendition &rendition, int count, const HT_Point3D *points,
                               const HT_RGB32 *colors);
void drawDcDot(void *owner, const HT_Rendition &rendition, const HT_Point3D *point);
void drawDcTexturedPolytriangle(void *owner, const HT_Rendition &rendition, int count, const HT_Point3D *points,
                                const HT_RGB32 *colors, const HT_Parameter *parameters, const float *extra);
void drawDcColorImage(void *owner, const HT_Rendition &rendition, const HT_Point3D *start, const HT_Point3D *end,
                      int rowBytes, const void *pixels);
void drawDcDepthImage(void *owner, const HT_Rendition &rendition, const HT_Point3D *start, const HT_Point3D *end,
                      int rowBytes, const void *pixels);
void readDcColorImage(void *owner, const HT_Rendition &rendition, const HT_Point3D *start, const HT_Point3D *end,
                      HT_Shared_Image *result);
void readDcDepthImage(void *owner, const HT_Rendition &rendition, const HT_Point3D *start, const HT_Point3D *end,
                      HT_Shared_Image *result);
void drawImageRowAsPoints(VarnDevice *device, const HT_Point3D *start, const HT_Point3D *end, const void *pixels);
void drawDcRectangle(void *owner, const HT_Rendition &rendition, int x1, int x2, int y1, int y2);
void emptyAction(void *owner);
