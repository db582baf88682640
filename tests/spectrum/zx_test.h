// Helpers for the Spectrum unit tests: a fresh machine with the graphics library started
// headless, a frame bitmap, and a memory bitmap standing in for the screen.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <allegro.h>

#include "core.h"
#include "spectrum.h"

// Every key released.
inline void zx_test_release_keys() {
    for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
}

// Holds the given keys down (the library marks a pressed key nonzero).
inline void zx_test_press(std::initializer_list<int> keys) {
    for (int k : keys) key[k] = -1;
}

// A machine as start-up leaves it before the snapshot: memory cleared, map, reset, port table,
// keys released and scanned, border state as at program start, bitmaps ready.
inline void zx_test_machine() {
    std::memset(machine_memory, 0, sizeof machine_memory);
    zx_map_machine();
    core_run(0);  // drop any interrupt cost an earlier test left for the next run
    core_reset();
    zx_test_release_keys();
    zx_scan_keyboard();
    zx_border_colour = 0;
    zx_drawn_border_colour = 77;
    frames_since_draw = 0;
    if (frame_bitmap == nullptr) frame_bitmap = create_bitmap(320, 200);
    clear_to_color(frame_bitmap, 99);
    if (screen == nullptr) screen = create_bitmap(320, 240);
    clear_to_color(screen, 99);
}

inline int zx_test_pixel(BITMAP* b, int x, int y) { return b->line[y][x]; }
