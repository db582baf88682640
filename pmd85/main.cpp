// pmd85-window and pmd85-full: start-up, the frame loop until Esc, shut-down. The two programs
// are built from this file with PMD_FULL_SCREEN 0 or 1.
#include <cstring>

#include <allegro.h>

#include "graphics.h"
#include "pmd85.h"

#ifndef PMD_FULL_SCREEN
#error "build with PMD_FULL_SCREEN=0 (window) or 1 (full screen)"
#endif

// pmd85-full centres the 288x256 picture on its 640x400 screen; pmd85-window is the picture.
extern const int pmd_picture_x = PMD_FULL_SCREEN ? 176 : 0;
extern const int pmd_picture_y = PMD_FULL_SCREEN ? 72 : 0;

void pmd_set_display_mode() {
    if constexpr (PMD_FULL_SCREEN) {
        host_set_display_mode(true, 640, 400);
    } else {
        host_set_display_mode(false, 288, 256);
    }
}

int main(int argc, char* argv[]) {
    pmd_map_machine();
    host_start_library();
    std::memcpy(machine_memory + pmd_rom_address, pmd_rom_image, sizeof pmd_rom_image);
    host_start_keyboard_and_pacing();
    pmd_set_display_mode();
    pmd_init_colours();
    frame_bitmap = host_create_frame_bitmap(320, 256);
    blink_phase = 0;
    frames_since_draw = 0;
    pmd_keyboard_column = 0;
    pmd_load_snapshot(argc > 1 ? argv[1] : nullptr, argv[0]);

    while (key[KEY_ESC] == 0) pmd_run_frame();

    destroy_bitmap(frame_bitmap);
    set_gfx_mode(GFX_TEXT, 80, 25, 0, 0);
    return 0;
}
END_OF_MAIN()
