// The board service: context ids and ownership, DMA buffers, and transfers
// through the board model's DMA engine. One service per board block.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "board/board.h"
#include "boardsvc/boardsvc.h"
#include "drv_board.h"
#include "engine/eng.h"

namespace {

struct Buffer {
  DrvDmaBuffer record; // first: the callers hold its address
  int fd;
  bool busy;           // a transfer waits for a stalled board
};

// A transfer the stalled board has not run yet.
struct Pending {
  enum Kind { STREAM, READ, IMAGE } kind;
  DrvSubmitDmaRequest submit;
  DrvReadDmaRequest read;
  DrvImageDmaRequest image;
};

struct Service {
  DrvServiceObject object; // first: object.handle points back here
  DrvBoardBlock *block;
  Board *board;
  uint32_t owner;
  bool idUsed[BOARDSVC_MAX_CONTEXT_IDS + 1];
  std::vector<Buffer *> buffers;
  std::vector<Pending> pending;
  std::recursive_mutex lock;
};

std::mutex servicesLock;
std::vector<Service *> &services = *new std::vector<Service *>;
// Services let go of: kept (without buffers) because a board record may
// still hold their owner word and object; every operation refuses them.
// Both lists live as long as the process, past static destructors.
std::vector<Service *> &retired = *new std::vector<Service *>;
bool destroyHookAdded = false;
std::atomic<uint32_t> liveBuffers{0};
std::atomic<uint32_t> waitLimit{100000};

Service *fromHandle(void *handle) {
  std::lock_guard<std::mutex> guard(servicesLock);
  for (Service *s : services)
    if (s == handle) return s;
  return nullptr;
}

// The buffer behind a record the service handed out, or null.
Buffer *ownBuffer(Service *s, const DrvDmaBuffer *record) {
  for (Buffer *b : s->buffers)
    if (&b->record == record) return b;
  return nullptr;
}

Buffer *newBuffer(Service *s, uint32_t bytes) {
  int fd = memfd_create("vtutils-dma", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void *kernel = MAP_FAILED;
  if (ftruncate(fd, bytes) == 0) kernel = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (kernel == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  Buffer *b = new Buffer{{static_cast<uint8_t *>(kernel), nullptr, bytes}, fd, false};
  board_addKernelRange(s->board, kernel, bytes);
  s->buffers.push_back(b);
  liveBuffers++;
  return b;
}

void unmapClient(Buffer *b) {
  // The engine keeps the client's range its own dead memory: a client still
  // writing there reaches nothing of another process.
  if (b->record.clientAddress) EngUnmapClientPages(b->record.clientAddress);
  b->record.clientAddress = nullptr;
}

void deleteBuffer(Service *s, Buffer *b) {
  unmapClient(b);
  board_removeKernelRange(s->board, b->record.kernelAddress);
  munmap(b->record.kernelAddress, b->record.byteSize);
  close(b->fd);
  s->buffers.erase(std::find(s->buffers.begin(), s->buffers.end(), b));
  delete b;
  liveBuffers--;
}

bool inside(const Buffer *b, uint64_t bytes) { return bytes <= b->record.byteSize; }

// Runs a transfer now, or keeps it (marking its buffers busy) while the board
// is stalled. Answers whether it ran.
bool run(Service *s, const Pending &p) {
  if (board_stalled(s->board)) return false;
  switch (p.kind) {
  case Pending::STREAM:
    board_runStream(s->board, reinterpret_cast<const uint32_t *>(p.submit.buffer->kernelAddress), p.submit.byteCount / 4);
    break;
  case Pending::READ:
    board_runReadDma(s->board, reinterpret_cast<const uint32_t *>(p.read.commands->kernelAddress),
                     p.read.commandBytes / 4, p.read.image->kernelAddress, p.read.byteCount);
    break;
  case Pending::IMAGE:
    board_runImageDma(s->board, p.image.buffer->kernelAddress, p.image.x, p.image.y, p.image.rowBytes, p.image.rows,
                      p.image.sourcePitch, p.image.kind);
    break;
  }
  return true;
}

void markBusy(Service *s, const Pending &p, bool busy) {
  const DrvDmaBuffer *records[2] = {nullptr, nullptr};
  if (p.kind == Pending::STREAM) records[0] = p.submit.buffer;
  if (p.kind == Pending::READ) records[0] = p.read.image, records[1] = p.read.commands;
  if (p.kind == Pending::IMAGE) records[0] = p.image.buffer;
  for (const DrvDmaBuffer *r : records)
    if (Buffer *b = r ? ownBuffer(s, r) : nullptr) b->busy = busy;
}

int32_t start(Service *s, const Pending &p) {
  // Transfers keep their order: behind waiting ones, wait too.
  if (s->pending.empty() && run(s, p)) return 0;
  s->pending.push_back(p);
  markBusy(s, p, true);
  return 0;
}

// Runs what waits once the board answers again; true when nothing waits.
bool drain(Service *s) {
  while (!s->pending.empty()) {
    if (!run(s, s->pending.front())) return false;
    markBusy(s, s->pending.front(), false);
    s->pending.erase(s->pending.begin());
  }
  return true;
}

// Bounded wait for the board to answer (not stalled) and run what waits.
bool waitForBoard(Service *s) {
  for (uint32_t i = 0, n = waitLimit.load(); i < n; i++)
    if (!board_stalled(s->board) && drain(s)) return true;
  return false;
}

// --- the service object's operations ---------------------------------------

int32_t allocateBuffer(void *handle, uint32_t kind, uint32_t zero, DrvDmaBuffer **record) {
  Service *s = fromHandle(handle);
  if (!s || !record) return -1;
  std::lock_guard<std::recursive_mutex> guard(s->lock);
  Buffer *b = newBuffer(s, kind == 2 ? BOARDSVC_COMMAND_BUFFER_BYTES : BOARDSVC_IMAGE_BUFFER_BYTES);
  if (!b) return -1;
  *record = &b->record;
  return 0;
}

void freeBuffer(void *handle, DrvDmaBuffer *record) {
  Service *s = fromHandle(handle);
  if (!s) return;
  std::lock_guard<std::recursive_mutex> guard(s->lock);
  Buffer *b = ownBuffer(s, record);
  if (!b) return;
  for (int i = 0; i < 4; i++)
    if (s->block->modulePrivate->service.dmaBuffers[i] == record) return; // the four stay until shutdown
  waitForBoard(s);
  deleteBuffer(s, b);
}

int32_t mapBufferForClient(void *handle, DrvDmaBuffer *record) {
  Service *s = fromHandle(handle);
  if (!s) return -1;
  std::lock_guard<std::recursive_mutex> guard(s->lock);
  Buffer *b = ownBuffer(s, record);
  if (!b) return -1;
  if (b->record.clientAddress) return 0;
  void *client = EngMapClientPages(b->fd, b->record.byteSize);
  if (!client) return -1;
  b->record.clientAddress = static_cast<uint8_t *>(client);
  return 0;
}

void unmapBuffer(void *handle, DrvDmaBuffer *record) {
  Service *s = fromHandle(handle);
  if (!s) return;
  std::lock_guard<std::recursive_mutex> guard(s->lock);
  if (Buffer *b = ownBuffer(s, record)) unmapClient(b);
}

int32_t startReadDma(void *handle, const DrvReadDmaRequest *request) {
  Service *s = fromHandle(handle);
  if (!s || !request) return -1;
  std::lock_guard<std::recursive_mutex> guard(s->lock);
  Buffer *image = ownBuffer(s, request->image), *commands = ownBuffer(s, request->commands);
  if (!image || !commands || !inside(image, request->byteCount) || !inside(commands, request->commandBytes) ||
      request->commandBytes % 4 != 0)
    return -1;
  Pending p{};
  p.kind = Pending::READ;
  p.read = *request;
  return start(s, p);
}

int32_t submitDma(void *handle, const DrvSubmitDmaRequest *request) {
  Service *s = fromHandle(handle);
  if (!s || !request) return -1;
  std::lock_guard<std::recursive_mutex> guard(s->lock);
  Buffer *b = ownBuffer(s, request->buffer);
  if (!b || !inside(b, request->byteCount) || request->byteCount % 4 != 0) return -1;
  Pending p{};
  p.kind = Pending::STREAM;
  p.submit = *request;
  return start(s, p);
}

int32_t waitBufferIdle(void *handle, DrvDmaBuffer *record) {
  Service *s = fromHandle(handle);
  if (!s) return -1;
  std::lock_guard<std::recursive_mutex> guard(s->lock);
  Buffer *b = ownBuffer(s, record);
  if (!b) return -1;
  if (!b->busy) return 0;
  return waitForBoard(s) ? 0 : -1;
}

int32_t startImageDma(void *handle, const DrvImageDmaRequest *request) {
  Service *s = fromHandle(handle);
  if (!s || !request) return -1;
  std::lock_guard<std::recursive_mutex> guard(s->lock);
  Buffer *b = ownBuffer(s, request->buffer);
  if (!b || request->kind > 1) return -1;
  uint64_t span = request->rows ? uint64_t(request->rows - 1) * request->sourcePitch + request->rowBytes : 0;
  if (!inside(b, span)) return -1;
  Pending p{};
  p.kind = Pending::IMAGE;
  p.image = *request;
  return start(s, p);
}

int32_t acquireHardware(void *handle) {
  Service *s = fromHandle(handle);
  if (!s) return -1;
  std::lock_guard<std::recursive_mutex> guard(s->lock);
  return waitForBoard(s) ? 0 : -1;
}

// --- context ids ---------------------------------------------------------------

int32_t allocateContextId(void *cookie, uint32_t *type, uint32_t *id) {
  Service *s = fromHandle(cookie);
  if (!s || !type || !id || (*type != DRV_CONTEXT_TYPE_GDI && *type != DRV_CONTEXT_TYPE_OPENGL)) return -1;
  std::lock_guard<std::recursive_mutex> guard(s->lock);
  for (uint32_t n = 1; n <= BOARDSVC_MAX_CONTEXT_IDS; n++)
    if (!s->idUsed[n]) {
      s->idUsed[n] = true;
      *id = n;
      return 0;
    }
  return -1;
}

void freeContextId(void *cookie, uint32_t id) {
  Service *s = fromHandle(cookie);
  if (!s || id == 0 || id > BOARDSVC_MAX_CONTEXT_IDS) return;
  std::lock_guard<std::recursive_mutex> guard(s->lock);
  s->idUsed[id] = false;
  board_forgetContext(s->board, id); // the next context of this id starts afresh
}

int32_t switchContext(void *cookie, uint32_t id) {
  Service *s = fromHandle(cookie);
  if (!s || id == 0 || id > BOARDSVC_MAX_CONTEXT_IDS) return -1;
  std::lock_guard<std::recursive_mutex> guard(s->lock);
  if (!s->idUsed[id]) return -1;
  // The board finishes what runs before another context takes it.
  if (!waitForBoard(s)) return -1;
  s->owner = id;
  board_setOwner(s->board, id);
  return 0;
}

// Releases the service's buffers and retires it. Its block is not touched:
// the record may be gone already.
void destroy(Service *s) {
  {
    std::lock_guard<std::mutex> guard(servicesLock);
    auto it = std::find(services.begin(), services.end(), s);
    if (it == services.end()) return;
    services.erase(it);
    retired.push_back(s);
  }
  std::lock_guard<std::recursive_mutex> guard(s->lock);
  s->pending.clear();
  while (!s->buffers.empty()) deleteBuffer(s, s->buffers.back());
  board_setOwner(s->board, 0);
}

// A board going away takes its service with it.
void onBoardDestroyed(void *, Board *board) {
  std::vector<Service *> gone;
  {
    std::lock_guard<std::mutex> guard(servicesLock);
    for (Service *s : services)
      if (s->board == board) gone.push_back(s);
  }
  for (Service *s : gone) destroy(s);
}

void shutdown(DrvBoardBlock **blockWord) {
  if (!blockWord || !*blockWord) return;
  Service *found = nullptr;
  {
    std::lock_guard<std::mutex> guard(servicesLock);
    for (Service *s : services)
      if (s->block == *blockWord) found = s;
  }
  if (!found) return;
  DrvBoardService &slots = found->block->modulePrivate->service;
  if (slots.idCookie == found) slots = DrvBoardService{};
  destroy(found);
}

} // namespace

int32_t vtUtils_init(DrvUtilsInitArgs *args, BoardSvcShutdownFn *shutdownOut) {
  if (!args || !args->block || !args->block->modulePrivate || !args->block->registerWindow || !shutdownOut) return -1;
  Board *board = board_fromAddress(args->block->registerWindow, 4);
  if (!board) return -1;
  // One service per board: a new start replaces one left over from a record
  // that was dropped without its shutdown.
  std::vector<Service *> stale;
  {
    std::lock_guard<std::mutex> guard(servicesLock);
    if (!destroyHookAdded) destroyHookAdded = board_addDestroyHook(onBoardDestroyed, nullptr);
    for (Service *s : services)
      if (s->block == args->block || s->board == board) stale.push_back(s);
  }
  for (Service *s : stale) destroy(s);
  Service *s = new Service{};
  s->block = args->block;
  s->board = board;
  s->object.handle = s;
  s->object.allocateBuffer = allocateBuffer;
  s->object.freeBuffer = freeBuffer;
  s->object.mapBufferForClient = mapBufferForClient;
  s->object.unmapBuffer = unmapBuffer;
  s->object.startReadDma = startReadDma;
  s->object.submitDma = submitDma;
  s->object.waitBufferIdle = waitBufferIdle;
  s->object.startImageDma = startImageDma;
  s->object.acquireHardware = acquireHardware;
  {
    std::lock_guard<std::mutex> guard(servicesLock);
    services.push_back(s);
  }
  const uint32_t sizes[4] = {BOARDSVC_IMAGE_BUFFER_BYTES, BOARDSVC_IMAGE_BUFFER_BYTES, BOARDSVC_COMMAND_BUFFER_BYTES,
                             BOARDSVC_COMMAND_BUFFER_BYTES};
  DrvDmaBuffer *buffers[4];
  for (int i = 0; i < 4; i++) {
    Buffer *b = newBuffer(s, sizes[i]);
    if (!b) {
      destroy(s);
      return -1;
    }
    buffers[i] = &b->record;
  }
  DrvBoardService &slots = args->block->modulePrivate->service;
  slots.serviceObject = &s->object;
  slots.ownerId = &s->owner;
  slots.idCookie = s;
  slots.allocateContextId = allocateContextId;
  slots.freeContextId = freeContextId;
  slots.switchContext = switchContext;
  std::copy(buffers, buffers + 4, slots.dmaBuffers);
  *shutdownOut = shutdown;
  return 0;
}

uint32_t vtUtils_liveServices(void) {
  std::lock_guard<std::mutex> guard(servicesLock);
  return uint32_t(services.size());
}

uint32_t vtUtils_liveBuffers(void) { return liveBuffers.load(); }

void vtUtils_setWaitLimit(uint32_t polls) { waitLimit.store(polls ? polls : 1); }
