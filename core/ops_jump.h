// Jumps, calls, returns and restarts.
#pragma once

#include "flags.h"
#include "regs.h"

template <unsigned Op> constexpr core_claim core_jump_main() { return {}; }
template <unsigned Op, int X> constexpr core_claim core_jump_index() { return {}; }
