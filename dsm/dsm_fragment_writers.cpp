// The fragment writers that end the per-fragment sequence, one per writer
// class, and the generic colour read and write of any layout.
#include "dsm_fragment_layouts.h"
#include "dsm_fragment_ops.h"
#include "dsm_selection_flags.h"

#include <cstring>

// Ends the per-fragment sequence by turning the span's float colour into integers, packing them
// into a pixel and merging it into the colour buffer under the write mask. The writer table
// selects by class: the first eight entries share one routine over fixed layouts, the last builds
// its layout from the context's target. For each buffer the order is blend, convert, logic op,
// store, with color, colorInt and colorAddress in the span carrying the data between steps. Pixels
// of two and four bytes move through memcpy, so their addresses need no alignment.
uint32_t vtCorvanDSM_loadPixel(uintptr_t address, uint32_t bytes) {
  const void *p = reinterpret_cast<const void *>(address);
  switch (bytes) {
  case 1: return *static_cast<const uint8_t *>(p);
  case 2: {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  case 4: {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  default: return 0;
  }
}

// Bits outside the mask keep what memory holds: value 0x1234 with mask 0x00FF over 0xABCD stores
// 0xAB34. A size other than 1, 2 or 4 leaves memory untouched.
void vtCorvanDSM_storePixel(uintptr_t address, uint32_t bytes, uint32_t value, uint32_t mask) {
  if (bytes != 1 && bytes != 2 && bytes != 4) return;
  const uint32_t merged = (value & mask) | (vtCorvanDSM_loadPixel(address, bytes) & ~mask);
  void *p = reinterpret_cast<void *>(address);
  if (bytes == 1) *static_cast<uint8_t *>(p) = uint8_t(merged);
  else if (bytes == 2) {
    const uint16_t v = uint16_t(merged);
    std::memcpy(p, &v, 2);
  } else {
    std::memcpy(p, &merged, 4);
  }
}

DsmColourLayoutDesc vtCorvanDSM_contextLayout(const DsmPrivateContext *c) {
  const DsmFragmentTarget &t = c->fragment.target;
  DsmColourLayoutDesc l{t.bytesPerPixel, {}, {}, !(c->rmmf & RMMF_COLOR_RGBA)};
  for (int k = 0; k < 4; ++k) {
    l.shift[k] = t.channelShift[k];
    l.max[k] = t.channelMax[k];
  }
  return l;
}

// A channel with a shift of 32 or more is left out, which also avoids an undefined shift. Masking
// with max wraps an oversized value instead of clamping it, but keeps it out of the neighbouring
// channels.
void vtCorvanDSM_writeLayout(DsmPrivateContext *c, DsmSpanContext *span, const DsmColourLayoutDesc &l) {
  uint32_t pixel = 0;
  const int channels = l.index ? 1 : 4;
  for (int k = 0; k < channels; ++k)
    if (l.shift[k] < 32) pixel |= (uint32_t(span->colorInt[k]) & l.max[k]) << l.shift[k];
  vtCorvanDSM_storePixel(vtCorvanDSM_fragmentAddress(c, span), l.bytes, pixel, c->fragment.target.colorWriteMask);
}

void vtCorvanDSM_writeColorGeneric(DsmPrivateContext *c, DsmSpanContext *span) {
  vtCorvanDSM_writeLayout(c, span, vtCorvanDSM_contextLayout(c));
}

void vtCorvanDSM_readColorGeneric(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmColourLayoutDesc l = vtCorvanDSM_contextLayout(c);
  // An unsupported pixel size returns early and leaves the span's colour as it was.
  if (l.bytes != 1 && l.bytes != 2 && l.bytes != 4) return;
  const uint32_t pixel = vtCorvanDSM_loadPixel(vtCorvanDSM_fragmentAddress(c, span), l.bytes);
  for (int k = 0; k < 4; ++k) {
    if (k == 3 && !dsmHasAlpha(l)) {
      span->color[3] = 1.0f;
      continue;
    }
    // Scales the stored integer to 0..1, so 15 of a maximum of 15 reads as 1.0; a channel of zero
    // width reads as 0.
    span->color[k] = l.max[k] ? float(dsmChannel(l, pixel, k)) * (1.0f / float(l.max[k])) : 0.0f;
  }
}

namespace {

// The members of one writer class.
struct WriterMembers {
  DsmFragmentFn blend;   // null for the index layouts
  DsmFragmentFn logicOp;
  bool rounds;           // classes 0 and 2 round; the others dither
};

void roundColor(DsmSpanContext *span) {
  // Adding a half and truncating rounds non-negative values, 99.6 becoming 100. There is no
  // scaling or clamping here, so the colour must already be in the channel's integer range.
  for (int k = 0; k < 4; ++k) span->colorInt[k] = int32_t(span->color[k] + 0.5f);
}

void writeFragment(DsmPrivateContext *c, DsmSpanContext *span, uint32_t single, const DsmColourLayoutDesc &l,
                   const WriterMembers &m) {
  auto convert = [&] {
    if (m.rounds) roundColor(span);
    else vtCorvanDSM_ditherColor(c, span);
  };
  // The single write skips blending and the logic op and uses the colorAddress already in the
  // span.
  if (single) {
    convert();
    vtCorvanDSM_writeLayout(c, span, l);
    return;
  }
  const DsmFragmentTarget &t = c->fragment.target;
  const uint32_t logicBit = l.index ? REMF_INDEX_LOGIC_OP : REMF_COLOR_LOGIC_OP;
  float saved[4];
  std::memcpy(saved, span->color, sizeof saved);
  // At most four buffers are visited, last to first, so colorAddress ends at entry 0. A count of 0
  // writes nothing.
  const uint32_t count = t.colorBufferCount <= 4 ? t.colorBufferCount : 4;
  for (uint32_t n = count; n-- > 0;) {
    span->colorAddress = t.colorBufferBases[n];
    if ((c->remf & REMF_BLEND) && m.blend) {
      // Every buffer blends the same source colour against its own pixel.
      std::memcpy(span->color, saved, sizeof saved);
      m.blend(c, span);
    }
    // Converting again on each pass rebuilds colorInt, so a logic op result for one buffer does
    // not feed the next.
    convert();
    if (c->remf & logicBit) m.logicOp(c, span);
    vtCorvanDSM_writeLayout(c, span, l);
  }
}

// Class indexes both kDsmLayouts and kMembers, so those tables and vtCorvanDSM_fragmentWriters
// must keep the same order.
template <int Class>
void writeFixed(DsmPrivateContext *c, DsmSpanContext *span, uint32_t single) {
  static constexpr WriterMembers kMembers[8] = {
      {vtCorvanDSM_blend8888, vtCorvanDSM_logicOp8888, true},   {vtCorvanDSM_blend4444, vtCorvanDSM_logicOp4444, false},
      {vtCorvanDSM_blend0888, vtCorvanDSM_logicOp0888, true},   {vtCorvanDSM_blend0444, vtCorvanDSM_logicOp0444, false},
      {vtCorvanDSM_blend0332, vtCorvanDSM_logicOp0332, false},  {nullptr, vtCorvanDSM_logicOpIndex12, false},
      {nullptr, vtCorvanDSM_logicOpIndex8, false},              {nullptr, vtCorvanDSM_logicOpIndex4, false},
  };
  writeFragment(c, span, single, kDsmLayouts[Class], kMembers[Class]);
}

} // namespace

// Follows the same steps as writeFragment, but dithers in every case and derives the layout from
// the target at each store.
void vtCorvanDSM_writeFragmentGeneric(DsmPrivateContext *c, DsmSpanContext *span, uint32_t single) {
  if (single) {
    vtCorvanDSM_ditherColor(c, span);
    vtCorvanDSM_writeColorGeneric(c, span);
    return;
  }
  const DsmFragmentTarget &t = c->fragment.target;
  float saved[4];
  std::memcpy(saved, span->color, sizeof saved);
  const uint32_t count = t.colorBufferCount <= 4 ? t.colorBufferCount : 4;
  for (uint32_t n = count; n-- > 0;) {
    span->colorAddress = t.colorBufferBases[n];
    if (c->remf & REMF_BLEND) {
      std::memcpy(span->color, saved, sizeof saved);
      vtCorvanDSM_blendGeneric(c, span);
    }
    vtCorvanDSM_ditherColor(c, span);
    if (c->remf & REMF_COLOR_LOGIC_OP) vtCorvanDSM_logicOpGeneric(c, span);
    vtCorvanDSM_writeColorGeneric(c, span);
  }
}

const DsmFragmentWriter vtCorvanDSM_fragmentWriters[9] = {
    writeFixed<0>, writeFixed<1>, writeFixed<2>, writeFixed<3>, writeFixed<4>,
    writeFixed<5>, writeFixed<6>, writeFixed<7>, vtCorvanDSM_writeFragmentGeneric,
};
