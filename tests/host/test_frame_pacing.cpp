// The frame pacing's counting rule, with the beat's ticks given by the test: every tick is one
// frame owed, a backlog above the bound is dropped, and the counts may wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame_pacing.h"

namespace {

// How many waits in a row return at once at tick count `ticks`.
std::uint32_t frames_owed_now(std::uint32_t ticks, std::uint32_t& paid) {
    std::uint32_t n = 0;
    while (host_frame_owed(ticks, paid)) {
        ++n;
        if (n > 1000) break;  // a rule that never stops owing fails below, not here
    }
    return n;
}

}  // namespace

TEST(FramePacing, AStallIsMadeGoodUpToTheBound) {
    struct Case {
        const char* name;
        std::uint32_t start;  // ticks at the start, all paid
        std::uint32_t stall;  // ticks that go by before the next wait
        std::uint32_t owed;   // waits that then return at once
    };
    const std::vector<Case> cases = {
        {"no tick yet: the wait sleeps", 0, 0, 0},
        {"one tick: one frame, the steady beat", 0, 1, 1},
        {"a stall of 2 ticks", 100, 2, 2},
        {"a stall of 4 ticks", 100, 4, 4},
        {"a stall at the bound", 100, HOST_MAX_FRAMES_OWED, HOST_MAX_FRAMES_OWED},
        {"one tick over the bound is dropped", 100, HOST_MAX_FRAMES_OWED + 1, HOST_MAX_FRAMES_OWED},
        {"a stopped process: 10 s of ticks dropped down to the bound", 100, 500, HOST_MAX_FRAMES_OWED},
        {"the tick count wraps during the stall", 0xFFFFFFFEu, 3, 3},
        {"a long stall across the wrap", 0xFFFFFF00u, 0x1000, HOST_MAX_FRAMES_OWED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t paid = c.start;
        std::uint32_t ticks = c.start + c.stall;
        EXPECT_EQ(frames_owed_now(ticks, paid), c.owed);
        EXPECT_EQ(paid, ticks);  // all paid: the next wait sleeps until the next tick
        EXPECT_FALSE(host_frame_owed(ticks, paid));
        EXPECT_TRUE(host_frame_owed(ticks + 1, paid));
    }
}

namespace {

// The frame loop on a clock of milliseconds, a tick every 20: a wait that finds no frame owed
// sleeps to the next tick, then a frame runs for frame_ms(i). Runs until 20 s have gone by and
// returns the frames run minus the ticks the last wait saw (0: every tick got its frame).
template <typename FrameMs>
long frames_behind_real_time(FrameMs frame_ms) {
    std::uint32_t paid = 0, now = 0;
    long frames = 0;
    for (;;) {
        while (!host_frame_owed(now / 20, paid)) now = (now / 20 + 1) * 20;
        std::uint32_t seen = now / 20;
        ++frames;
        now += frame_ms(frames);
        if (now >= 20000) return frames - static_cast<long>(seen);
    }
}

}  // namespace

TEST(FramePacing, KeepsRealTimeOverAnUnevenRun) {
    struct Case {
        const char* name;
        std::uint32_t (*frame_ms)(long frame);
        long behind;
    };
    const std::vector<Case> cases = {
        {"every frame well within its tick", [](long) { return 1u; }, 0},
        {"every frame a little over its tick, half the time", [](long i) { return i % 2 ? 25u : 1u; }, 0},
        {"held up for 90 ms every 40 frames", [](long i) { return i % 40 == 0 ? 90u : 1u; }, 0},
        {"held up for 100 ms (the bound) every 30 frames", [](long i) { return i % 30 == 0 ? 100u : 1u; }, 0},
        // 300 ms is 15 ticks: 5 of them are made good, 10 dropped, once.
        {"stopped for 300 ms once", [](long i) { return i == 100 ? 300u : 1u; }, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frames_behind_real_time(c.frame_ms), c.behind);
    }
}

TEST(FramePacing, FramesBeforeAStallAreNotOwedAgain) {
    // Three ticks owed, two frames run, then one more tick: two frames are owed, not four.
    std::uint32_t paid = 0;
    EXPECT_TRUE(host_frame_owed(3, paid));
    EXPECT_TRUE(host_frame_owed(3, paid));
    EXPECT_EQ(frames_owed_now(4, paid), 2u);
}
