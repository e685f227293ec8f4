// Stands in for the drawable-buffer allocator, wrapped at link time
// (--wrap=_Z27vtGlob_allocDrawableBuffersjjP20SumColorBufferRecordP18SumAncillaryRecord):
// records every request and answers 0, or -1 while failing is set.
#pragma once

#include <cstdint>
#include <vector>

namespace buffer_alloc_double {

struct Request {
  uint32_t colorBits;
  uint32_t ancillaryBits;
  bool operator==(const Request &) const = default;
};

const std::vector<Request> &requests();
void reset();
void setFailing(bool failing);

} // namespace buffer_alloc_double
