/*
 * Runs the demo's properties sheet step and reports it. One function points the registry code at a
 * copy of its file. Another checks the options, then plays the configuration's commands and after
 * them the gamma's, and leaves each step's outcome in a DemoSheetResult. The printing code reads
 * only that result and the options, so it can describe a run that stopped partway, telling steps
 * played from steps not reached.
 */
#include "demo_sheet.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "display_modes.h"
#include "registry/registry.h"
#include "sheet_configs.h"

bool demo_useRegistryCopy(const std::string &copy, std::string *error) {
  const std::string from = reg_file();
  std::error_code failed;
  // An earlier copy is replaced. The error_code overload reports failure through `failed` instead
  // of throwing. The switch below happens only after a good copy, so a failed one leaves the
  // current registry file in use.
  std::filesystem::copy_file(from, copy, std::filesystem::copy_options::overwrite_existing, failed);
  if (failed) {
    *error = "cannot copy the registry " + from + " to " + copy + ": " + failed.message();
    return false;
  }
  if (!reg_setFile(copy.c_str())) {
    *error = "cannot read the registry copy " + copy;
    return false;
  }
  return true;
}

bool demo_applySheet(const DemoOptions &options, DemoSheetResult *result, std::string *error) {
  // Set before the checks, so that a run failing below is not printed as one with --no-sheet.
  result->applied = true;
  if (!sheet_parseGamma(options.gamma, result->gammaPositions)) {
    *error = "the gamma \"" + options.gamma + "\" is not G or R,G,B from 1.00 to 5.00";
    return false;
  }
  *error = sheet_unknownConfig(options.config);
  // Both options are checked before anything is played, so a bad gamma or configuration name stops
  // here with neither step played.
  if (!error->empty()) return false;
  std::vector<SheetCommand> config, gamma;
  sheet_applyConfigCommands(options.config, config);
  result->config.played = true;
  // The note stays false while the configuration plays and turns true only on success; a later
  // gamma failure does not take it back.
  demo_noteSheetApplied(false);
  result->config.ok = sheet_play(config, nullptr, &result->config.report);
  demo_noteSheetApplied(result->config.ok);
  if (!result->config.ok) {
    *error = "the properties sheet could not apply the configuration \"" + options.config + "\"" +
             (result->config.report.failure.empty() ? "" : ": " + result->config.report.failure);
    return false;
  }
  sheet_gammaCommands(result->gammaPositions, gamma);
  result->gamma.played = true;
  result->gamma.ok = sheet_play(gamma, nullptr, &result->gamma.report);
  if (!result->gamma.ok)
    *error = "the properties sheet could not apply the gamma " + options.gamma +
             (result->gamma.report.failure.empty() ? "" : ": " + result->gamma.report.failure);
  return result->gamma.ok;
}

size_t demo_valuesWritten(const SheetReport &report) {
  size_t written = 0;
  for (const std::string &line : report.registryChanges) written += line.find("] + ") != std::string::npos;
  return written;
}

namespace {

// "NAME xN -> R" for each escape, in the order first sent.
std::string escapeList(const SheetReport &report) {
  std::vector<std::string> order;
  std::map<std::string, std::pair<size_t, std::string>> seen;
  for (const SheetEscape &e : report.escapes) {
    // The first lookup creates a zero count, which marks the name as new. `order` is kept because
    // the map sorts by name: B, A, B, all answering 1, gives "B x2 -> 1, A x1 -> 1".
    auto &[count, answers] = seen[e.name];
    if (count++ == 0) order.push_back(e.name);
    const std::string answer = std::to_string(e.result);
    if (answers.find(answer) == std::string::npos) answers += (answers.empty() ? "" : "/") + answer;
  }
  std::string text;
  for (const std::string &name : order)
    text += (text.empty() ? "" : ", ") + name + " x" + std::to_string(seen[name].first) + " -> " + seen[name].second;
  return text.empty() ? "none" : text;
}

// "sheet: <what> applied on <page>: ..." for a step played, "sheet: <what>
// not applied on <page>" for one the sheet never reached.
void printStep(FILE *out, const std::string &what, const char *page, const DemoSheetStep &step) {
  if (!step.played) {
    std::fprintf(out, "sheet: %s not applied on %s\n", what.c_str(), page);
    return;
  }
  std::fprintf(out, "sheet: %s applied on %s%s: %zu registry values written; escapes sent: %s\n", what.c_str(), page,
               step.ok ? "" : " (FAILED)", demo_valuesWritten(step.report), escapeList(step.report).c_str());
  for (const std::string &line : step.report.registryChanges)
    if (line.find("] + ") != std::string::npos) std::fprintf(out, "  %s\n", line.c_str());
}

} // namespace

void demo_printSheet(FILE *out, const DemoSheetResult &result, const DemoOptions &options) {
  if (!result.applied) {
    std::fprintf(out, "sheet: not applied (--no-sheet)\n");
    return;
  }
  printStep(out, "configuration \"" + options.config + "\"", "the Options page", result.config);
  const int *g = result.gammaPositions;
  char gamma[96];
  // Positions are hundredths of a gamma: 145 prints as 1.45.
  std::snprintf(gamma, sizeof gamma, "gamma %.2f, %.2f, %.2f (red, green, blue)", g[0] / 100.0, g[1] / 100.0,
                g[2] / 100.0);
  printStep(out, gamma, "the Gamma Correction page", result.gamma);
}
