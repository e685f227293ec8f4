// The compile entries of the display-list module.
#pragma once

#include <cstdint>

// The one compile entry every compiled call starts as: records nothing and
// answers 0.
intptr_t vtDlm_compilePlaceholder(void);
