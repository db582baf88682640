// The PMD-85 snapshot loader on arbitrary files: the input read as a named snapshot file and,
// separately, as a snapshot attached behind the marker to a program file. Both must give the
// same machine; the registers stay 16-bit, the ROM area 0x8000-0xB3FF keeps the ROM image, and
// one frame then runs (drawn headless into memory bitmaps).
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <allegro.h>

#include "core.h"
#include "fuzz_files.h"
#include "pmd85.h"

// The picture's place on the screen, as in pmd85-window.
extern const int pmd_picture_x = 0;
extern const int pmd_picture_y = 0;

namespace {

std::uint8_t rom[pmd_rom_size];
std::uint8_t loaded_memory[65536];
std::uint32_t loaded_registers[CORE_REG_IRQ_LINE + 1];

// A program file up to its attached snapshot: bytes holding parts of the marker, never all four
// in a row, then the marker "SNPB".
constexpr std::uint8_t program_with_marker[] = {0x7F, 'E', 'L', 'F', 'S', 'N', 'P', 'A', 'S', 'N', 'S', 'N',
                                                'P', 0,   'B', 'S', 'S', 'N', 'P', 'B'};

void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    fuzz_check(install_allegro(SYSTEM_NONE, &errno, atexit) == 0, "the graphics library starts headless");
    frame_bitmap = create_bitmap(320, 256);
    screen = create_bitmap(288, 256);
    fuzz_check(frame_bitmap != nullptr && screen != nullptr, "memory bitmaps");
#if FUZZ_WITH_ROM
    std::memcpy(rom, pmd_rom_image, sizeof rom);
#else
    for (std::uint32_t a = 0; a < sizeof rom; ++a) rom[a] = static_cast<std::uint8_t>(a * 13 + (a >> 7));
#endif
}

// The machine as the set-up leaves it just before the loader.
void fresh_machine() {
    core_run(0);  // no interrupt cost left over from the previous input
    pmd_map_machine();
    std::memcpy(machine_memory + pmd_rom_address, rom, sizeof rom);
    pmd_keyboard_column = 0;
    pmd_module_address_low = 0;
    pmd_module_address_high = 0;
    blink_phase = 0;
    frames_since_draw = 0;
}

void check_machine(const char* when) {
    for (std::uint32_t r = CORE_REG_AF; r <= CORE_REG_HL_ALT; ++r) fuzz_check(core_get_register(r) <= 0xFFFF, when);
    fuzz_check(core_get_register(CORE_REG_IR) <= 0xFFFF, when);
    fuzz_check(core_get_register(CORE_REG_IFF1) <= 1 && core_get_register(CORE_REG_IFF2) <= 1, when);
    fuzz_check(std::memcmp(machine_memory + pmd_rom_address, rom, sizeof rom) == 0, when);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    start_once();
    const std::string missing = std::string(fuzz_temp_dir()) + "/missing";

    fresh_machine();
    std::string named = fuzz_write_file("named.pmd", nullptr, 0, data, size);
    pmd_load_snapshot(named.c_str(), missing.c_str());
    check_machine("after loading the named file: registers in range, ROM intact");
    for (std::uint32_t a = 0xB400; a < 0xC000; ++a) fuzz_check(machine_memory[a] == 0, "RAM 0xB400-0xBFFF not loaded");
    std::memcpy(loaded_memory, machine_memory, sizeof loaded_memory);
    for (std::uint32_t r = 0; r <= CORE_REG_IRQ_LINE; ++r) loaded_registers[r] = core_get_register(r);
    pmd_run_frame();
    check_machine("after one frame: registers in range, ROM intact");

    fresh_machine();
    std::string own = fuzz_write_file("program", program_with_marker, sizeof program_with_marker, data, size);
    pmd_load_snapshot(nullptr, own.c_str());
    check_machine("after loading the attached snapshot: registers in range, ROM intact");
    for (std::uint32_t r = 0; r <= CORE_REG_IRQ_LINE; ++r) {
        fuzz_check(core_get_register(r) == loaded_registers[r], "attached and named give the same registers");
    }
    fuzz_check(std::memcmp(machine_memory, loaded_memory, sizeof loaded_memory) == 0,
               "attached and named give the same memory");
    return 0;
}
