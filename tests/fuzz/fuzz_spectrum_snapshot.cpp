// The Spectrum snapshot loader on arbitrary files: the input read as a named snapshot file and,
// separately, as a snapshot attached behind the marker to a program file. Both must give the
// same machine; the registers stay 16-bit, the ROM stays the ROM, and one frame then runs
// (drawn headless into memory bitmaps).
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <allegro.h>

#include "core.h"
#include "fuzz_files.h"
#include "spectrum.h"

namespace {

std::uint8_t rom[0x4000];
std::uint8_t loaded_memory[65536];
std::uint32_t loaded_registers[CORE_REG_IRQ_LINE + 1];

// A program file up to its attached snapshot: bytes holding parts of the marker, never all four
// in a row, then the marker "SNAB".
constexpr std::uint8_t program_with_marker[] = {0x7F, 'E', 'L', 'F', 'S', 'N', 'A', 0, 'N', 'A', 'B', 'S',
                                                'N', 'S', 'N', 'A', 'B'};

void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    fuzz_check(install_allegro(SYSTEM_NONE, &errno, atexit) == 0, "the graphics library starts headless");
    frame_bitmap = create_bitmap(320, 200);
    screen = create_bitmap(320, 240);
    fuzz_check(frame_bitmap != nullptr && screen != nullptr, "memory bitmaps");
#if FUZZ_WITH_ROM
    std::memcpy(rom, zx_rom_image, sizeof rom);
#else
    for (std::uint32_t a = 0; a < sizeof rom; ++a) rom[a] = static_cast<std::uint8_t>(a * 13 + (a >> 7));
#endif
}

// The machine as start-up leaves it just before the loader.
void fresh_machine() {
    std::memset(machine_memory, 0, sizeof machine_memory);
    std::memcpy(machine_memory, rom, sizeof rom);
    zx_map_machine();
    core_run(0);  // no interrupt cost left over from the previous input
    core_reset();
    zx_border_colour = 0;
    zx_drawn_border_colour = 77;
    frames_since_draw = 0;
}

void check_machine(const char* when) {
    for (std::uint32_t r = CORE_REG_AF; r <= CORE_REG_HL_ALT; ++r) fuzz_check(core_get_register(r) <= 0xFFFF, when);
    fuzz_check(core_get_register(CORE_REG_IR) <= 0xFFFF, when);
    fuzz_check(core_get_register(CORE_REG_IFF1) <= 1 && core_get_register(CORE_REG_IFF2) <= 1, when);
    fuzz_check(zx_border_colour >= 0 && zx_border_colour <= 7, when);
    fuzz_check(std::memcmp(machine_memory, rom, sizeof rom) == 0, when);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    start_once();
    const std::string missing = std::string(fuzz_temp_dir()) + "/missing";

    fresh_machine();
    std::string named = fuzz_write_file("named.sna", nullptr, 0, data, size);
    zx_load_snapshot(named.c_str(), missing.c_str());
    check_machine("after loading the named file: registers in range, ROM intact");
    std::memcpy(loaded_memory, machine_memory, sizeof loaded_memory);
    for (std::uint32_t r = 0; r <= CORE_REG_IRQ_LINE; ++r) loaded_registers[r] = core_get_register(r);
    zx_run_frame(0);
    check_machine("after one frame: registers in range, ROM intact");

    fresh_machine();
    std::string own = fuzz_write_file("program", program_with_marker, sizeof program_with_marker, data, size);
    zx_load_snapshot(nullptr, own.c_str());
    check_machine("after loading the attached snapshot: registers in range, ROM intact");
    for (std::uint32_t r = 0; r <= CORE_REG_IRQ_LINE; ++r) {
        fuzz_check(core_get_register(r) == loaded_registers[r], "attached and named give the same registers");
    }
    fuzz_check(std::memcmp(machine_memory, loaded_memory, sizeof loaded_memory) == 0,
               "attached and named give the same memory");
    return 0;
}
