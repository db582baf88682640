// The frame loop's retrace wait: a steady 50 Hz beat from the graphics library's timer.
// (The library's own vertical-retrace wait does not pace an X11 window: it returns at once, or
// at an uneven rate, so the machines would run many times too fast.)
//
// Every tick of the beat is one frame owed. A frame held up (a busy machine, a slow blit, a late
// wake-up) is made good by the next waits returning at once, so the machine keeps real time. A
// backlog of more than HOST_MAX_FRAMES_OWED (after the process was stopped, say) is dropped, so
// the machine never races to catch up.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t HOST_MAX_FRAMES_OWED = 5;  // 100 ms at 50 Hz

// The counting rule on its own. `ticks`: the beat's count now; `frames_paid`: the ticks already
// answered by a frame. Returns whether a frame is owed, and then counts it paid; a backlog above
// the bound is dropped to the bound first. Both counts wrap.
bool host_frame_owed(std::uint32_t ticks, std::uint32_t& frames_paid);

// Starts the 50 Hz timer. Returns false when the library's timer cannot be installed.
bool host_start_pacing();

// Returns at once while a frame is owed, else sleeps until the next tick. Does not wait at all
// while pacing has not been started (headless tests draw frames without it).
void host_wait_retrace();
