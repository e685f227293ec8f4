// A cut-down program may leave a step with other state than the whole
// program gave it: a read of the bound texture finds another texture bound
// when the section that defined the read's own is muted. Its buffer holds
// the level bound then, so the read stays within it.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz_generator.h"
#include "fuzz_program.h"
#include "reference_gl.h"

namespace fuzz_cut_down_test {
namespace {

using namespace fuzz;

constexpr int kLargeSide = 64;
const char kTexelRead[] = "glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer) (the pack modes";

// The first program of the seeds whose list texture is read back whole.
const Step *texelRead(const Program &program) {
  for (const Section &section : program.sections)
    for (const Step &step : section.steps)
      if (step.text.rfind(kTexelRead, 0) == 0) return &step;
  return nullptr;
}

TEST(FuzzCutDown, TexelReadHoldsTheLevelBoundWhenItsOwnIsMuted) {
  Program whole;
  const Step *read = nullptr;
  for (uint32_t seed = 1; seed < 400 && !read; ++seed) {
    whole = generateProgram(seed, {});
    read = texelRead(whole);
  }
  ASSERT_NE(read, nullptr) << "no program reads its list texture back";
  // The read alone, after a texture larger than any list texture is bound.
  Program cut;
  cut.sections.push_back({"larger texture", {}, false, true});
  cut.sections.back().steps.push_back({"glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, ...)", [](Player &p) {
                                         const std::vector<GLubyte> texels(kLargeSide * kLargeSide * 4, 0x55);
                                         p.gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kLargeSide, kLargeSide, 0,
                                                           GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
                                       }});
  cut.sections.push_back({"list texture change", {*read}, false, false});
  std::string error;
  auto mesa = ReferenceGl::open(kWindowWidth, kWindowHeight, &error);
  ASSERT_NE(mesa, nullptr) << error;
  const Playback playback = play(cut, mesa->table(), true);
  ASSERT_EQ(playback.answers.size(), 1u);
  const std::vector<double> &values = playback.answers[0].values;
  ASSERT_GE(values.size(), size_t(kLargeSide * kLargeSide * 4));
  for (size_t i = 0; i < size_t(kLargeSide * kLargeSide * 4); ++i)
    ASSERT_EQ(values[i], 0x55 / 255.0) << "byte " << i;
}

} // namespace
} // namespace fuzz_cut_down_test
