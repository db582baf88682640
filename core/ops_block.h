// Port input and output, and the block transfer, search and I/O instructions.
#pragma once

#include "flags.h"
#include "regs.h"

template <unsigned Op> constexpr core_claim core_block_main() { return {}; }
template <unsigned Op> constexpr core_claim core_block_ed() { return {}; }
