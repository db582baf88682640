// The core's single state record and the small accessors the rest of the core uses on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core.h"

// IFF1 and IFF2 hold 0 or this value: F's P/V bit, so LD A,I / LD A,R merge IFF2 with one OR.
inline constexpr std::uint32_t CORE_IFF_SET = 4;

struct core_state_record {
    // Register words in core_register order 0-13, so index access is one array access.
    // AF holds A in bits 0-7 and F in bits 8-15; the pairs hold their 16-bit value.
    std::uint32_t regs[14];
    std::uint32_t core_r_counter;      // bits 0-6 are R's bits 0-6; incremented without masking
    std::uint32_t core_r_bit7_source;  // bit 7 is R's bit 7
    std::uint8_t I;
    std::uint8_t core_flag_source;     // bits 5 and 3 are F's bits 5 and 3
    std::uint8_t IM;                   // 0, 1, anything else is mode 2
    std::uint8_t core_irq_byte;
    std::uint32_t core_irq_line;
    std::int32_t core_cycles_carry;    // T-states owed to the next run
    // Memory map and hooks.
    std::uintptr_t core_fetch_pages[256];
    core_page core_read_pages[256];
    core_page core_write_pages[256];
    core_port_in_fn core_port_in_hook;
    core_port_out_fn core_port_out_hook;
    core_reti_fn core_reti_hook;
    core_spare_fn core_spare_hook;
    core_range core_read_ranges[64];
    core_range core_write_ranges[64];
    // Counters of the run in progress: not part of a context.
    std::int32_t core_cycles_left;
    std::int32_t core_cycles_budget;
    std::int32_t core_ei_saved_cycles;
    std::uint8_t core_ei_window_open;
};

extern core_state_record core_state;

// A context is everything from the first register through the write range list.
inline constexpr std::size_t CORE_CONTEXT_BYTES = offsetof(core_state_record, core_cycles_left);
static_assert(offsetof(core_state_record, regs) == 0, "register words stand first");
static_assert(offsetof(core_state_record, core_r_counter) == 14 * sizeof(std::uint32_t));
static_assert(CORE_CONTEXT_BYTES == offsetof(core_state_record, core_write_ranges) + sizeof(core_range) * 64);

inline std::uint32_t& core_reg(std::uint32_t index) { return core_state.regs[index]; }

// F as the program sees it: the held flags with bits 5 and 3 from the flag source.
inline std::uint32_t core_materialise_f(std::uint32_t held_f, std::uint32_t flag_source) {
    return (held_f & 0xD7) | (flag_source & 0x28);
}
