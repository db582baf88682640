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
        CORE_TAIL return table[op_]((x).pc, (x).cyc, (x).af, (x).bc, (x).hl, (x).r);   \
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
    core_regs x{core_state.regs[CORE_REG_PC], static_cast<std::int32_t>(budget), core_state.regs[CORE_REG_AF],
                core_state.regs[CORE_REG_BC], core_state.regs[CORE_REG_HL], core_state.core_r_counter};
    x.r += 1;
    std::uint32_t op = core_fetch(x);
    core_main_handlers[op](x.pc, x.cyc, x.af, x.bc, x.hl, x.r);
    return core_state.core_cycles_budget - core_state.core_cycles_left;
}

void core_common_exit(std::uint32_t pc, std::int32_t cyc, std::uint32_t af, std::uint32_t bc, std::uint32_t hl,
                      std::uint32_t r) {
    core_regs x{pc, cyc, af, bc, hl, r};
    if (core_state.core_ei_window_open) {
        // End of the EI window: the instruction after EI was free; the line is examined now.
        x.cyc = core_state.core_ei_saved_cycles;
        core_state.core_ei_window_open = 0;
        if (core_state.core_irq_line != 0 && core_state.regs[CORE_REG_IFF1] != 0) {
            core_spill(x);
            core_accept_interrupt();
            core_reload(x);
        }
        x.cyc -= 4;  // EI's own cost
        if (x.cyc > 0) {
            x.r += 1;
            CORE_DISPATCH(core_main_handlers, x);
        }
    }
    core_spill(x);
}

void core_halt(std::uint32_t pc, std::int32_t cyc, std::uint32_t af, std::uint32_t bc, std::uint32_t hl,
               std::uint32_t r) {
    core_regs x{pc, cyc, af, bc, hl, r};
    x.cyc = (x.cyc & 3) - 4;
    x.pc = (x.pc - 1) & 0xFFFF;  // stay on the HALT byte: that is the halted state
    CORE_TAIL return core_common_exit(x.pc, x.cyc, x.af, x.bc, x.hl, x.r);
}

void core_ei(std::uint32_t pc, std::int32_t cyc, std::uint32_t af, std::uint32_t bc, std::uint32_t hl,
             std::uint32_t r) {
    core_regs x{pc, cyc, af, bc, hl, r};
    core_state.regs[CORE_REG_IFF1] = CORE_IFF_SET;
    core_state.regs[CORE_REG_IFF2] = CORE_IFF_SET;
    core_state.core_ei_window_open = 1;
    // The next instruction runs on a count of 1, so its charge always ends the window.
    core_state.core_ei_saved_cycles = x.cyc;
    x.cyc = 1;
    x.r += 1;
    CORE_DISPATCH(core_main_handlers, x);
}

void core_prefix_cb(std::uint32_t pc, std::int32_t cyc, std::uint32_t af, std::uint32_t bc, std::uint32_t hl,
                    std::uint32_t r) {
    core_regs x{pc, cyc, af, bc, hl, r + 1};
    CORE_DISPATCH(core_cb_handlers, x);
}

void core_prefix_ed(std::uint32_t pc, std::int32_t cyc, std::uint32_t af, std::uint32_t bc, std::uint32_t hl,
                    std::uint32_t r) {
    core_regs x{pc, cyc, af, bc, hl, r + 1};
    CORE_DISPATCH(core_ed_handlers, x);
}

void core_prefix_dd(std::uint32_t pc, std::int32_t cyc, std::uint32_t af, std::uint32_t bc, std::uint32_t hl,
                    std::uint32_t r) {
    core_regs x{pc, cyc, af, bc, hl, r + 1};
    CORE_DISPATCH(core_dd_handlers, x);
}

void core_prefix_fd(std::uint32_t pc, std::int32_t cyc, std::uint32_t af, std::uint32_t bc, std::uint32_t hl,
                    std::uint32_t r) {
    core_regs x{pc, cyc, af, bc, hl, r + 1};
    CORE_DISPATCH(core_fd_handlers, x);
}

// DD CB d op / FD CB d op: d is counted in R, the opcode after it is not.
template <std::uint32_t Index>
static void core_prefix_index_cb(std::uint32_t pc, std::int32_t cyc, std::uint32_t af, std::uint32_t bc,
                                 std::uint32_t hl, std::uint32_t r) {
    core_regs x{pc, cyc, af, bc, hl, r + 1};
    std::int32_t d = static_cast<std::int8_t>(core_fetch(x));
    core_index_address = (core_state.regs[Index] + static_cast<std::uint32_t>(d)) & 0xFFFF;
    CORE_DISPATCH(core_ddcb_handlers, x);
}

void core_prefix_ddcb(std::uint32_t pc, std::int32_t cyc, std::uint32_t af, std::uint32_t bc, std::uint32_t hl,
                      std::uint32_t r) {
    CORE_TAIL return core_prefix_index_cb<CORE_REG_IX>(pc, cyc, af, bc, hl, r);
}

void core_prefix_fdcb(std::uint32_t pc, std::int32_t cyc, std::uint32_t af, std::uint32_t bc, std::uint32_t hl,
                      std::uint32_t r) {
    CORE_TAIL return core_prefix_index_cb<CORE_REG_IY>(pc, cyc, af, bc, hl, r);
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
