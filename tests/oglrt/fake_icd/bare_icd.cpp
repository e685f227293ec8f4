// A client driver that exports nothing but DrvValidateVersion, built as
// fakeicd_bare.so: every other runtime call that needs it must fail cleanly.
#include "icd_interface.h"
#include "lark_export.h"

LARK_EXPORT_C BOOL DrvValidateVersion(DWORD) { return TRUE; }
