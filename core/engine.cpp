// The run loop: core_run, the common exit with the end of the EI window, HALT, EI, the prefix
// steps and the counter operations.
#include <limits>

#include "engine.h"

std::uint32_t core_index_address;

std::uint32_t core_call_read(core_read_fn handler, std::uint32_t address) { return handler(address) & 0xFF; }
void core_call_write(core_write_fn handler, std::uint32_t address, std::uint32_t value) { handler(address, value); }
std::uint32_t core_call_port_in(std::uint32_t port) { return core_state.core_port_in_hook(port) & 0xFF; }
void core_call_port_out(std::uint32_t port, std::uint32_t value) { core_state.core_port_out_hook(port, value); }
void core_call_reti_hook() { core_state.core_reti_hook(); }

// Reads the next opcode at PC and chains into its handler in the given table.
#define CORE_DISPATCH(table, x)                                                         \
    do {                                                                                \
        std::uint32_t op_ = core_fetch(x);                                              \
        CORE_TAIL return table[op_]((x).pc, (x).cr, (x).af, (x).bc, (x).hl, (x).sp);   \
    } while (0)

std::int32_t core_run(std::int32_t cycles) {
    if (cycles < 0) cycles = 0;
    // Keep the budget and its overshoot inside the 32-bit count.
    std::int64_t budget = static_cast<std::int64_t>(cycles) + core_state.core_cycles_carry;
    if (budget > std::numeric_limits<std::int32_t>::max() - 64) budget = std::numeric_limits<std::int32_t>::max() - 64;
    if (budget < 0) budget = 0;
    core_state.core_cycles_budget = static_cast<std::int32_t>(budget);
    core_state.core_cycles_left = static_cast<std::int32_t>(budget);
    core_state.core_cycles_carry = 0;
    core_state.core_ei_window_open = 0;
    core_regs x{core_state.regs[CORE_REG_PC],
                core_pack(core_state.core_r_counter, static_cast<std::int32_t>(budget)),
                core_state.regs[CORE_REG_AF],
                core_state.regs[CORE_REG_BC],
                core_state.regs[CORE_REG_HL],
                core_state.regs[CORE_REG_SP]};
    core_count_fetch(x);
    std::uint32_t op = core_fetch(x);
    core_main_handlers[op](x.pc, x.cr, x.af, x.bc, x.hl, x.sp);
    return core_state.core_cycles_budget - core_state.core_cycles_left;
}

void core_common_exit(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                      std::uint64_t sp) {
    core_regs x{pc, cr, af, bc, hl, sp};
    if (core_state.core_ei_window_open) {
        // End of the EI window: the instruction after EI was free; the line is examined now.
        core_set_cycles(x, core_state.core_ei_saved_cycles);
        core_state.core_ei_window_open = 0;
        if (core_state.core_irq_line != 0 && core_state.regs[CORE_REG_IFF1] != 0) {
            core_spill(x);
            core_accept_interrupt();
            core_reload(x);
        }
        core_charge(x, 4);  // EI's own cost
        if (core_cycles(x) > 0) {
            core_count_fetch(x);
            CORE_DISPATCH(core_main_handlers, x);
        }
    }
    core_spill(x);
}

void core_halt(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
               std::uint64_t sp) {
    core_regs x{pc, cr, af, bc, hl, sp};
    core_set_cycles(x, (core_cycles(x) & 3) - 4);
    x.pc = (x.pc - 1) & 0xFFFF;  // stay on the HALT byte: that is the halted state
    CORE_TAIL return core_common_exit(x.pc, x.cr, x.af, x.bc, x.hl, x.sp);
}

// EIs in a row since the window opened. EI is not charged, so a memory holding nothing but EI
// would chain for ever: after a whole address space of them the window ends as after any other
// instruction (the count restored is 1, and the run ends reporting its budget + 3).
static std::uint32_t core_ei_chain;

void core_ei(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
             std::uint64_t sp) {
    core_regs x{pc, cr, af, bc, hl, sp};
    core_ei_chain = core_state.core_ei_window_open ? core_ei_chain + 1 : 0;
    core_state.regs[CORE_REG_IFF1] = CORE_IFF_SET;
    core_state.regs[CORE_REG_IFF2] = CORE_IFF_SET;
    core_state.core_ei_window_open = 1;
    // The next instruction runs on a count of 1, so its charge always ends the window.
    core_state.core_ei_saved_cycles = core_cycles(x);
    core_set_cycles(x, 1);
    if (core_ei_chain >= 0x10000) CORE_TAIL return core_common_exit(x.pc, x.cr, x.af, x.bc, x.hl, x.sp);
    core_count_fetch(x);
    CORE_DISPATCH(core_main_handlers, x);
}

// CB, ED, DD, FD: the byte after the prefix is an opcode fetch too.
template <const core_table& Table>
static void core_prefix(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                        std::uint64_t sp) {
    core_regs x{pc, cr + CORE_R_STEP, af, bc, hl, sp};
    CORE_DISPATCH(Table, x);
}

void core_prefix_cb(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                    std::uint64_t sp) {
    CORE_TAIL return core_prefix<core_cb_handlers>(pc, cr, af, bc, hl, sp);
}

void core_prefix_ed(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                    std::uint64_t sp) {
    CORE_TAIL return core_prefix<core_ed_handlers>(pc, cr, af, bc, hl, sp);
}

void core_prefix_dd(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                    std::uint64_t sp) {
    CORE_TAIL return core_prefix<core_dd_handlers>(pc, cr, af, bc, hl, sp);
}

void core_prefix_fd(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                    std::uint64_t sp) {
    CORE_TAIL return core_prefix<core_fd_handlers>(pc, cr, af, bc, hl, sp);
}

// DD CB d op / FD CB d op: d is counted in R, the opcode after it is not.
template <std::uint32_t Index>
static void core_prefix_index_cb(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc,
                                 std::uint64_t hl, std::uint64_t sp) {
    core_regs x{pc, cr + CORE_R_STEP, af, bc, hl, sp};
    std::int32_t d = static_cast<std::int8_t>(core_fetch(x));
    core_index_address = (core_state.regs[Index] + static_cast<std::uint32_t>(d)) & 0xFFFF;
    CORE_DISPATCH(core_ddcb_handlers, x);
}

void core_prefix_ddcb(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                      std::uint64_t sp) {
    CORE_TAIL return core_prefix_index_cb<CORE_REG_IX>(pc, cr, af, bc, hl, sp);
}

void core_prefix_fdcb(std::uint64_t pc, std::uint64_t cr, std::uint32_t af, std::uint32_t bc, std::uint64_t hl,
                      std::uint64_t sp) {
    CORE_TAIL return core_prefix_index_cb<CORE_REG_IY>(pc, cr, af, bc, hl, sp);
}

// ---- Counter operations -------------------------------------------------------------------------

std::int32_t core_cycles_elapsed() {
    std::int32_t elapsed = core_state.core_cycles_budget - core_state.core_cycles_left;
    if (core_state.core_ei_window_open) elapsed -= core_state.core_ei_saved_cycles;
    return elapsed;
}

std::int32_t core_end_run() {
    std::int32_t left = core_state.core_cycles_left;
    core_state.core_cycles_budget -= left;
    if (core_state.core_ei_window_open) core_state.core_cycles_budget -= core_state.core_ei_saved_cycles;
    core_state.core_cycles_left = 0;
    core_state.core_ei_saved_cycles = 0;
    return left;
}

void core_spend_remaining_cycles() {
    core_state.core_cycles_left = 0;
    core_state.core_ei_saved_cycles = 0;
}

void core_add_elapsed_cycles(std::int32_t cycles) {
    // Wraps rather than overflows for counts beyond the run's range.
    core_state.core_cycles_budget = static_cast<std::int32_t>(static_cast<std::uint32_t>(core_state.core_cycles_budget) +
                                                              static_cast<std::uint32_t>(cycles));
}
