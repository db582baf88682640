// Jumps, calls, returns and restarts: JP, JR, DJNZ, CALL, RET, RST.
//
// None of them touches F or core_flag_source. Not-taken paths step PC over their operand
// bytes without fetching them, and CALL cc / RET cc cost the same taken or not.
#pragma once

#include "flags.h"
#include "regs.h"

// Condition field cc: 0 NZ, 1 Z, 2 NC, 3 C, 4 PO, 5 PE, 6 P, 7 M, on the held F.
template <unsigned Cc>
CORE_INLINE bool core_jump_condition(const core_regs& x) {
    constexpr std::uint32_t masks[4] = {CORE_FLAG_Z, CORE_FLAG_C, CORE_FLAG_PV, CORE_FLAG_S};
    constexpr std::uint32_t mask = masks[Cc >> 1];
    bool set = (core_f(x) & mask) != 0;
    return (Cc & 1) != 0 ? set : !set;
}

// PC plus the signed displacement fetched now (added to the address behind it).
CORE_INLINE void core_jump_relative(core_regs& x) {
    std::int32_t d = static_cast<std::int8_t>(core_fetch(x));
    x.pc = (x.pc + static_cast<std::uint32_t>(d)) & 0xFFFF;
}

CORE_INLINE std::int32_t core_jp(core_regs& x) {  // C3 JP nn
    x.pc = core_fetch16(x);
    return 10;
}

template <unsigned Cc>
CORE_INLINE std::int32_t core_jp_cc(core_regs& x) {  // JP cc,nn
    if (core_jump_condition<Cc>(x)) x.pc = core_fetch16(x);
    else x.pc = (x.pc + 2) & 0xFFFF;
    return 10;
}

CORE_INLINE std::int32_t core_jr(core_regs& x) {  // 18 JR e
    core_jump_relative(x);
    return 12;
}

template <unsigned Cc>
CORE_INLINE std::int32_t core_jr_cc(core_regs& x) {  // JR cc,e
    if (core_jump_condition<Cc>(x)) {
        core_jump_relative(x);
        return 12;
    }
    x.pc = (x.pc + 1) & 0xFFFF;
    return 7;
}

CORE_INLINE std::int32_t core_djnz(core_regs& x) {  // 10 DJNZ e
    std::uint32_t b = (core_get8<CORE_R_B>(x) - 1) & 0xFF;
    core_put8<CORE_R_B>(x, b);
    if (b != 0) {
        core_jump_relative(x);
        return 13;
    }
    x.pc = (x.pc + 1) & 0xFFFF;
    return 8;
}

template <int X>
CORE_INLINE std::int32_t core_jp_hl(core_regs& x) {  // JP (HL) / JP (IX) / JP (IY)
    x.pc = core_get_hl<X>(x);
    return X == CORE_HL ? 4 : 8;
}

// The target is held aside while PC (the return address) is pushed.
CORE_INLINE void core_jump_call(core_regs& x) {
    std::uint32_t target = core_fetch16(x);
    core_push16(x, x.pc);
    x.pc = target;
}

CORE_INLINE std::int32_t core_call(core_regs& x) {  // CD CALL nn
    core_jump_call(x);
    return 17;
}

template <unsigned Cc>
CORE_INLINE std::int32_t core_call_cc(core_regs& x) {  // CALL cc,nn
    if (core_jump_condition<Cc>(x)) core_jump_call(x);
    else x.pc = (x.pc + 2) & 0xFFFF;
    return 10;
}

CORE_INLINE std::int32_t core_ret(core_regs& x) {  // C9 RET
    x.pc = core_pop16(x);
    return 10;
}

template <unsigned Cc>
CORE_INLINE std::int32_t core_ret_cc(core_regs& x) {  // RET cc
    if (core_jump_condition<Cc>(x)) x.pc = core_pop16(x);
    return 5;
}

template <unsigned P>
CORE_INLINE std::int32_t core_rst(core_regs& x) {  // RST p*8
    core_push16(x, x.pc);
    x.pc = P * 8;
    return 11;
}

// ---- Selectors ---------------------------------------------------------------------------------

template <unsigned Op>
constexpr core_claim core_jump_main() {
    constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
    if constexpr (Op == 0x10) return core_own(&core_op<core_djnz>);         // DJNZ e
    else if constexpr (Op == 0x18) return core_own(&core_op<core_jr>);      // JR e
    else if constexpr (x == 0 && z == 0 && y >= 4) return core_own(&core_op<core_jr_cc<y - 4>>);  // JR NZ/Z/NC/C,e
    else if constexpr (x != 3) return {};
    else if constexpr (z == 0) return core_own(&core_op<core_ret_cc<y>>);   // RET cc
    else if constexpr (Op == 0xC9) return core_own(&core_op<core_ret>);     // RET
    else if constexpr (Op == 0xE9) return core_own(&core_op<core_jp_hl<CORE_HL>>);  // JP (HL)
    else if constexpr (z == 2) return core_own(&core_op<core_jp_cc<y>>);    // JP cc,nn
    else if constexpr (Op == 0xC3) return core_own(&core_op<core_jp>);      // JP nn
    else if constexpr (z == 4) return core_own(&core_op<core_call_cc<y>>);  // CALL cc,nn
    else if constexpr (Op == 0xCD) return core_own(&core_op<core_call>);    // CALL nn
    else if constexpr (z == 7) return core_own(&core_op<core_rst<y>>);      // RST p
    else return {};
}

template <unsigned Op, int X>
constexpr core_claim core_jump_index() {
    if constexpr (Op == 0xE9) return core_own(&core_op<core_jp_hl<X>>);  // JP (IX) / JP (IY)
    else return {};
}
