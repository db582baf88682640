// The full ZEXDOC run through the public interface, on the CP/M harness of the exerciser test.
// The harness's warm boot at 0x0000 is replaced by OUT (0xFE),A; HALT, and the port hook ends the
// run at that OUT with core_end_run, so the T-states reported are exactly those of the program
// up to its warm boot, not those of a HALT spinning out the last run's budget.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "bench.h"
#include "cpm_harness.h"

static bool zexdoc_finished;

static void zexdoc_port_out(std::uint32_t port, std::uint32_t value) {
    if ((port & 0xFF) == 0xFE) {
        zexdoc_finished = true;
        core_end_run();
        return;
    }
    cpm_bdos(port, value);
}

static bool zexdoc_load(const char* path) {
    if (!cpm_load(path)) {
        std::fprintf(stderr, "zexdoc: cannot read %s\n", path);
        return false;
    }
    cpm_memory[0x0000] = 0xD3;  // OUT (0xFE),A: the end of the run
    cpm_memory[0x0001] = 0xFE;
    cpm_memory[0x0002] = 0x76;  // HALT
    core_set_port_out_hook(zexdoc_port_out);
    zexdoc_finished = false;
    return true;
}

// True when the exerciser printed its last line and no group failed.
static bool zexdoc_passed() {
    return zexdoc_finished && cpm_output.find("Tests complete") != std::string::npos &&
           cpm_output.find("ERROR") == std::string::npos;
}

// No run needs more than this; a core that loops forever is stopped here.
static constexpr std::uint64_t zexdoc_limit = 100'000'000'000ull;

struct zexdoc_count {
    std::uint64_t instructions = 0;
    std::uint64_t t_states = 0;
    std::uint64_t ei = 0;       // instructions that took the one after them into their step
    std::uint64_t repeats = 0;  // passes of repeating block instructions followed by another
    double seconds = 0;
};

// Steps the whole run one instruction at a time (slow: the run takes minutes this way).
static bool zexdoc_count_instructions(const char* path, zexdoc_count& count) {
    if (!zexdoc_load(path)) return false;
    double start = bench_now();
    std::uint64_t next_report = 1ull << 30;
    while (!zexdoc_finished && count.t_states < zexdoc_limit) {
        bench_step_result step = bench_step(cpm_memory);
        count.instructions += step.instructions;
        count.t_states += step.t_states;
        count.ei += step.instructions - 1;
        count.repeats += step.repeats;
        if (count.instructions >= next_report) {
            std::fprintf(stderr, "  counting: %.2f * 10^9 instructions so far\n", count.instructions / 1e9);
            next_report += 1ull << 30;
        }
    }
    count.seconds = bench_now() - start;
    if (!zexdoc_passed()) {
        std::fprintf(stderr, "zexdoc: the stepped run did not pass\n");
        return false;
    }
    return true;
}

bool bench_zexdoc(const bench_options& options) {
    std::printf("ZEXDOC, the full run through core_run (%s)\n", options.zexdoc_path);
    cpm_echo = false;
    zexdoc_count count;
    if (options.count_instructions) {
        std::fprintf(stderr, "  counting the instructions by stepping the whole run with core_run(0)...\n");
        if (!zexdoc_count_instructions(options.zexdoc_path, count)) return false;
    }

    std::vector<double> seconds;
    std::uint64_t t_states = 0;
    for (int run = 0; run < options.zexdoc_runs; ++run) {
        if (!zexdoc_load(options.zexdoc_path)) return false;
        std::uint64_t total = 0;
        double start = bench_now();
        while (!zexdoc_finished && total < zexdoc_limit)
            total += static_cast<std::uint32_t>(core_run(1'000'000'000));
        double elapsed = bench_now() - start;
        if (!zexdoc_passed()) {
            std::fprintf(stderr, "zexdoc: run %d did not pass (%" PRIu64 " T-states)\n", run + 1, total);
            return false;
        }
        if (run > 0 && total != t_states) {
            std::fprintf(stderr, "zexdoc: run %d took %" PRIu64 " T-states, run 1 %" PRIu64 "\n", run + 1, total,
                         t_states);
            return false;
        }
        t_states = total;
        seconds.push_back(elapsed);
        std::fprintf(stderr, "  run %d: %.2f s\n", run + 1, elapsed);
    }
    if (options.count_instructions && count.t_states != t_states) {
        std::fprintf(stderr, "zexdoc: the stepped run took %" PRIu64 " T-states, the timed runs %" PRIu64 "\n",
                     count.t_states, t_states);
        return false;
    }

    double median = bench_median(seconds);
    std::printf("  runs: %d, all 67 groups OK; median %.2f s (min %.2f, max %.2f)\n", options.zexdoc_runs, median,
                *std::min_element(seconds.begin(), seconds.end()), *std::max_element(seconds.begin(), seconds.end()));
    std::printf("  T-states: %" PRIu64 " (%.3g), %.0f MHz emulated\n", t_states, static_cast<double>(t_states),
                t_states / median / 1e6);
    if (options.count_instructions) {
        std::printf("  instructions: %" PRIu64 " (%.3g), counted by stepping in %.0f s; each pass of a repeating\n"
                    "    block instruction counts as one (%" PRIu64 " passes were followed by another: %.3g\n"
                    "    instructions when a repeat counts once); %" PRIu64 " EI\n",
                    count.instructions, static_cast<double>(count.instructions), count.seconds, count.repeats,
                    static_cast<double>(count.instructions - count.repeats), count.ei);
        std::printf("  %.0f million Z80 instructions per second, %.2f ns per instruction, %.2f T-states each\n",
                    count.instructions / median / 1e6, median * 1e9 / count.instructions,
                    static_cast<double>(t_states) / count.instructions);
    } else {
        std::printf("  instructions per second: give --count-instructions (steps the whole run once, minutes)\n");
    }
    return true;
}
