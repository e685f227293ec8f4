// How long a quiet process waits beside a busy one: a hog process keeps the
// board busy from one or two threads (reading its 150 x 300 window, clearing
// it, or submitting triangles), and the victim process, beside it, times its
// no-op escapes and one-frame draws (clear, a quad, SwapBuffers, glFinish).
// Prints the median, 99th percentile and worst waits of each, the worst
// also counted in the hog's calls that ended meanwhile, set beside the
// victim alone. The hog's call is its median.
//
//   bench_fair_share [--pipeline] [--bits 8|32] [--seconds S]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board_option.h"
#include "drv_board.h"
#include "engine/boot.h"
#include "hog_beside_victim.h"
#include "support/temp_registry.h"
#include "workstation.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: bench_fair_share [--pipeline] [--bits 8|32] [--seconds S]\n");
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  bool pipeline = false;
  int bits = 32;
  double seconds = 2.0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pipeline") == 0)
      pipeline = true;
    else if (std::strcmp(argv[i], "--bits") == 0 && i + 1 < argc)
      bits = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else
      return usage();
  }
  if ((bits != 8 && bits != 32) || !(seconds > 0))
    return usage();
  lark_test::TempRegistry registry;
  if (bits == 8 && !setBoardOption("DefaultSettings.BitsPerPel", 8)) {
    std::fprintf(stderr, "bench_fair_share: cannot write the board option\n");
    return 1;
  }
  workstation_forcePipeline(pipeline);
  if (!eng_boot(nullptr)) {
    std::fprintf(stderr, "bench_fair_share: the kernel side did not boot\n");
    return 1;
  }
  const DrvPdev *pdev = reinterpret_cast<const DrvPdev *>(eng_device()->dhpdev);
  if (Board *board = board_fromAddress(pdev->boardRecord->block.registerWindow, 4)) {
    // Keep the board's records small over many thousands of calls.
    board_setLogReads(board, false);
    board_setLogLimit(board, 1024);
    board_setVertexLimit(board, 1024);
  }
  using hog_victim::HogWork;
  struct Row {
    HogWork work;
    int threads;
  };
  const Row rows[] = {{HogWork::NONE, 0},  {HogWork::READ, 1},   {HogWork::READ, 2},  {HogWork::CLEAR, 1},
                      {HogWork::CLEAR, 2}, {HogWork::SUBMIT, 1}, {HogWork::SUBMIT, 2}};
  std::printf("%s, %d bits, %.1f s a row\n\n", pipeline ? "pipeline" : "device-direct", bits, seconds);
  std::printf("| hog | threads | hog call ms | no-ops | no-op median us, 99%% / worst ms | worst no-op in hog calls "
              "| frames | frame median, 99%% / worst ms | worst frame in hog calls |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  DWORD pid = 901;
  for (const Row &row : rows) {
    hog_victim::Setup setup;
    setup.work = row.work;
    setup.hogThreads = row.threads;
    setup.seconds = seconds;
    setup.hogPid = pid++;
    setup.victimPid = pid++;
    hog_victim::Figures f;
    std::string error;
    if (!hog_victim::run(setup, &f, &error)) {
      std::fprintf(stderr, "bench_fair_share: %s\n", error.c_str());
      eng_shutdown();
      return 1;
    }
    std::printf("| %s | %d | %.2f | %zu | %.1f us, %.1f / %.1f | %llu | %zu | %.2f, %.1f / %.1f | %llu |\n",
                hog_victim::hogWorkName(row.work), row.threads, f.hogCall.medianMs(), f.noOp.count(),
                1000 * f.noOp.medianMs(), f.noOp.percentileMs(0.99), f.noOp.worstMs(),
                static_cast<unsigned long long>(f.noOp.worstHogCalls()), f.frame.count(), f.frame.medianMs(),
                f.frame.percentileMs(0.99), f.frame.worstMs(), static_cast<unsigned long long>(f.frame.worstHogCalls()));
    std::fflush(stdout);
  }
  eng_shutdown();
  return 0;
}
