// The search tree over a namespace's free intervals: a treap ordered by
// name, so an interval is found, added or removed in logarithmic time
// however many intervals the ring holds.
#pragma once

#include "dlm_namespace.h"

// Adds node (its first and last set, links of its own ignored).
void dlmTreeInsert(NameInterval **root, NameInterval *node);
// Takes node out; its first name must still order it among the others.
void dlmTreeRemove(NameInterval **root, NameInterval *node);
// The lowest interval whose last name is at least name, or null.
NameInterval *dlmTreeReaching(NameInterval *root, uint32_t name);
// The lowest interval whose first name is above name, or null.
NameInterval *dlmTreeAbove(NameInterval *root, uint32_t name);
