// Instruction bodies of the engine and of interrupt handling:
// NOP, DI, the two fallbacks, IM 0/1/2, RETN, RETI. (HALT, EI and the prefixes are handlers of
// their own in engine.cpp.)
#pragma once

#include "regs.h"

CORE_INLINE std::int32_t core_nop(core_regs&) { return 4; }  // 00 NOP

CORE_INLINE std::int32_t core_di(core_regs&) {  // F3 DI
    core_state.regs[CORE_REG_IFF1] = 0;
    core_state.regs[CORE_REG_IFF2] = 0;
    return 4;
}

// ED xx without a handler: a two-byte no-op of 8 T-states that counts R once more.
CORE_INLINE std::int32_t core_ed_fallback(core_regs& x) {
    core_count_fetch(x);
    return 8;
}

// DD xx / FD xx without a handler: the prefix is a 4 T-state no-op and xx runs unprefixed next.
CORE_INLINE std::int32_t core_index_fallback(core_regs& x) {
    x.pc = (x.pc - 1) & 0xFFFF;
    return 4;
}

template <unsigned Mode>
CORE_INLINE std::int32_t core_im(core_regs&) {  // ED 46/66 IM 0, 56/76/4E/6E IM 1, 5E/7E IM 2
    core_state.IM = Mode;
    return 8;
}

CORE_INLINE std::int32_t core_retn(core_regs& x) {  // ED 45 55 5D 65 6D 75 7D RETN
    x.pc = core_pop16(x);
    core_state.regs[CORE_REG_IFF1] = core_state.regs[CORE_REG_IFF2];
    return 14;
}

CORE_INLINE std::int32_t core_reti(core_regs& x) {  // ED 4D RETI
    x.pc = core_pop16(x);
    core_state.regs[CORE_REG_IFF1] = core_state.regs[CORE_REG_IFF2];
    core_spill(x);
    core_call_reti_hook();
    core_reload(x);
    return 14;
}

// Selectors: the handler this family owns at an opcode of a table, or nullptr.
template <unsigned Op>
constexpr core_claim core_control_main() {
    if constexpr (Op == 0x00) return core_own(&core_op<core_nop>);   // NOP
    else if constexpr (Op == 0x76) return core_own(&core_halt);      // HALT
    else if constexpr (Op == 0xF3) return core_own(&core_op<core_di>);  // DI
    else if constexpr (Op == 0xFB) return core_own(&core_ei);        // EI
    else if constexpr (Op == 0xCB) return core_own(&core_prefix_cb);
    else if constexpr (Op == 0xED) return core_own(&core_prefix_ed);
    else if constexpr (Op == 0xDD) return core_own(&core_prefix_dd);
    else if constexpr (Op == 0xFD) return core_own(&core_prefix_fd);
    else return {};
}

template <unsigned Op>
constexpr core_claim core_control_ed() {
    if constexpr (Op == 0x46 || Op == 0x66) return core_own(&core_op<core_im<0>>);  // IM 0
    else if constexpr (Op == 0x56 || Op == 0x76 || Op == 0x4E || Op == 0x6E) return core_own(&core_op<core_im<1>>);  // IM 1
    else if constexpr (Op == 0x5E || Op == 0x7E) return core_own(&core_op<core_im<2>>);  // IM 2
    else if constexpr (Op == 0x4D) return core_own(&core_op<core_reti>);  // RETI
    else if constexpr (Op == 0x45 || Op == 0x55 || Op == 0x5D || Op == 0x65 || Op == 0x6D || Op == 0x75 ||
                       Op == 0x7D)
        return core_own(&core_op<core_retn>);  // RETN
    else return {};
}

template <unsigned Op, int X>
constexpr core_claim core_control_index() {
    if constexpr (Op == 0xCB) return core_own(X == CORE_IX ? &core_prefix_ddcb : &core_prefix_fdcb);  // DD CB d op
    else return {};
}
