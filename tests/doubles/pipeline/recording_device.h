// A recording device module for pipeline tests: a DsmPublicContext whose
// every procedure slot records its call, with configurable capability words.
// validateBeforeDraw keeps its primitive class and vertex-content word, and
// the draw slots deep-copy the vertex list and primitive headers they are
// handed (the pipeline reuses those records right after the call).
#pragma once

#include "dsm_public_context.h"

#include <string>
#include <vector>

namespace recording_device {

struct Validation {
  uint32_t primitiveClass;
  uint32_t vertexContent;
};

struct ListEntry {
  uint32_t index;
  PcmVertex vertex;
};

struct DrawnPrimitive {
  PcmPrimHeader header; // vertices points into the pipeline; compare the copy below
  std::vector<ListEntry> list;
};

struct Draw {
  uint32_t slot; // 168 + mode front-facing, 178 + mode back-facing
  std::vector<ListEntry> vertices; // the numVertices entries handed over
  std::vector<DrawnPrimitive> primitives;
};

struct Device {
  DsmPublicContext slots{};
  std::vector<std::string> calls; // every procedure slot called, by name
  std::vector<Validation> validations;
  std::vector<Draw> draws;
};

// Fills every slot of device.slots with its recorder and sets the two
// capability words; the recorders write into device while it is active.
void install(Device &device, uint32_t capabilities, uint32_t capabilitiesExtra);
void activate(Device *device);

} // namespace recording_device
