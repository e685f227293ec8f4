// Flush and finish of the command stream.
#include "dsm_command_page.h"

#include "dsm_command_stream.h"
#include "dsm_current.h"
#include "dsm_kernel_channel.h"

// Flush forces a submission and leaves cmdWritePtr at the 8-byte aligned start of the buffer to
// fill next, while finish only binds the kernel context; the slot versions do nothing without a
// current context.
uint32_t *vtCorvanDSM_flushCommand(DsmPrivateContext *c) {
  c->cmdWritePtr = vtCorvanDSM_padPointer(vtCorvanDSM_ensureCommandSpace(c, c->cmdWritePtr, 1));
  return c->cmdWritePtr;
}

void vtCorvanDSM_finishContext(DsmPrivateContext *c) { vtCorvanDSM_bindKernelContext(c); }

void vtCorvanDSM_flushCommandPage(void) {
  if (DsmPrivateContext *c = vtCorvanDSM_current()) vtCorvanDSM_flushCommand(c);
}

void vtCorvanDSM_finish(void) {
  if (DsmPrivateContext *c = vtCorvanDSM_current()) vtCorvanDSM_finishContext(c);
}
