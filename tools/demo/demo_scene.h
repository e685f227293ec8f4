// The OpenGL 1.1 scenes the demo draws, through the runtime's exported
// entry points on the calling thread's current context: clears, the depth
// test, matrices, immediate-mode geometry, lighting, vertex arrays (glDrawArrays,
// glDrawElements) and display lists.
#pragma once

#include <cstdint>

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
