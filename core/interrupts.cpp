// Maskable and non-maskable interrupts. They run between runs (or at the end of an EI window
// after the working registers were spilled), so the record is entirely current here.
#include "engine.h"

// An interrupt steps PC over a HALT byte it finds there: PC resting on it is the halted state.
static void core_leave_halt() {
    std::uint32_t pc = core_state.regs[CORE_REG_PC];
    if (core_fetch_at(pc) == 0x76) core_state.regs[CORE_REG_PC] = (pc + 1) & 0xFFFF;
}

static void core_push_pc() {
    std::uint32_t& sp = core_state.regs[CORE_REG_SP];
    std::uint32_t pc = core_state.regs[CORE_REG_PC];
    sp = (sp - 1) & 0xFFFF;
    core_state_write(sp, pc >> 8);
    sp = (sp - 1) & 0xFFFF;
    core_state_write(sp, core_state.regs[CORE_REG_PC] & 0xFF);
}

void core_accept_interrupt() {
    core_state.regs[CORE_REG_IFF1] = 0;
    core_state.regs[CORE_REG_IFF2] = 0;
    core_state.core_r_counter += 1;
    core_leave_halt();
    core_push_pc();
    if (core_state.IM == 0) {
        // The byte is taken as the RST it normally is; any other byte gives the same formula.
        core_state.core_cycles_carry += 13;
        core_state.regs[CORE_REG_PC] = (core_state.core_irq_byte - 0xC7u) & 0xFF;
    } else if (core_state.IM == 1) {
        core_state.core_cycles_carry += 13;
        core_state.regs[CORE_REG_PC] = 0x0038;
    } else {
        core_state.core_cycles_carry += 19;
        std::uint32_t v = (static_cast<std::uint32_t>(core_state.I) << 8) | core_state.core_irq_byte;
        std::uint32_t lo = core_state_read(v);
        std::uint32_t hi = core_state_read((v + 1) & 0xFFFF);
        core_state.regs[CORE_REG_PC] = lo | (hi << 8);
    }
}

void core_raise_irq(std::uint32_t data_bus_byte) {
    core_state.core_irq_line = 1;
    core_state.core_irq_byte = static_cast<std::uint8_t>(data_bus_byte);
    if (core_state.regs[CORE_REG_IFF1] != 0) core_accept_interrupt();
}

void core_lower_irq() { core_state.core_irq_line = 0; }

void core_nmi() {
    core_state.regs[CORE_REG_IFF1] = 0;
    core_state.core_cycles_carry += 11;
    core_state.core_r_counter += 1;
    core_leave_halt();
    core_push_pc();
    core_state.regs[CORE_REG_PC] = 0x0066;
}
