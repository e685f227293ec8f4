// The OPENGL_CMD handlers of kernel contexts, windows, layer planes, clears
// and the accumulation buffer. The binding class has run before each
// (escape.cpp); these read the kernel's copy of the record.
#include <cstring>

#include "kdsm_objects.h"

namespace {

// Copies sizeof(T) bytes out of the record, so the handler works on a typed local value and needs
// no particular alignment of command.record. T must be the record type of the command being
// handled, since nothing here checks the size.
template <typename T> T recordAs(const KdsmCommand &command) {
  T record;
  std::memcpy(&record, command.record, sizeof record);
  return record;
}

// Gives the value twice, as an OglResultWord at the start of command.output and as the return
// value, so a handler can end with this call.
ULONG answerWord(KdsmCommand &command, ULONG value) {
  const OglResultWord word{value};
  std::memcpy(command.output, &word, sizeof word);
  return value;
}

} // namespace

ULONG vtKdsm_cmdCreateContext(KdsmCommand &command) {
  uint32_t handle = 0;
  const uint32_t result = vtKdsm_createContext(recordAs<OglCmdCreateContext>(command), &handle);
  // Only a result of exactly 1 lets the handle out; after any other result the caller reads 0,
  // whatever createContext left in the variable.
  const OglContextHandleOut out{result == 1 ? handle : 0};
  std::memcpy(command.output, &out, sizeof out);
  return result;
}

ULONG vtKdsm_cmdDeleteContext(KdsmCommand &command) {
  vtKdsm_deleteContext(command.header->contextHandle);
  return 1;
}

ULONG vtKdsm_cmdBound(KdsmCommand &) { return 1; }

// Both scissor commands share one routine; the second argument tells it which record it has, 1 for
// the enable and 0 for the box.
ULONG vtKdsm_cmdScissorEnable(KdsmCommand &command) { return vtKdsm_setScissor(command, 1); }
ULONG vtKdsm_cmdScissorBox(KdsmCommand &command) { return vtKdsm_setScissor(command, 0); }

ULONG vtKdsm_cmdSubmit(KdsmCommand &command) {
  const OglCmdSubmitCommands record = recordAs<OglCmdSubmitCommands>(command);
  vtKdsm_submitCommands(record.header.contextHandle, record.start, record.byteCount, command.nothingVisible);
  return 1;
}

ULONG vtKdsm_cmdClearBuffers(KdsmCommand &command) {
  // A handle that yields no context skips the clear, and the command still answers 1. The unlock
  // sits inside the branch because only a successful lock may be released.
  if (KdsmContext *context = vtKdsm_lockContext(command.header->contextHandle)) {
    vtKdsm_clearBuffers(context, recordAs<OglCmdClearBuffers>(command));
    vtKdsm_unlockContext(context);
  }
  return 1;
}

ULONG vtKdsm_cmdAccum(KdsmCommand &command) {
  if (KdsmContext *context = vtKdsm_lockContext(command.header->contextHandle)) {
    vtKdsm_accum(context, recordAs<OglCmdAccum>(command));
    vtKdsm_unlockContext(context);
  }
  return 1;
}

ULONG vtKdsm_cmdDescribeLayerPlane(KdsmCommand &command) {
  return answerWord(command, vtKdsm_describeLayerPlane(recordAs<OglCmdDescribeLayerPlane>(command)));
}

ULONG vtKdsm_cmdSetLayerPalette(KdsmCommand &command) {
  // The last argument gives the direction: true here to set the palette, false in the get handler,
  // which reads the same record type.
  return answerWord(command, vtKdsm_layerPalette(recordAs<OglCmdLayerPalette>(command), command.window, true));
}

ULONG vtKdsm_cmdGetLayerPalette(KdsmCommand &command) {
  return answerWord(command, vtKdsm_layerPalette(recordAs<OglCmdLayerPalette>(command), command.window, false));
}

ULONG vtKdsm_cmdRealizeLayerPalette(KdsmCommand &command) {
  return answerWord(command, vtKdsm_realizeLayerPalette(recordAs<OglCmdRealizeLayerPalette>(command), command.window));
}

ULONG vtKdsm_cmdSwapLayerBuffers(KdsmCommand &command) {
  return answerWord(command, vtKdsm_swapLayerBuffers(recordAs<OglCmdSwapLayerBuffers>(command).planes, command.window));
}

ULONG vtKdsm_cmdAddDamageRect(KdsmCommand &command) {
  const OglCmdAddDamageRect record = recordAs<OglCmdAddDamageRect>(command);
  // Without a window record the rectangle is dropped and the answer is still 1.
  if (KdsmWindow *w = vtKdsm_windowOf(command.window))
    vtKdsm_addDamageRect(w, record.x, record.y, record.width, record.height);
  return 1;
}

ULONG vtKdsm_cmdGetCommandBuffers(KdsmCommand &command) {
  KdsmContext *context = vtKdsm_lockContext(command.header->contextHandle);
  // This exit comes before the copy, so command.output keeps its earlier content although the
  // return value is 1 as on success.
  if (!context)
    return 1;
  OglCommandBuffers out{};
  // A slot gets its buffer's client address only if that buffer exists and copyToBoardBuffer is
  // clear. With the flag set both slots are 0, even when both buffers exist.
  for (int i = 0; i < 2; ++i)
    out.buffers[i] = !context->copyToBoardBuffer && context->commandBuffers[i]
                         ? reinterpret_cast<uintptr_t>(context->commandBuffers[i]->clientAddress)
                         : 0;
  std::memcpy(command.output, &out, sizeof out);
  // Unlocked only now, because the loop above reads the context's buffer pointers.
  vtKdsm_unlockContext(context);
  return 1;
}
