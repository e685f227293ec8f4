// The client driver's allocator services as the device module sees them
// (DiAllocServices), recording every call: size and lifetime class of each
// block, frees by class, and failures on request.
#pragma once

#include "di_public_context.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace dsm_test {

struct AllocDouble {
  struct Block {
    size_t size;
    int32_t cls;
  };
  std::map<void *, Block> live;
  std::vector<Block> allocations; // every allocation, in order
  std::vector<std::pair<void *, int32_t>> frees; // block, class given
  std::vector<uint32_t> errors;   // codes given to setError
  int failFrom = -1;              // allocations from this index on fail (-1: none)

  // The live block holding address, or null.
  const Block *holding(const void *address, void **start = nullptr) const;
};

AllocDouble &allocations();
// A fresh record; the services below act on it.
void resetAllocations();
// Frees every live block.
void releaseAllocations();
DiAllocServices allocServices();

} // namespace dsm_test
