// Loads, exchanges and the stack.
#pragma once

#include "flags.h"
#include "regs.h"

template <unsigned Op> constexpr core_claim core_load_main() { return {}; }
template <unsigned Op> constexpr core_claim core_load_ed() { return {}; }
template <unsigned Op, int X> constexpr core_claim core_load_index() { return {}; }
