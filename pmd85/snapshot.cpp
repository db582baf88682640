// The PMD-85 snapshot: a 512-byte header with six register words, then RAM 0x0000-0x7FFF and
// video RAM 0xC000-0xFFFF. Bytes past the end of the file count as 0xFF.
#include <cstdio>

#include "core.h"
#include "pmd85.h"
#include "snapshot_file.h"

namespace {

// The marker before an attached snapshot, "SNPB" in file order, as four separate constants.
// Enumerators have no storage, so no build of the program (an unoptimised one included) holds
// the four bytes in a row, where the search would take them for an attached snapshot.
enum snapshot_marker : std::uint8_t {
    snapshot_marker_0 = 0x53,
    snapshot_marker_1 = 0x4E,
    snapshot_marker_2 = 0x50,
    snapshot_marker_3 = 0x42,
};

constexpr std::uint32_t pmd_header_size = 512;

// Header offset of each register word (low byte first), in the order they are set.
struct pmd_header_word {
    std::uint32_t offset;
    std::uint32_t reg;
};
constexpr pmd_header_word pmd_header_words[] = {
    {316, CORE_REG_AF}, {324, CORE_REG_BC}, {332, CORE_REG_DE},
    {340, CORE_REG_HL}, {348, CORE_REG_SP}, {356, CORE_REG_PC},
};

std::uint8_t pmd_next_byte(std::FILE* f) { return static_cast<std::uint8_t>(std::getc(f)); }

void pmd_read_block(std::FILE* f, std::uint32_t address, std::uint32_t size) {
    for (std::uint32_t i = 0; i < size; ++i) machine_memory[address + i] = pmd_next_byte(f);
}

}  // namespace

void pmd_load_snapshot(const char* path, const char* own_path) {
    std::FILE* f = host_open_snapshot(path, own_path, snapshot_marker_0, snapshot_marker_1, snapshot_marker_2,
                                      snapshot_marker_3);
    // No file at all, or the program's own file without a marker (the search stops at its end):
    // the machine keeps the set-up state and the monitor starts at 0x8000.
    if (f == nullptr) return;
    if (std::feof(f)) {
        std::fclose(f);
        return;
    }
    // The header passes through RAM at 0x0000 as scratch space; the RAM block overwrites it.
    pmd_read_block(f, 0x0000, pmd_header_size);
    for (const pmd_header_word& w : pmd_header_words) {
        core_set_register(w.reg, machine_memory[w.offset] | (machine_memory[w.offset + 1] << 8));
    }
    pmd_read_block(f, 0x0000, 0x8000);
    pmd_read_block(f, 0xC000, 0x4000);
    std::fclose(f);
}
