// Shared by the two frame benchmarks, z80bench-spectrum-frame and z80bench-pmd85-frame. Each is
// a program of its own because both machine libraries define machine_memory, frame_bitmap and
// frames_since_draw, so they cannot be linked into one program; z80bench starts them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench.h"

// Per-frame times of the timed frames, in seconds: the run (core_run, the frame interrupt and,
// on the Spectrum, the keyboard scan) and the drawing into frame_bitmap.
struct frame_times {
    std::vector<double> run;
    std::vector<double> draw;
    std::vector<double> total;
};

// Times `frames` frames of run() then draw(); both are called once per frame, in that order.
template <typename Run, typename Draw>
frame_times frame_measure(int frames, Run run, Draw draw) {
    frame_times times;
    times.run.reserve(static_cast<std::size_t>(frames));
    times.draw.reserve(static_cast<std::size_t>(frames));
    times.total.reserve(static_cast<std::size_t>(frames));
    for (int frame = 0; frame < frames; ++frame) {
        double start = bench_now();
        run();
        double ran = bench_now();
        draw();
        double drawn = bench_now();
        times.run.push_back(ran - start);
        times.draw.push_back(drawn - ran);
        times.total.push_back(drawn - start);
    }
    return times;
}

inline double frame_percentile(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1))];
}

// Prints the medians in microseconds against the target for the whole frame.
inline void frame_report(const frame_times& times, double target_us) {
    double total = bench_median(times.total) * 1e6;
    std::printf("  frame (run + drawing): median %.1f us (min %.1f, 90th percentile %.1f); target under %.0f us: %s\n",
                total, *std::min_element(times.total.begin(), times.total.end()) * 1e6,
                frame_percentile(times.total, 0.9) * 1e6, target_us, total < target_us ? "met" : "missed");
    std::printf("  run: median %.1f us; drawing: median %.1f us\n", bench_median(times.run) * 1e6,
                bench_median(times.draw) * 1e6);
}

// The frame count from "--frames N" (default 2000); -1 for anything else on the command line.
inline int frame_count(int argc, char** argv) {
    int frames = 2000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--frames N]\n", argv[0]);
            return -1;
        }
    }
    return frames;
}
