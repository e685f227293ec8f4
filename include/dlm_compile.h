// The display-list module's compile table: for each OcmApiTable entry the
// function that records the call into the open list, or null for the calls
// that run at once even while a list is compiled.
#pragma once

#include "api/ocm_api.h"

extern const OcmApiTable vtDlm_compileTable;
