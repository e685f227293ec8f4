// The dirty groups the state notifications record and deferred validation
// consumes: the dirtyGroups bits and the "all" kind of each group, which
// make-current sends.
#pragma once

#include <cstdint>

enum : uint32_t {
  DSM_GROUP_WINDOW = 0x1,
  DSM_GROUP_RASTER = 0x4,
  DSM_GROUP_FRAGMENT = 0x8,
  DSM_GROUP_PIXEL = 0x10,
  DSM_GROUP_BUFFER_SELECT = 0x20,
  DSM_GROUP_TEXTURE = 0x40,
};

enum : uint32_t {
  DSM_KIND_RASTER_ALL = 18,
  DSM_KIND_FRAGMENT_ALL = 23,
  DSM_KIND_PIXEL_ALL = 4,
  DSM_KIND_BUFFER_SELECT_ALL = 4,
  DSM_KIND_CLEAR_VALUES_ALL = 5,
};
