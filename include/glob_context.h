// The context record (GlobContextRecord) through which every module of the
// client driver and the device module find each other, and the glue record of
// one context (GlobContext) with its dispatch header.
#pragma once

#include "api/ocm_api.h"
#include "icd_interface.h"

#include <cstdint>

struct OglContext;
struct GlobContext;
struct SumContext;
struct PcmContext;
struct OcmContext;
struct DlmContext;
struct DiPublicContext;
struct DsmPublicContext;
struct DsmPrivateContext;
struct AllocTracker;

// One per context: the runtime's context handle and the head of the context
// block. Words 0-8 are what the device module reads.
struct GlobContextRecord {
  OglContext *oglContext;
  GlobContext *globContext;
  SumContext *sumContext;
  PcmContext *pcmContext;
  OcmContext *ocmContext;
  DlmContext *dlmContext;
  DiPublicContext *diPublicContext;
  DsmPublicContext *dsmPublicContext;   // of the selected device entry; null until the first bind
  DsmPrivateContext *dsmPrivateContext; // of the selected device entry
  uint32_t reserved9;
  uint32_t contextLockDepth; // nested holds of the context lock for this context
  uint32_t listReadDepth;    // read depth of the display-list lock
  uint32_t listWriteDepth;   // write depth of the display-list lock
  uint32_t reserved13[5];
};

// The device module's info entry: fills the procedure slots of the current
// context's DsmPublicContext and returns the size of its private context.
typedef uint32_t (*DsmInfoFn)(void);

// One device-module entry of a context.
struct DsmEntry {
  DsmPublicContext *publicContext;
  DsmPrivateContext *privateContext; // 32-byte aligned inside its allocation
  DsmInfoFn infoEntry;
  uint32_t reserved;
};

struct GlobContext {
  AllocTracker *allocTracker;
  uint8_t transientAllocations; // a class-1 block was allocated since class 1 was last freed
  int32_t windowWidth, windowHeight;
  int32_t dsmEntryCount;
  int32_t selectedDsmEntry; // -1 until the first window bind
  uint8_t softwareModule;
  uint8_t deviceStateInitialised;
  DsmEntry dsmEntries[1];
  // Dispatch header.
  OcmApiTable *immediateTable;      // the context's copy of the API template
  const OcmApiTable *compileTable;  // the display-list compile table
  uint8_t compiling;
  OcmProcTable procTable;           // what the runtime and the exported entry points call
  IcdSetProcTableFn setProcTableCallback;
};

// The module contexts of a record.
inline OcmContext *vtGlob_recordOcm(const GlobContextRecord *record) { return record->ocmContext; }
inline GlobContext *vtGlob_recordGlob(const GlobContextRecord *record) { return record->globContext; }
