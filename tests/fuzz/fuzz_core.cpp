// The core on random machine code: the input fills the registers and memory, and the core runs a
// few thousand T-states through every table with port hooks, handler pages and a partly covered
// page behind the range dispatcher, taking interrupts between runs.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core.h"

namespace {

std::uint8_t memory[65536];
std::uint8_t rom_copy[0x4000];
std::uint8_t window[0x40];  // a range covering 0x8010-0x804F of page 0x80 in part
std::uint32_t io_mix;

std::uint32_t port_in(std::uint32_t port) { return (port * 0x9E37u + io_mix) >> 8; }
void port_out(std::uint32_t port, std::uint32_t value) {
    if (value > 0xFF || port > 0xFFFF) std::abort();
    io_mix = io_mix * 31 + value;
}
std::uint32_t handler_read(std::uint32_t address) {
    if (address > 0xFFFF) std::abort();
    return address ^ io_mix;
}
void handler_write(std::uint32_t address, std::uint32_t value) {
    if (address > 0xFFFF || value > 0xFF) std::abort();
    io_mix += value;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 40) return 0;
    // Memory: the bytes after the register block, repeated over the whole address space.
    const std::uint8_t* code = data + 40;
    std::size_t code_size = size - 40;
    if (code_size == 0) return 0;
    for (std::size_t a = 0; a < sizeof memory; ++a) memory[a] = code[a % code_size];
    std::memcpy(rom_copy, memory, sizeof rom_copy);
    std::memset(window, 0, sizeof window);
    io_mix = 0;

    core_begin_memory_map();
    core_map_fetch_pages(0x0000, 0xFFFF, memory);
    core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, reinterpret_cast<std::uintptr_t>(memory));
    core_add_read_range(0x9000, 0x90FF, CORE_RANGE_HANDLER, reinterpret_cast<std::uintptr_t>(&handler_read));
    core_add_read_range(0x8010, 0x804F, CORE_RANGE_MEMORY, reinterpret_cast<std::uintptr_t>(window));
    // 0x0000-0x3FFF gets no write range: writes there must never land.
    core_add_write_range(0x4000, 0x7FFF, CORE_RANGE_MEMORY, reinterpret_cast<std::uintptr_t>(memory + 0x4000));
    core_add_write_range(0x8010, 0x804F, CORE_RANGE_MEMORY, reinterpret_cast<std::uintptr_t>(window));
    core_add_write_range(0x8100, 0xFFFF, CORE_RANGE_MEMORY, reinterpret_cast<std::uintptr_t>(memory + 0x8100));
    core_add_write_range(0xA000, 0xA0FF, CORE_RANGE_HANDLER, reinterpret_cast<std::uintptr_t>(&handler_write));
    core_set_port_in_hook(port_in);
    core_set_port_out_hook(port_out);
    core_end_memory_map();
    core_reset();

    // Registers: 12 words, then IFF1, IFF2, I/R, IM, the data-bus byte and the run plan.
    for (std::uint32_t i = 0; i < 12; ++i) core_set_register(i, data[2 * i] | data[2 * i + 1] << 8);
    core_set_register(CORE_REG_IFF1, data[24] & 1);
    core_set_register(CORE_REG_IFF2, data[25] & 1);
    core_set_register(CORE_REG_IR, data[26] | data[27] << 8);
    core_set_register(CORE_REG_IM, data[28] % 3);
    std::uint32_t bus_byte = data[29];
    std::uint32_t plan = data[30] | data[31] << 8;

    for (int run = 0; run < 4; ++run) {
        std::int32_t budget = 500 + static_cast<std::int32_t>((data[32 + run] * 37u) % 3000);
        std::int32_t reported = core_run(budget);
        check(reported >= budget);
        for (std::uint32_t i = 0; i < 12; ++i) check(core_get_register(i) <= 0xFFFF);
        check(core_get_register(CORE_REG_IFF1) <= 1 && core_get_register(CORE_REG_IFF2) <= 1);
        check(core_get_register(CORE_REG_IR) <= 0xFFFF);
        if (plan & (1u << run)) {
            core_raise_irq(bus_byte);
            core_lower_irq();
        }
        if (plan & (0x100u << run)) core_nmi();
    }
    check(std::memcmp(rom_copy, memory, sizeof rom_copy) == 0);
    return 0;
}
