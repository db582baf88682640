// A bare test machine for the core: 64 KB of RAM mapped for fetch, read and write, and helpers
// to place code, set registers and run.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "core.h"

inline std::uint8_t test_memory[65536];

inline std::uintptr_t test_address(std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Fresh machine: memory cleared, whole address space RAM, default hooks, registers reset.
inline void test_machine_ram() {
    std::memset(test_memory, 0, sizeof test_memory);
    core_begin_memory_map();
    core_map_fetch_pages(0x0000, 0xFFFF, test_memory);
    core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
    core_add_write_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
    core_end_memory_map();
    core_reset();
    // Leave no carry-over from an earlier test's interrupt.
    core_run(0);
    core_reset();
}

inline void test_load(std::uint32_t address, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) test_memory[address++ & 0xFFFF] = b;
}

inline std::uint32_t test_reg(std::uint32_t index) { return core_get_register(index); }
inline void test_set(std::uint32_t index, std::uint32_t value) { core_set_register(index, value); }
