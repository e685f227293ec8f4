/*
 * Drives the plug-in from load to last frame: the factory it exports makes a device, the scene's
 * settings go into that device, the bind puts them to use and the statements are then played. The
 * caller owns the device between these calls and ends with heidi_deleteDevice.
 */
#include "heidi_play.h"

typedef HT_Device_Data *(*HdDeviceFn)(void);

HT_Device_Data *heidi_makeDevice(std::string *error) {
  HMODULE plugin = LoadLibraryA(kHeidiPluginImage);
  // The comma expression stores the reason first and then yields nullptr as the result.
  if (!plugin)
    return *error = std::string("cannot load ") + kHeidiPluginImage, nullptr;
  auto factory = reinterpret_cast<HdDeviceFn>(GetProcAddress(plugin, "HD_Device"));
  if (!factory)
    return *error = std::string(kHeidiPluginImage) + " has no HD_Device", nullptr;
  HT_Device_Data *device = factory();
  if (!device)
    *error = "HD_Device refused the device (no hardware buffer)";
  return device;
}

HeidiPlayCounts heidi_playInWindow(HT_Device_Data *device, HWND window, HDC dc, const HeidiScene &scene) {
  device->device_options.window_id = window;
  device->device_options.context_id = dc;
  device->current_renderer_options.set_window_size(scene.width, scene.height);
  // An option the device does not offer is skipped without an error.
  if (HT_Option *depth = device->options.find(HT_String("Buffer Depth")))
    depth->set(scene.bufferDepth);
  if (HT_Option *fast = device->options.find(HT_String("Fast Readback")))
    fast->set(scene.fastReadback ? 1 : 0);
  // The device takes its buffering from the user's options at the bind.
  if (HT_Option *buffering = device->user_options.find(HT_String("Double Buffering")))
    buffering->set(scene.doubleBuffering ? 1 : 0);
  device->bind_window();
  HeidiPlayCounts counts = heidi_playScene(device, scene);
  // The empty test must come first, as back() on an empty vector is undefined. A scene ending in
  // swap has already shown its last frame.
  if (scene.statements.empty() || scene.statements.back().verb != "swap")
    device->flush_and_swap(0);
  return counts;
}

void heidi_deleteDevice(HT_Device_Data *device) { delete device; }
