// A recording client driver for the runtime's tests, built as fakeicd.so.
// It exports the fifteen client-driver entry points; each logs its call
// ("SetContext 1", contexts by the number they were created with) and acts
// as a real driver would towards the runtime: DrvSetContext makes the
// context the thread's current value and returns a table whose every slot
// records its call; DrvReleaseContext clears the current value.
#pragma once

#include "icd_interface.h"
#include "lark_export.h"

#include <string>
#include <vector>

struct FakeIcdAnswers {
  BOOL validateVersion = TRUE;
  bool failCreate = false;
  bool failSetContext = false;
  BOOL swap = TRUE;
  int paletteEntries = 7; // what the palette calls answer
  BOOL layerPlane = TRUE; // what the other layer-plane calls answer
};

// Clears the log and the last recorded call, and sets the answers.
LARK_EXPORT void fakeicd_reset(const FakeIcdAnswers &answers = {});
// The next context created is number 1 again.
LARK_EXPORT void fakeicd_restartNumbering();
// The calls logged since the last reset, oldest first.
LARK_EXPORT std::vector<std::string> fakeicd_log();

// What DrvValidateVersion and DrvSetCallbackProcs received, over the process.
struct FakeIcdLoad {
  int validateCalls;
  DWORD validatedVersion;
  int callbackCalls;
  int callbackCount;
  void *callbacks[3];
};
LARK_EXPORT FakeIcdLoad fakeicd_load();

// The table DrvSetContext returns: count 336 and a recorder in every slot.
LARK_EXPORT const OcmProcTable *fakeicd_recordingTable();
// Publishes table through the set-proc-table callback of the last
// DrvSetContext on this thread (as the driver does after changing its table).
LARK_EXPORT void fakeicd_publish(const OcmProcTable *table);
// The set-proc-table callback the last DrvSetContext received, on any thread.
LARK_EXPORT IcdSetProcTableFn fakeicd_lastPublishCallback();
// The last call that reached a recorder: its slot and its argument bytes.
struct FakeIcdCall {
  int calls; // recorder calls since the reset
  int slot;
  std::vector<uint8_t> arguments;
};
LARK_EXPORT FakeIcdCall fakeicd_lastCall();
// The number a driver context was created with (0 for none).
LARK_EXPORT int fakeicd_contextNumber(DHGLRC context);
// What DrvGetProcAddress answers for "glFakeExtensionVT".
LARK_EXPORT FARPROC fakeicd_extension();
