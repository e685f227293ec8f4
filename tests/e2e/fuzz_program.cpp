/*
 * Plays a generated program of GL steps against one table of GL functions and gathers the answers
 * and errors it leaves in a Playback. Steps carry a running index that counts muted ones too, so
 * playback errors, the listing and the section starts all name the same step by the same number.
 * Cutting down works only by setting the muted flags, which playing and listing skip.
 */
#include "fuzz_program.h"

#include "fuzz_three_three_two.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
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
              float alphaRefShift, bool threeThreeTwo) {
  Playback playback;
  Player player{gl, shiftX, shiftY, &playback, reference, alphaRefShift, threeThreeTwo};
  int index = 0, openLists = 0;
  for (const Section &section : program.sections)
    for (const Step &step : section.steps) {
      if (!section.muted && !step.muted) {
        step.run(player);
        // Clamped at zero, so a step that closes a list whose opening step was muted doesn't make
        // the count negative and hide the next list opened.
        openLists = std::max(0, openLists + step.opensList);
        if (openLists > 0) {
          ++index;
          continue;
        }
        // Errors raised while a list is open are read after the step that closes it, and recorded
        // under that step's index.
        if (GLenum error = gl.glGetError(); error != GL_NO_ERROR) {
          playback.errors.push_back({index, error});
          for (int i = 0; i < kDrainedErrors && gl.glGetError() != GL_NO_ERROR; ++i) {
          }
        }
        if (threeThreeTwo) holdThreeThreeTwo(gl, program.traits.width, program.traits.height);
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

// Greedy, in one pass: each trial keeps the mutes that went before, and a mute stays only if the
// program still differs. Guard steps are never muted alone, but go when their whole section does.
void cutDown(Program *program, const std::function<bool(const Program &)> &differs) {
  for (Section &section : program->sections) {
    if (section.essential) continue;
    section.muted = true;
    if (!differs(*program)) section.muted = false;
  }
  for (Section &section : program->sections) {
    if (section.muted || section.essential) continue;
    for (Step &step : section.steps) {
      if (step.guard) continue;
      step.muted = true;
      if (!differs(*program)) step.muted = false;
    }
  }
}

// The line up to its last colon: "a:b:c" gives "a:b", while a line with one colon or none comes
// back whole.
std::string differenceKey(const std::string &line) {
  const size_t first = line.find(':'), last = line.rfind(':');
  return first == last ? line : line.substr(0, last);
}

// Nine significant digits bring any float back exactly, though not every double.
std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

std::string hex(unsigned v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

// Text that doesn't begin with a number gives 0, not the fallback.
unsigned environmentNumber(const char *name, unsigned fallback) {
  const char *text = std::getenv(name);
  return text && *text ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

std::string selfPath() {
  char path[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string("e2e_program_fuzz_tests");
}

} // namespace fuzz
