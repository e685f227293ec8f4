// The records of one context wired as the driver's context block wires them,
// for tests that build a context's records themselves: the record points at
// each record it is given, the device-interface record at the GL state and
// the window record back at the record. Records not given are left as they
// are, so a second call adds to the first.
#pragma once

#include "di_public_context.h"
#include "glob_context.h"
#include "sum_context.h"

struct ContextBlockParts {
  OglContext *ogl = nullptr;
  GlobContext *glob = nullptr;
  OcmContext *ocm = nullptr;
  SumContext *sum = nullptr;
  PcmContext *pcm = nullptr;
  DiPublicContext *di = nullptr;
  DsmPublicContext *dsm = nullptr;
};

inline void wireContextBlock(GlobContextRecord &record, const ContextBlockParts &parts) {
  if (parts.ogl) record.oglContext = parts.ogl;
  if (parts.glob) record.globContext = parts.glob;
  if (parts.ocm) record.ocmContext = parts.ocm;
  if (parts.sum) {
    record.sumContext = parts.sum;
    parts.sum->record = &record;
  }
  if (parts.pcm) record.pcmContext = parts.pcm;
  if (parts.di) {
    record.diPublicContext = parts.di;
    parts.di->oglContext = record.oglContext;
  }
  if (parts.dsm) record.dsmPublicContext = parts.dsm;
}
