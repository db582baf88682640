/*
 * Wraps the graphics library's start-up so that callers need no error checks of their own: the
 * steps that are checked end in host_fail. host_start_library has to run first, since the other
 * calls need the library installed.
 */
#include "graphics.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <allegro.h>

#include "frame_pacing.h"

void host_fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, allegro_error[0] ? allegro_error : "no reason given");
    // Runs the atexit list, where install_allegro has registered the library's shut-down.
    std::exit(1);
}

void host_start_library() {
    // Without a display the library cannot start, and any later mode call would crash.
    if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0) host_fail("cannot start the graphics library");
    set_gfx_mode(GFX_TEXT, 80, 25, 0, 0);
    std::printf("Running process... Press ESC for quit.\n");
    std::fflush(stdout);
}

void host_start_keyboard_and_pacing() {
    if (install_keyboard() != 0) host_fail("cannot install the keyboard");
    if (!host_start_pacing()) host_fail("cannot start the frame timer");
}

void host_set_display_mode(bool full_screen, int width, int height) {
    if (full_screen && set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, width, height, 0, 0) == 0) return;
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, width, height, 0, 0) != 0) host_fail("cannot set the display mode");
}

BITMAP* host_create_frame_bitmap(int width, int height) {
    // The bitmap takes the library's current colour depth, which is 8 bits unless set_color_depth
    // has changed it.
    BITMAP* bitmap = create_bitmap(width, height);
    if (bitmap == nullptr) host_fail("cannot create the frame bitmap");
    return bitmap;
}
