// The process heap as the client driver reaches it: one replaceable table, so
// tests can count heap calls and make them fail.
#pragma once

#include <cstddef>

struct GlobHeap {
  void *(*alloc)(size_t size);
  void *(*calloc)(size_t count, size_t size);
  void *(*realloc)(void *block, size_t size);
  void (*free)(void *block);
};

// Starts as the C library's heap.
extern GlobHeap vtGlob_heap;
