/*
 * Loads a HEIDI scene file, checks that its window fits the screen, and prints what became of
 * playing it. Loading and the size check need only the scene, so they can refuse it before
 * anything is played. Printing works from a filled DemoHeidiResult and takes one of two forms,
 * depending on whether the device was made.
 */
#include "demo_heidi.h"

#include <set>

#include "text_file.h"

bool demo_loadHeidiScene(const std::string &path, HeidiScene *scene, std::string *error) {
  std::string text, why;
  if (!text_readRegularFile(path, &text, &why, kHeidiMaxSceneLine)) {
    *error = "cannot read the HEIDI scene " + path + ": " + why;
    return false;
  }
  *scene = HeidiScene{};
  // The parser leaves its own message in error, and the path is put in front of it here, so both
  // failures name the file.
  if (!heidi_parseScene(text, scene, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

std::string demo_heidiWindowProblem(const HeidiScene &scene, uint32_t screenWidth, uint32_t screenHeight) {
  // A window exactly as large as the screen still fits.
  if (uint32_t(scene.width) <= screenWidth && uint32_t(scene.height) <= screenHeight) return "";
  return "window " + std::to_string(scene.width) + " x " + std::to_string(scene.height) + " is larger than the " +
         std::to_string(screenWidth) + " x " + std::to_string(screenHeight) + " screen";
}

namespace {

std::string idList(const std::set<uint32_t> &ids) {
  std::string text;
  // A set iterates in ascending order without duplicates, so ids 7, 3 and 7 print as "3,7".
  for (uint32_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text.empty() ? "none" : text;
}

} // namespace

std::string demo_heidiRefusalReason(const DemoHeidiResult &h) {
  // Pipeline mode explains a refusal only when a scene was played and no device came of it.
  if (!h.played || h.deviceMade || !h.pipeline) return "";
  return "pipeline mode is why: the client driver keeps the depth buffer in software, so the board has no hardware "
         "buffer for HEIDI (not the resolution the plug-in's message box names)";
}

void demo_printHeidi(FILE *out, const DemoHeidiResult &h) {
  if (!h.played) return;
  const RECT &w = h.window;
  if (!h.deviceMade) { // and so no window
    const std::string reason = demo_heidiRefusalReason(h);
    std::fprintf(out, "heidi: process %u: no window; varnhd made no device: %s%s; %s\n", h.pid, h.error.c_str(),
                 reason.empty() ? "" : ("; " + reason).c_str(), h.ended ? "ended" : "running");
    return;
  }
  std::fprintf(out, "heidi: process %u: window %ldx%ld at %ld,%ld; ", h.pid, long(w.right - w.left),
               long(w.bottom - w.top), long(w.left), long(w.top));
  // At the end of the line an error outranks "ended", and "running" appears only when neither
  // holds.
  std::fprintf(out,
               "%d draw actions drawn, %d swaps, %zu fall-backs to the host's standard routines; contexts %llu "
               "created, %llu deleted; %llu command buffers; hardware id %s; %llu board writes and %llu vertices "
               "under it; %s\n",
               h.counts.actions, h.counts.swaps, h.fallbacks, (unsigned long long)h.escapes.contextsCreated,
               (unsigned long long)h.escapes.contextsDeleted, (unsigned long long)h.escapes.submissions,
               idList(h.escapes.hardwareIds).c_str(), (unsigned long long)h.boardWrites,
               (unsigned long long)h.vertices, !h.error.empty() ? h.error.c_str() : h.ended ? "ended" : "running");
}
