// What the snapshot fuzz targets share: a temporary folder of the process's own for the files
// the loaders read (removed at exit), writing a file there, and a check that stops the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

// The folder, made on first use and removed with its files when the process exits. Its name
// lives in a plain array, which no destructor ends before the exit handler runs.
inline const char* fuzz_temp_dir() {
    static char dir[4096];
    if (dir[0] == 0) {
        std::string pattern = (std::filesystem::temp_directory_path() / "z80fuzz-XXXXXX").string();
        if (pattern.size() >= sizeof dir || mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::memcpy(dir, pattern.c_str(), pattern.size() + 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
    }
    return dir;
}

// Writes `head`, then `data` to the file `name` in the folder and returns its path.
inline std::string fuzz_write_file(const char* name, const std::uint8_t* head, std::size_t head_size,
                                   const std::uint8_t* data, std::size_t size) {
    std::string path = std::string(fuzz_temp_dir()) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && (head_size == 0 || std::fwrite(head, 1, head_size, f) == head_size) &&
              (size == 0 || std::fwrite(data, 1, size, f) == size);
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

// An invariant that failed: says which, then aborts, which the fuzzer reports as a crash.
inline void fuzz_check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
