// The handler contract shared by every instruction handler.
//
// A handler receives the run's working registers as arguments (they stay in host registers
// from one instruction to the next), performs its instruction, charges its cost and then
// either chains straight into the next opcode's handler or leaves through core_common_exit.
// Instruction bodies are written as `std::int32_t body(core_regs&)` returning the T-states to
// charge; core_op<body> wraps a body into a handler, so the charge, the exit test and the
// dispatch exist in one place only.
#pragma once

#include <array>
#include <utility>
#include <cstdint>

#include "state.h"

// Chained handlers must compile to jumps, or a long run would grow the stack.
#if defined(__clang__)
#define CORE_TAIL [[clang::musttail]]
#else
#define CORE_TAIL
#endif

#define CORE_INLINE [[gnu::always_inline]] inline

// Calls out of the core (memory handlers, port hooks, the RETI hook) are rare. They go through
// out-of-line functions that, under clang, preserve every register for their caller, so that a
// handler's fast path keeps its values in registers and needs no frame of its own.
#if defined(__clang__)
#define CORE_CALLOUT [[gnu::noinline, gnu::cold, clang::preserve_most]]
#else
#define CORE_CALLOUT [[gnu::noinline, gnu::cold]]
#endif

// Working copies of the hot registers during a run. They travel as the six arguments of every
// handler, so they stay in host registers from one instruction to the next. To make room for SP,
// the T-states left and the refresh counter share one 64-bit word: cr = R * 2^32 + cycles left,
// the count taken as a signed 32-bit value. One addition then charges an instruction and counts
// the next opcode fetch.
struct core_regs {
    std::uint64_t pc;   // 16-bit program counter (64 bits wide: it indexes host memory as it is)
    std::uint64_t cr;   // refresh counter and T-states left, see above
    std::uint32_t af;   // A in bits 0-7, F in bits 8-15
    std::uint32_t bc;
    std::uint64_t hl;
    std::uint64_t sp;
};

using core_handler = void (*)(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc,
                              std::uint64_t hl, std::uint64_t sp);

inline constexpr std::uint64_t CORE_R_STEP = std::uint64_t{1} << 32;

CORE_INLINE std::uint64_t core_pack(std::uint32_t refresh, std::int32_t cycles) {
    return (std::uint64_t{refresh} << 32) + static_cast<std::uint64_t>(static_cast<std::int64_t>(cycles));
}
// T-states left in the run (core_cycles_left).
CORE_INLINE std::int32_t core_cycles(const core_regs& x) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x.cr));
}
// The refresh counter (core_r_counter): the high word, less the borrow of a negative count.
CORE_INLINE std::uint32_t core_refresh(const core_regs& x) {
    return static_cast<std::uint32_t>(x.cr >> 32) + (core_cycles(x) < 0 ? 1u : 0u);
}
CORE_INLINE void core_set_cycles(core_regs& x, std::int32_t cycles) { x.cr = core_pack(core_refresh(x), cycles); }
CORE_INLINE void core_set_refresh(core_regs& x, std::uint32_t refresh) { x.cr = core_pack(refresh, core_cycles(x)); }
CORE_INLINE void core_count_fetch(core_regs& x) { x.cr += CORE_R_STEP; }
CORE_INLINE void core_charge(core_regs& x, std::int32_t cost) { x.cr -= static_cast<std::uint64_t>(cost); }
using core_table = std::array<core_handler, 256>;

extern const core_table core_main_handlers;
extern const core_table core_cb_handlers;
extern const core_table core_ed_handlers;
extern const core_table core_dd_handlers;
extern const core_table core_fd_handlers;
extern const core_table core_ddcb_handlers;

// Effective address IX+d / IY+d handed from the DD CB / FD CB prefix step to its handler.
extern std::uint32_t core_index_address;

void core_common_exit(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc,
                      std::uint64_t hl, std::uint64_t sp);

CORE_CALLOUT std::uint32_t core_call_read(core_read_fn handler, std::uint32_t address);
CORE_CALLOUT void core_call_write(core_write_fn handler, std::uint32_t address, std::uint32_t value);
CORE_CALLOUT std::uint32_t core_call_port_in(std::uint32_t port);
CORE_CALLOUT void core_call_port_out(std::uint32_t port, std::uint32_t value);
CORE_CALLOUT void core_call_reti_hook();

// ---- Callback protocol ------------------------------------------------------------------------
// Before a callback the working registers go to the record, after it they come back, so a
// callback sees them and may change them through the register interface. HL is kept current too.

CORE_INLINE void core_spill(const core_regs& x) {
    core_state.regs[CORE_REG_PC] = x.pc;
    core_state.regs[CORE_REG_AF] = x.af;
    core_state.regs[CORE_REG_BC] = x.bc;
    core_state.regs[CORE_REG_HL] = x.hl;
    core_state.regs[CORE_REG_SP] = x.sp;
    core_state.core_r_counter = core_refresh(x);
    core_state.core_cycles_left = core_cycles(x);
}

CORE_INLINE void core_reload(core_regs& x) {
    x.pc = core_state.regs[CORE_REG_PC];
    x.af = core_state.regs[CORE_REG_AF];
    x.bc = core_state.regs[CORE_REG_BC];
    x.hl = core_state.regs[CORE_REG_HL];
    x.sp = core_state.regs[CORE_REG_SP];
    x.cr = core_pack(core_state.core_r_counter, core_state.core_cycles_left);
}

// ---- The three access paths -------------------------------------------------------------------

// Fetch path: opcodes, operands, displacements. Host memory only, never a handler.
CORE_INLINE std::uint32_t core_fetch_at(std::uint64_t address) {
    return *reinterpret_cast<const std::uint8_t*>(core_state.core_fetch_pages[address >> 8] + address);
}

CORE_INLINE std::uint32_t core_fetch(core_regs& x) {
    std::uint32_t v = core_fetch_at(x.pc);
    x.pc = (x.pc + 1) & 0xFFFF;
    return v;
}

CORE_INLINE std::uint32_t core_fetch16(core_regs& x) {
    // Both bytes in one page (all but one address in 256): one lookup and one 16-bit load.
    if ((x.pc & 0xFF) != 0xFF) [[likely]] {
        const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(core_state.core_fetch_pages[x.pc >> 8] + x.pc);
        x.pc = (x.pc + 2) & 0xFFFF;
        return p[0] | (static_cast<std::uint32_t>(p[1]) << 8);
    }
    std::uint32_t lo = core_fetch(x);
    return lo | (core_fetch(x) << 8);
}

// Read and write paths on a record that is entirely current (between runs, or spilled).
CORE_INLINE std::uint32_t core_state_read(std::uint32_t a) {
    const core_page& e = core_state.core_read_pages[a >> 8];
    if (e.handler.read == nullptr) [[likely]]
        return *reinterpret_cast<const std::uint8_t*>(e.host_base + a);
    return e.handler.read(a) & 0xFF;
}

CORE_INLINE void core_state_write(std::uint32_t a, std::uint32_t v) {
    const core_page& e = core_state.core_write_pages[a >> 8];
    if (e.handler.write == nullptr) [[likely]] {
        *reinterpret_cast<std::uint8_t*>(e.host_base + a) = static_cast<std::uint8_t>(v);
        return;
    }
    e.handler.write(a, v);
}

// Read and write paths inside a run: a handler call is a callback.
CORE_INLINE std::uint32_t core_read(core_regs& x, std::uint64_t a) {
    const core_page& e = core_state.core_read_pages[a >> 8];
    if (e.handler.read == nullptr) [[likely]]
        return *reinterpret_cast<const std::uint8_t*>(e.host_base + a);
    core_spill(x);
    std::uint32_t v = core_call_read(e.handler.read, a);
    core_reload(x);
    return v;
}

CORE_INLINE void core_write(core_regs& x, std::uint64_t a, std::uint32_t v) {
    const core_page& e = core_state.core_write_pages[a >> 8];
    if (e.handler.write == nullptr) [[likely]] {
        *reinterpret_cast<std::uint8_t*>(e.host_base + a) = static_cast<std::uint8_t>(v);
        return;
    }
    core_spill(x);
    core_call_write(e.handler.write, a, v & 0xFF);
    core_reload(x);
}

CORE_INLINE std::uint32_t core_port_in(core_regs& x, std::uint32_t port) {
    core_spill(x);
    std::uint32_t v = core_call_port_in(port);
    core_reload(x);
    return v;
}

CORE_INLINE void core_port_out(core_regs& x, std::uint32_t port, std::uint32_t v) {
    core_spill(x);
    core_call_port_out(port, v & 0xFF);
    core_reload(x);
}

// ---- Handler shapes ---------------------------------------------------------------------------

// Wraps an instruction body into a handler: charge what the body returns, then go on or end.
template <std::int32_t (*Body)(core_regs&)>
void core_op(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
             std::uint64_t sp) {
    core_regs x{pc, cr, af, bc, hl, sp};
    std::int32_t cost = Body(x);
    // Charge the instruction and count the next opcode fetch in one step.
    x.cr += CORE_R_STEP - static_cast<std::uint64_t>(cost);
    if (core_cycles(x) > 0) [[likely]] {
        std::uint32_t op = core_fetch(x);
        CORE_TAIL return core_main_handlers[op](x.pc, x.cr, x.af, x.bc, x.hl, x.sp);
    }
    x.cr -= CORE_R_STEP;  // no next fetch after all
    CORE_TAIL return core_common_exit(x.pc, x.cr, x.af, x.bc, x.hl, x.sp);
}

// Handlers that need no body of their own.
void core_halt(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
               std::uint64_t sp);
void core_ei(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
             std::uint64_t sp);
void core_prefix_cb(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                    std::uint64_t sp);
void core_prefix_ed(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                    std::uint64_t sp);
void core_prefix_dd(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                    std::uint64_t sp);
void core_prefix_fd(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                    std::uint64_t sp);
void core_prefix_ddcb(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                      std::uint64_t sp);
void core_prefix_fdcb(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                      std::uint64_t sp);

// Accepts a maskable interrupt on a record that is entirely current.
void core_accept_interrupt();

// What an instruction family offers for one table entry: its handler, or nothing. (Claims are
// tested through `owned`, not by comparing function addresses, which is not a constant
// expression in every build.)
struct core_claim {
    core_handler handler = nullptr;
    bool owned = false;
};

constexpr core_claim core_own(core_handler h) { return {h, true}; }
