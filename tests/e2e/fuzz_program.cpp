#include "fuzz_program.h"

#include <algorithm>
#include <sstream>

namespace fuzz {
namespace {
// Errors drained after the first a step left, at most.
constexpr int kDrainedErrors = 8;
} // namespace

void Player::answer(std::string label, AnswerKind kind, std::vector<double> values, int channels, int firstChannel) {
  out->answers.push_back({std::move(label), kind, std::move(values), channels, firstChannel, {}, {}});
}

bool Player::departs(Accepted) const { return reference; }

Playback play(const Program &program, const GlTable &gl, bool reference, float shiftX, float shiftY,
              float alphaRefShift) {
  Playback playback;
  Player player{gl, shiftX, shiftY, &playback, reference, alphaRefShift};
  int index = 0, openLists = 0;
  for (const Section &section : program.sections)
    for (const Step &step : section.steps) {
      if (!section.muted && !step.muted) {
        step.run(player);
        openLists = std::max(0, openLists + step.opensList);
        if (openLists > 0) {
          ++index;
          continue;
        }
        if (GLenum error = gl.glGetError(); error != GL_NO_ERROR) {
          playback.errors.push_back({index, error});
          for (int i = 0; i < kDrainedErrors && gl.glGetError() != GL_NO_ERROR; ++i) {
          }
        }
      }
      ++index;
    }
  return playback;
}

std::string listing(const Program &program) {
  std::ostringstream out;
  int index = 0;
  for (const Section &section : program.sections) {
    bool named = false;
    for (const Step &step : section.steps) {
      if (!section.muted && !step.muted) {
        if (!named) out << "  // " << section.name << "\n";
        named = true;
        out << "  /* " << index << " */ " << step.text << "\n";
      }
      ++index;
    }
  }
  return out.str();
}

std::vector<int> sectionStarts(const Program &program) {
  std::vector<int> starts;
  int index = 0;
  for (const Section &section : program.sections) {
    starts.push_back(index);
    index += int(section.steps.size());
  }
  return starts;
}

} // namespace fuzz
