// The scenes' per-thread report and its summary lines.
#include <algorithm>
#include <string>

#include "demo_scene.h"

DemoSceneReport &demo_sceneReport() {
  thread_local DemoSceneReport report;
  return report;
}

namespace {

std::string pickText(const DemoSceneReport &r) {
  std::string names;
  for (uint32_t name : r.names) names += (names.empty() ? "" : " ") + std::to_string(name);
  char depths[96];
  std::snprintf(depths, sizeof depths, "depth %.6f to %.6f", double(r.minDepth) / 4294967295.0,
                double(r.maxDepth) / 4294967295.0);
  return std::to_string(r.hits) + (r.hits == 1 ? " hit" : " hits") + " at " + std::to_string(r.pickX) + "," +
         std::to_string(r.pickY) + (r.names.empty() ? "; nothing picked" : "; picked names " + names + ", " + depths);
}

} // namespace

void demo_printSceneReports(FILE *out, const std::vector<DemoSceneReport> &reports) {
  uint32_t trips = 0, exact = 0, differing = 0, accumulated = 0;
  size_t tripWindows = 0, pickWindows = 0;
  for (const DemoSceneReport &r : reports) {
    trips += r.roundTrips;
    exact += r.exactRoundTrips;
    differing += r.pixelsDiffering;
    accumulated += r.accumulatedFrames;
    tripWindows += r.roundTrips > 0;
    pickWindows += r.picked;
  }
  // The count says what the word before it says: frames exact when every
  // one was, else the frames that were not; then what "exact" means, and
  // why not when the window's channels are narrower than the image's bytes.
  int colourBits = 8;
  for (const DemoSceneReport &r : reports)
    if (r.roundTrips && r.colourBits) colourBits = std::min(colourBits, r.colourBits);
  const std::string why =
      exact == trips ? "exact: glReadPixels returned every pixel as glDrawPixels drew it"
      : colourBits < 8
          ? "the window keeps " + std::to_string(colourBits) + " bits a channel, so the image's 8 come back rounded"
          : "some pixels glReadPixels returned differ from those glDrawPixels drew";
  if (tripWindows)
    std::fprintf(out, "pixel round trip (glDrawPixels, then glReadPixels): %s in %u of %u frames%s (%s)\n",
                 exact == trips ? "exact" : "NOT exact", exact == trips ? exact : trips - exact, trips,
                 differing ? (", " + std::to_string(differing) + " pixels differing in the last" +
                              (tripWindows > 1 ? " of each window" : ""))
                                 .c_str()
                           : "",
                 why.c_str());
  if (pickWindows) {
    // One line when every window picked alike, else one per window.
    const DemoSceneReport *first = nullptr;
    bool alike = true;
    for (const DemoSceneReport &r : reports) {
      if (!r.picked) continue;
      if (!first) first = &r;
      alike = alike && pickText(r) == pickText(*first);
    }
    if (alike) {
      std::fprintf(out, "selection: %s%s\n", pickText(*first).c_str(), reports.size() > 1 ? " (every window)" : "");
    } else {
      for (size_t i = 0; i < reports.size(); ++i)
        if (reports[i].picked) std::fprintf(out, "selection, window %zu: %s\n", i + 1, pickText(reports[i]).c_str());
    }
  }
  if (accumulated)
    std::fprintf(out, "accumulation buffer: %u frames blended from two passes (glAccum load, accumulate, return)\n",
                 accumulated);
}
