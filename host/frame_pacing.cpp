/*
 * Timer ticks become frames owed: the callback only advances host_ticks, and the wait sleeps until
 * that count passes host_frames_paid.
 */
#include "frame_pacing.h"

#include <allegro.h>

static volatile std::uint32_t host_ticks = 0;
static std::uint32_t host_frames_paid = 0;
static bool host_pacing_running = false;

static void host_tick() { host_ticks = host_ticks + 1; }
END_OF_STATIC_FUNCTION(host_tick)

bool host_frame_owed(std::uint32_t ticks, std::uint32_t& frames_paid) {
    std::uint32_t owed = ticks - frames_paid;  // modulo 2^32, like the counts
    // With ticks 100 and 90 paid, 10 are owed: paid becomes 95, then 96 below, leaving four.
    if (owed > HOST_MAX_FRAMES_OWED) {
        frames_paid = ticks - HOST_MAX_FRAMES_OWED;
        owed = HOST_MAX_FRAMES_OWED;
    }
    if (owed == 0) return false;
    frames_paid += 1;
    return true;
}

bool host_start_pacing() {
    if (install_timer() != 0) return false;
    LOCK_VARIABLE(host_ticks);
    LOCK_FUNCTION(host_tick);
    if (install_int_ex(host_tick, BPS_TO_TIMER(50)) != 0) return false;
    host_frames_paid = host_ticks;
    host_pacing_running = true;
    return true;
}

void host_wait_retrace() {
    // Without a running timer host_ticks stands still, so the loop below would never end.
    if (!host_pacing_running) return;
    while (!host_frame_owed(host_ticks, host_frames_paid)) rest(1);
}
