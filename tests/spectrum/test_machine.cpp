// The machine around the core: the write-protected ROM in the memory map, and the frame loop's
// run, frame interrupt, keyboard scan and picture.
#include <vector>

#include <gtest/gtest.h>

#include "zx_test.h"

namespace {

void load(std::uint32_t address, std::initializer_list<std::uint8_t> code) {
    for (std::uint8_t b : code) machine_memory[address++ & 0xFFFF] = b;
}

void set_registers(std::uint32_t pc, std::uint32_t sp, bool interrupts_enabled, std::uint32_t im) {
    core_set_register(CORE_REG_PC, pc);
    core_set_register(CORE_REG_SP, sp);
    core_set_register(CORE_REG_IFF1, interrupts_enabled ? 1 : 0);
    core_set_register(CORE_REG_IFF2, interrupts_enabled ? 1 : 0);
    core_set_register(CORE_REG_IM, im);
}

// An accepted interrupt pushes PC through the core's write path: the ROM drops the bytes.
TEST(SpectrumMachine, RomIsWriteProtected) {
    struct push_case {
        std::uint32_t sp;
        const char* why;
    };
    const std::vector<push_case> cases = {
        {0x0002, "both bytes fall on the ROM"},
        {0x4001, "0x4000 is RAM, 0x3FFF still ROM"},
        {0x8002, "RAM"},
        {0x0000, "SP wraps to 0xFFFF and 0xFFFE, RAM"},
    };
    for (const auto& c : cases) {
        zx_test_machine();
        for (std::uint32_t a = 0; a < 0x10000; ++a) machine_memory[a] = static_cast<std::uint8_t>(a ^ 0x5A);
        std::uint32_t hi = (c.sp - 1) & 0xFFFF, lo = (c.sp - 2) & 0xFFFF;
        std::uint8_t hi_before = machine_memory[hi], lo_before = machine_memory[lo];
        set_registers(0x1234, c.sp, true, 1);
        core_raise_irq(0xFF);
        core_lower_irq();
        EXPECT_EQ(core_get_register(CORE_REG_PC), 0x0038u) << c.why;
        bool hi_rom = hi < 0x4000, lo_rom = lo < 0x4000;
        EXPECT_EQ(machine_memory[hi], hi_rom ? hi_before : 0x12) << c.why;
        EXPECT_EQ(machine_memory[lo], lo_rom ? lo_before : 0x34) << c.why;
    }
}

// Z80 stores and loads: the ROM ignores the store, and loads and fetches there see the ROM.
TEST(SpectrumMachine, RomIgnoresStoresByTheProgram) {
    struct store_case {
        std::uint32_t address;
        bool rom;
    };
    const std::vector<store_case> cases = {{0x0000, true}, {0x1234, true}, {0x3FFF, true}, {0x4000, false}, {0xFFFF, false}};
    for (const auto& c : cases) {
        zx_test_machine();
        machine_memory[c.address] = 0xC3;
        std::uint8_t lo = c.address & 0xFF, hi = c.address >> 8;
        // LD A,0x55; LD (nn),A; LD A,(nn); LD (0x8000),A; HALT
        load(0x9000, {0x3E, 0x55, 0x32, lo, hi, 0x3A, lo, hi, 0x32, 0x00, 0x80, 0x76});
        set_registers(0x9000, 0xF000, false, 1);
        zx_run_frame(0);
        std::uint8_t expected = c.rom ? 0xC3 : 0x55;
        EXPECT_EQ(machine_memory[c.address], expected) << "address " << c.address;
        EXPECT_EQ(machine_memory[0x8000], expected) << "read back from " << c.address;
    }
}

// Each port form passes its own port number; the hook answers by it.
TEST(SpectrumMachine, InputInstructionsReadTheHalfRowsTheirPortSelects) {
    struct in_case {
        std::vector<std::uint8_t> code;  // leaves the byte read at 0x8000
        std::uint8_t expected;
        const char* why;
    };
    const std::vector<in_case> cases = {
        // LD A,0xFE; IN A,(0xFE); LD (0x8000),A
        {{0x3E, 0xFE, 0xDB, 0xFE, 0x32, 0x00, 0x80}, 0xFD, "IN A,(n): A = 0xFE in the high byte selects Z's half-row"},
        {{0x3E, 0x7F, 0xDB, 0xFE, 0x32, 0x00, 0x80}, 0xFF, "A = 0x7F selects the SPACE half-row"},
        // LD BC,0xFEFE; IN E,(C); LD A,E; LD (0x8000),A
        {{0x01, 0xFE, 0xFE, 0xED, 0x58, 0x7B, 0x32, 0x00, 0x80}, 0xFD, "IN r,(C): BC is the port"},
        // LD BC,0x7FFE; LD HL,0x8000; INI
        {{0x01, 0xFE, 0x7F, 0x21, 0x00, 0x80, 0xED, 0xA2}, 0xFD, "INI passes C alone: all half-rows, Z among them"},
        // LD A,0x00; IN A,(0x1F); LD (0x8000),A
        {{0x3E, 0x00, 0xDB, 0x1F, 0x32, 0x00, 0x80}, 0x08, "joystick: up"},
    };
    for (const auto& c : cases) {
        zx_test_machine();
        std::uint32_t at = 0x9000;
        for (std::uint8_t b : c.code) machine_memory[at++] = b;
        machine_memory[at] = 0x76;  // HALT
        set_registers(0x9000, 0xF000, false, 1);
        zx_test_press({KEY_Z, KEY_UP});
        zx_scan_keyboard();
        core_run(cycles_per_frame);
        EXPECT_EQ(machine_memory[0x8000], c.expected) << c.why;
        zx_test_release_keys();
    }
}

// OUT instructions during a frame: the frame shows the colour in force at its end, painted once.
TEST(SpectrumMachine, BorderChangesWithinAFrame) {
    struct frame_case {
        std::vector<std::uint8_t> colours;  // sent in turn with OUT (0xFE),A
        int painted;                        // border pixels after the frame; 99: untouched
        const char* why;
    };
    const std::vector<frame_case> cases = {
        {{2, 5, 2}, 2, "changed and back: painted again in 2"},
        {{3, 6}, 6, "the last colour of the frame"},
        {{0x12}, 99, "same colour 2 (other bits ignored): untouched"},
        {{}, 99, "no change: untouched"},
    };
    for (const auto& c : cases) {
        zx_test_machine();
        zx_write_port(0xFE, 2);
        zx_draw_frame(0);  // border 2 painted
        clear_to_color(frame_bitmap, 99);
        std::uint32_t at = 0x9000;
        for (std::uint8_t colour : c.colours) {
            load(at, {0x3E, colour, 0xD3, 0xFE});  // LD A,colour; OUT (0xFE),A
            at += 4;
        }
        machine_memory[at] = 0x76;
        set_registers(0x9000, 0xF000, false, 1);
        zx_run_frame(0);
        EXPECT_EQ(zx_test_pixel(frame_bitmap, 0, 0), c.painted) << c.why;
        EXPECT_EQ(zx_test_pixel(frame_bitmap, 319, 199), c.painted) << c.why;
        EXPECT_EQ(zx_test_pixel(screen, 0, 0), c.painted) << c.why;
    }
}

// The mode 2 vector is read through the read path, which covers the ROM as well.
TEST(SpectrumMachine, RomIsReadable) {
    zx_test_machine();
    machine_memory[0x00FF] = 0x34;
    machine_memory[0x0100] = 0x12;
    set_registers(0x8000, 0x9000, true, 2);
    core_set_register(CORE_REG_IR, 0x0000);
    core_raise_irq(0xFF);
    core_lower_irq();
    EXPECT_EQ(core_get_register(CORE_REG_PC), 0x1234u);
}

TEST(SpectrumMachine, HaltEndsTheFrameAndTheFrameInterruptLeavesIt) {
    zx_test_machine();
    machine_memory[0x8000] = 0x76;  // HALT
    machine_memory[0x0038] = 0x76;  // the interrupt routine halts too
    set_registers(0x8000, 0x9000, true, 1);
    zx_run_frame(0);
    EXPECT_EQ(core_get_register(CORE_REG_PC), 0x0038u) << "the frame interrupt was accepted";
    EXPECT_EQ(core_get_register(CORE_REG_SP), 0x8FFEu);
    EXPECT_EQ(machine_memory[0x8FFE] | (machine_memory[0x8FFF] << 8), 0x8001) << "returns after the HALT";
    zx_run_frame(1);
    EXPECT_EQ(core_get_register(CORE_REG_PC), 0x0038u) << "halted in the routine, interrupts now off";
    EXPECT_EQ(core_get_register(CORE_REG_SP), 0x8FFEu) << "no second interrupt";
}

TEST(SpectrumMachine, InterruptMeetingDisabledInterruptsIsLost) {
    zx_test_machine();
    set_registers(0x4000, 0xF000, false, 1);  // RAM of NOPs
    zx_run_frame(0);
    EXPECT_EQ(core_get_register(CORE_REG_SP), 0xF000u) << "interrupts disabled: not taken";
    std::uint32_t ei_at = core_get_register(CORE_REG_PC);
    ASSERT_GT(ei_at, 0x4000u);
    machine_memory[ei_at] = 0xFB;  // EI at the start of the next frame
    zx_run_frame(1);
    // Only the interrupt at the end of this frame is taken, after the whole frame's NOPs.
    EXPECT_EQ(core_get_register(CORE_REG_SP), 0xEFFEu);
    std::uint32_t pushed = machine_memory[0xEFFE] | (machine_memory[0xEFFF] << 8);
    EXPECT_GT(pushed, ei_at + 10000) << "the lost interrupt was not taken after the EI";
}

TEST(SpectrumMachine, FrameScansTheKeyboardAndDrawsInTheFlashPhase) {
    struct frame_case {
        std::int32_t flash_counter;
        int pixel;  // a set pixel of a FLASH, PAPER 7, INK 0 cell
    };
    const std::vector<frame_case> cases = {{0, 7}, {15, 7}, {16, 0}, {31, 0}};
    for (const auto& c : cases) {
        zx_test_machine();
        machine_memory[0x4000] = 0xF0;
        machine_memory[0x5800] = 0xB8;
        set_registers(0x8000, 0x9000, false, 1);
        key[KEY_Z] = -1;
        zx_run_frame(c.flash_counter);
        EXPECT_EQ(zx_test_pixel(screen, 32, 4), c.pixel) << "flash counter " << c.flash_counter;
        EXPECT_EQ(zx_test_pixel(screen, 36, 4), 7 - c.pixel) << "flash counter " << c.flash_counter;
        EXPECT_EQ(zx_read_port(0xFEFE), 0xFDu) << "scanned after the run";
        EXPECT_EQ(frames_since_draw, 0) << "every frame is drawn";
        zx_test_release_keys();
    }
}

}  // namespace
