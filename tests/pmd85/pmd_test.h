// Helpers for the PMD-85 unit tests: the machine as the set-up leaves it (without the firmware),
// the library started headless, a frame bitmap and a memory bitmap standing in for the screen.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <allegro.h>

#include "core.h"
#include "pmd85.h"

inline void pmd_test_release_keys() {
    for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
}

// Holds the given keys down (the library marks a pressed key nonzero).
inline void pmd_test_press(std::initializer_list<int> keys) {
    for (int k : keys) key[k] = -1;
}

// Memory map, reset (PC 0x8000), memory 0, latches 0xFF, counters and column 0, keys released,
// and both bitmaps filled with 99, a value the renderer never writes.
inline void pmd_test_machine() {
    core_run(0);  // drop any interrupt cost an earlier test left for the next run
    pmd_map_machine();
    pmd_keyboard_column = 0;
    pmd_module_address_low = 0;
    pmd_module_address_high = 0;
    blink_phase = 0;
    frames_since_draw = 0;
    pmd_test_release_keys();
    if (frame_bitmap == nullptr) frame_bitmap = create_bitmap(320, 256);
    clear_to_color(frame_bitmap, 99);
    if (screen == nullptr) screen = create_bitmap(640, 400);
    clear_to_color(screen, 99);
}

inline void pmd_test_load(std::uint32_t address, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) machine_memory[address++ & 0xFFFF] = b;
}

inline int pmd_test_pixel(BITMAP* b, int x, int y) { return b->line[y][x]; }
