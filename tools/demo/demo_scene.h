// The OpenGL 1.1 scenes the demo draws, through the runtime's exported
// entry points on the calling thread's current context: clears, the depth
// test, matrices, immediate-mode geometry, lighting, vertex arrays (glDrawArrays,
// glDrawElements), display lists, textures, bitmaps and images, evaluators,
// selection and the accumulation buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct DemoScene {
  const char *name;
  const char *description;
  // Sets up state once after the context is made current.
  void (*setUp)(int width, int height);
  // Draws frame `frame` (from 0) without swapping.
  void (*draw)(uint32_t frame);
};

// The scenes by name; null for an unknown name.
const DemoScene *demo_findScene(const char *name);
// All scenes, ending with a row whose name is null.
extern const DemoScene kDemoScenes[];

// What a scene found out while it drew, beyond the pixels: each simulated
// process is a thread with its own context, so the record is per thread,
// like the current context. setUp empties it; every frame adds to it.
struct DemoSceneReport {
  // The image drawn with glDrawPixels and read back with glReadPixels.
  uint32_t roundTrips = 0;      // frames that read the image back
  uint32_t exactRoundTrips = 0; // of those, frames that read back every byte drawn
  uint32_t pixelsDiffering = 0; // in the last round trip
  int colourBits = 0;           // the window's fewest bits of a colour channel (GL_RED_BITS ...)
  // The selection pass of the last frame.
  bool picked = false;          // a selection pass ran
  int hits = 0;                 // glRenderMode's answer on leaving GL_SELECT
  std::vector<uint32_t> names;  // the nearest hit's name stack, bottom first
  uint32_t minDepth = 0, maxDepth = 0; // the nearest hit's depths (1.0 is 0xFFFFFFFF)
  int pickX = 0, pickY = 0;     // the pick point, window pixels from the bottom left
  // The accumulation buffer: frames blended from two passes.
  uint32_t accumulatedFrames = 0;
};

// The calling thread's record.
DemoSceneReport &demo_sceneReport();

// One summary line per result of the windows' records (nothing for a
// result no window has).
void demo_printSceneReports(FILE *out, const std::vector<DemoSceneReport> &reports);
