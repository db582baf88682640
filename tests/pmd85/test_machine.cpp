// The machine over the core: the set-up state, the ROM area's write protection against the CPU,
// the port hooks as the CPU reaches them, and the frame loop's interrupt and blink phase.
#include <vector>

#include <gtest/gtest.h>

#include "pmd_test.h"

namespace {

// Runs the code at PC until it reaches HALT.
void run_to_halt() { core_run(10000); }

}  // namespace

TEST(PmdMachine, SetUpState) {
    std::memset(machine_memory, 0x33, sizeof machine_memory);
    std::memset(pmd_port_latches, 0x11, sizeof pmd_port_latches);
    core_set_register(CORE_REG_IM, 2);
    pmd_map_machine();
    EXPECT_EQ(core_get_register(CORE_REG_PC), 0x8000u);
    EXPECT_EQ(core_get_register(CORE_REG_IM), 0u) << "the core was reset";
    EXPECT_EQ(core_get_register(CORE_REG_IX), 0xFFFFu);
    int nonzero = 0;
    for (std::uint8_t b : machine_memory) nonzero += b != 0;
    EXPECT_EQ(nonzero, 0);
    for (int p = 0; p < 256; ++p) ASSERT_EQ(pmd_port_latches[p], 0xFF) << "latch " << p;
}

TEST(PmdMachine, CpuWritesToTheRomAreaAreDropped) {
    struct row {
        std::uint32_t address;
        bool stored;
    };
    const std::vector<row> rows = {
        {0x0000, true},  {0x7FFF, true},  {0x8000, false}, {0x8FFF, false}, {0x9000, false},
        {0xB3FF, false}, {0xB400, true},  {0xBFFF, true},  {0xC000, true},  {0xFFFF, true},
    };
    for (const row& r : rows) {
        pmd_test_machine();
        machine_memory[r.address] = 0x11;
        // LD (HL),A; HALT, placed in RAM away from the target.
        std::uint32_t code = r.address < 0x4000 ? 0x4000 : 0x0100;
        pmd_test_load(code, {0x77, 0x76});
        core_set_register(CORE_REG_PC, code);
        core_set_register(CORE_REG_HL, r.address);
        core_set_register(CORE_REG_AF, 0xA500);
        run_to_halt();
        EXPECT_EQ(core_get_register(CORE_REG_PC), code + 1) << "the code ran to its HALT";
        EXPECT_EQ(machine_memory[r.address], r.stored ? 0xA5 : 0x11) << std::hex << r.address;
    }
}

TEST(PmdMachine, BlockWriteOverTheRomBoundaries) {
    // LDIR from RAM over 0x7FF0-0x801F and 0xB3F0-0xB41F: only the RAM bytes change.
    pmd_test_machine();
    for (std::uint32_t i = 0; i < 0x30; ++i) machine_memory[0x1000 + i] = 0xE0 + (i & 0x0F);
    for (std::uint32_t start : {0x7FF0u, 0xB3F0u}) {
        pmd_test_load(0x0100, {0xED, 0xB0, 0x76});  // LDIR; HALT
        core_set_register(CORE_REG_PC, 0x0100);
        core_set_register(CORE_REG_HL, 0x1000);
        core_set_register(CORE_REG_DE, start);
        core_set_register(CORE_REG_BC, 0x30);
        run_to_halt();
        for (std::uint32_t a = start; a < start + 0x30; ++a) {
            bool ram = a <= 0x7FFF || a >= 0xB400;
            EXPECT_EQ(machine_memory[a], ram ? machine_memory[0x1000 + (a - start)] : 0) << std::hex << a;
        }
    }
}

TEST(PmdMachine, ReadsAndFetchesInTheRomAreaComeFromMemory) {
    pmd_test_machine();
    // Code in the ROM area (as main places the image): LD A,(0xB3FF); LD B,A; LD A,(0x9000); HALT.
    pmd_test_load(0x8000, {0x3A, 0xFF, 0xB3, 0x47, 0x3A, 0x00, 0x90, 0x76});
    machine_memory[0xB3FF] = 0x5E;
    machine_memory[0x9000] = 0xC3;
    run_to_halt();
    EXPECT_EQ(core_get_register(CORE_REG_PC), 0x8007u);
    EXPECT_EQ(core_get_register(CORE_REG_AF) >> 8, 0xC3u);
    EXPECT_EQ(core_get_register(CORE_REG_BC) >> 8, 0x5Eu);
}

TEST(PmdMachine, CpuReachesThePortsThroughTheHooks) {
    pmd_test_machine();
    pmd_test_press({KEY_K});
    // LD A,0x17; OUT (0xF4),A (column 7); IN A,(0xF5); LD B,A;
    // LD A,0x24; OUT (0xFA),A; LD A,0x00; OUT (0xF9),A; IN A,(0xF8); HALT
    pmd_test_load(0x8000, {0x3E, 0x17, 0xD3, 0xF4, 0xDB, 0xF5, 0x47, 0x3E, 0x24, 0xD3, 0xFA,
                           0x3E, 0x00, 0xD3, 0xF9, 0xDB, 0xF8, 0x76});
    machine_memory[0xB400] = 0x9D;  // module address 0x2400
    run_to_halt();
    EXPECT_EQ(core_get_register(CORE_REG_BC) >> 8, 0x77u) << "K is column 7 bit 3";
    EXPECT_EQ(core_get_register(CORE_REG_AF) >> 8, 0x9Du);
    EXPECT_EQ(pmd_port_latches[0xF4], 0x17);
}

TEST(PmdMachine, BlinkPhaseOverFramesAndEveryFrameDrawn) {
    pmd_test_machine();
    pmd_test_load(0x8000, {0x18, 0xFE});  // JR $
    machine_memory[0xC000] = 0xBF;        // blinking, colour 1
    machine_memory[0xC001] = 0x3F;        // steady, colour 1
    for (int frame = 1; frame <= 66; ++frame) {
        machine_memory[0xC002] = static_cast<std::uint8_t>(frame & 1 ? 0x01 : 0x00);
        pmd_run_frame();
        bool shown = ((frame - 1) / 16) % 2 == 0;  // frames 1-16 shown, 17-32 blanked, ...
        ASSERT_EQ(pmd_test_pixel(screen, pmd_picture_x, pmd_picture_y), shown ? 1 : 0) << "frame " << frame;
        ASSERT_EQ(pmd_test_pixel(screen, pmd_picture_x + 6, pmd_picture_y), 1) << "frame " << frame;
        ASSERT_EQ(pmd_test_pixel(screen, pmd_picture_x + 12, pmd_picture_y), frame & 1) << "drawn in frame " << frame;
        ASSERT_EQ(blink_phase, frame % 32);
        ASSERT_EQ(frames_since_draw, 0);
    }
}

TEST(PmdMachine, FrameInterruptMetWithInterruptsDisabledIsLost) {
    pmd_test_machine();
    // Spend about 1.5 frames with interrupts disabled, then enable them and wait. The handler
    // at 0x0038 (mode 0 with data-bus byte 0xFF is RST 38h) counts its calls at 0x7000.
    // 0x8000: LD BC,2420; loop: DEC BC; LD A,B; OR C; JR NZ,loop; EI; JR $
    pmd_test_load(0x8000, {0x01, 0x74, 0x09, 0x0B, 0x78, 0xB1, 0x20, 0xFB, 0xFB, 0x18, 0xFE});
    // 0x0038: LD HL,0x7000; INC (HL); EI; RET
    pmd_test_load(0x0038, {0x21, 0x00, 0x70, 0x34, 0xFB, 0xC9});
    core_set_register(CORE_REG_SP, 0x7F00);

    pmd_run_frame();  // frame 1: interrupts disabled throughout, its interrupt is dropped
    EXPECT_EQ(core_get_register(CORE_REG_IFF1), 0u);
    EXPECT_EQ(machine_memory[0x7000], 0);
    pmd_run_frame();  // frame 2: EI half-way; the dropped interrupt is not taken then
    EXPECT_EQ(machine_memory[0x7000], 0) << "no interrupt was held over from frame 1";
    EXPECT_EQ(core_get_register(CORE_REG_PC), 0x0038u) << "the interrupt at the end of frame 2 is accepted";
    pmd_run_frame();
    EXPECT_EQ(machine_memory[0x7000], 1);
    pmd_run_frame();
    EXPECT_EQ(machine_memory[0x7000], 2) << "one interrupt per frame";
}
