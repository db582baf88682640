// Register access by opcode field, resolved at compile time.
// X selects what stands for HL: 0 = HL, 1 = IX, 2 = IY (the DD and FD forms).
#pragma once

#include "engine.h"

inline constexpr int CORE_HL = 0;
inline constexpr int CORE_IX = 1;
inline constexpr int CORE_IY = 2;

// Register field codes: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 6 (HL), 7 A.
inline constexpr int CORE_R_B = 0, CORE_R_C = 1, CORE_R_D = 2, CORE_R_E = 3, CORE_R_H = 4, CORE_R_L = 5,
                     CORE_R_M = 6, CORE_R_A = 7;

CORE_INLINE std::uint32_t core_a(const core_regs& x) { return x.af & 0xFF; }
CORE_INLINE std::uint32_t core_f(const core_regs& x) { return x.af >> 8; }
CORE_INLINE void core_set_a(core_regs& x, std::uint32_t a) { x.af = (x.af & 0xFF00) | (a & 0xFF); }
CORE_INLINE void core_set_f(core_regs& x, std::uint32_t f) { x.af = (x.af & 0xFF) | ((f & 0xFF) << 8); }
CORE_INLINE void core_set_af(core_regs& x, std::uint32_t a, std::uint32_t f) {
    x.af = (a & 0xFF) | ((f & 0xFF) << 8);
}

CORE_INLINE std::uint32_t& core_de() { return core_state.regs[CORE_REG_DE]; }
CORE_INLINE std::uint32_t& core_ix() { return core_state.regs[CORE_REG_IX]; }
CORE_INLINE std::uint32_t& core_iy() { return core_state.regs[CORE_REG_IY]; }

// HL, IX or IY as a 16-bit value.
template <int X>
CORE_INLINE std::uint64_t core_get_hl(const core_regs& x) {
    if constexpr (X == CORE_HL) return x.hl;
    else if constexpr (X == CORE_IX) return core_state.regs[CORE_REG_IX];
    else return core_state.regs[CORE_REG_IY];
}

template <int X>
CORE_INLINE void core_put_hl(core_regs& x, std::uint32_t v) {
    if constexpr (X == CORE_HL) x.hl = v & 0xFFFF;
    else if constexpr (X == CORE_IX) core_state.regs[CORE_REG_IX] = v & 0xFFFF;
    else core_state.regs[CORE_REG_IY] = v & 0xFFFF;
}

// 8-bit register by field code; with X != 0, H and L stand for the halves of IX or IY.
template <int R, int X = CORE_HL>
CORE_INLINE std::uint32_t core_get8(const core_regs& x) {
    static_assert(R >= 0 && R <= 7 && R != CORE_R_M, "no register for field 6");
    if constexpr (R == CORE_R_B) return x.bc >> 8;
    else if constexpr (R == CORE_R_C) return x.bc & 0xFF;
    else if constexpr (R == CORE_R_D) return core_state.regs[CORE_REG_DE] >> 8;
    else if constexpr (R == CORE_R_E) return core_state.regs[CORE_REG_DE] & 0xFF;
    else if constexpr (R == CORE_R_H) return core_get_hl<X>(x) >> 8;
    else if constexpr (R == CORE_R_L) return core_get_hl<X>(x) & 0xFF;
    else return x.af & 0xFF;
}

template <int R, int X = CORE_HL>
CORE_INLINE void core_put8(core_regs& x, std::uint32_t v) {
    static_assert(R >= 0 && R <= 7 && R != CORE_R_M, "no register for field 6");
    v &= 0xFF;
    if constexpr (R == CORE_R_B) x.bc = (x.bc & 0x00FF) | (v << 8);
    else if constexpr (R == CORE_R_C) x.bc = (x.bc & 0xFF00) | v;
    else if constexpr (R == CORE_R_D) core_de() = (core_de() & 0x00FF) | (v << 8);
    else if constexpr (R == CORE_R_E) core_de() = (core_de() & 0xFF00) | v;
    else if constexpr (R == CORE_R_H) core_put_hl<X>(x, (core_get_hl<X>(x) & 0x00FF) | (v << 8));
    else if constexpr (R == CORE_R_L) core_put_hl<X>(x, (core_get_hl<X>(x) & 0xFF00) | v);
    else core_set_a(x, v);
}

// Register pair by the dd field: 0 BC, 1 DE, 2 HL (IX, IY), 3 SP.
template <int P, int X = CORE_HL>
CORE_INLINE std::uint32_t core_get16(const core_regs& x) {
    if constexpr (P == 0) return x.bc;
    else if constexpr (P == 1) return core_state.regs[CORE_REG_DE];
    else if constexpr (P == 2) return core_get_hl<X>(x);
    else return x.sp;
}

template <int P, int X = CORE_HL>
CORE_INLINE void core_put16(core_regs& x, std::uint32_t v) {
    v &= 0xFFFF;
    if constexpr (P == 0) x.bc = v;
    else if constexpr (P == 1) core_state.regs[CORE_REG_DE] = v;
    else if constexpr (P == 2) core_put_hl<X>(x, v);
    else x.sp = v;
}

// Address of the memory operand: HL, or IX+d / IY+d with d fetched now.
template <int X>
CORE_INLINE std::uint64_t core_operand_address(core_regs& x) {
    if constexpr (X == CORE_HL) {
        return x.hl;
    } else {
        std::int32_t d = static_cast<std::int8_t>(core_fetch(x));
        return (core_get_hl<X>(x) + static_cast<std::uint32_t>(d)) & 0xFFFF;
    }
}

// Stack: SP holds the address being accessed during each access.
CORE_INLINE void core_push16(core_regs& x, std::uint32_t v) {
    std::uint32_t sp = (x.sp - 1) & 0xFFFF;
    x.sp = sp;
    core_write(x, sp, v >> 8);
    sp = (x.sp - 1) & 0xFFFF;
    x.sp = sp;
    core_write(x, sp, v & 0xFF);
}

CORE_INLINE std::uint32_t core_pop16(core_regs& x) {
    std::uint32_t lo = core_read(x, x.sp);
    x.sp = (x.sp + 1) & 0xFFFF;
    std::uint32_t hi = core_read(x, x.sp);
    x.sp = (x.sp + 1) & 0xFFFF;
    return lo | (hi << 8);
}
