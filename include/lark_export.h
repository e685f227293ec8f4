// Export markers: every library is built with hidden visibility, so only the
// names marked here leave it.
#pragma once

#define LARK_EXPORT __attribute__((visibility("default")))
#define LARK_EXPORT_C extern "C" __attribute__((visibility("default")))
