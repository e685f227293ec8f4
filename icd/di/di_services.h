// The two interface records of a context: the DiPublicContext the client
// driver fills for the device module, and the device module's
// DsmPublicContext, preset and handed to its info entry.
#pragma once

#include "di_public_context.h"
#include "dsm_public_context.h"
#include "glob_context.h"

#include <cstdint>

// The do-nothing routine of the placeholders.
void vtDi_doNothing(void);
// DiContextServices.
void vtDi_installDeviceVertexEntries(const OcmProc *entries);
uint32_t vtDi_reservedServiceB1(uint32_t value);
void vtDi_reservedServiceB2(void);

// Points the record at the GL state and the creation's hdc and fills both
// service tables; 0.
int32_t vtDi_initPublicContext(DiPublicContext *di, OglContext *ogl, SumContext *sum, uint32_t reserved);

// Every procedure and draw slot (98-190) with its safe default: slots whose
// result the client driver reads answer a safe value of their type.
void vtDsm_presetSlots(DsmPublicContext *dsm);
// For each device entry: the public context (class 0), the presets, the info
// entry, the private context (class 0, 32-byte aligned) and
// createDeviceContext. 0, or -1.
int32_t vtDsm_createContexts(GlobContext *glob, SumContext *sum, DiPublicContext *di);
