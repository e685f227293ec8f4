// The display-list module as context creation, sharing and deletion meet it:
// its context record and its services.
#pragma once

#include "dlm_builder.h"
#include "dlm_compile.h"
#include "dlm_namespace.h"

#include <GL/gl.h>
#include <cstdint>

struct OglListTexImage;
struct CommandVector;
struct BlockPool;
struct ListBlock;
class Command;

// The per-context primitive builder of the list compiler.
using DlmBuilder = PrimitiveBuilder;

// The name the context tests of sharing know the namespace by.
using DlmSharedLists = ListNamespace;

// The display-list context, inside the zeroed context block.
struct DlmContext {
  ListNamespace *lists;          // shared by sharing contexts, reference counted
  CommandVector *compileVector;  // made by the first compilation
  DlmBuilder *builder;
  BlockPool *commandPool;        // records, record data, DisplayList objects (shared with the namespace)
  BlockPool *dataPool;           // packed vertex streams (shared with the namespace)
  OglListTexImage *textureChain; // compiled texture images not settled yet; null when empty
  uint32_t listName;
  GLenum listMode;
  uint8_t compiling;
  Command **spareArray; // record-pointer array kept between compilations
  uint32_t spareCapacity;
  // The current rings of the open compilation in the two pools: they
  // belong to this context alone, so contexts sharing the pools may compile
  // at the same time.
  ListBlock *commandCurrent;
  ListBlock *dataCurrent;
};

uint32_t vtDlm_contextSize(void);
// share null: a fresh namespace and two empty pools; else those of share,
// the namespace referenced once more. Then the context's builder. 0, or -1
// when an allocation fails, with what was made released again.
int32_t vtDlm_initContext(DlmContext *dlm, DlmContext *share);
// Drops the namespace reference (the namespace, its lists and both pools die
// with the last one), destroys the open compilation and frees the compile
// vector, the builder and the spare array. Tolerates null fields.
void vtDlm_destroyContext(DlmContext *dlm);
// -1 when the target's namespace holds names or the target is compiling a
// list (nothing changes); else the
// target takes the source's namespace and pools and a fresh builder: 0, or
// -1 when the builder cannot be had (the lists are shared by then).
int32_t vtDlm_shareLists(DlmContext *source, DlmContext *target);

// Reserve and construct: a record of type T in the compilation's command
// ring; null with GL_OUT_OF_MEMORY recorded.
void *vtDlm_placeRecord(DlmContext *dlm, uint32_t bytes);
