// The command layer of one context (OcmContext): value masks and buffer sets
// of the pixel format, the evaluator basis cache and the context's own copy of
// the API table.
#pragma once

#include "api/ocm_api.h"

#include <cstdint>

struct GlobContextRecord;

enum : int { OCM_EVAL_MAX_ORDER = 30 };

struct OcmContext {
  // Largest value of each component: n one-bits for n bits of the pixel format.
  uint32_t redMax, greenMax, blueMax, alphaMax;
  uint32_t indexMax;
  uint32_t depthMax;
  uint32_t stencilMax;
  uint32_t accumRedMax, accumGreenMax, accumBlueMax, accumAlphaMax;
  uint32_t requestedBuffers; // buffer bits the pixel format asks for
  uint32_t clearableBits;    // glClear bits that have a buffer
  uint32_t pendingBuffers;   // requested buffers not yet created in software
  // Evaluator basis cache.
  float evalUParam;
  float evalUBasis[OCM_EVAL_MAX_ORDER];
  float evalUDerivatives[OCM_EVAL_MAX_ORDER];
  float evalVParam;
  float evalVBasis[OCM_EVAL_MAX_ORDER];
  float evalVDerivatives[OCM_EVAL_MAX_ORDER];
  int32_t evalUOrder; // 0: empty
  int32_t evalVOrder;
  int32_t evalUKind; // 1 values and derivative weights valid, 2 values only
  int32_t evalVKind;
  // The context's copy of the API template, re-made at every full bind.
  OcmApiTable apiTable;
};

// The constant API table every context copies: the immediate implementations
// in OcmApiTable order.
extern const OcmApiTable vtOcm_apiTemplate;

uint32_t vtOcm_contextSize(void);
// Empties the evaluator cache; 0.
int32_t vtOcm_initContext(OcmContext *ocm);
// Frees nothing; 0.
int32_t vtOcm_destroyContext(OcmContext *ocm);

// Copies the template into the record's OcmContext and points the dispatch
// header at it and at the compile table, leaving compile mode; installs
// nothing. A null record, or one without OcmContext or GlobContext, is left
// alone.
void vtOcm_initApiTable(GlobContextRecord *record);
