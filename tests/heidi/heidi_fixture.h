// A varnhd device on the recording GL layer: made through HD_Device, bound
// to a window of the window-system stand-in, with the plug-in's
// process-wide state reset before every test.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "heidi/heidi_standard.h"
#include "support/client_window.h"
#include "recording_gl.h"
#include "support/temp_registry.h"
#include "varn_device.h"

extern "C" HT_Device_Data *HD_Device(void);

// Whether thread tid of this process has begun to exit. A joined thread
// is listed in /proc for a moment after its join returns (the kernel wakes
// the joiner before it takes the thread off the list), but it is marked
// exiting before that wake-up, so the mark is what tells a live thread.
inline bool threadExiting(const char *tid) {
  char path[300]; // "/proc/self/task/", a directory name and "/stat"
  std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", tid);
  FILE *f = std::fopen(path, "r");
  if (!f)
    return true; // already gone
  char text[1024];
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = 0;
  // The name in parentheses may hold spaces: fields count from the last ')'.
  const char *after = std::strrchr(text, ')');
  unsigned long flags = 0;
  if (!after || std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %lu", &flags) != 1)
    return false;
  const unsigned long exitingFlag = 0x4; // the kernel's per-task "exiting" flag
  return (flags & exitingFlag) != 0;
}

// Live threads of this process: those not yet exiting.
inline int threadCount() {
  int n = 0;
  if (DIR *d = opendir("/proc/self/task")) {
    while (dirent *e = readdir(d))
      n += e->d_name[0] != '.' && !threadExiting(e->d_name);
    closedir(d);
  }
  return n;
}

class HeidiDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    registry_ = std::make_unique<lark_test::TempRegistry>();
    recordingGl_reset();
    win32_setDesktopSize(800, 600);
    varnFirstDevice = 1;
    varnHardwareStatus = 0;
    varnTextureHardware = 0;
    heidi_clearStandardCalls();
    boxes_ = win32_messageBoxCount();
    // A sanitizer's helper thread starts with the process's first thread:
    // start one here so that thread counts compare like with like.
    std::thread([] {}).join();
  }
  void TearDown() override {
    for (HT_Device_Data *d : devices_)
      delete d;
    for (auto [w, dc] : windows_) {
      ReleaseDC(w, dc);
      DestroyWindow(w);
    }
  }

  VarnDevice *make() {
    HT_Device_Data *d = HD_Device();
    if (d)
      devices_.push_back(d);
    return static_cast<VarnDevice *>(d);
  }
  // Forgets a device the test deletes itself.
  void forget(HT_Device_Data *d) { std::erase(devices_, d); }

  // Binds device to a new window of width x height with "Buffer Depth" depth.
  void bind(VarnDevice *d, int width, int height, int depth = 24) {
    HWND w = lark_test::createClientWindow("test", 10, 10, width, height);
    HDC dc = GetDC(w);
    windows_.push_back({w, dc});
    d->device_options.window_id = w;
    d->device_options.context_id = dc;
    d->current_renderer_options.set_window_size(width, height);
    d->options.find(HT_String("Buffer Depth"))->set(depth);
    d->bind_window();
  }
  // A device made and bound, its records cleared.
  VarnDevice *bound(int width = 200, int height = 100, int depth = 24) {
    VarnDevice *d = make();
    if (!d)
      return nullptr;
    bind(d, width, height, depth);
    recordingGl().calls.clear();
    recordingGl().draws.clear();
    return d;
  }
  int newBoxes() const { return win32_messageBoxCount() - boxes_; }

  std::unique_ptr<lark_test::TempRegistry> registry_;
  std::vector<HT_Device_Data *> devices_;
  std::vector<std::pair<HWND, HDC>> windows_;
  int boxes_ = 0;
};

// A rendition the test changes field by field.
struct TestRendition {
  HT_Material material{};
  HT_Line_Attributes line{};
  HT_Face_Attributes face{};
  HT_Rendition_Data data{&material, &line, &face};
  HT_Rendition rendition{&data};
  explicit TestRendition(uint32_t rgb = 0x000000) { color(rgb); }
  TestRendition &color(uint32_t rgb) {
    material.color = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0xFF};
    return *this;
  }
  operator const HT_Rendition &() const { return rendition; }
};

inline HT_RGB32 rgb(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 0xFF}; }

// n points along a row at depth z.
inline std::vector<HT_Point3D> row(int n, float z = 1.0f, float y = 5.0f) {
  std::vector<HT_Point3D> p;
  for (int k = 0; k < n; ++k)
    p.push_back({float(k), y, z});
  return p;
}
