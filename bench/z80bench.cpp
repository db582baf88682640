// z80bench: the speed of the core, the cost of a frame of each machine and the start-up cost of
// the runtimes, measured as medians of repeated runs with the steady clock. With no benchmark
// named, runs them all.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench.h"

// Turns the command line into one bench_options and a set of flags, then runs the chosen
// benchmarks one after another in a fixed order, whatever order they were named in. Mix, snapshot
// and ZEXDOC are plain function calls, while each frame benchmark is started as a child process
// and judged by its exit status. The results fold into one exit code: 0 when nothing failed, 1
// when a benchmark failed, 2 for a command line that was not understood.
extern char** environ;

bool bench_mix_fixed(std::uint64_t passes);

// Runs a frame benchmark, a program of its own next to this one (see frame_bench.h); false when
// it is missing or fails.
static bool run_frame_bench(const char* name, bool built, const bench_options& options) {
    // A skipped benchmark counts as a success, so it does not turn the exit code to 1.
    if (!built) {
        std::printf("%s: skipped, its firmware was not found when the build was configured\n", name);
        return true;
    }
    // With own_path /x/bin/z80bench and the name pmd85-frame this gives
    // /x/bin/z80bench-pmd85-frame.
    std::string path = (std::filesystem::path(options.own_path).parent_path() / ("z80bench-" + std::string(name))).string();
    std::string frames = std::to_string(options.frames);
    char* args[] = {path.data(), const_cast<char*>("--frames"), frames.data(), nullptr};
    pid_t child = 0;
    int status = 0;
    // posix_spawn returns an error number, not -1, and waitpid is reached only once a child
    // exists.
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, args, environ) != 0 ||
        waitpid(child, &status, 0) != child) {
        std::fprintf(stderr, "%s: cannot run %s\n", name, path.c_str());
        return false;
    }
    // A child killed by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static void usage(const char* program) {
    std::printf(
        "usage: %s [options] [zexdoc] [mix] [snapshot] [spectrum-frame] [pmd85-frame]\n"
        "  --count-instructions  step the ZEXDOC run once through core_run(0) to count its instructions\n"
        "                        (minutes), and report instructions per second\n"
        "  --zexdoc FILE         the exerciser (default %s)\n"
        "  --zexdoc-runs N       timed ZEXDOC runs (default 3)\n"
        "  --mix-runs N          timed runs of the workload mix, about 1 s each (default 7)\n"
        "  --mix-passes N        run N passes of the mix and nothing else (for callgrind)\n"
        "  --frames N            timed frames of each frame benchmark (default 2000)\n",
        program, Z80BENCH_ZEXDOC);
}

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // keeps the report in order with the progress on stderr
    bench_options options;
    options.zexdoc_path = Z80BENCH_ZEXDOC;
    std::error_code error;
    // own_path points into this string, so it must outlive options; the error_code form reports
    // failure without throwing.
    static std::string own = std::filesystem::read_symlink("/proc/self/exe", error).string();
    options.own_path = error ? argv[0] : own.c_str();
    bool zexdoc = false, mix = false, snapshot = false, spectrum_frame = false, pmd85_frame = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option missing its value matches no branch below and ends in the usage text with exit
        // code 2.
        bool has_value = i + 1 < argc;
        if (a == "--count-instructions") {
            options.count_instructions = true;
        } else if (a == "--zexdoc" && has_value) {
            options.zexdoc_path = argv[++i];
        } else if (a == "--zexdoc-runs" && has_value) {
            // atoi gives 0 for text that is not a number, so "abc" or 0 becomes one run.
            options.zexdoc_runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--mix-runs" && has_value) {
            options.mix_runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--frames" && has_value) {
            options.frames = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--mix-passes" && has_value) {
            // Runs at once: options before it have no effect and arguments after it are not read.
            return bench_mix_fixed(std::strtoull(argv[++i], nullptr, 10)) ? 0 : 1;
        } else if (a == "zexdoc") {
            zexdoc = true;
        } else if (a == "mix") {
            mix = true;
        } else if (a == "snapshot") {
            snapshot = true;
        } else if (a == "spectrum-frame") {
            spectrum_frame = true;
        } else if (a == "pmd85-frame") {
            pmd85_frame = true;
        } else {
            usage(argv[0]);
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    if (!zexdoc && !mix && !snapshot && !spectrum_frame && !pmd85_frame)
        zexdoc = mix = snapshot = spectrum_frame = pmd85_frame = true;

    bool ok = true;
    // The call stands left of &&, so a benchmark still runs after an earlier one has failed.
    if (mix) ok = bench_mix(options) && ok;
    if (spectrum_frame) ok = run_frame_bench("spectrum-frame", Z80BENCH_SPECTRUM_FRAME, options) && ok;
    if (pmd85_frame) ok = run_frame_bench("pmd85-frame", Z80BENCH_PMD85_FRAME, options) && ok;
    if (snapshot) ok = bench_snapshot(options) && ok;
    if (zexdoc) ok = bench_zexdoc(options) && ok;
    return ok ? 0 : 1;
}
