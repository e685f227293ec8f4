// A context that compiles lists through the public GL entry points: the
// ListsContext records with the display-list compile table installed,
// glNewList and glEndList as its immediate entries and every other immediate
// entry recording its calls, so that what runs at once and what a list
// replays can both be read back.
#pragma once

#include "doubles/lists/lists_context.h"
#include "dlm_compile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

struct CompileContext : ListsContext {
  CompileContext();
  // Puts entry behind the immediate slot of index (also in the API table
  // the compile functions run first in GL_COMPILE_AND_EXECUTE mode).
  void setImmediate(int index, OcmProc entry);
};

inline uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

// A packed-primitive record as the tests read it back.
struct PackedRecord {
  int32_t op;
  uint32_t mode, flags, numVerts, vertexSize;
  std::vector<uint32_t> words;
};

class ListsCompile : public ::testing::Test {
 protected:
  void SetUp() override;
  // The first error since the last call, 0 when none; clears it.
  GLenum error();
  DisplayList *listOf(GLuint name);
  std::vector<Command *> records(GLuint name);
  std::vector<PackedRecord> packedRecords(GLuint name);
  // The API indexes of the calls recorded since the last reset.
  std::vector<int> recordedIndexes();

  std::unique_ptr<CompileContext> ctx = std::make_unique<CompileContext>();
};
