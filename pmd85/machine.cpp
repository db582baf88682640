// The machine's state, its memory map over the core, and one frame of the frame loop.
#include <cstring>

#include "core.h"
#include "pmd85.h"

std::uint8_t machine_memory[65536];
BITMAP* frame_bitmap = nullptr;
int frames_since_draw = 0;
int blink_phase = 0;

void pmd_map_machine() {
    auto host = [](std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
    core_begin_memory_map();
    core_map_fetch_pages(0x0000, 0xFFFF, machine_memory);
    core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, host(machine_memory));
    // Only the RAM is writable: the ROM image's pages 0x80-0xB3 keep the default handler,
    // which drops writes.
    core_add_write_range(0x0000, 0x7FFF, CORE_RANGE_MEMORY, host(machine_memory));
    core_add_write_range(0xB400, 0xFFFF, CORE_RANGE_MEMORY, host(machine_memory + 0xB400));
    core_set_port_in_hook(pmd_read_port);
    core_set_port_out_hook(pmd_write_port);
    core_end_memory_map();
    core_reset();
    core_set_register(CORE_REG_PC, pmd_rom_address);  // the monitor's entry
    std::memset(machine_memory, 0, sizeof machine_memory);
    std::memset(pmd_port_latches, 0xFF, sizeof pmd_port_latches);
}

void pmd_run_frame() {
    core_run(cycles_per_frame);
    // The frame interrupt: taken at once if enabled, else lost (the line drops straight away).
    core_raise_irq(0xFF);
    core_lower_irq();
    frames_since_draw += 1;
    if (frames_since_draw > 0) {
        frames_since_draw = 0;
        pmd_draw_screen(blink_phase <= 15 ? 1 : 0);
    }
    blink_phase = (blink_phase + 1) % 32;
}
