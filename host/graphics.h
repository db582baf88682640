// Start-up of the graphics library shared by both runtimes. Every step that the frame loop
// cannot do without either succeeds or ends the program with one line on stderr and status 1.
#pragma once

struct BITMAP;

// Ends the program: prints "<what>: <the library's reason>" as one line on stderr, status 1.
[[noreturn]] void host_fail(const char* what);

// install_allegro with autodetection, the C++ errno location and atexit; then the 80x25 text
// mode and the start-up line on the console.
void host_start_library();

// install_keyboard, then the 50 Hz frame pacing.
void host_start_keyboard_and_pacing();

// Sets the display mode. A full-screen mode that cannot be set falls back to a window of the
// same size.
void host_set_display_mode(bool full_screen, int width, int height);

// The 8-bit memory bitmap the renderer draws into.
BITMAP* host_create_frame_bitmap(int width, int height);
