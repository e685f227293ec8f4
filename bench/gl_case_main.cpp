/*
 * Times the chosen drawing cases one after another. The whole command line is parsed before the
 * first bind, so an unknown name returns 2 with nothing timed. Each case then needs its context
 * current before setup issues GL calls, and teardown follows the timing.
 */
#include "gl_case_main.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl_cases.h"

int glCaseMain(int argc, char **argv, bool cullAll, bool (*bind)(bool pipeline),
               const char *(*rowName)(const char *caseName), bool (*discard)(bool on)) {
  // A warmed-up allocator for both sides: large blocks stay in the heap
  // instead of being mapped and unmapped (and faulted in) on every flush.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
  double millis = 300;
  std::vector<const GlCase *> chosen;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--millis") == 0 && i + 1 < argc) {
      // Text that atof cannot read gives 0, and glCaseTime then still times one draw.
      millis = std::atof(argv[++i]);
    } else if (const GlCase *c = glCaseNamed(argv[i])) {
      chosen.push_back(c);
    } else {
      std::fprintf(stderr, "%s: unknown case %s\n", argv[0], argv[i]);
      return 2;
    }
  }
  if (chosen.empty()) {
    uint32_t count = 0;
    const GlCase *all = glCases(&count);
    for (uint32_t i = 0; i < count; ++i)
      if (!rowName || rowName(all[i].name))
        chosen.push_back(&all[i]);
  }
  for (const GlCase *c : chosen) {
    if (!bind(c->pipeline)) {
      std::fprintf(stderr, "%s: no context for %s\n", argv[0], c->name);
      return 1;
    }
    c->setup(cullAll);
    // Called for false too, so one case's discard does not carry into the next.
    if (discard && !discard(c->referenceDiscards)) {
      std::fprintf(stderr, "%s: the rasterizer discard is not available for %s\n", argv[0], c->name);
      return 1;
    }
    const double ns = glCaseTime(*c, millis);
    // A case named explicitly runs even without a row name and prints its own.
    const char *row = rowName ? rowName(c->name) : nullptr;
    std::printf("%s %.3f\n", row ? row : c->name, ns);
    std::fflush(stdout);
    c->teardown();
  }
  return 0;
}
