// Prints one hash a generator configuration of the programs a range of seeds
// gives: each program's listing, its sections' and steps' flags and its
// traits. Two builds that print the same hashes generate programs of the
// same text, byte for byte, for those seeds (the data of an image step is
// drawn from the same numbers as the text after it); a change that moves
// the generators' code about shows it keeps the seed-to-program contract by
// leaving them alone.
// Usage: e2e_fuzz_program_hashes [SEEDS [FIRST]] (defaults 5000 and 1).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_generator.h"
#include "index_fuzz_generator.h"
#include "index_fuzz_overlay.h"

namespace {

using namespace fuzz;

// FNV-1a, 64 bits.
struct Hash {
  uint64_t value = 14695981039346656037ull;
  void add(const std::string &text) {
    for (unsigned char c : text) {
      value ^= c;
      value *= 1099511628211ull;
    }
    add(uint8_t(0));
  }
  void add(uint64_t n) {
    for (int i = 0; i < 8; ++i) {
      value ^= (n >> (8 * i)) & 0xFF;
      value *= 1099511628211ull;
    }
  }
  void addFloat(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(f));
    add(std::string(text));
  }
};

void addProgram(Hash *hash, const Program &program) {
  hash->add(uint64_t(program.seed));
  hash->add(listing(program));
  for (const Section &section : program.sections) {
    hash->add(section.name);
    hash->add(uint64_t(section.essential) | uint64_t(section.muted) << 1 | uint64_t(section.steps.size()) << 8);
    for (const Step &step : section.steps)
      hash->add(uint64_t(step.guard) | uint64_t(step.muted) << 1 | uint64_t(int64_t(step.opensList) + 2) << 8);
  }
  const Traits &t = program.traits;
  hash->add(uint64_t(t.width) | uint64_t(t.height) << 16 | uint64_t(t.computedColour) << 32 |
            uint64_t(t.accumulates) << 33 | uint64_t(t.alphaFunc) << 34 | uint64_t(t.magnifiedDestination) << 35 |
            uint64_t(t.linesOrPoints) << 36);
  hash->add(uint64_t(t.offsetSteps));
  hash->addFloat(t.returnGain);
}

template <class Generate> void print(const char *name, unsigned seeds, unsigned first, Generate generate) {
  Hash hash;
  for (unsigned i = 0; i < seeds; ++i) addProgram(&hash, generate(uint32_t(first + i)));
  std::printf("%-28s seeds %u..%u  %016" PRIx64 "\n", name, first, first + seeds - 1, hash.value);
}

} // namespace

int main(int argc, char **argv) {
  const unsigned seeds = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 5000;
  const unsigned first = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1;
  print("rgba, texture chip", seeds, first, [](uint32_t s) { return generateProgram(s, {}); });
  print("rgba, screen-linear textured", seeds, first,
        [](uint32_t s) { return generateProgram(s, {.screenLinearTextured = true}); });
  print("colour index", seeds, first, [](uint32_t s) { return generateIndexProgram(s); });
  print("overlay colour index", seeds, first, [](uint32_t s) { return generateOverlayIndexProgram(s); });
  return 0;
}
