// The 48K SNA snapshot: a 27-byte header (registers, interrupt state, border) and the RAM from
// 0x4000 to 0xFFFF; PC is popped from the stack. Reads past the end of the file count as 0xFF,
// so a start without any snapshot leaves a state that runs into the ROM as at power-on.
#include <cstdio>

#include "core.h"
#include "snapshot_file.h"
#include "spectrum.h"

namespace {

// The marker before an attached snapshot, "SNAB" in file order. Evaluated at compile time and
// passed as four separate bytes, so that the program never holds the four of them in a row
// (a constant array would land in the program's data in unoptimised builds).
consteval std::uint8_t snapshot_marker(int i) {
    constexpr std::uint8_t bytes[4] = {0x53, 0x4E, 0x41, 0x42};
    return bytes[i];
}

// getc, with a missing stream read as an empty file.
int zx_next_byte(std::FILE* f) { return f != nullptr ? std::getc(f) : EOF; }

// A register pair: the second byte read is the first-named register (A of AF).
std::uint32_t zx_read_pair(std::FILE* f) {
    std::uint32_t low = static_cast<std::uint32_t>(zx_next_byte(f)) & 0xFF;
    std::uint32_t high = static_cast<std::uint32_t>(zx_next_byte(f)) & 0xFF;
    return (high << 8) | low;
}

std::uint32_t zx_read_byte(std::FILE* f) { return static_cast<std::uint32_t>(zx_next_byte(f)) & 0xFF; }

}  // namespace

void zx_load_snapshot(const char* path, const char* own_path) {
    zx_drawn_border_colour = 77;  // the first drawn frame paints the border in any case
    // When the program's own file cannot be opened either, every read below meets the end of
    // the file: the start without a snapshot.
    std::FILE* f = host_open_snapshot(path, own_path, snapshot_marker(0), snapshot_marker(1), snapshot_marker(2),
                                      snapshot_marker(3));

    core_set_register(CORE_REG_IR, zx_read_byte(f) << 8);
    core_set_register(CORE_REG_HL_ALT, zx_read_pair(f));
    core_set_register(CORE_REG_DE_ALT, zx_read_pair(f));
    core_set_register(CORE_REG_BC_ALT, zx_read_pair(f));
    core_set_register(CORE_REG_AF_ALT, zx_read_pair(f));
    core_set_register(CORE_REG_HL, zx_read_pair(f));
    core_set_register(CORE_REG_DE, zx_read_pair(f));
    core_set_register(CORE_REG_BC, zx_read_pair(f));
    core_set_register(CORE_REG_IY, zx_read_pair(f));
    core_set_register(CORE_REG_IX, zx_read_pair(f));
    std::uint32_t iff = (zx_read_byte(f) & 0x04) != 0 ? 1 : 0;
    core_set_register(CORE_REG_IFF1, iff);
    core_set_register(CORE_REG_IFF2, iff);
    // R replaces the low byte of IR; the end-of-file value -1 sets I and R both to 0xFF.
    core_set_register(CORE_REG_IR, (core_get_register(CORE_REG_IR) & 0xFF00) | static_cast<std::uint32_t>(zx_next_byte(f)));
    core_set_register(CORE_REG_AF, zx_read_pair(f));
    core_set_register(CORE_REG_SP, zx_read_pair(f));
    core_set_register(CORE_REG_IM, zx_read_byte(f));
    zx_write_port(0xFE, zx_read_byte(f));

    // RAM, written directly. Only bytes actually read are stored: a short file leaves the rest of
    // RAM as it was.
    for (std::uint32_t address = 0x4000; address <= 0xFFFF; ++address) {
        int c = zx_next_byte(f);
        if (c == EOF) break;
        machine_memory[address] = static_cast<std::uint8_t>(c);
    }

    std::uint32_t sp = core_get_register(CORE_REG_SP);
    std::uint32_t pc = machine_memory[sp] + 256u * machine_memory[(sp + 1) & 0xFFFF];
    core_set_register(CORE_REG_PC, pc);
    core_set_register(CORE_REG_SP, (sp + 2) & 0xFFFF);

    if (f != nullptr) std::fclose(f);
}
