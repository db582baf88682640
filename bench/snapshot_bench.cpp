// Start-up cost of finding a snapshot: the attached-snapshot search through a program file of
// realistic size, with and without a snapshot attached behind the marker, and a named 100 MB
// file of which only the snapshot format's bytes are read. Each timing covers what a loader does:
// open (and search), read the 49,179 bytes of a Spectrum snapshot one at a time, close. The files
// are read from the page cache after the first pass, so these are warm-start figures.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench.h"
#include "snapshot_file.h"

namespace {

// The Spectrum runtime's marker, kept as four separate bytes like the runtime keeps it.
constexpr std::uint8_t marker_0 = 0x53, marker_1 = 0x4E, marker_2 = 0x41, marker_3 = 0x42;
// Writing the four bytes into a file image lets the compiler merge them into one 32-bit constant,
// which would put the marker into this program's own file; a volatile zero stops the merge.
volatile std::uint8_t marker_unfold = 0;
constexpr std::size_t snapshot_size = 49'179;  // 48K SNA: 27-byte header and 48 KB of RAM

// Deterministic filler without the marker in it: a program file's bytes.
std::vector<std::uint8_t> filler(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<std::uint8_t>(x >> 24);
        if (i >= 3 && bytes[i - 3] == marker_0 && bytes[i - 2] == marker_1 && bytes[i - 1] == marker_2 &&
            bytes[i] == marker_3)
            bytes[i] = 0;
    }
    return bytes;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

struct load_result {
    double seconds;
    long snapshot_at;   // file offset where the snapshot starts (the stream after the search)
    std::uint32_t sum;  // of the bytes read, so the reads cannot be dropped
};

// What a loader does: find the stream, read the snapshot's bytes one at a time, close.
load_result load(const char* named, const char* own) {
    double start = bench_now();
    std::FILE* f = host_open_snapshot(named, own, marker_0, marker_1, marker_2, marker_3);
    if (f == nullptr) return {-1.0, -1, 0};
    long at = std::ftell(f);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < snapshot_size; ++i) sum += static_cast<std::uint32_t>(std::getc(f));
    std::fclose(f);
    return {bench_now() - start, at, sum};
}

bool report(const char* what, const char* named, const char* own, std::uintmax_t size, int runs) {
    std::vector<double> seconds;
    load_result r{};
    load(named, own);  // bring the file into the page cache
    for (int run = 0; run < runs; ++run) {
        r = load(named, own);
        if (r.seconds < 0) {
            std::fprintf(stderr, "snapshot: cannot open %s\n", named != nullptr ? named : own);
            return false;
        }
        seconds.push_back(r.seconds);
    }
    double median = bench_median(seconds);
    std::printf("  %-46s %8.3f ms  (%.2f MB file, snapshot read from byte %ld", what, median * 1e3, size / 1e6,
                r.snapshot_at);
    if (r.snapshot_at > 0) std::printf(", searched at %.0f MB/s", r.snapshot_at / median / 1e6);
    std::printf(")\n");
    return true;
}

}  // namespace

bool bench_snapshot(const bench_options& options) {
    std::printf("Snapshot search and read (median of %d, warm page cache)\n", options.snapshot_runs);
    std::error_code error;
    std::filesystem::path dir = std::filesystem::temp_directory_path(error);
    if (error) dir = ".";
    std::string base = (dir / "z80bench-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) {
        std::fprintf(stderr, "snapshot: cannot make a folder under %s\n", dir.c_str());
        return false;
    }
    const std::string plain = base + "/program", attached = base + "/program-with-snapshot",
                      big = base + "/named-100MB.sna";

    constexpr std::size_t program_size = 1'500'000;
    std::vector<std::uint8_t> program = filler(program_size, 1);
    bool ok = write_file(plain, program);
    std::vector<std::uint8_t> with = program;
    with.push_back(marker_0 ^ marker_unfold);
    with.push_back(marker_1 ^ marker_unfold);
    with.push_back(marker_2 ^ marker_unfold);
    with.push_back(marker_3 ^ marker_unfold);
    std::vector<std::uint8_t> snapshot = filler(snapshot_size, 2);
    with.insert(with.end(), snapshot.begin(), snapshot.end());
    ok = ok && write_file(attached, with);
    ok = ok && write_file(big, filler(100'000'000, 3));
    if (!ok) {
        std::fprintf(stderr, "snapshot: cannot write the files in %s\n", base.c_str());
    } else {
        const int runs = options.snapshot_runs;
        ok = report("1.5 MB program, no marker (whole file read)", nullptr, plain.c_str(), program.size(), runs) &&
             report("1.5 MB program, marker and snapshot at end", nullptr, attached.c_str(), with.size(), runs) &&
             report("100 MB file named on the command line", big.c_str(), plain.c_str(), 100'000'000, runs);
        if (ok && options.own_path != nullptr) {
            std::uintmax_t own_size = std::filesystem::file_size(options.own_path, error);
            if (!error) ok = report("this program's own file", nullptr, options.own_path, own_size, runs);
        }
    }
    std::filesystem::remove_all(base, error);
    return ok;
}
