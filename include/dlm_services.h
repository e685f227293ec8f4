// The display-list module as context creation, sharing and deletion meet it:
// its context record (the part built so far) and its services.
#pragma once

#include "dlm_compile.h"

#include <cstdint>

struct OglListTexImage;

// The list state that sharing contexts have in common (process-wide memory):
// the list namespace and the two block pools, which the list storage fills.
struct DlmSharedLists {
  uint32_t refCount;
  uint32_t nameCount; // list names in use
  void *blockPools[2];
};

// The per-context primitive builder of the list compiler.
struct DlmBuilder {
  uint32_t openPrimitive;
};

// The display-list context, inside the zeroed context block.
struct DlmContext {
  DlmSharedLists *lists;
  DlmBuilder *builder;
  OglListTexImage *pendingTexImages; // chain of compiled texture images; null when empty
};

uint32_t vtDlm_contextSize(void);
// share null: fresh lists; else the lists of share, referenced once more.
// Then the context's builder. 0, or -1 when an allocation fails.
int32_t vtDlm_initContext(DlmContext *dlm, DlmContext *share);
// Drops the lists reference (the lists die with the last one) and frees the
// builder.
void vtDlm_destroyContext(DlmContext *dlm);
// -1 when the target's lists hold names (nothing changes); else the target
// takes the source's lists and a fresh builder: 0, or -1 when the builder
// cannot be had (the lists are shared by then).
int32_t vtDlm_shareLists(DlmContext *source, DlmContext *target);
