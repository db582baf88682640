// Writes the seed inputs of the snapshot fuzz targets, built by the unit tests' own snapshot
// builders: a full snapshot, variants of its header, and files cut short at telling places.
//   make_fuzz_seeds <corpus folder>
#include <cstdio>
#include <string>

#include "zx_snapshot_builder.h"

namespace {

bool write_seed(const std::string& folder, const char* name, const bytes& content) {
    std::string path = folder + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(content.data(), 1, content.size(), f) == content.size();
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok) std::perror(path.c_str());
    return ok;
}

bytes cut(bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

bool spectrum_seeds(const std::string& folder) {
    const bytes full = full_snapshot();
    // Interrupts off, mode 2, SP at the top of memory so the PC pop wraps, border 5.
    bytes wrapped = full;
    wrapped[19] = 0xFB;
    wrapped[23] = 0xFF;
    wrapped[24] = 0xFF;
    wrapped[25] = 0x02;
    wrapped[26] = 0x05;
    return write_seed(folder, "full", full) && write_seed(folder, "sp_wraps_interrupts_off", wrapped) &&
           write_seed(folder, "screen_only", cut(full, 27 + 0x1B00)) &&
           write_seed(folder, "header_cut_before_r", cut(full, 20));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    std::string corpus = argv[1];
    return spectrum_seeds(corpus + "/spectrum_snapshot") ? 0 : 1;
}
