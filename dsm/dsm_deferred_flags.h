// Writing a bit of a selection flag word. Every write, whether it changes the
// bit or not, records the bit in the word's changed word and the word's
// request bit in rasterizerInvalidation, so the primitive slots of every
// class whose rows test the bit are bound again at the next draw.
#pragma once

#include "dsm_private_context.h"

// The words, with their request bits.
enum DsmFlagWord : uint32_t {
  DSM_WORD_RMMF = 0x2,
  DSM_WORD_REMF = 0x4,
  DSM_WORD_VDF = 0x8,
  DSM_WORD_BFD_FRONT = 0x10,
  DSM_WORD_BFD_BACK = 0x20,
};

inline void dsmWriteFlag(DsmPrivateContext *c, DsmFlagWord word, uint32_t bits, bool on) {
  uint32_t *value = nullptr, *changed = nullptr;
  switch (word) {
  case DSM_WORD_RMMF: value = &c->rmmf, changed = &c->rmmfChanged; break;
  case DSM_WORD_REMF: value = &c->remf, changed = &c->remfChanged; break;
  case DSM_WORD_VDF: value = &c->vdf, changed = &c->vdfChanged; break;
  case DSM_WORD_BFD_FRONT: value = &c->bfdFront, changed = &c->bfdFrontChanged; break;
  case DSM_WORD_BFD_BACK: value = &c->bfdBack, changed = &c->bfdBackChanged; break;
  }
  if (!value) return;
  *value = on ? *value | bits : *value & ~bits;
  *changed |= bits;
  c->rasterizerInvalidation |= word;
}

// The same bits written into both face words.
inline void dsmWriteFaceFlag(DsmPrivateContext *c, uint32_t bits, bool on) {
  dsmWriteFlag(c, DSM_WORD_BFD_FRONT, bits, on);
  dsmWriteFlag(c, DSM_WORD_BFD_BACK, bits, on);
}
