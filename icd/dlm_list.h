// Compiled lists: the vector of records a compilation appends to, the
// DisplayList built from it at the end of the compilation, and the
// immediate entries that execute lists.
#pragma once

#include "dlm_namespace.h"

#include <GL/gl.h>
#include <atomic>
#include <cstddef>
#include <cstdint>

class Command;
struct BlockPool;
struct ListBlock;
struct DlmContext;
struct DlmDeviceImages;

enum : uint32_t { DLM_VECTOR_FIRST_CAPACITY = 1024 };

// The records of the list being compiled, in call order (one per context).
struct CommandVector {
  uint32_t count;
  Command **array; // process heap, capacity entries
  uint32_t capacity;
  uint8_t ownsMemoryFlag; // a record of ops 4 to 8 was appended

  // Empty, taking over the context's spare array; null when it cannot be
  // allocated.
  static CommandVector *create(DlmContext *dlm);
  // On a failed growth: GL_OUT_OF_MEMORY, the record is dropped (and
  // destroyed when it owns memory).
  void append(Command *record);
  // Null for no record (the caller defines an empty list) or, with
  // GL_OUT_OF_MEMORY recorded, when the list cannot be placed.
  DisplayList *build(DlmContext *dlm);
  // Destroys the records still held that own memory and hands the array
  // back as the context's spare. The caller frees a destroyed vector.
  void reset(DlmContext *dlm, bool destroying);
};

struct DisplayList : DlmRefCounted {
  BlockPool *commandPool;
  ListBlock *commandRing; // records, the pointer array and copied data
  BlockPool *dataPool;
  ListBlock *dataRing;    // packed vertex streams; null when none
  int32_t count;
  Command **array;
  // What device modules derived from the packed data (made on demand).
  std::atomic<DlmDeviceImages *> deviceImages{nullptr};

  // Takes the compilation's rings of dlm's pools; null with GL_OUT_OF_MEMORY
  // recorded.
  static DisplayList *create(DlmContext *dlm, uint32_t count, Command **records);
  // Destroys the records that own memory and gives both rings back.
  ~DisplayList() override;
  // Replays the records unless the calling context is nested deeper than 64.
  void execute(GlobContextRecord *record);

  // Placed in the command pool's header blocks; the place goes back to the
  // pool when the list dies.
  static void *operator new(size_t size, BlockPool *pool) noexcept;
  static void operator delete(void *place);
  static void operator delete(void *place, BlockPool *pool);
};

// The immediate entries of glCallList and glCallLists.
void vtDlm_glCallList(GLuint list);
void vtDlm_glCallLists(GLsizei n, GLenum type, const GLvoid *lists);
