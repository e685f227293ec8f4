// Load: several simulated processes, each with its own window and threads
// that drive kernel contexts, submit tagged streams while a mover thread
// shifts the windows (partly and fully off the screen) and a mode change
// holds a second device attached so that the kernel answers busy. Every
// stream must reach the board once, in order per context, under that
// context's hardware id; afterwards every hardware id, window ID, window and
// driver object, DMA buffer and pool byte is back.
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "boardsvc/boardsvc.h"
#include "kctx_fixture.h"
#include "ogl_escape.h"
#include "support/client_window.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kStreams = 24; // per context
#else
constexpr uint32_t kStreams = 80;
#endif
constexpr uint32_t kProcesses = 3;
constexpr uint32_t kThreads = 2;           // per process, one context each
constexpr uint32_t kTagRegister = 0xD21120; // drawing registers the device module writes
constexpr uint32_t kTagWords = 3;          // a packet of three words a stream
constexpr uint32_t kBusyRetryLimit = 1u << 22;

uint32_t tagOf(uint32_t context, uint32_t sequence, uint32_t word) {
  return context << 24 | sequence << 4 | word;
}

struct LoadContext {
  uint32_t pid = 0;
  uint32_t index = 0; // across the test
  uint32_t handle = 0;
  HDC dc = nullptr;
  std::unique_ptr<DsmPrivateContext> client;
  uint32_t *pair[2] = {nullptr, nullptr}; // null on the copy path
};

class KctxLoad : public KctxBoot {
protected:
  void SetUp() override { boot(); }

  // Free hardware context ids: taken one by one until the board service
  // refuses, then given back.
  uint32_t freeContextIds() {
    eng_lock();
    const DrvBoardService &service = module().service;
    std::vector<uint32_t> taken;
    uint32_t type = DRV_CONTEXT_TYPE_OPENGL, id = 0;
    while (service.allocateContextId(service.idCookie, &type, &id) == 0)
      taken.push_back(id);
    for (uint32_t t : taken)
      service.freeContextId(service.idCookie, t);
    eng_unlock();
    return uint32_t(taken.size());
  }
  uint32_t windowIdsInUse() {
    eng_lock();
    uint32_t n = 0;
    for (uint8_t used : module().windowIdInUse)
      n += used;
    eng_unlock();
    return n;
  }
  // The window's answer to an escape, retrying while the kernel is busy.
  int untilNotBusy(const std::function<int()> &send) {
    for (uint32_t attempt = 0; attempt < kBusyRetryLimit; ++attempt) {
      const int result = send();
      if (uint32_t(result) != OGL_ESCAPE_BUSY)
        return result;
      busyAnswers_.fetch_add(1);
      std::this_thread::yield();
    }
    ADD_FAILURE() << "busy without end";
    return 0;
  }
  // A mode change in progress: the new device is attached beside the old.
  void holdSecondDevice(bool hold) {
    eng_lock();
    module().attachCount += hold ? 1 : -1;
    eng_unlock();
  }

  std::atomic<uint32_t> busyAnswers_{0};
};

// Buffer allocation refused, so that a context copies its streams.

TEST_F(KctxLoad, ProcessesThreadsMovesAndBusyAnswersLoseNothing) {
  const SIZE_T pool = eng_poolBytesInUse();
  const ULONG driverObjects = eng_liveObjects(ENG_OBJ_DRIVEROBJ), windowObjects = eng_liveObjects(ENG_OBJ_WNDOBJ);
  const uint32_t buffers = vtUtils_liveBuffers(), ids = freeContextIds(), windowIds = windowIdsInUse();
  const uint32_t gdiOwner = board_owner(board_);

  // Each process: a window (format 1, double-buffered with its own ID) and
  // one context per thread; every second context has no buffer pair.
  std::vector<LoadContext> contexts(kProcesses * kThreads);
  std::vector<HWND> processWindows;
  for (uint32_t p = 0; p < kProcesses; ++p) {
    const uint32_t pid = 100 + p;
    win32_setCurrentProcessId(pid);
    processWindows.push_back(openWindow(40 + 220 * int(p), 40, 200, 150));
    for (uint32_t t = 0; t < kThreads; ++t) {
      LoadContext &c = contexts[p * kThreads + t];
      c.pid = pid;
      c.index = p * kThreads + t;
      c.dc = dcs_.back();
      c.client = newPrivateContext();
      DrvServiceObject *service = module().service.serviceObject;
      auto allocate = service->allocateBuffer;
      if (c.index % 2)
        service->allocateBuffer = noDmaBuffer;
      c.handle = createContext(c.client.get(), c.dc);
      service->allocateBuffer = allocate;
      ASSERT_NE(c.handle, 0u);
      if (c.index % 2 == 0) {
        for (int i = 0; i < 2; ++i) {
          c.pair[i] = pairBuffer(c.handle, i);
          ASSERT_NE(c.pair[i], nullptr);
        }
      }
    }
  }
  win32_setCurrentProcessId(0);
  clearLog();

  // Busy from the start, so that every thread's first answer is busy.
  holdSecondDevice(true);
  std::atomic<bool> running{true};
  std::atomic<uint32_t> threadsDone{0};
  std::vector<std::thread> threads;
  for (LoadContext &c : contexts)
    threads.emplace_back([&, ctx = &c] {
      win32_setCurrentProcessId(ctx->pid);
      uint32_t own[1 + kTagWords];
      for (uint32_t s = 0; s < kStreams; ++s) {
        uint32_t *words = ctx->pair[0] ? ctx->pair[s % 2] : own;
        words[0] = packetHeader(kTagWords, kTagRegister);
        for (uint32_t w = 0; w < kTagWords; ++w)
          words[1 + w] = tagOf(ctx->index, s, w);
        EXPECT_EQ(untilNotBusy([&] { return submit(ctx->handle, words, sizeof own, ctx->dc); }), 1);
      }
      threadsDone.fetch_add(1);
    });

  // The mode change ends once every thread was refused at least once, then
  // comes back now and then while the windows move.
  for (uint32_t spin = 0; busyAnswers_.load() < contexts.size() && spin < 200000; ++spin)
    std::this_thread::yield();
  EXPECT_GE(busyAnswers_.load(), contexts.size());
  holdSecondDevice(false);
  std::thread mover([&] {
    const int xs[] = {-100, 1200, -400, 60, 600};
    for (uint32_t step = 0; running.load(); ++step) {
      HWND w = processWindows[step % processWindows.size()];
      lark_test::moveClientWindow(w, xs[step % 5] + int(step % 7), 40 + int(step % 11) * 20, 200, 150);
      if (step % 8 == 0) {
        holdSecondDevice(true);
        std::this_thread::yield();
        holdSecondDevice(false);
      }
      std::this_thread::yield();
    }
  });
  for (std::thread &t : threads)
    t.join();
  running = false;
  mover.join();
  EXPECT_EQ(threadsDone.load(), contexts.size());

  // What reached the board: the tag packets by context, in order, whole,
  // each under one hardware id that no other context used.
  std::vector<BoardAccess> log(board_logSize(board_));
  log.resize(board_logCopy(board_, 0, log.data(), log.size()));
  ASSERT_EQ(board_logCount(board_), log.size()) << "log cap reached";
  std::vector<std::vector<uint32_t>> seen(contexts.size());
  std::vector<uint32_t> ownerOf(contexts.size(), 0);
  for (size_t i = 0; i < log.size(); ++i) {
    const BoardAccess &a = log[i];
    if (a.kind != BOARD_ACCESS_WRITE || a.address != kTagRegister)
      continue;
    ASSERT_EQ(a.source, BOARD_SOURCE_DMA);
    const uint32_t context = a.value >> 24, sequence = (a.value >> 4) & 0xFFFFF;
    ASSERT_LT(context, contexts.size());
    ASSERT_EQ(a.value & 0xF, 0u) << "a packet starts with its first word";
    ASSERT_LE(i + kTagWords, log.size());
    for (uint32_t w = 1; w < kTagWords; ++w) {
      EXPECT_EQ(log[i + w].address, kTagRegister + 4 * w);
      EXPECT_EQ(log[i + w].value, tagOf(context, sequence, w));
      EXPECT_EQ(log[i + w].owner, a.owner);
    }
    if (ownerOf[context] == 0)
      ownerOf[context] = a.owner;
    EXPECT_EQ(a.owner, ownerOf[context]) << "context " << context << " stream " << sequence;
    seen[context].push_back(sequence);
  }
  for (size_t c = 0; c < contexts.size(); ++c) {
    std::vector<uint32_t> expected(kStreams);
    for (uint32_t s = 0; s < kStreams; ++s)
      expected[s] = s;
    EXPECT_EQ(seen[c], expected) << "context " << c;
    EXPECT_NE(ownerOf[c], 0u);
    EXPECT_NE(ownerOf[c], gdiOwner);
    for (size_t d = 0; d < c; ++d)
      EXPECT_NE(ownerOf[c], ownerOf[d]) << c << " and " << d << " shared a hardware id";
  }

  // Half the processes delete their contexts; all end.
  for (LoadContext &c : contexts) {
    win32_setCurrentProcessId(c.pid);
    if (c.pid % 2) {
      EXPECT_EQ(simple(OGLCMD_DELETE_CONTEXT, c.handle, c.dc), 1);
    }
  }
  win32_setCurrentProcessId(0);
  for (uint32_t p = 0; p < kProcesses; ++p)
    eng_endProcess(100 + p);
  EXPECT_EQ(module().kernelContextCount, 0u);
  EXPECT_EQ(module().windowCount, 0u);
  EXPECT_EQ(freeContextIds(), ids);
  EXPECT_EQ(windowIdsInUse(), windowIds);
  EXPECT_EQ(vtUtils_liveBuffers(), buffers);
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_DRIVEROBJ), driverObjects);
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_WNDOBJ), windowObjects);
  EXPECT_EQ(eng_poolBytesInUse(), pool);
  // The ended processes' handles lock nothing any more.
  win32_setCurrentProcessId(contexts[0].pid);
  const uint32_t stale[] = {packetHeader(1, kTagRegister), 0xDEAD};
  clearLog();
  submit(contexts[0].handle, stale, sizeof stale, contexts[0].dc);
  win32_setCurrentProcessId(0);
  EXPECT_TRUE(dmaValuesAt(kTagRegister).empty());
}

} // namespace
