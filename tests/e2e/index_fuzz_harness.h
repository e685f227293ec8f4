// The harness of the generated colour-index comparisons: the stack booted
// on the 8-bit desktop with or without the texture chip (again only when a
// configuration needs the other), a window open, each program played on a
// new context of it in device-direct and pipeline mode, with and without
// the texture chip, and every configuration compared with the first away
// from the edge masks of both; a differing seed reported with its replay
// command and the program cut down to the steps the difference needs. The
// comparisons say what window and context their programs draw in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "index_fuzz_compare.h"

namespace fuzz {

struct IndexFuzzConfig {
  bool pipeline;
  bool textureChip;
};
// The first is the one every other is compared with.
inline constexpr IndexFuzzConfig kIndexFuzzConfigs[] = {{false, true}, {true, true}, {false, false}, {true, false}};
inline constexpr int kIndexFuzzConfigCount = int(sizeof kIndexFuzzConfigs / sizeof kIndexFuzzConfigs[0]);

class IndexFuzzStack : public E2eStack {
protected:
  // The board of the 8-bit desktop, with the texture chip or without.
  void prepareRegistry() override;
  void SetUp() override { boot(true); }
  void TearDown() override { shutDown(); }

  // The window the programs draw on, opened on a booted stack (target_ set
  // to the buffers it has).
  virtual void openWindow() = 0;
  // A new context of the window for one play.
  virtual HGLRC makeContext() = 0;
  virtual Program generate(uint32_t seed) = 0;
  // What the failure report names before the configurations ("" or
  // "overlay, ").
  virtual std::string playedOn() const { return ""; }

  // Every configuration's plays of seeds first .. first + seeds - 1, a
  // chunk at a time, one texture-chip setting at a time so the stack boots
  // twice a chunk, and each configuration compared with the first; the
  // first differing configuration of a seed reported. maskFirst(seed): the
  // first configuration's shifted plays are made before the comparison, so
  // the second configuration's comparison counts in coverage (when given).
  // seen(plays) sees a seed's plays, the configurations' in order.
  void compareSeeds(unsigned seeds, unsigned first, const std::function<bool(uint32_t)> &maskFirst,
                    Coverage *coverage = nullptr,
                    const std::function<void(const std::vector<IndexPlays> &)> &seen = {});

  GlWindow window_;
  Target target_;

private:
  // The stack booted with or without the texture chip and the window open.
  void boot(bool textureChip);
  void shutDown();
  // The program played on a new context of the window in configuration c,
  // moved by shift.
  Frame frameIn(const Program &program, int c, Shift shift = {0, 0});
  void addShiftedPlays(const Program &program, int c, IndexPlays *plays);
  // Configuration c against the first: unmasked first (masked by the
  // first's shifted plays where they are made), and when that differs,
  // away from the masks of both.
  std::vector<std::string> differences(const Program &program, int c, IndexPlays *base, IndexPlays *other,
                                       Coverage *coverage = nullptr);
  std::vector<std::string> freshDifferences(const Program &program, int c);
  void report(uint32_t seed, int c, const std::vector<std::string> &found);

  bool textureChip_ = true, booted_ = false;
};

} // namespace fuzz
