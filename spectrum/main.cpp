// spectrum-window and spectrum-full: start-up, the frame loop until Esc, shut-down. The two
// programs are built from this file with ZX_FULL_SCREEN 0 or 1.
#include <cstring>

#include <allegro.h>

#include "graphics.h"
#include "snapshot_file.h"
#include "spectrum.h"

#ifndef ZX_FULL_SCREEN
#error "build with ZX_FULL_SCREEN=0 (window) or 1 (full screen)"
#endif

void zx_set_display_mode() {
    if constexpr (ZX_FULL_SCREEN) {
        host_set_display_mode(true, 320, 240);  // the picture fills the top 200 rows
    } else {
        host_set_display_mode(false, 320, 200);
    }
}

int main(int argc, char* argv[]) {
    zx_map_machine();
    host_start_library();
    std::memcpy(machine_memory, zx_rom_image, sizeof zx_rom_image);
    host_start_keyboard_and_pacing();
    zx_set_display_mode();
    zx_load_palette();
    frame_bitmap = host_create_frame_bitmap(320, 200);
    std::int32_t flash_counter = 0;
    frames_since_draw = 0;
    zx_load_snapshot(argc > 1 ? argv[1] : nullptr, host_program_path(argv[0]));

    while (key[KEY_ESC] == 0) {
        zx_run_frame(flash_counter);
        flash_counter = (flash_counter + 1) % 32;
    }

    destroy_bitmap(frame_bitmap);
    set_gfx_mode(GFX_TEXT, 80, 25, 0, 0);
    return 0;
}
END_OF_MAIN()
