// Port input and output, and the block transfer, search and I/O instructions.
//
// A block instruction is one pass of its family (transfer, search, input, output) plus, for the
// repeating forms, a loop inside the handler that charges 21 per repeat and either finishes
// (16 for the last pass) or, when the run's T-states are used up, stops between two passes
// with PC back on the ED byte. Flags are worked out once, from the last pass. A repeating form
// that writes over its own two bytes leaves the loop as at a stop and goes on through the
// ordinary fetch, so the bytes now there are what runs next.
#pragma once

#include "flags.h"
#include "regs.h"

// ---- Single port instructions -----------------------------------------------------------------

CORE_INLINE std::int32_t core_in_a_n(core_regs& x) {  // DB n  IN A,(n): port A*256+n, flags kept
    std::uint32_t n = core_fetch(x);
    std::uint32_t v = core_port_in(x, (core_a(x) << 8) | n);
    core_set_a(x, v);
    return 11;
}

CORE_INLINE std::int32_t core_out_n_a(core_regs& x) {  // D3 n  OUT (n),A: port A*256+n
    std::uint32_t n = core_fetch(x);
    core_port_out(x, (core_a(x) << 8) | n, core_a(x));
    return 11;
}

// ED 40-78 step 8  IN r,(C); R = 6 is IN (C), which sets the flags only.
template <int R>
CORE_INLINE std::int32_t core_in_r_c(core_regs& x) {
    std::uint32_t v = core_port_in(x, x.bc);
    if constexpr (R != CORE_R_M) core_put8<R>(x, v);
    core_set_f(x, core_szp_flags[v] | (core_f(x) & CORE_FLAG_C));
    core_state.core_flag_source = static_cast<std::uint8_t>(v);
    return 12;
}

// ED 41-79 step 8  OUT (C),r; R = 6 is OUT (C),0.
template <int R>
CORE_INLINE std::int32_t core_out_c_r(core_regs& x) {
    std::uint32_t v = 0;
    if constexpr (R != CORE_R_M) v = core_get8<R>(x);
    core_port_out(x, x.bc, v);
    return 12;
}

// ---- Block instructions -----------------------------------------------------------------------

// The values are the z field (bits 2-0) of the ED opcode.
enum class core_block_kind { transfer = 0, search = 1, input = 2, output = 3 };

// Step: 1 for the incrementing forms, 0xFFFF (-1 in 16 bits) for the decrementing ones.
inline constexpr std::uint32_t CORE_BLOCK_UP = 1;
inline constexpr std::uint32_t CORE_BLOCK_DOWN = 0xFFFF;

// One pass; returns the byte moved or compared, and leaves in `written` the address the pass
// wrote to (transfer and input). Registers change only after the pass's accesses, so a callback
// sees BC, DE and HL as they were before the pass.
template <core_block_kind K, std::uint32_t Step>
CORE_INLINE std::uint32_t core_block_pass(core_regs& x, std::uint32_t& written) {
    std::uint32_t v;
    if constexpr (K == core_block_kind::transfer) {
        v = core_read(x, x.hl);
        written = core_de();
        core_write(x, written, v);
        core_de() = (core_de() + Step) & 0xFFFF;
        x.bc = (x.bc - 1) & 0xFFFF;
    } else if constexpr (K == core_block_kind::search) {
        v = core_read(x, x.hl);
        x.bc = (x.bc - 1) & 0xFFFF;
    } else if constexpr (K == core_block_kind::input) {
        v = core_port_in(x, x.bc & 0xFF);  // block I/O puts 0, not B, on the port's high byte
        written = static_cast<std::uint32_t>(x.hl);
        core_write(x, written, v);
        x.bc = (x.bc - 0x100) & 0xFFFF;
    } else {
        v = core_read(x, x.hl);
        core_port_out(x, x.bc & 0xFF, v);
        x.bc = (x.bc - 0x100) & 0xFFFF;
    }
    x.hl = (x.hl + Step) & 0xFFFF;
    return v;
}

// The pass counter that decides the repeat: BC for transfer and search, B for block I/O.
template <core_block_kind K>
CORE_INLINE bool core_block_count_left(const core_regs& x) {
    if constexpr (K == core_block_kind::transfer || K == core_block_kind::search) return x.bc != 0;
    else return (x.bc >> 8) != 0;
}

// Bits 5 and 3 of the flag source from bits 1 and 3 of n (transfer and search).
CORE_INLINE std::uint8_t core_block_undocumented(std::uint32_t n) {
    return static_cast<std::uint8_t>(((n & 0x02) << 4) | (n & 0x08));
}

// F and the flag source after the last pass with byte v. Stopped: the run ended between passes
// (only the block I/O forms set a flag differently then: P/V = 0 instead of B's parity).
template <core_block_kind K, std::uint32_t Step, bool Stopped>
CORE_INLINE void core_block_flags(core_regs& x, std::uint32_t v) {
    std::uint32_t pv = x.bc != 0 ? CORE_FLAG_PV : 0;
    if constexpr (K == core_block_kind::transfer) {
        core_set_f(x, (core_f(x) & (CORE_FLAG_S | CORE_FLAG_Z | CORE_FLAG_C)) | pv);
        core_state.core_flag_source = core_block_undocumented(core_a(x) + v);
    } else if constexpr (K == core_block_kind::search) {
        std::uint32_t a = core_a(x);
        std::uint32_t d = (a - v) & 0xFF;
        std::uint32_t h = (a & 0x0F) < (v & 0x0F) ? 1 : 0;
        core_set_f(x, (core_f(x) & CORE_FLAG_C) | core_sz_flags[d] | (h ? CORE_FLAG_H : 0) | pv | CORE_FLAG_N);
        core_state.core_flag_source = core_block_undocumented(d - h);
    } else {
        // k = byte + C after the pass, plus 1 (minus 1 for IND, INDR): its carry sets H and C.
        constexpr std::uint32_t c_step = (K == core_block_kind::input && Step == CORE_BLOCK_DOWN) ? 0xFF : 1;
        std::uint32_t b = x.bc >> 8;
        std::uint32_t k = v + ((x.bc + c_step) & 0xFF);
        std::uint32_t f = (Stopped ? core_sz_flags[b] : core_szp_flags[b]) | ((v & 0x80) >> 6) |
                          (k > 0xFF ? CORE_FLAG_H | CORE_FLAG_C : 0);
        core_set_f(x, f);
        core_state.core_flag_source = static_cast<std::uint8_t>(b);
    }
}

// ED A0-A3, A8-AB  LDI CPI INI OUTI, LDD CPD IND OUTD
template <core_block_kind K, std::uint32_t Step>
CORE_INLINE std::int32_t core_block_single(core_regs& x) {
    std::uint32_t written = 0;
    std::uint32_t v = core_block_pass<K, Step>(x, written);
    core_block_flags<K, Step, false>(x, v);
    return 16;
}

// Whether a (16 bits) is the ED byte at `ed` or the byte after it, with 16-bit wrap.
CORE_INLINE bool core_block_own_byte(std::uint32_t ed, std::uint32_t a) { return ((a - ed) & 0xFFFE) == 0; }

// ED B0-B3, B8-BB  LDIR CPIR INIR OTIR, LDDR CPDR INDR OTDR
template <core_block_kind K, std::uint32_t Step>
CORE_INLINE std::int32_t core_block_repeat(core_regs& x) {
    constexpr bool writes = K == core_block_kind::transfer || K == core_block_kind::input;
    const std::uint32_t ed = static_cast<std::uint32_t>(x.pc - 2);  // where the instruction stands
    for (;;) {
        std::uint32_t written = 0;
        std::uint32_t v = core_block_pass<K, Step>(x, written);
        bool left = core_block_count_left<K>(x);
        // R counts each repeat, except for block input; a search counts every pass that leaves
        // BC above 0, the one that stops it on a match included.
        if constexpr (K != core_block_kind::input)
            if (left) core_count_fetch(x);
        bool again = left && (K != core_block_kind::search || core_a(x) != v);
        if (!again) {
            core_block_flags<K, Step, false>(x, v);
            return 16;
        }
        core_charge(x, 21);
        // A pass that wrote over the instruction's own bytes leaves the loop too: the processor
        // fetches both bytes again before every repeat, so what they now hold runs next. (The
        // address decides, whatever the map did with the write.)
        bool rewritten = false;
        if constexpr (writes) rewritten = core_block_own_byte(ed, written);
        if (core_cycles(x) <= 0 || rewritten) [[unlikely]] {
            // Between two passes: PC back on ED. core_op's test then ends the run when the
            // T-states are used up (the next run fetches the instruction again and carries on
            // with the next pass), or fetches and dispatches the bytes at PC at once.
            core_block_flags<K, Step, true>(x, v);
            x.pc = (x.pc - 2) & 0xFFFF;
            return 0;  // the 21 is charged already
        }
    }
}

// ---- Selectors --------------------------------------------------------------------------------

template <unsigned Op>
constexpr core_claim core_block_main() {
    if constexpr (Op == 0xDB) return core_own(&core_op<core_in_a_n>);        // IN A,(n)
    else if constexpr (Op == 0xD3) return core_own(&core_op<core_out_n_a>);  // OUT (n),A
    else return {};
}

template <unsigned Op>
constexpr core_claim core_block_ed() {
    constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
    if constexpr (x == 1 && z == 0) {
        return core_own(&core_op<core_in_r_c<static_cast<int>(y)>>);  // 40-78 IN r,(C), 70 IN (C)
    } else if constexpr (x == 1 && z == 1) {
        return core_own(&core_op<core_out_c_r<static_cast<int>(y)>>);  // 41-79 OUT (C),r, 71 OUT (C),0
    } else if constexpr (x == 2 && y >= 4 && z <= 3) {
        // y: 4 LDI.., 5 LDD.., 6 LDIR.., 7 LDDR..; z: 0 LD, 1 CP, 2 IN, 3 OUT
        constexpr auto kind = static_cast<core_block_kind>(z);
        constexpr std::uint32_t step = (y & 1) ? CORE_BLOCK_DOWN : CORE_BLOCK_UP;
        if constexpr (y >= 6) return core_own(&core_op<core_block_repeat<kind, step>>);
        else return core_own(&core_op<core_block_single<kind, step>>);
    } else {
        return {};
    }
}
