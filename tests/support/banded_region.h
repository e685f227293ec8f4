// Checks that a list of rectangles (RECT or RECTL) is a region in y-x bands
// as the window system and the engine hand them out: rectangles of one band
// share their top and bottom and come left to right, apart from each other;
// bands come top to bottom without overlapping; two bands that touch differ
// in their spans (else they would be one band).
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace lark_test {

template <typename Rect> std::string describeRect(const Rect &r) {
  std::ostringstream os;
  os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
  return os.str();
}

// The first way rects fail to be a banded region; "" when they are one.
template <typename Rect> std::string bandingFault(const std::vector<Rect> &rects) {
  using Spans = std::vector<std::pair<long, long>>;
  Spans previous;
  long previousTop = 0, previousBottom = 0;
  bool first = true;
  for (size_t i = 0; i < rects.size();) {
    const Rect &head = rects[i];
    Spans spans;
    size_t end = i;
    for (; end < rects.size() && rects[end].top == head.top; ++end) {
      const Rect &r = rects[end];
      if (r.left >= r.right || r.top >= r.bottom)
        return "empty rectangle " + describeRect(r);
      if (r.bottom != head.bottom)
        return describeRect(r) + " is not as tall as its band's first " + describeRect(head);
      if (!spans.empty() && r.left <= spans.back().second)
        return describeRect(r) + " touches, overlaps or precedes the one before it in its band";
      spans.push_back({r.left, r.right});
    }
    if (!first && head.top < previousBottom)
      return "band at " + std::to_string(head.top) + " overlaps or precedes the band at " +
             std::to_string(previousTop);
    if (!first && head.top == previousBottom && spans == previous)
      return "bands at " + std::to_string(previousTop) + " and " + std::to_string(head.top) + " are not merged";
    previous = std::move(spans);
    previousTop = head.top;
    previousBottom = head.bottom;
    first = false;
    i = end;
  }
  return "";
}

} // namespace lark_test
