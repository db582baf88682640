// Writes the seed inputs of the snapshot fuzz targets, built by the unit tests' own snapshot
// builders: full snapshots, variants of their headers, and files cut short at telling places.
//   make_fuzz_seeds <corpus folder>   (its spectrum_snapshot/ and pmd85_snapshot/ must exist)
#include <cstdio>
#include <string>

#include "pmd_snapshot_builder.h"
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

// A full snapshot, one whose stack and PC lie in video RAM with interrupts left to the frame,
// the header alone, and one cut inside the RAM.
bool pmd85_seeds(const std::string& folder) {
    const pmd_snapshots::bytes full = pmd_snapshots::make_snapshot(0);
    pmd_snapshots::bytes video = pmd_snapshots::make_snapshot(7);
    video[348] = 0xFE;  // SP 0xFFFE
    video[349] = 0xFF;
    video[356] = 0x00;  // PC 0xC000
    video[357] = 0xC0;
    return write_seed(folder, "full", full) && write_seed(folder, "stack_and_code_in_video_ram", video) &&
           write_seed(folder, "header_only", pmd_snapshots::prefix(full, 512)) &&
           write_seed(folder, "cut_in_ram", pmd_snapshots::prefix(full, 20000));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    std::string corpus = argv[1];
    return spectrum_seeds(corpus + "/spectrum_snapshot") && pmd85_seeds(corpus + "/pmd85_snapshot") ? 0 : 1;
}
