// Dispatch switching of the current context: what its procTable holds between
// immediate entries, display-list compile entries and the per-vertex
// replacements of the vertex pipeline and the device module. Publishing hands
// the table to the runtime through its set-proc-table callback.
//
// Every operation acts on the calling thread's current context and does
// nothing without one (or before its API table was made).
#pragma once

#include "api/ocm_api.h"

#include <cstdint>

// Installs entries 0-119 (not published) and 120-347 (published); while
// compiling, then the compile table (published).
void vtGlob_refreshDispatch(void);
// On: compile table over the dispatch (published). Off: the immediate
// entries again, 0-119 unpublished, 120-347 published.
void vtGlob_setCompileMode(uint8_t on);
// Writes every non-null entry of table into its slot; publishes.
void vtGlob_installApiTable(const OcmApiTable *table);
// Writes immediate entries 0-119 (null ones included); publishes when asked.
void vtGlob_installVertexEntries(uint8_t publish);
// Writes immediate entries 120-347; publishes.
void vtGlob_installStateEntries(void);
// Stores fn as immediate entry index and, when not compiling, in its slot;
// never publishes. An index outside 0-347 does nothing.
void vtGlob_setApiEntry(int32_t index, OcmProc fn);
// Copies the 120 per-vertex entries over immediate entries 0-119 and
// installs them (published); while compiling the compile table goes over
// them again (published).
void vtGlob_replaceVertexEntries(const OcmProc *entries);
