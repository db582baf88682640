// Shared pieces of z80bench: timing, medians, the one-instruction step and the entry points of
// the individual benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "core.h"

inline double bench_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Median of the samples (mean of the middle two for an even count); 0 for none.
inline double bench_median(std::vector<double> samples) {
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    std::size_t n = samples.size();
    return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2.0;
}

struct bench_step_result {
    std::uint32_t instructions;  // Z80 instructions the step ran
    std::uint32_t t_states;      // what core_run reported for them
    std::uint32_t repeats;       // passes of a repeating block instruction after its first
};

// Runs one instruction through the public interface: core_run(0) runs exactly one, except that
// EI takes the instruction after it into the same run (and a chain of EIs takes each next one),
// so every EI at PC and after it counts one more. A repeating block instruction (LDIR, CPIR,
// INIR, OTIR and their decrementing forms) runs one pass per call and fetches its opcode again
// for the next, so each pass counts as one instruction; a pass that is followed by another is
// also counted in `repeats`. `memory` is the 64 KB the code is fetched from.
inline bench_step_result bench_step(const std::uint8_t* memory) {
    const std::uint32_t start = core_get_register(CORE_REG_PC);
    std::uint32_t pc = start;
    std::uint32_t instructions = 1;
    while (memory[pc] == 0xFB && instructions < 65536) {
        ++instructions;
        pc = (pc + 1) & 0xFFFF;
    }
    const bool block_repeat = memory[start] == 0xED && (memory[(start + 1) & 0xFFFF] & 0xF4) == 0xB0;
    auto t = static_cast<std::uint32_t>(core_run(0));
    // A pass that leaves PC on its own opcode is followed by another pass.
    const bool repeats = block_repeat && core_get_register(CORE_REG_PC) == start;
    return {instructions, t, repeats ? 1u : 0u};
}

struct bench_options {
    int zexdoc_runs = 3;
    int mix_runs = 7;
    int snapshot_runs = 21;
    int frames = 2000;  // timed frames of each frame benchmark
    bool count_instructions = false;
    const char* zexdoc_path = nullptr;
    const char* own_path = nullptr;  // argv[0]
};

// Each returns false when the benchmark could not run or its run went wrong (it says why).
bool bench_zexdoc(const bench_options& options);
bool bench_mix(const bench_options& options);
bool bench_snapshot(const bench_options& options);
