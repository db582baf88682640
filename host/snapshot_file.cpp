#include "snapshot_file.h"

#include <unistd.h>

const char* host_program_path(const char* argv0) {
    static const char self[] = "/proc/self/exe";
    return access(self, R_OK) == 0 ? self : argv0;
}

std::FILE* host_open_snapshot(const char* path, const char* own_path, std::uint8_t m0, std::uint8_t m1,
                              std::uint8_t m2, std::uint8_t m3) {
    if (path != nullptr) {
        if (std::FILE* named = std::fopen(path, "rb")) return named;
    }
    if (own_path == nullptr) return nullptr;
    std::FILE* own = std::fopen(own_path, "rb");
    if (own == nullptr) return nullptr;
    // The window holds the last four bytes read, oldest first; the marker is compared before the
    // end-of-file test, so a marker that ends the file is still found.
    std::uint8_t w0 = 0, w1 = 0, w2 = 0, w3 = 0;
    for (;;) {
        if (w0 == m0 && w1 == m1 && w2 == m2 && w3 == m3) return own;
        if (std::feof(own)) return own;
        int c = getc_unlocked(own);
        // A read error (argument 0 naming a directory, say) never sets the end-of-file indicator:
        // such a file counts as one that cannot be opened, rather than being searched forever.
        if (c == EOF && std::ferror(own)) {
            std::fclose(own);
            return nullptr;
        }
        w0 = w1;
        w1 = w2;
        w2 = w3;
        w3 = static_cast<std::uint8_t>(c);
    }
}
