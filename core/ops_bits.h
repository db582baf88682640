// Rotates, shifts and single-bit instructions: RLCA RRCA RLA RRA, the CB and indexed CB
// tables, RLD and RRD.
//
// Every CB-space opcode splits into x (bits 7-6: 0 rotate/shift, 1 BIT, 2 RES, 3 SET),
// y (bits 5-3: the operation or the bit number) and z (bits 2-0: the register, 6 = memory).
// Each entry is its own template instance, so nothing is decoded while it runs.
#pragma once

#include "flags.h"
#include "regs.h"

// Rotate or shift y of v with c the carry flag before it. The result is in bits 0-7, the carry
// out in bit 8.
template <unsigned Y>
CORE_INLINE std::uint32_t core_shift(std::uint32_t v, std::uint32_t c) {
    static_assert(Y < 8);
    const std::uint32_t out0 = (v & 1) << 8;  // carry out of the right shifts
    if constexpr (Y == 0) return (v << 1) | (v >> 7);           // RLC
    else if constexpr (Y == 1) return out0 | (v >> 1) | ((v & 1) << 7);  // RRC
    else if constexpr (Y == 2) return (v << 1) | c;             // RL
    else if constexpr (Y == 3) return out0 | (v >> 1) | (c << 7);  // RR
    else if constexpr (Y == 4) return v << 1;                   // SLA
    else if constexpr (Y == 5) return out0 | (v >> 1) | (v & 0x80);  // SRA
    else if constexpr (Y == 6) return (v << 1) | 1;             // SLL
    else return out0 | (v >> 1);                                // SRL
}

// The operation of CB-space opcode Op on the operand v: sets F (and the flag source for rotates
// and shifts) and returns the byte to store back. BIT returns v; nobody stores it.
template <unsigned Op>
CORE_INLINE std::uint32_t core_cb_operate(core_regs& x, std::uint32_t v) {
    constexpr unsigned G = Op >> 6, Y = (Op >> 3) & 7;
    constexpr std::uint32_t m = 1u << Y;
    if constexpr (G == 0) {
        std::uint32_t w = core_shift<Y>(v, core_f(x) & CORE_FLAG_C);
        std::uint32_t r = w & 0xFF;
        core_set_f(x, core_szp_flags[r] | (w >> 8));
        core_state.core_flag_source = static_cast<std::uint8_t>(r);
        return r;
    } else if constexpr (G == 1) {
        // S only for bit 7; Z and P/V when the bit is clear; H always; C kept; flag source kept.
        std::uint32_t t = v & m;
        std::uint32_t f = t != 0 ? CORE_FLAG_H | (t & CORE_FLAG_S) : CORE_FLAG_Z | CORE_FLAG_H | CORE_FLAG_PV;
        core_set_f(x, (core_f(x) & CORE_FLAG_C) | f);
        return v;
    } else if constexpr (G == 2) {
        return v & ~m;
    } else {
        return v | m;
    }
}

template <unsigned Op>
inline constexpr bool core_cb_is_bit = (Op >> 6) == 1;

// CB xx with a register operand: 8 T-states.
template <unsigned Op>
CORE_INLINE std::int32_t core_cb_register(core_regs& x) {
    constexpr int Z = Op & 7;
    std::uint32_t r = core_cb_operate<Op>(x, core_get8<Z>(x));
    if constexpr (!core_cb_is_bit<Op>) core_put8<Z>(x, r);
    return 8;
}

// CB xx on (HL): read, compute and set F, write back to the address read. BIT only reads.
template <unsigned Op>
CORE_INLINE std::int32_t core_cb_memory(core_regs& x) {
    std::uint32_t a = x.hl;
    std::uint32_t r = core_cb_operate<Op>(x, core_read(x, a));
    if constexpr (core_cb_is_bit<Op>) {
        return 12;
    } else {
        core_write(x, a, r);
        return 15;
    }
}

// DD CB d xx / FD CB d xx on the address the prefix step computed. With z != 6 the result also
// goes to register z (plain H and L, not the index halves) before the write; BIT ignores z.
template <unsigned Op>
CORE_INLINE std::int32_t core_cb_indexed(core_regs& x) {
    constexpr int Z = Op & 7;
    std::uint32_t a = core_index_address;
    std::uint32_t r = core_cb_operate<Op>(x, core_read(x, a));
    if constexpr (core_cb_is_bit<Op>) {
        return 20;
    } else {
        if constexpr (Z != CORE_R_M) core_put8<Z, CORE_HL>(x, r);
        core_write(x, a, r);
        return 23;
    }
}

// RLCA RRCA RLA RRA: the rotate y on A; S, Z and P/V stay, H and N clear.
template <unsigned Y>
CORE_INLINE std::int32_t core_rotate_a(core_regs& x) {
    std::uint32_t w = core_shift<Y>(core_a(x), core_f(x) & CORE_FLAG_C);
    std::uint32_t a = w & 0xFF;
    core_set_af(x, a, (core_f(x) & (CORE_FLAG_S | CORE_FLAG_Z | CORE_FLAG_PV)) | (w >> 8));
    core_state.core_flag_source = static_cast<std::uint8_t>(a);
    return 4;
}

// RLD / RRD: the low digit of A and the two digits of (HL) rotate left / right as one 12-bit
// value. A, F and the flag source take their values before the write; C stays.
template <bool Left>
CORE_INLINE std::int32_t core_rotate_digit(core_regs& x) {
    std::uint32_t address = x.hl;
    std::uint32_t n = core_read(x, address);
    std::uint32_t a = core_a(x);
    std::uint32_t new_a, new_n;
    if constexpr (Left) {
        new_a = (a & 0xF0) | (n >> 4);
        new_n = ((n << 4) & 0xF0) | (a & 0x0F);
    } else {
        new_a = (a & 0xF0) | (n & 0x0F);
        new_n = ((a & 0x0F) << 4) | (n >> 4);
    }
    core_set_af(x, new_a, core_szp_flags[new_a] | (core_f(x) & CORE_FLAG_C));
    core_state.core_flag_source = static_cast<std::uint8_t>(new_a);
    core_write(x, address, new_n);
    return 18;
}

// Selectors.
template <unsigned Op>
constexpr core_claim core_bits_main() {
    // 07 RLCA, 0F RRCA, 17 RLA, 1F RRA
    if constexpr (Op == 0x07 || Op == 0x0F || Op == 0x17 || Op == 0x1F)
        return core_own(&core_op<core_rotate_a<(Op >> 3) & 3>>);
    else return {};
}

template <unsigned Op>
constexpr core_claim core_bits_cb() {
    // 00-3F RLC RRC RL RR SLA SRA SLL SRL r / (HL); 40-7F BIT b; 80-BF RES b; C0-FF SET b
    if constexpr ((Op & 7) == CORE_R_M) return core_own(&core_op<core_cb_memory<Op>>);  // z = 6: (HL)
    else return core_own(&core_op<core_cb_register<Op>>);                              // B C D E H L A
}

template <unsigned Op>
constexpr core_claim core_bits_ed() {
    if constexpr (Op == 0x6F) return core_own(&core_op<core_rotate_digit<true>>);   // ED 6F RLD
    else if constexpr (Op == 0x67) return core_own(&core_op<core_rotate_digit<false>>);  // ED 67 RRD
    else return {};
}

template <unsigned Op>
constexpr core_claim core_bits_ddcb() {
    // The CB layout on (IX+d) / (IY+d); z != 6 also loads register z, BIT 40-7F any z alike
    return core_own(&core_op<core_cb_indexed<Op>>);
}
