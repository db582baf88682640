// Arithmetic and logic: 8-bit ALU, INC/DEC, 16-bit arithmetic, DAA, CPL, NEG, SCF, CCF.
//
// Every body sets S Z H P/V N C in the held F and stores its flag-source byte (bits 5 and 3 of
// the materialised F). Half carry and overflow come from XOR formulas on a result wide enough
// to hold the carry, so each operation has one helper that all its operand forms use.
#pragma once

#include "flags.h"
#include "regs.h"

CORE_INLINE void core_set_flag_source(std::uint32_t v) { core_state.core_flag_source = static_cast<std::uint8_t>(v); }

// Flags that the 16-bit ADD and the carry operations leave as they were.
inline constexpr std::uint32_t CORE_FLAGS_SZP = CORE_FLAG_S | CORE_FLAG_Z | CORE_FLAG_PV;

// ---- 8-bit arithmetic helpers: each returns the result byte with the new held F above it, which
// is the layout of x.af (A low, F high) ----------------------------------------------------------

// a + s + c (ADD, ADC).
CORE_INLINE std::uint32_t core_add8(std::uint32_t a, std::uint32_t s, std::uint32_t c) {
    std::uint32_t sum = a + s + c, r = sum & 0xFF;
    std::uint32_t f = core_sz_flags[r] | ((a ^ s ^ sum) & CORE_FLAG_H) | (((a ^ r) & (s ^ r) & 0x80) >> 5) |
                      (sum >> 8);
    return r | (f << 8);
}

// a - s - c (SUB, SBC, CP, NEG). The difference wraps in 32 bits, so bit 8 is the borrow.
CORE_INLINE std::uint32_t core_sub8(std::uint32_t a, std::uint32_t s, std::uint32_t c) {
    std::uint32_t diff = a - s - c, r = diff & 0xFF;
    std::uint32_t f = core_sz_flags[r] | ((a ^ s ^ diff) & CORE_FLAG_H) | (((a ^ s) & (a ^ r) & 0x80) >> 5) |
                      CORE_FLAG_N | ((diff >> 8) & CORE_FLAG_C);
    return r | (f << 8);
}

// ---- The eight accumulator operations, y = 0..7 ---------------------------------------------------

CORE_INLINE void core_add_a(core_regs& x, std::uint32_t s) {  // ADD A,s
    x.af = core_add8(core_a(x), s, 0);
    core_set_flag_source(x.af);
}

CORE_INLINE void core_adc_a(core_regs& x, std::uint32_t s) {  // ADC A,s
    x.af = core_add8(core_a(x), s, core_f(x) & CORE_FLAG_C);
    core_set_flag_source(x.af);
}

CORE_INLINE void core_sub_a(core_regs& x, std::uint32_t s) {  // SUB s
    x.af = core_sub8(core_a(x), s, 0);
    core_set_flag_source(x.af);
}

CORE_INLINE void core_sbc_a(core_regs& x, std::uint32_t s) {  // SBC A,s
    x.af = core_sub8(core_a(x), s, core_f(x) & CORE_FLAG_C);
    core_set_flag_source(x.af);
}

CORE_INLINE void core_and_a(core_regs& x, std::uint32_t s) {  // AND s
    std::uint32_t r = core_a(x) & s;
    core_set_af(x, r, core_szp_flags[r] | CORE_FLAG_H);
    core_set_flag_source(r);
}

CORE_INLINE void core_xor_a(core_regs& x, std::uint32_t s) {  // XOR s
    std::uint32_t r = core_a(x) ^ s;
    core_set_af(x, r, core_szp_flags[r]);
    core_set_flag_source(r);
}

CORE_INLINE void core_or_a(core_regs& x, std::uint32_t s) {  // OR s
    std::uint32_t r = core_a(x) | s;
    core_set_af(x, r, core_szp_flags[r]);
    core_set_flag_source(r);
}

// CP s: the flags of SUB, A kept; bits 5 and 3 come from the operand, not the difference.
CORE_INLINE void core_cp_a(core_regs& x, std::uint32_t s) {
    core_set_f(x, core_sub8(core_a(x), s, 0) >> 8);
    core_set_flag_source(s);
}

template <unsigned Y>
CORE_INLINE void core_alu8(core_regs& x, std::uint32_t s) {
    if constexpr (Y == 0) core_add_a(x, s);
    else if constexpr (Y == 1) core_adc_a(x, s);
    else if constexpr (Y == 2) core_sub_a(x, s);
    else if constexpr (Y == 3) core_sbc_a(x, s);
    else if constexpr (Y == 4) core_and_a(x, s);
    else if constexpr (Y == 5) core_xor_a(x, s);
    else if constexpr (Y == 6) core_or_a(x, s);
    else core_cp_a(x, s);
}

// ---- 8-bit bodies -----------------------------------------------------------------------------------

// ALU A,r / ALU A,(HL) / ALU A,(IX+d): z selects the operand; with X != CORE_HL, H and L are the
// index halves and (HL) is (IX+d).
template <unsigned Y, int Z, int X>
CORE_INLINE std::int32_t core_alu_op(core_regs& x) {
    if constexpr (Z == CORE_R_M) {
        std::uint32_t address = core_operand_address<X>(x);
        core_alu8<Y>(x, core_read(x, address));  // A is taken after the read: a callback may set it
        return X == CORE_HL ? 7 : 19;
    } else {
        core_alu8<Y>(x, core_get8<Z, X>(x));
        return X == CORE_HL ? 4 : 8;
    }
}

template <unsigned Y>
CORE_INLINE std::int32_t core_alu_n(core_regs& x) {  // ALU A,n
    core_alu8<Y>(x, core_fetch(x));
    return 8;
}

// INC / DEC of the value v: C kept, the rest of the held F from the table.
template <bool Dec>
CORE_INLINE std::uint32_t core_inc_dec8(core_regs& x, std::uint32_t v) {
    std::uint32_t r = (Dec ? v - 1 : v + 1) & 0xFF;
    core_set_f(x, (core_f(x) & CORE_FLAG_C) | (Dec ? core_dec_flags[v] : core_inc_flags[v]));
    core_set_flag_source(r);
    return r;
}

// INC/DEC r, (HL), (IX+d): y selects the operand. The memory forms store F before the write.
template <bool Dec, int Y, int X>
CORE_INLINE std::int32_t core_inc_dec_op(core_regs& x) {
    if constexpr (Y == CORE_R_M) {
        std::uint32_t address = core_operand_address<X>(x);
        std::uint32_t r = core_inc_dec8<Dec>(x, core_read(x, address));
        core_write(x, address, r);
        return X == CORE_HL ? 11 : 23;
    } else {
        core_put8<Y, X>(x, core_inc_dec8<Dec>(x, core_get8<Y, X>(x)));
        return X == CORE_HL ? 4 : 8;
    }
}

// ---- 16-bit bodies -----------------------------------------------------------------------------------

// ADD HL,rr / ADD IX,rr / ADD IY,rr: S, Z and P/V kept; H out of bit 11.
template <int P, int X>
CORE_INLINE std::int32_t core_add16(core_regs& x) {
    std::uint32_t p = core_get_hl<X>(x), q = core_get16<P, X>(x), sum = p + q;
    core_set_f(x, (core_f(x) & CORE_FLAGS_SZP) | (((p ^ q ^ sum) >> 8) & CORE_FLAG_H) | (sum >> 16));
    core_put_hl<X>(x, sum);
    core_set_flag_source(sum >> 8);
    return X == CORE_HL ? 11 : 15;
}

// ADC HL,rr: every flag from the 16-bit result.
template <int P>
CORE_INLINE std::int32_t core_adc16(core_regs& x) {
    std::uint32_t p = x.hl, q = core_get16<P>(x), sum = p + q + (core_f(x) & CORE_FLAG_C), r = sum & 0xFFFF;
    std::uint32_t f = ((r >> 8) & CORE_FLAG_S) | (r == 0 ? CORE_FLAG_Z : 0) | (((p ^ q ^ sum) >> 8) & CORE_FLAG_H) |
                      (((p ^ r) & (q ^ r) & 0x8000) >> 13) | (sum >> 16);
    core_set_f(x, f);
    x.hl = r;
    core_set_flag_source(r >> 8);
    return 15;
}

// SBC HL,rr: the difference wraps in 32 bits, so bit 16 is the borrow.
template <int P>
CORE_INLINE std::int32_t core_sbc16(core_regs& x) {
    std::uint32_t p = x.hl, q = core_get16<P>(x), diff = p - q - (core_f(x) & CORE_FLAG_C), r = diff & 0xFFFF;
    std::uint32_t f = ((r >> 8) & CORE_FLAG_S) | (r == 0 ? CORE_FLAG_Z : 0) | (((p ^ q ^ diff) >> 8) & CORE_FLAG_H) |
                      (((p ^ q) & (p ^ r) & 0x8000) >> 13) | CORE_FLAG_N | ((diff >> 16) & CORE_FLAG_C);
    core_set_f(x, f);
    x.hl = r;
    core_set_flag_source(r >> 8);
    return 15;
}

// INC rr / DEC rr / INC IX ...: no flags.
template <bool Dec, int P, int X>
CORE_INLINE std::int32_t core_inc_dec16(core_regs& x) {
    core_put16<P, X>(x, Dec ? core_get16<P, X>(x) - 1 : core_get16<P, X>(x) + 1);
    return X == CORE_HL ? 6 : 10;
}

// ---- Accumulator and carry -------------------------------------------------------------------------

CORE_INLINE std::int32_t core_daa(core_regs& x) {  // 27 DAA
    std::uint32_t f = core_f(x);
    // Index N*512 + C*256 + A: N is F's bit 1 and C its bit 0, so both shift up by 8 together.
    std::uint32_t index = ((f & (CORE_FLAG_N | CORE_FLAG_C)) << 8) | core_a(x);
    std::uint32_t entry = core_daa_table[(f & CORE_FLAG_H) >> 4][index];
    x.af = entry;
    core_set_flag_source(entry >> 8);
    return 4;
}

CORE_INLINE std::int32_t core_cpl(core_regs& x) {  // 2F CPL
    std::uint32_t a = core_a(x) ^ 0xFF;
    core_set_af(x, a, (core_f(x) & (CORE_FLAGS_SZP | CORE_FLAG_C)) | CORE_FLAG_H | CORE_FLAG_N);
    core_set_flag_source(a);
    return 4;
}

CORE_INLINE std::int32_t core_neg(core_regs& x) {  // ED 44 4C 54 5C 64 6C 74 7C NEG: 0 - A
    x.af = core_sub8(0, core_a(x), 0);
    core_set_flag_source(x.af);
    return 8;
}

CORE_INLINE std::int32_t core_scf(core_regs& x) {  // 37 SCF
    core_set_f(x, (core_f(x) & CORE_FLAGS_SZP) | CORE_FLAG_C);
    core_set_flag_source(core_a(x));
    return 4;
}

CORE_INLINE std::int32_t core_ccf(core_regs& x) {  // 3F CCF: H takes the old carry
    std::uint32_t c = core_f(x) & CORE_FLAG_C;
    core_set_f(x, (core_f(x) & CORE_FLAGS_SZP) | (c << 4) | (c ^ CORE_FLAG_C));
    core_set_flag_source(core_a(x));
    return 4;
}

// ---- Selectors ----------------------------------------------------------------------------------------

template <unsigned Op>
constexpr core_claim core_alu_main() {
    constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    if constexpr (x == 2)  // 80-BF ALU A,r / ALU A,(HL)
        return core_own(&core_op<core_alu_op<y, z, CORE_HL>>);
    else if constexpr (x == 3 && z == 6)  // C6 CE D6 DE E6 EE F6 FE ALU A,n
        return core_own(&core_op<core_alu_n<y>>);
    else if constexpr (x == 0 && z == 4)  // 04 0C 14 1C 24 2C 34 3C INC r / INC (HL)
        return core_own(&core_op<core_inc_dec_op<false, y, CORE_HL>>);
    else if constexpr (x == 0 && z == 5)  // 05 0D 15 1D 25 2D 35 3D DEC r / DEC (HL)
        return core_own(&core_op<core_inc_dec_op<true, y, CORE_HL>>);
    else if constexpr (x == 0 && z == 1 && q == 1)  // 09 19 29 39 ADD HL,rr
        return core_own(&core_op<core_add16<p, CORE_HL>>);
    else if constexpr (x == 0 && z == 3)  // 03 13 23 33 INC rr / 0B 1B 2B 3B DEC rr
        return core_own(&core_op<core_inc_dec16<q == 1, p, CORE_HL>>);
    else if constexpr (Op == 0x27) return core_own(&core_op<core_daa>);  // DAA
    else if constexpr (Op == 0x2F) return core_own(&core_op<core_cpl>);  // CPL
    else if constexpr (Op == 0x37) return core_own(&core_op<core_scf>);  // SCF
    else if constexpr (Op == 0x3F) return core_own(&core_op<core_ccf>);  // CCF
    else return {};
}

template <unsigned Op>
constexpr core_claim core_alu_ed() {
    constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    if constexpr (x == 1 && z == 2 && q == 0) return core_own(&core_op<core_sbc16<p>>);  // 42 52 62 72 SBC HL,rr
    else if constexpr (x == 1 && z == 2 && q == 1) return core_own(&core_op<core_adc16<p>>);  // 4A 5A 6A 7A ADC HL,rr
    else if constexpr (x == 1 && z == 4) return core_own(&core_op<core_neg>);  // 44 4C 54 5C 64 6C 74 7C NEG
    else return {};
}

// DD / FD: only the forms naming H, L or (HL); the rest of this family falls back.
template <unsigned Op, int X>
constexpr core_claim core_alu_index() {
    constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    constexpr bool hl_operand = z == CORE_R_H || z == CORE_R_L || z == CORE_R_M;
    constexpr bool hl_target = y == CORE_R_H || y == CORE_R_L || y == CORE_R_M;
    if constexpr (x == 2 && hl_operand)  // 84 85 86 8C 8D 8E .. BC BD BE ALU A,IXH / IXL / (IX+d)
        return core_own(&core_op<core_alu_op<y, z, X>>);
    else if constexpr (x == 0 && z == 4 && hl_target)  // 24 2C 34 INC IXH / IXL / (IX+d)
        return core_own(&core_op<core_inc_dec_op<false, y, X>>);
    else if constexpr (x == 0 && z == 5 && hl_target)  // 25 2D 35 DEC IXH / IXL / (IX+d)
        return core_own(&core_op<core_inc_dec_op<true, y, X>>);
    else if constexpr (x == 0 && z == 1 && q == 1)  // 09 19 29 39 ADD IX,rr
        return core_own(&core_op<core_add16<p, X>>);
    else if constexpr (x == 0 && z == 3 && p == 2)  // 23 INC IX / 2B DEC IX
        return core_own(&core_op<core_inc_dec16<q == 1, 2, X>>);
    else return {};
}
