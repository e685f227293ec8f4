// Client arrays in device-direct mode: the array-element table of
// pointer-taking per-vertex entries by attribute, size and type.
#pragma once

#include "dsm_private_context.h"

// Rows of the table (each of eight client-array types).
enum : int {
  DSM_ARRAY_VERTEX = 0,    // sizes 2, 3, 4: rows 0-2
  DSM_ARRAY_COLOUR = 3,    // sizes 3, 4: rows 3-4
  DSM_ARRAY_INDEX = 5,
  DSM_ARRAY_NORMAL = 6,
  DSM_ARRAY_TEXCOORD = 7,  // sizes 1-4: rows 7-10
};

// Fills arrayElementTable from the context's table copy (after its
// latch-only patches).
void vtCorvanDSM_buildArrayElementTable(DsmPrivateContext *context);
