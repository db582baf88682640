// Rotates, shifts and single-bit instructions: RLCA RRCA RLA RRA, the CB and indexed CB
// tables, RLD and RRD.
#pragma once

#include "flags.h"
#include "regs.h"

template <unsigned Op> constexpr core_claim core_bits_main() { return {}; }
template <unsigned Op> constexpr core_claim core_bits_cb() { return {}; }
template <unsigned Op> constexpr core_claim core_bits_ed() { return {}; }
template <unsigned Op> constexpr core_claim core_bits_ddcb() { return {}; }
