// Construction, window binding, the host-thread virtual slots and teardown
// of a device.
#include "varn_device.h"

#include <algorithm>
#include <cstdlib>

#include "varn_counted_ref.h"
#include "win32/win32_system.h"

namespace {

const char *const kDoubleBuffering = "Double Buffering";
const char *const kDithering = "Dithering";
const char *const kFastReadback = "Fast Readback";

HT_Option_Definition *defineBoolean(HT_Option_Definition_Table &table, const char *name) {
  return table.add(HT_Option_Definition(HT_String(name), HT_OPTION_BOOLEAN, 1, 0));
}

// Adds "Double Buffering", "Dithering" and "Fast Readback", all TRUE, with
// one fresh value shared by the three.
void addOptions(HT_Option_Table &table, HT_Option_Definition *const definitions[3], HT_Option *out[3]) {
  HT_Option_Value value(HT_OPTION_BOOLEAN, 1);
  for (int k = 0; k < 3; ++k) {
    value.set_as_boolean(0, true);
    out[k] = table.add(HT_Option(definitions[k], value));
  }
}

// Erases the signature for the host's action table. The compiler can no longer check the match, so
// each function must have the parameters the host passes for the index it is registered under.
template <typename F> void (*generic(F f))() { return reinterpret_cast<void (*)()>(f); }

} // namespace

VarnDevice::VarnDevice() {
  doubleBufferingDefinition = defineBoolean(option_definitions, kDoubleBuffering);
  ditheringDefinition = defineBoolean(option_definitions, kDithering);
  fastReadbackDefinition = defineBoolean(option_definitions, kFastReadback);
  // The order matters: slot 0 of both option arrays must be "Double Buffering", which is set below
  // and read by bindWindow.
  HT_Option_Definition *const order[3] = {doubleBufferingDefinition, ditheringDefinition, fastReadbackDefinition};
  addOptions(options, order, firstOptions);
  addOptions(user_options, order, secondOptions);

  doubleBuffering = 1;
  // Leaving here keeps deviceLockReady false and the handles null, so the destructor skips the
  // thread, the events and the lock.
  if (varnHardwareStatus == 2)
    return; // an earlier device found no hardware buffer: the factory refuses this one

  HWND desktop = GetDesktopWindow();
  // The desktop's context serves the size queries and stays in hdc until the wait for Init is
  // over. bindWindow later puts the host's context there.
  hdc = GetDC(desktop);
  own_renderer_options.set_window_size(GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES));
  own_renderer_options.set_window_origin(0, 0);
  own_renderer_options.set_buffer_depth(24);
  own_renderer_options.set_pixel_aspect(1.0f);
  own_renderer_options.set_color_system(1);
  own_renderer_options.set_clipping_fudge({-0.4999f, 0.4999f, -0.4999f, 0.4999f});
  firstOptions[0]->set(doubleBuffering);
  secondOptions[0]->set(doubleBuffering);

  InitializeCriticalSection(&deviceLock);
  deviceLockReady = true;
  EnterCriticalSection(&deviceLock);
  // Created signalled, and command is set to Init before the thread starts, so the first wait on
  // this event ends at once without a postCommand. Both events reset themselves when a wait is
  // satisfied.
  requestEvent = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  doneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  command = VarnRenderCommand::Init;
  if (requestEvent && doneEvent)
    threadHandle = CreateThread(nullptr, 0, &VarnDevice::renderThreadEntry, this, 0, nullptr);
  // Without a thread nothing would signal doneEvent and the wait would not end, so that case just
  // sets the command back to Idle.
  if (threadHandle)
    WaitForSingleObject(doneEvent, INFINITE);
  else
    command = VarnRenderCommand::Idle;
  LeaveCriticalSection(&deviceLock);

  // Cleared after the wait, so the first device's Init runs with the flag still 1.
  varnFirstDevice = 0;
  ReleaseDC(desktop, hdc);
  hdc = nullptr;

  // The status was not 2 at the first test, so it was set since then. The action table then stays
  // as the host's base class left it.
  if (varnHardwareStatus == 2)
    return;
  actions[HT_DC_POLYLINE] = {this, generic(&drawDcPolyline)};
  actions[HT_DC_COLORIZED_POLYLINE] = {this, generic(&drawDcColorizedPolyline)};
  actions[HT_DC_GOURAUD_POLYLINE] = {this, generic(&drawDcGouraudPolyline)};
  actions[HT_DC_POLYTRIANGLE] = {this, generic(&drawDcPolytriangle)};
  actions[HT_DC_COLORIZED_POLYTRIANGLE] = {this, generic(&drawDcColorizedPolytriangle)};
  actions[HT_DC_GOURAUD_POLYTRIANGLE] = {this, generic(&drawDcGouraudPolytriangle)};
  actions[HT_DC_TEXTURED_POLYTRIANGLE] = {this, generic(&drawDcTexturedPolytriangle)};
  actions[HT_DC_RECTANGLE] = {this, generic(&drawDcRectangle)};
  actions[HT_DC_DOT] = {this, generic(&drawDcDot)};
  actions[HT_DC_COLOR_IMAGE] = {this, generic(&drawDcColorImage)};
  actions[HT_DC_DEPTH_IMAGE] = {this, generic(&drawDcDepthImage)};
  actions[HT_READ_DC_COLOR_IMAGE] = {this, generic(&readDcColorImage)};
  actions[HT_READ_DC_DEPTH_IMAGE] = {this, generic(&readDcDepthImage)};
  actions[HT_EMPTY_ACTION] = {this, generic(&emptyAction)};
}

// Stops the render thread (which frees the surfaces and deletes the GL
// context on its way out), closes the events and frees what the device
// owns, then lets the host base go.
VarnDevice::~VarnDevice() {
  // The thread must have ended before the events, the lock and the readback memory are freed.
  stopRenderThread();
  if (requestEvent)
    CloseHandle(requestEvent);
  if (doneEvent)
    CloseHandle(doneEvent);
  requestEvent = doneEvent = nullptr;
  std::free(readbackBuffer);
  readbackBuffer = readbackEnd = nullptr;
  for (VarnReadbackBlock &block : retiredReadbacks)
    std::free(block.begin);
  retiredReadbacks.clear();
  if (deviceLockReady)
    DeleteCriticalSection(&deviceLock);
  // This also nulls the slot, so the member's own destruction finds no reference to drop a second
  // time.
  VarnCountedRef::release(&currentTexture.data);
}

void VarnDevice::stopRenderThread() {
  if (!threadHandle)
    return;
  postCommand(VarnRenderCommand::Exit);
  // Waits for the thread itself to end, not just for the Exit command to be answered. The handle
  // set to null below makes a second call do nothing.
  WaitForSingleObject(threadHandle, INFINITE);
  CloseHandle(threadHandle);
  threadHandle = nullptr;
}

namespace {
// A window of no pixels still maps onto the unit square: 0 counts as 1.
int atLeastOne(int size) { return std::max(size, 1); }
} // namespace

int VarnDevice::bindWindow() {
  resetCachedState();
  hdc = device_options.context_id;
  // Read before any command is posted, so a changed user option is in place when the render thread
  // runs Init or UpdateWindow.
  doubleBuffering = secondOptions[0]->value().as_boolean(0) ? 1 : 0;
  if (!bound) {
    EnterCriticalSection(&deviceLock);
    postCommand(VarnRenderCommand::Init);
    windowWidth = atLeastOne(current_renderer_options.window_size.width);
    windowHeight = atLeastOne(current_renderer_options.window_size.height);
    // Scales the window to OpenGL's span of 2, from -1 to 1: a width of 800 gives 0.0025, and a
    // width of 0 counts as 1 and gives 2. Later bindings skip this block and post just
    // UpdateWindow.
    scaleX = 2.0f / float(windowWidth);
    scaleY = 2.0f / float(windowHeight);
    bound = 1;
    LeaveCriticalSection(&deviceLock);
  }
  postCommand(VarnRenderCommand::UpdateWindow);
  return 0;
}

// The argument has no effect; the caller gets postCommand's result.
int VarnDevice::flushAndSwap(int) { return int(postCommand(VarnRenderCommand::FlushAndSwap)); }

// Patterns, shade model and the array flags keep their cached values. The line width becomes -1,
// which equals no real width, so the next comparison with it fails.
void VarnDevice::resetCachedState() {
  cachedColor = kNoColor;
  cachedLineWidth = -1;
  colorMaterialOn = 0;
  cachedTextureId = 0;
}

int varnBufferDepthOption(VarnDevice *device) {
  HT_Option *option = device->options.find(HT_String("Buffer Depth"));
  if (!option)
    return 0;
  HT_Option_Value_Data *value = nullptr;
  VarnCountedRef::assign(&value, option->value().data);
  HT_Option_Value copy;
  copy.data = value;
  int n = copy.as_int(0);
  // copy borrowed the pointer without raising the count, so it must let go before its destructor
  // runs. The reference taken by assign is then dropped once, by release.
  copy.data = nullptr;
  VarnCountedRef::release(&value);
  return std::min(n, 30);
}

bool varnFastReadbackOption(VarnDevice *device) {
  HT_Option *option = device->options.find(HT_String("Fast Readback"));
  // The constructor adds this option as TRUE, so the answer is true unless the option is changed
  // later.
  return option && option->value().as_boolean(0);
}

// Posts no command and leaves a waiting batch as it is.
void emptyAction(void *) {}
