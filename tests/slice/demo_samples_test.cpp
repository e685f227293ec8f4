// The README's sample summary and the sample images under tools/demo/samples
// against a fresh run of the program with the options the README states.
// Figures that change from run to run with the order the processes take the
// board (times, owner switches, the CPU's register writes, the board writes
// under each process) are compared as "#"; every other figure must match.
// After a change that alters them, a run with LARK_WRITE_SAMPLES=1 writes
// the README's sample lines and both images anew from the fresh run.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "demo_process.h"

namespace {

using namespace demo_process;

const std::string kReadme = LARK_SOURCE_DIR "/README.md";
const std::string kSamples = LARK_SOURCE_DIR "/tools/demo/samples";

bool writeSamples() {
  const char *write = std::getenv("LARK_WRITE_SAMPLES");
  return write && *write && std::string(write) != "0";
}

std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text + " ") {
    if (c == ' ' || c == '\n') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return out;
}

// What the README says of the sample run: the options of its summary
// ("Summary of `scripts/demo OPTIONS`"), the summary block under it
// (indented by four spaces, "..." where lines are left out) and where that
// block lies in the README's lines.
struct ReadmeSample {
  std::vector<std::string> options;
  std::vector<std::string> eightBitOptions; // the 8-bit image's run
  size_t first = 0, end = 0;                // the block's lines
};

bool readSample(const std::vector<std::string> &readme, ReadmeSample *sample, std::string *why) {
  std::string text;
  for (const std::string &line : readme) text += line + "\n";
  std::smatch found;
  if (!std::regex_search(text, found, std::regex("Summary of `scripts/demo ([^`]*)`"))) {
    *why = "no \"Summary of `scripts/demo OPTIONS`\"";
    return false;
  }
  sample->options = words(found[1].str());
  std::smatch eight;
  if (!std::regex_search(text, eight, std::regex("at 8 bits per pixel \\(`([^`]*)`"))) {
    *why = "no \"at 8 bits per pixel (`OPTIONS`\" for the 8-bit image";
    return false;
  }
  // The 8-bit run: the summary's options with those given in its place.
  const std::vector<std::string> changed = words(eight[1].str());
  sample->eightBitOptions = sample->options;
  for (size_t i = 0; i + 1 < changed.size(); i += 2) {
    bool replaced = false;
    for (size_t k = 0; k + 1 < sample->eightBitOptions.size(); ++k)
      if (sample->eightBitOptions[k] == changed[i]) {
        sample->eightBitOptions[k + 1] = changed[i + 1];
        replaced = true;
      }
    if (!replaced) sample->eightBitOptions.insert(sample->eightBitOptions.end(), {changed[i], changed[i + 1]});
  }
  size_t at = 0;
  while (at < readme.size() && readme[at].find("Summary of `scripts/demo") == std::string::npos) ++at;
  while (at < readme.size() && readme[at].rfind("    ", 0) != 0) ++at;
  sample->first = at;
  while (at < readme.size() && (readme[at].rfind("    ", 0) == 0 || readme[at].empty())) ++at;
  while (at > sample->first && readme[at - 1].empty()) --at;
  sample->end = at;
  if (sample->first == sample->end) {
    *why = "no indented summary block under the sample's command";
    return false;
  }
  return true;
}

// Runs of blanks as one, so the columns' widths do not matter.
std::string squeezed(const std::string &line) {
  std::string out;
  for (char c : line)
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The line as it is compared: blanks squeezed and the figures that vary
// from run to run as "#". tableRow: a row of the register-writes table,
// whose CPU column varies.
std::string comparable(const std::string &line, bool tableRow) {
  std::string s = squeezed(line);
  static const std::regex kVarying[] = {
      std::regex("[0-9]+\\.[0-9]+ ms"), std::regex("board-owner switches: [0-9]+"),
      std::regex("owner switches: [0-9]+ to GDI"), std::regex(", [0-9]+ to OpenGL"),
      std::regex("[0-9]+ board writes"),
  };
  for (const std::regex &varying : kVarying) {
    std::string out;
    std::sregex_iterator it(s.begin(), s.end(), varying), none;
    size_t last = 0;
    for (; it != none; ++it) {
      out += s.substr(last, size_t(it->position()) - last) +
             std::regex_replace(it->str(), std::regex("[0-9]+(\\.[0-9]+)?"), "#");
      last = size_t(it->position() + it->length());
    }
    s = out + s.substr(last);
  }
  if (tableRow) s = std::regex_replace(s, std::regex(" [0-9]+ ([0-9]+)$"), " # $1");
  return s;
}

// Every figure as "#": what finds a README line's counterpart.
std::string shape(const std::string &line) { return std::regex_replace(squeezed(line), std::regex("[0-9]+"), "#"); }

// The README block's lines (indent removed) matched to a fresh summary's:
// each line is the next fresh line of its shape, right after the line
// before it unless "..." (or the block's start) leaves lines out between.
// matched[i] is the fresh line of block line i (-1 for "..."); false with
// the block line that has no counterpart.
bool matchLines(const std::vector<std::string> &block, const std::vector<std::string> &fresh,
                std::vector<long> *matched, std::string *why) {
  size_t next = 0;
  bool skipping = true;
  for (const std::string &line : block) {
    if (squeezed(line) == "..." || line.empty()) {
      matched->push_back(-1);
      skipping = squeezed(line) == "..." || skipping;
      continue;
    }
    size_t at = next;
    while (at < fresh.size() && shape(fresh[at]) != shape(line) && skipping) ++at;
    if (at >= fresh.size() || shape(fresh[at]) != shape(line)) {
      *why = "README sample line without a counterpart in the fresh summary: \"" + line +
             "\" (a line whose words changed: write it as a fresh run does, or replace it by \"...\")";
      return false;
    }
    matched->push_back(long(at));
    next = at + 1;
    skipping = false;
  }
  return true;
}

struct Image {
  bool ok = false;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

Image readPng(const std::string &path) {
  Image out;
  const std::string file = lark_test::TempRegistry::readFile(path);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (file.empty() || !png_image_begin_read_from_memory(&image, file.data(), file.size())) return out;
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return out;
  out.ok = true;
  out.width = image.width;
  out.height = image.height;
  return out;
}

// Pixels that differ between the sample and the fresh image (every pixel
// when the sizes differ or either cannot be read).
uint64_t pixelsDiffering(const Image &sample, const Image &fresh) {
  if (!sample.ok || !fresh.ok || sample.width != fresh.width || sample.height != fresh.height)
    return std::max<uint64_t>(1, uint64_t(fresh.width) * fresh.height);
  uint64_t differing = 0;
  for (size_t p = 0; p < sample.rgb.size(); p += 3)
    differing += sample.rgb[p] != fresh.rgb[p] || sample.rgb[p + 1] != fresh.rgb[p + 1] ||
                 sample.rgb[p + 2] != fresh.rgb[p + 2];
  return differing;
}

class DemoSamples : public DemoProgram {};

TEST_F(DemoSamples, TheReadmeSummaryAndTheSampleImagesAreWhatTheProgramMakes) {
  const std::string refresh = "\nAfter a change that alters the samples, LARK_WRITE_SAMPLES=1 "
                              "build/release/bin/slice_program_tests --gtest_filter='DemoSamples.*' writes them anew.";
  std::vector<std::string> readme = splitLines(lark_test::TempRegistry::readFile(kReadme));
  ReadmeSample sample;
  std::string why;
  ASSERT_TRUE(readSample(readme, &sample, &why)) << why;

  std::vector<std::string> args = sample.options;
  args.insert(args.end(), {"--out", dir() + "/sample"});
  const Outcome run32 = run(args);
  ASSERT_EQ(run32.status, 0) << run32.err;
  args = sample.eightBitOptions;
  args.insert(args.end(), {"--out", dir() + "/sample8"});
  const Outcome run8 = run(args);
  ASSERT_EQ(run8.status, 0) << run8.err;

  const std::vector<std::string> fresh = splitLines(run32.out);
  std::vector<std::string> block;
  for (size_t i = sample.first; i < sample.end; ++i) block.push_back(readme[i].size() > 4 ? readme[i].substr(4) : "");
  std::vector<long> matched;
  ASSERT_TRUE(matchLines(block, fresh, &matched, &why)) << why << refresh;

  const struct {
    const char *name, *out;
  } images[] = {{"frame.png", "/sample/frame.png"}, {"frame8.png", "/sample8/frame.png"}};
  if (writeSamples()) {
    for (size_t i = 0; i < block.size(); ++i)
      if (matched[i] >= 0) readme[sample.first + i] = "    " + fresh[size_t(matched[i])];
    std::string text;
    for (const std::string &line : readme) text += line + "\n";
    std::ofstream(kReadme, std::ios::binary) << text;
    for (const auto &image : images)
      std::filesystem::copy_file(dir() + image.out, kSamples + "/" + image.name,
                                 std::filesystem::copy_options::overwrite_existing);
    return;
  }
  bool inTable = false;
  for (size_t i = 0; i < block.size(); ++i) {
    if (block[i].rfind("register writes by group", 0) == 0) inTable = true;
    if (block[i].rfind("escapes by sub-command", 0) == 0) inTable = false;
    if (matched[i] < 0) continue;
    const std::string &now = fresh[size_t(matched[i])];
    EXPECT_EQ(comparable(block[i], inTable), comparable(now, inTable))
        << "the README's sample line drifted from a fresh run:\n  README: " << block[i] << "\n  fresh:  " << now
        << refresh;
  }
  for (const auto &image : images) {
    const Image before = readPng(kSamples + "/" + image.name), now = readPng(dir() + image.out);
    ASSERT_TRUE(now.ok) << image.out;
    EXPECT_EQ(pixelsDiffering(before, now), 0u)
        << "pixels of tools/demo/samples/" << image.name << " differ from a fresh run" << refresh;
  }
}

} // namespace
