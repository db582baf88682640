// Public interface of the Z80 core: one process-wide processor, its memory map and hooks,
// the run loop and interrupts. Everything a machine runtime needs is declared here.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Types -----------------------------------------------------------------------------------

// Memory handlers: read returns the byte in its low 8 bits; write takes the byte (0-255).
using core_read_fn = std::uint32_t (*)(std::uint32_t address);
using core_write_fn = void (*)(std::uint32_t address, std::uint32_t value);
// Port hooks: the 16-bit port number as the instruction forms it.
using core_port_in_fn = std::uint32_t (*)(std::uint32_t port);
using core_port_out_fn = void (*)(std::uint32_t port, std::uint32_t value);
// Called by RETI after it has popped PC and copied IFF2 to IFF1.
using core_reti_fn = void (*)();
// A slot that nothing ever calls; kept for callers that want to park a function.
using core_spare_fn = void (*)();

// One entry of the read or write page table: a handler, or null for direct access through
// host_base (host address of the byte minus its Z80 address).
struct core_page {
    union {
        core_read_fn read;    // used in the read table
        core_write_fn write;  // used in the write table
    } handler;
    std::uintptr_t host_base;
};

// One record of a range list. target: for CORE_RANGE_MEMORY the range's host base, for
// CORE_RANGE_HANDLER the handler function. A free record has start = 0xFFFFFFFF.
struct core_range {
    std::uint32_t start;
    std::uint32_t end;  // inclusive
    std::uint32_t kind;
    std::uintptr_t target;
};

// ---- Constants -------------------------------------------------------------------------------

// Register numbering of core_get_register / core_set_register.
inline constexpr std::uint32_t CORE_REG_AF = 0;
inline constexpr std::uint32_t CORE_REG_BC = 1;
inline constexpr std::uint32_t CORE_REG_DE = 2;
inline constexpr std::uint32_t CORE_REG_HL = 3;
inline constexpr std::uint32_t CORE_REG_IX = 4;
inline constexpr std::uint32_t CORE_REG_IY = 5;
inline constexpr std::uint32_t CORE_REG_PC = 6;
inline constexpr std::uint32_t CORE_REG_SP = 7;
inline constexpr std::uint32_t CORE_REG_AF_ALT = 8;
inline constexpr std::uint32_t CORE_REG_BC_ALT = 9;
inline constexpr std::uint32_t CORE_REG_DE_ALT = 10;
inline constexpr std::uint32_t CORE_REG_HL_ALT = 11;
inline constexpr std::uint32_t CORE_REG_IFF1 = 12;
inline constexpr std::uint32_t CORE_REG_IFF2 = 13;
inline constexpr std::uint32_t CORE_REG_IR = 14;
inline constexpr std::uint32_t CORE_REG_IM = 15;
inline constexpr std::uint32_t CORE_REG_IRQ_BYTE = 16;
inline constexpr std::uint32_t CORE_REG_IRQ_LINE = 17;

// Kinds of memory range.
inline constexpr std::uint32_t CORE_RANGE_MEMORY = 0;
inline constexpr std::uint32_t CORE_RANGE_HANDLER = 1;

// ---- State and register access ---------------------------------------------------------------

void core_reset();
std::uint32_t core_get_register(std::uint32_t index);
void core_set_register(std::uint32_t index, std::uint32_t value);
std::uint32_t core_context_size();
void core_save_context(std::uint8_t* buffer);
void core_load_context(const std::uint8_t* buffer);

// ---- Memory map and hooks --------------------------------------------------------------------

void core_begin_memory_map();
void core_map_fetch_pages(std::uint32_t start, std::uint32_t end, std::uint8_t* host);
void core_map_read_pages(std::uint32_t start, std::uint32_t end, std::uint8_t* host);
void core_map_write_pages(std::uint32_t start, std::uint32_t end, std::uint8_t* host);
// target: for CORE_RANGE_MEMORY the host address of the byte at start, for CORE_RANGE_HANDLER
// a core_read_fn (read list) or core_write_fn (write list), both as an address-sized integer.
void core_add_read_range(std::uint32_t start, std::uint32_t end, std::uint32_t kind, std::uintptr_t target);
void core_add_write_range(std::uint32_t start, std::uint32_t end, std::uint32_t kind, std::uintptr_t target);
void core_end_memory_map();

void core_set_port_in_hook(core_port_in_fn hook);
void core_set_port_out_hook(core_port_out_fn hook);
void core_set_reti_hook(core_reti_fn hook);
void core_set_spare_hook(core_spare_fn hook);

std::uint32_t core_default_read(std::uint32_t address);
void core_default_write(std::uint32_t address, std::uint32_t value);

// ---- Running ---------------------------------------------------------------------------------

std::int32_t core_run(std::int32_t cycles);
std::int32_t core_cycles_elapsed();
std::int32_t core_end_run();
void core_spend_remaining_cycles();
void core_add_elapsed_cycles(std::int32_t cycles);

// ---- Interrupts ------------------------------------------------------------------------------

void core_raise_irq(std::uint32_t data_bus_byte);
void core_lower_irq();
void core_nmi();
