// The frame loop's retrace wait: a steady 50 Hz beat from the graphics library's timer.
// (The library's own vertical-retrace wait does not pace a windowed X11 display: it returns at
// once, or at an uneven rate, so the machines would run many times too fast.)
#pragma once

// Starts the 50 Hz timer. Returns false when the library's timer cannot be installed.
bool host_start_pacing();

// Waits for the next 50 Hz tick. When the frame took longer than a tick, returns at once. Does
// not wait at all while pacing has not been started (headless tests draw frames without it).
void host_wait_retrace();
