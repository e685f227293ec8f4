// Flush and finish: everything written so far goes to the board (the first
// step of every escape that needs the board), and finish also makes the
// kernel context current on the board.
#pragma once

#include "dsm_private_context.h"

#include <cstdint>

// Submits what the context has written and keeps the write pointer 8-byte
// aligned; returns the new write pointer (also stored).
uint32_t *vtCorvanDSM_flushCommand(DsmPrivateContext *context);
void vtCorvanDSM_finishContext(DsmPrivateContext *context);

// The procedure slots (148, 149) on the calling thread's context.
void vtCorvanDSM_flushCommandPage(void);
void vtCorvanDSM_finish(void);
