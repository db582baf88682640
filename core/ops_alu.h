// Arithmetic and logic: 8-bit ALU, INC/DEC, 16-bit arithmetic, DAA, CPL, NEG, SCF, CCF.
#pragma once

#include "flags.h"
#include "regs.h"

template <unsigned Op> constexpr core_claim core_alu_main() { return {}; }
template <unsigned Op> constexpr core_claim core_alu_ed() { return {}; }
template <unsigned Op, int X> constexpr core_claim core_alu_index() { return {}; }
