// Kernel rendering contexts: creation with a hardware context id and, where
// the board service gives them, a pair of command buffers mapped into the
// client; deletion through the driver object's clean-up (also at the end of
// the owning process); the lock of a context by its handle; the attachment
// of a window; and the client's private context secured for one command.
#include "kdsm_objects.h"

namespace {

KdsmContext *g_contexts = nullptr;

const DrvBoardService &service() { return kdsmModule()->service; }

void unlink(KdsmContext *context) {
  for (KdsmContext **at = &g_contexts; *at; at = &(*at)->next)
    if (*at == context) {
      *at = context->next;
      return;
    }
}

// Gives back whatever buffers the context holds.
void freeCommandBuffers(KdsmContext *context) {
  const DrvServiceObject *object = context->board->block.modulePrivate->service.serviceObject;
  for (DrvDmaBuffer *&buffer : context->commandBuffers) {
    if (!buffer)
      continue;
    if (object) {
      object->unmapBuffer(object->handle, buffer);
      object->freeBuffer(object->handle, buffer);
    }
    buffer = nullptr;
  }
}

// One buffer of kind 2 mapped for the client, or null with nothing kept.
DrvDmaBuffer *clientBuffer() {
  const DrvServiceObject *object = service().serviceObject;
  DrvDmaBuffer *buffer = nullptr;
  if (!object || object->allocateBuffer(object->handle, 2, 0, &buffer) != 0 || !buffer)
    return nullptr;
  if (object->mapBufferForClient(object->handle, buffer) != 0 || !buffer->clientAddress) {
    object->freeBuffer(object->handle, buffer);
    return nullptr;
  }
  return buffer;
}

BOOL contextDeleted(DRIVEROBJ *object) {
  KdsmContext *context = static_cast<KdsmContext *>(object->pvObj);
  if (!context)
    return TRUE;
  DrvModulePrivate *module = context->board->block.modulePrivate;
  if (module->currentContextObj == object)
    module->currentContextObj = nullptr;
  const DrvBoardService &slots = module->service;
  if (slots.freeContextId)
    slots.freeContextId(slots.idCookie, context->hwContextId);
  freeCommandBuffers(context);
  if (module->kernelContextCount)
    --module->kernelContextCount;
  unlink(context);
  EngFreeMem(context);
  return TRUE;
}

} // namespace

KdsmContext *vtKdsm_contextList() { return g_contexts; }

static uint64_t g_bindCount = 0;
void vtKdsm_noteBound(KdsmContext *context) { context->lastBound = ++g_bindCount; }

bool vtKdsm_callerOwnsContext(uint32_t handle) {
  KdsmContext *context = vtKdsm_lockContext(handle);
  vtKdsm_unlockContext(context);
  return context != nullptr;
}

bool vtKdsm_contextFitsMode(uint32_t handle) {
  KdsmContext *context = vtKdsm_lockContext(handle);
  const bool fits = !context || context->formatTable == vtKdsm_formatTable();
  vtKdsm_unlockContext(context);
  return fits;
}

uint32_t vtKdsm_callerLastBoundContext() {
  const ULONG process = EngGetCurrentProcessId();
  const KdsmContext *last = nullptr;
  for (const KdsmContext *context = g_contexts; context; context = context->next)
    if (context->process == process && context->board == g_kdsmBoard && (!last || context->lastBound > last->lastBound))
      last = context;
  return last ? uint32_t(reinterpret_cast<uintptr_t>(last->handle)) : 0;
}

// The engine device of the escape being answered: driver objects belong
// to it.
static HDEV g_escapeDevice = nullptr;
void vtKdsm_setEscapeDevice(HDEV device) { g_escapeDevice = device; }

uint32_t vtKdsm_createContext(const OglCmdCreateContext &record, uint32_t *handle) {
  auto *context = static_cast<KdsmContext *>(EngAllocMem(FL_ZERO_MEMORY, sizeof(KdsmContext), DRV_POOL_TAG));
  if (!context)
    return uint32_t(-1);
  context->dsmPrivate = record.dsmPrivateContext;
  context->diPublic = record.diPublicContext;
  context->oglContext = record.oglContext;
  context->scissorWidth = 1600;
  context->scissorHeight = 1200;
  context->board = g_kdsmBoard;
  context->copyToBoardBuffer = 1;
  context->process = EngGetCurrentProcessId();
  context->formatTable = vtKdsm_formatTable();

  const DrvBoardService &slots = service();
  uint32_t type = DRV_CONTEXT_TYPE_OPENGL, id = 0;
  if (!slots.allocateContextId || slots.allocateContextId(slots.idCookie, &type, &id) != 0 || id == 0) {
    EngFreeMem(context);
    return uint32_t(-2);
  }
  context->hwContextId = id;
  HDRVOBJ object = EngCreateDriverObj(context, contextDeleted, g_escapeDevice);
  if (!object) {
    slots.freeContextId(slots.idCookie, id);
    EngFreeMem(context);
    return uint32_t(-2);
  }
  context->handle = object;
  context->next = g_contexts;
  g_contexts = context;
  vtKdsm_noteBound(context);
  ++kdsmModule()->kernelContextCount;
  *handle = uint32_t(reinterpret_cast<uintptr_t>(object));

  // The pair of client-mapped command buffers; without both, every
  // submission is copied.
  context->commandBuffers[0] = clientBuffer();
  if (context->commandBuffers[0]) {
    context->commandBuffers[1] = clientBuffer();
    if (context->commandBuffers[1])
      context->copyToBoardBuffer = 0;
    else
      freeCommandBuffers(context);
  }

  // The three base words: tokens of the kernel's own addresses, which the
  // kernel never reads back from the client.
  const DrvModulePrivate *module = kdsmModule();
  void *const client = reinterpret_cast<void *>(context->dsmPrivate);
  if (HANDLE secured = EngSecureMemAccess(client, sizeof(DsmPrivateContext), ENG_SECURE_WRITE)) {
    const uintptr_t words[3] = {reinterpret_cast<uintptr_t>(module->auxWindowBase),
                                reinterpret_cast<uintptr_t>(module->registerBase),
                                reinterpret_cast<uintptr_t>(module->ranges[0].mappedAddress)};
    static_assert(KDSM_FIELD(registerBase) == KDSM_FIELD(auxWindowBase) + sizeof(uintptr_t));
    static_assert(KDSM_FIELD(framebufferBase) == KDSM_FIELD(registerBase) + sizeof(uintptr_t));
    EngSecureWrite(secured, reinterpret_cast<uint8_t *>(client) + KDSM_FIELD(auxWindowBase), words, sizeof words);
    EngUnsecureMem(secured);
  }
  return 1;
}

void vtKdsm_deleteContext(uint32_t handle) {
  if (handle)
    EngDeleteDriverObj(reinterpret_cast<HDRVOBJ>(uintptr_t(handle)), TRUE, FALSE);
}

KdsmContext *vtKdsm_lockContext(uint32_t handle) {
  if (!handle)
    return nullptr;
  const HDRVOBJ object = reinterpret_cast<HDRVOBJ>(uintptr_t(handle));
  DRIVEROBJ *locked = EngLockDriverObj(object);
  if (!locked)
    return nullptr;
  auto *context = static_cast<KdsmContext *>(locked->pvObj);
  // Only the module's own contexts, on the board of the calling device.
  if (!context || locked->pFreeProc != contextDeleted || context->board != g_kdsmBoard) {
    EngUnlockDriverObj(object);
    return nullptr;
  }
  context->object = locked;
  return context;
}

void vtKdsm_unlockContext(KdsmContext *context) {
  if (context)
    EngUnlockDriverObj(context->handle);
}

void vtKdsm_attachWindow(uint32_t handle, WNDOBJ *window) {
  if (KdsmContext *context = vtKdsm_lockContext(handle)) {
    context->window = window;
    vtKdsm_unlockContext(context);
  }
}

bool vtKdsm_secureContext(const KdsmContext *context, KdsmClientContext &client) {
  client.address = context->dsmPrivate;
  client.secured = EngSecureMem(reinterpret_cast<void *>(client.address), sizeof(DsmPrivateContext));
  return client.secured != nullptr;
}

void vtKdsm_releaseContext(KdsmClientContext &client) {
  if (client.secured)
    EngUnsecureMem(client.secured);
  client.secured = nullptr;
}

bool vtKdsm_windowRect(const KdsmContext *context, KdsmRect &rect) {
  if (!context->window)
    return false;
  const RECTL &r = context->window->rclClient;
  rect = KdsmRect{r.left, r.top, r.right, r.bottom};
  return true;
}
