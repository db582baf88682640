// The machine around the core: the write-protected ROM in the memory map, and the frame loop's
// run, frame interrupt, keyboard scan and picture.
#include <vector>

#include <gtest/gtest.h>

#include "zx_test.h"

namespace {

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
