/*
 * A timer callback counts 50 Hz ticks, and the frame loop sleeps until that count moves past the
 * last one it saw.
 */
#include "frame_pacing.h"

#include <allegro.h>

static volatile int host_ticks = 0;
static int host_ticks_seen = 0;
static bool host_pacing_running = false;

static void host_tick() { host_ticks = host_ticks + 1; }
END_OF_STATIC_FUNCTION(host_tick)

bool host_start_pacing() {
    if (install_timer() != 0) return false;
    LOCK_VARIABLE(host_ticks);
    LOCK_FUNCTION(host_tick);
    if (install_int_ex(host_tick, BPS_TO_TIMER(50)) != 0) return false;
    host_ticks_seen = host_ticks;
    host_pacing_running = true;
    return true;
}

void host_wait_retrace() {
    if (!host_pacing_running) return;
    while (host_ticks == host_ticks_seen) rest(1);
    // Ticks missed by a slow frame are dropped: going from 10 to 13 leaves the next wait for 14.
    host_ticks_seen = host_ticks;
}
