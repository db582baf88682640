// The state record, reset, register access by index and contexts.
#include <cstring>

#include "state.h"

// Holds the one state record the core works on and converts between it and the register values
// callers see. The record keeps AF with A in the low byte, takes F's bits 5 and 3 from a separate
// flag source, and splits R in two; the get and set functions undo and redo this. Reset leaves the
// memory map and hooks alone, while a context carries them along as raw bytes.
core_state_record core_state;

void core_reset() {
    // This also sets PC to 0, so a machine with another entry point must set PC after the reset.
    for (std::uint32_t& w : core_state.regs) w = 0;
    core_state.core_r_counter = 0;
    core_state.core_r_bit7_source = 0;
    core_state.I = 0;
    core_state.core_flag_source = 0;
    core_state.IM = 0;
    core_state.core_irq_byte = 0;
    core_state.core_irq_line = 0;
    core_state.core_cycles_carry = 0;
    core_state.regs[CORE_REG_IX] = 0xFFFF;
    core_state.regs[CORE_REG_IY] = 0xFFFF;
    core_state.regs[CORE_REG_AF] = 0x40 << 8;  // A = 0, F = Z
}

static std::uint32_t core_get_ir() {
    // The counter runs on past 7 bits, so it is masked: I = 0x3F, counter 0x85 and bit 7 source
    // 0x80 give 0x3F85.
    return (static_cast<std::uint32_t>(core_state.I) << 8) | (core_state.core_r_counter & 0x7F) |
           (core_state.core_r_bit7_source & 0x80);
}

std::uint32_t core_get_register(std::uint32_t index) {
    switch (index) {
        case CORE_REG_AF: {
            std::uint32_t af = core_state.regs[CORE_REG_AF];
            // A word of 0x4512 with flag source 0x28 reads as 0x126D: A is 0x12, and F is 0x45
            // with bits 5 and 3 added.
            return ((af & 0xFF) << 8) | core_materialise_f(af >> 8, core_state.core_flag_source);
        }
        case CORE_REG_AF_ALT: {
            std::uint32_t af = core_state.regs[CORE_REG_AF_ALT];
            return ((af & 0xFF) << 8) | (af >> 8);
        }
        case CORE_REG_BC: case CORE_REG_DE: case CORE_REG_HL: case CORE_REG_IX: case CORE_REG_IY:
        case CORE_REG_PC: case CORE_REG_SP: case CORE_REG_BC_ALT: case CORE_REG_DE_ALT:
        case CORE_REG_HL_ALT:
            return core_state.regs[index];
        case CORE_REG_IFF1: case CORE_REG_IFF2:
            return core_state.regs[index] != 0 ? 1 : 0;
        case CORE_REG_IM: return core_state.IM;
        case CORE_REG_IRQ_BYTE: return core_state.core_irq_byte;
        case CORE_REG_IRQ_LINE: return core_state.core_irq_line != 0 ? 1 : 0;
        default: return core_get_ir();  // CORE_REG_IR and every index above 17
    }
}

void core_set_register(std::uint32_t index, std::uint32_t value) {
    switch (index) {
        case CORE_REG_AF: {
            std::uint32_t f = value & 0xFF;
            core_state.regs[CORE_REG_AF] = ((value >> 8) & 0xFF) | (f << 8);
            // Without this, a later read would return bits 5 and 3 of an older flag source instead
            // of those just written.
            core_state.core_flag_source = static_cast<std::uint8_t>(f);
            return;
        }
        case CORE_REG_AF_ALT:
            core_state.regs[CORE_REG_AF_ALT] = ((value >> 8) & 0xFF) | ((value & 0xFF) << 8);
            return;
        case CORE_REG_BC: case CORE_REG_DE: case CORE_REG_HL: case CORE_REG_IX: case CORE_REG_IY:
        case CORE_REG_PC: case CORE_REG_SP: case CORE_REG_BC_ALT: case CORE_REG_DE_ALT:
        case CORE_REG_HL_ALT:
            core_state.regs[index] = value & 0xFFFF;  // a wider value never reaches a register
            return;
        case CORE_REG_IFF1: case CORE_REG_IFF2:
            core_state.regs[index] = value != 0 ? CORE_IFF_SET : 0;
            return;
        case CORE_REG_IM: core_state.IM = static_cast<std::uint8_t>(value); return;
        case CORE_REG_IRQ_BYTE: core_state.core_irq_byte = static_cast<std::uint8_t>(value); return;
        case CORE_REG_IRQ_LINE: core_state.core_irq_line = value != 0 ? 1 : 0; return;
        default:  // CORE_REG_IR and every index above 17
            core_state.I = static_cast<std::uint8_t>(value >> 8);
            core_state.core_r_counter = value & 0x7F;
            // Stored whole, since only bit 7 is ever read from it here.
            core_state.core_r_bit7_source = value;
            return;
    }
}

std::uint32_t core_context_size() { return static_cast<std::uint32_t>(CORE_CONTEXT_BYTES); }

// The buffer must hold core_context_size() bytes; the counters of the run in progress are left
// out.
void core_save_context(std::uint8_t* buffer) { std::memcpy(buffer, &core_state, CORE_CONTEXT_BYTES); }

void core_load_context(const std::uint8_t* buffer) { std::memcpy(&core_state, buffer, CORE_CONTEXT_BYTES); }
