// Loads, exchanges and the stack: 8-bit and 16-bit loads, LD with I and R, PUSH, POP, EX, EXX.
//
// Every body is written once and instantiated per opcode (register fields fixed at compile
// time) and per X (HL, or IX / IY for the DD / FD forms). Words go low byte first, and a
// register that receives a word from memory takes each byte as soon as it is read, so a read
// handler called for the second byte sees the first one already in place.
#pragma once

#include "flags.h"
#include "regs.h"

// One byte of a register pair (dd field: 0 BC, 1 DE, 2 HL/IX/IY, 3 SP).
template <int P, int X>
CORE_INLINE void core_load_put_low(core_regs& x, std::uint32_t v) {
    core_put16<P, X>(x, (core_get16<P, X>(x) & 0xFF00) | (v & 0xFF));
}

template <int P, int X>
CORE_INLINE void core_load_put_high(core_regs& x, std::uint32_t v) {
    core_put16<P, X>(x, (core_get16<P, X>(x) & 0x00FF) | ((v & 0xFF) << 8));
}

// ---- 8-bit loads -------------------------------------------------------------------------------

// LD r,r' (40-7F); with X, H and L are the index halves (DD/FD 44, 60, 65 ...): 4 / 8.
template <unsigned Op, int X>
CORE_INLINE std::int32_t core_ld_r_r(core_regs& x) {
    constexpr int Dst = (Op >> 3) & 7, Src = Op & 7;
    core_put8<Dst, X>(x, core_get8<Src, X>(x));
    return X == CORE_HL ? 4 : 8;
}

// LD r,n (06 0E ... 3E); LD IXH,n / LD IXL,n (DD/FD 26 2E): 7 / 11.
template <unsigned Op, int X>
CORE_INLINE std::int32_t core_ld_r_n(core_regs& x) {
    constexpr int Dst = (Op >> 3) & 7;
    core_put8<Dst, X>(x, core_fetch(x));
    return X == CORE_HL ? 7 : 11;
}

// LD r,(HL) / LD r,(IX+d): r has its plain meaning in the indexed form. 7 / 19.
template <unsigned Op, int X>
CORE_INLINE std::int32_t core_ld_r_m(core_regs& x) {
    constexpr int Dst = (Op >> 3) & 7;
    std::uint32_t a = core_operand_address<X>(x);
    core_put8<Dst, CORE_HL>(x, core_read(x, a));
    return X == CORE_HL ? 7 : 19;
}

// LD (HL),r / LD (IX+d),r: r plain. 7 / 19.
template <unsigned Op, int X>
CORE_INLINE std::int32_t core_ld_m_r(core_regs& x) {
    constexpr int Src = Op & 7;
    std::uint32_t a = core_operand_address<X>(x);
    core_write(x, a, core_get8<Src, CORE_HL>(x));
    return X == CORE_HL ? 7 : 19;
}

// LD (HL),n / LD (IX+d),n: d is fetched before n. 10 / 19.
template <int X>
CORE_INLINE std::int32_t core_ld_m_n(core_regs& x) {
    std::uint32_t a = core_operand_address<X>(x);
    core_write(x, a, core_fetch(x));
    return X == CORE_HL ? 10 : 19;
}

// LD A,(BC) / LD A,(DE) (0A 1A): 7.
template <int P>
CORE_INLINE std::int32_t core_ld_a_rr(core_regs& x) {
    core_set_a(x, core_read(x, core_get16<P>(x)));
    return 7;
}

// LD (BC),A / LD (DE),A (02 12): 7.
template <int P>
CORE_INLINE std::int32_t core_ld_rr_a(core_regs& x) {
    core_write(x, core_get16<P>(x), core_a(x));
    return 7;
}

// LD A,(nn) (3A): 13.
CORE_INLINE std::int32_t core_ld_a_nn(core_regs& x) {
    std::uint32_t a = core_fetch16(x);
    core_set_a(x, core_read(x, a));
    return 13;
}

// LD (nn),A (32): 13.
CORE_INLINE std::int32_t core_ld_nn_a(core_regs& x) {
    std::uint32_t a = core_fetch16(x);
    core_write(x, a, core_a(x));
    return 13;
}

// ---- 16-bit loads ------------------------------------------------------------------------------

// LD dd,nn (01 11 21 31); LD IX,nn (DD/FD 21): 10 / 14.
template <int P, int X>
CORE_INLINE std::int32_t core_ld_rr_nn(core_regs& x) {
    core_put16<P, X>(x, core_fetch16(x));
    return X == CORE_HL ? 10 : 14;
}

// LD HL,(nn) (2A), ED LD dd,(nn) (4B 5B 6B 7B): 16; LD IX,(nn) (DD/FD 2A): 20.
template <int P, int X>
CORE_INLINE std::int32_t core_ld_rr_mem(core_regs& x) {
    std::uint32_t a = core_fetch16(x);
    core_load_put_low<P, X>(x, core_read(x, a));
    core_load_put_high<P, X>(x, core_read(x, (a + 1) & 0xFFFF));
    return X == CORE_HL ? 16 : 20;
}

// LD (nn),HL (22), ED LD (nn),dd (43 53 63 73): 16; LD (nn),IX (DD/FD 22): 20.
template <int P, int X>
CORE_INLINE std::int32_t core_ld_mem_rr(core_regs& x) {
    std::uint32_t a = core_fetch16(x);
    core_write(x, a, core_get16<P, X>(x) & 0xFF);
    core_write(x, (a + 1) & 0xFFFF, core_get16<P, X>(x) >> 8);
    return X == CORE_HL ? 16 : 20;
}

// LD SP,HL (F9), LD SP,IX (DD/FD F9): 6 / 10.
template <int X>
CORE_INLINE std::int32_t core_ld_sp_hl(core_regs& x) {
    x.sp = core_get_hl<X>(x);
    return X == CORE_HL ? 6 : 10;
}

// ---- I and R -----------------------------------------------------------------------------------

CORE_INLINE std::int32_t core_ld_i_a(core_regs& x) {  // ED 47 LD I,A
    core_state.I = static_cast<std::uint8_t>(core_a(x));
    return 9;
}

// ED 4F LD R,A: the counter restarts from A and A is the source of bit 7.
CORE_INLINE std::int32_t core_ld_r_a(core_regs& x) {
    core_set_refresh(x, core_a(x));
    core_state.core_r_bit7_source = core_a(x);
    return 9;
}

// LD A,I / LD A,R share their flags: S Z from v, H = N = 0, P/V = IFF2 (held as the P/V bit),
// C kept; v is the flag source.
CORE_INLINE void core_ld_a_special(core_regs& x, std::uint32_t v) {
    std::uint32_t f = core_sz_flags[v] | core_state.regs[CORE_REG_IFF2] | (core_f(x) & CORE_FLAG_C);
    core_set_af(x, v, f);
    core_state.core_flag_source = static_cast<std::uint8_t>(v);
}

CORE_INLINE std::int32_t core_ld_a_i(core_regs& x) {  // ED 57 LD A,I
    core_ld_a_special(x, core_state.I);
    return 9;
}

CORE_INLINE std::int32_t core_ld_a_r(core_regs& x) {  // ED 5F LD A,R
    core_ld_a_special(x, (core_refresh(x) & 0x7F) | (core_state.core_r_bit7_source & 0x80));
    return 9;
}

// ---- Stack -------------------------------------------------------------------------------------

// PUSH BC/DE/HL (C5 D5 E5), PUSH IX (DD/FD E5): 11 / 15.
template <int P, int X>
CORE_INLINE std::int32_t core_push_rr(core_regs& x) {
    core_push16(x, core_get16<P, X>(x));
    return X == CORE_HL ? 11 : 15;
}

// PUSH AF (F5): A first; then F is materialised into the held F and written. 11.
CORE_INLINE std::int32_t core_push_af(core_regs& x) {
    x.sp = (x.sp - 1) & 0xFFFF;
    core_write(x, x.sp, core_a(x));
    std::uint32_t f = core_materialise_f(core_f(x), core_state.core_flag_source);
    core_set_f(x, f);
    x.sp = (x.sp - 1) & 0xFFFF;
    core_write(x, x.sp, f);
    return 11;
}

// POP BC/DE/HL (C1 D1 E1), POP IX (DD/FD E1): low byte into the low register before the
// second read. 14 either way.
template <int P, int X>
CORE_INLINE std::int32_t core_pop_rr(core_regs& x) {
    core_load_put_low<P, X>(x, core_read(x, x.sp));
    x.sp = (x.sp + 1) & 0xFFFF;
    core_load_put_high<P, X>(x, core_read(x, x.sp));
    x.sp = (x.sp + 1) & 0xFFFF;
    return 14;
}

// POP AF (F1): the first byte is the whole F and its flag source; the second is A. 14.
CORE_INLINE std::int32_t core_pop_af(core_regs& x) {
    std::uint32_t f = core_read(x, x.sp);
    core_set_f(x, f);
    core_state.core_flag_source = static_cast<std::uint8_t>(f);
    x.sp = (x.sp + 1) & 0xFFFF;
    core_set_a(x, core_read(x, x.sp));
    x.sp = (x.sp + 1) & 0xFFFF;
    return 14;
}

// ---- Exchanges ---------------------------------------------------------------------------------

CORE_INLINE std::int32_t core_ex_de_hl(core_regs& x) {  // EB EX DE,HL
    std::uint32_t de = core_de();
    core_de() = x.hl;
    x.hl = de;
    return 4;
}

CORE_INLINE std::int32_t core_exx(core_regs& x) {  // D9 EXX
    std::uint32_t t = core_state.regs[CORE_REG_BC_ALT];
    core_state.regs[CORE_REG_BC_ALT] = x.bc;
    x.bc = t;
    t = core_state.regs[CORE_REG_DE_ALT];
    core_state.regs[CORE_REG_DE_ALT] = core_de();
    core_de() = t;
    t = core_state.regs[CORE_REG_HL_ALT];
    core_state.regs[CORE_REG_HL_ALT] = x.hl;
    x.hl = t;
    return 4;
}

// 08 EX AF,AF': AF' always holds a complete F, so the F that comes in is its own flag source.
CORE_INLINE std::int32_t core_ex_af(core_regs& x) {
    core_set_f(x, core_materialise_f(core_f(x), core_state.core_flag_source));
    std::uint32_t t = core_state.regs[CORE_REG_AF_ALT];
    core_state.regs[CORE_REG_AF_ALT] = x.af;
    x.af = t;
    core_state.core_flag_source = static_cast<std::uint8_t>(core_f(x));
    return 4;
}

// EX (SP),HL (E3) / EX (SP),IX (DD/FD E3): read, write, read, write, low byte first; SP stays.
// 19 / 23.
template <int X>
CORE_INLINE std::int32_t core_ex_sp_hl(core_regs& x) {
    std::uint32_t sp = x.sp;
    std::uint32_t v = core_read(x, sp);
    core_write(x, sp, core_get8<CORE_R_L, X>(x));
    core_put8<CORE_R_L, X>(x, v);
    v = core_read(x, (sp + 1) & 0xFFFF);
    core_write(x, (sp + 1) & 0xFFFF, core_get8<CORE_R_H, X>(x));
    core_put8<CORE_R_H, X>(x, v);
    return X == CORE_HL ? 19 : 23;
}

// ---- Selectors ---------------------------------------------------------------------------------

template <unsigned Op>
constexpr core_claim core_load_main() {
    constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    constexpr int P = static_cast<int>(p);
    if constexpr (x == 1) {
        if constexpr (Op == 0x76) return {};                                    // HALT
        else if constexpr (z == 6) return core_own(&core_op<core_ld_r_m<Op, CORE_HL>>);  // LD r,(HL)
        else if constexpr (y == 6) return core_own(&core_op<core_ld_m_r<Op, CORE_HL>>);  // LD (HL),r
        else return core_own(&core_op<core_ld_r_r<Op, CORE_HL>>);              // LD r,r'
    } else if constexpr (x == 0) {
        if constexpr (Op == 0x08) return core_own(&core_op<core_ex_af>);       // EX AF,AF'
        else if constexpr (z == 1 && q == 0) return core_own(&core_op<core_ld_rr_nn<P, CORE_HL>>);  // LD dd,nn
        else if constexpr (Op == 0x02 || Op == 0x12) return core_own(&core_op<core_ld_rr_a<P>>);  // LD (BC)/(DE),A
        else if constexpr (Op == 0x0A || Op == 0x1A) return core_own(&core_op<core_ld_a_rr<P>>);  // LD A,(BC)/(DE)
        else if constexpr (Op == 0x22) return core_own(&core_op<core_ld_mem_rr<2, CORE_HL>>);   // LD (nn),HL
        else if constexpr (Op == 0x2A) return core_own(&core_op<core_ld_rr_mem<2, CORE_HL>>);   // LD HL,(nn)
        else if constexpr (Op == 0x32) return core_own(&core_op<core_ld_nn_a>);                 // LD (nn),A
        else if constexpr (Op == 0x3A) return core_own(&core_op<core_ld_a_nn>);                 // LD A,(nn)
        else if constexpr (Op == 0x36) return core_own(&core_op<core_ld_m_n<CORE_HL>>);         // LD (HL),n
        else if constexpr (z == 6) return core_own(&core_op<core_ld_r_n<Op, CORE_HL>>);         // LD r,n
        else return {};
    } else if constexpr (x == 3) {
        if constexpr (Op == 0xF1) return core_own(&core_op<core_pop_af>);                       // POP AF
        else if constexpr (z == 1 && q == 0) return core_own(&core_op<core_pop_rr<P, CORE_HL>>);  // POP qq
        else if constexpr (Op == 0xF5) return core_own(&core_op<core_push_af>);                 // PUSH AF
        else if constexpr (z == 5 && q == 0) return core_own(&core_op<core_push_rr<P, CORE_HL>>);  // PUSH qq
        else if constexpr (Op == 0xD9) return core_own(&core_op<core_exx>);                     // EXX
        else if constexpr (Op == 0xF9) return core_own(&core_op<core_ld_sp_hl<CORE_HL>>);       // LD SP,HL
        else if constexpr (Op == 0xE3) return core_own(&core_op<core_ex_sp_hl<CORE_HL>>);       // EX (SP),HL
        else if constexpr (Op == 0xEB) return core_own(&core_op<core_ex_de_hl>);                // EX DE,HL
        else return {};
    } else {
        return {};
    }
}

template <unsigned Op>
constexpr core_claim core_load_ed() {
    constexpr int P = static_cast<int>((Op >> 4) & 3);
    if constexpr (Op == 0x47) return core_own(&core_op<core_ld_i_a>);   // LD I,A
    else if constexpr (Op == 0x4F) return core_own(&core_op<core_ld_r_a>);  // LD R,A
    else if constexpr (Op == 0x57) return core_own(&core_op<core_ld_a_i>);  // LD A,I
    else if constexpr (Op == 0x5F) return core_own(&core_op<core_ld_a_r>);  // LD A,R
    else if constexpr (Op >= 0x40 && Op <= 0x7F && (Op & 0x0F) == 0x0B)
        return core_own(&core_op<core_ld_rr_mem<P, CORE_HL>>);  // LD dd,(nn)
    else if constexpr (Op >= 0x40 && Op <= 0x7F && (Op & 0x0F) == 0x03)
        return core_own(&core_op<core_ld_mem_rr<P, CORE_HL>>);  // LD (nn),dd
    else return {};
}

// DD (X = IX) and FD (X = IY): only the forms that name H, L or (HL); every other load behind
// the prefix runs unprefixed through the fallback (DD 64, DD 6D, DD EB, DD C5 ...).
template <unsigned Op, int X>
constexpr core_claim core_load_index() {
    constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
    constexpr bool names_half = y == 4 || y == 5 || z == 4 || z == 5;
    if constexpr (x == 1) {
        if constexpr (Op == 0x76) return {};                                  // HALT
        else if constexpr (z == 6) return core_own(&core_op<core_ld_r_m<Op, X>>);  // LD r,(IX+d)
        else if constexpr (y == 6) return core_own(&core_op<core_ld_m_r<Op, X>>);  // LD (IX+d),r
        else if constexpr (names_half && y != z) return core_own(&core_op<core_ld_r_r<Op, X>>);  // LD IXH,B ...
        else return {};
    } else if constexpr (Op == 0x21) return core_own(&core_op<core_ld_rr_nn<2, X>>);  // LD IX,nn
    else if constexpr (Op == 0x22) return core_own(&core_op<core_ld_mem_rr<2, X>>);  // LD (nn),IX
    else if constexpr (Op == 0x2A) return core_own(&core_op<core_ld_rr_mem<2, X>>);  // LD IX,(nn)
    else if constexpr (Op == 0x26 || Op == 0x2E) return core_own(&core_op<core_ld_r_n<Op, X>>);  // LD IXH,n / IXL,n
    else if constexpr (Op == 0x36) return core_own(&core_op<core_ld_m_n<X>>);  // LD (IX+d),n
    else if constexpr (Op == 0xE1) return core_own(&core_op<core_pop_rr<2, X>>);  // POP IX
    else if constexpr (Op == 0xE5) return core_own(&core_op<core_push_rr<2, X>>);  // PUSH IX
    else if constexpr (Op == 0xE3) return core_own(&core_op<core_ex_sp_hl<X>>);  // EX (SP),IX
    else if constexpr (Op == 0xF9) return core_own(&core_op<core_ld_sp_hl<X>>);  // LD SP,IX
    else return {};
}
