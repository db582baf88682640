// The machine's state, its memory map over the core, and one frame of the frame loop.
#include "core.h"
#include "spectrum.h"

std::uint8_t machine_memory[65536];
BITMAP* frame_bitmap = nullptr;
std::int32_t frames_since_draw = 0;

void zx_map_machine() {
    auto host = [](std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
    core_begin_memory_map();
    core_map_fetch_pages(0x0000, 0xFFFF, machine_memory);
    core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, host(machine_memory));
    // Only the RAM is writable: the ROM's pages keep the default handler, which drops writes.
    core_add_write_range(0x4000, 0xFFFF, CORE_RANGE_MEMORY, host(machine_memory + 0x4000));
    core_set_port_in_hook(zx_read_port);
    core_set_port_out_hook(zx_write_port);
    core_end_memory_map();
    core_reset();
    zx_init_port_table();
}

void zx_run_frame(std::int32_t flash_counter) {
    core_run(cycles_per_frame);
    // The frame interrupt: taken at once if enabled, else lost (the line drops straight away).
    core_raise_irq(0xFF);
    core_lower_irq();
    // The interrupt routine, first in the next frame, sees the keys as they are now.
    zx_scan_keyboard();
    frames_since_draw += 1;
    if (frames_since_draw > 0) {
        frames_since_draw = 0;
        zx_draw_frame(flash_counter <= 15 ? 1 : 0);
    }
}
