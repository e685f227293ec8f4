#include "dlm/dlm_name_tree.h"

namespace {

// Splits t into the intervals below key and those at or above it.
void split(NameInterval *t, uint32_t key, NameInterval **below, NameInterval **rest) {
  if (!t) {
    *below = *rest = nullptr;
  } else if (t->first < key) {
    split(t->right, key, &t->right, rest);
    *below = t;
  } else {
    split(t->left, key, below, &t->left);
    *rest = t;
  }
}

// Joins two trees, every interval of a below every one of b.
NameInterval *merge(NameInterval *a, NameInterval *b) {
  if (!a) return b;
  if (!b) return a;
  if (a->priority >= b->priority) {
    a->right = merge(a->right, b);
    return a;
  }
  b->left = merge(a, b->left);
  return b;
}

} // namespace

void dlmTreeInsert(NameInterval **root, NameInterval *node) {
  node->left = node->right = nullptr;
  NameInterval *below, *rest;
  split(*root, node->first, &below, &rest);
  *root = merge(merge(below, node), rest);
}

void dlmTreeRemove(NameInterval **root, NameInterval *node) {
  NameInterval **link = root;
  while (*link && *link != node) link = node->first < (*link)->first ? &(*link)->left : &(*link)->right;
  if (*link) *link = merge(node->left, node->right);
}

// The intervals are disjoint and ascend, so their last names ascend in the
// tree's order as their first names do.
NameInterval *dlmTreeReaching(NameInterval *root, uint32_t name) {
  NameInterval *found = nullptr;
  for (NameInterval *t = root; t;) {
    if (t->last >= name) {
      found = t;
      t = t->left;
    } else {
      t = t->right;
    }
  }
  return found;
}

NameInterval *dlmTreeAbove(NameInterval *root, uint32_t name) {
  NameInterval *found = nullptr;
  for (NameInterval *t = root; t;) {
    if (t->first > name) {
      found = t;
      t = t->left;
    } else {
      t = t->right;
    }
  }
  return found;
}
