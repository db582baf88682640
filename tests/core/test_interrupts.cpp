// Maskable interrupts in modes 0, 1 and 2, lost interrupts, the NMI, RETN, RETI and IM.
#include <gtest/gtest.h>

#include <vector>

#include "machine.h"

namespace {

// A machine at PC with interrupts enabled in the given mode.
void enabled_machine(std::uint32_t im, std::uint32_t pc, std::uint32_t sp) {
    test_machine_ram();
    test_set(CORE_REG_IM, im);
    // Both flip-flops are set, as EI leaves them; the NMI test relies on IFF2 being 1 so that RETN
    // has something to copy back.
    test_set(CORE_REG_IFF1, 1);
    test_set(CORE_REG_IFF2, 1);
    test_set(CORE_REG_PC, pc);
    test_set(CORE_REG_SP, sp);
}

std::uint32_t stacked_word(std::uint32_t sp) {
    // The low byte lies at sp. The address of the high byte wraps, so a word stacked at 0xFFFF has
    // it at 0x0000.
    return test_memory[sp] | (test_memory[(sp + 1) & 0xFFFF] << 8);
}

}  // namespace

TEST(Interrupts, ModeOneAcceptance) {
    enabled_machine(1, 0x1234, 0x8000);
    // The acceptance takes place inside this call, without a run: the checks below read its
    // effects at once, and just its cost is left for the next run.
    core_raise_irq(0xFF);
    EXPECT_EQ(test_memory[0x7FFF], 0x12);
    EXPECT_EQ(test_memory[0x7FFE], 0x34);
    EXPECT_EQ(test_reg(CORE_REG_SP), 0x7FFEu);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x0038u);
    EXPECT_EQ(test_reg(CORE_REG_IFF1), 0u);
    EXPECT_EQ(test_reg(CORE_REG_IFF2), 0u);
    EXPECT_EQ(test_reg(CORE_REG_IR) & 0x7F, 1u);
    EXPECT_EQ(test_reg(CORE_REG_IRQ_LINE), 1u) << "acceptance does not lower the line";
    // The next budget is 70013: NOPs reach it at 70016 (the pushed bytes cleared to NOPs first).
    test_memory[0x7FFE] = test_memory[0x7FFF] = 0x00;
    EXPECT_EQ(core_run(70000), 70016);
    // This run crosses the stack: the first stopped at 0x0038 + 17504 = 0x4498 and this one goes
    // on to 0x88F4. Left in place, the pushed 0x34 and 0x12 would execute as other instructions
    // and change the count.
    EXPECT_EQ(core_run(70000), 70000) << "the carry is spent once";
}

TEST(Interrupts, ModeZeroTakesTheByteAsItsRst) {
    struct Row { std::uint32_t byte, pc; };
    // The rows follow PC = (byte - 0xC7) mod 256 rather than a mask: 0xD7 gives 0x10, and 0x00,
    // which is no RST opcode, gives 0x39.
    const Row rows[] = {{0xFF, 0x0038}, {0xC7, 0x0000}, {0xD7, 0x0010}, {0xCF, 0x0008}, {0x00, 0x0039}};
    for (const Row& r : rows) {
        enabled_machine(0, 0x4000, 0x8000);
        core_raise_irq(r.byte);
        EXPECT_EQ(test_reg(CORE_REG_PC), r.pc) << std::hex << r.byte;
        EXPECT_EQ(test_reg(CORE_REG_IRQ_BYTE), r.byte);
        EXPECT_EQ(core_run(100), 116) << "13 more T-states in the next run";
    }
}

TEST(Interrupts, ModeTwoReadsTheVectorLowByteFirst) {
    struct Row { std::uint32_t im, i, byte, low_at, high_at; const char* why; };
    const Row rows[] = {
        {2, 0x3B, 0xFF, 0x3BFF, 0x3C00, "the vector crosses a page"},
        {2, 0xFF, 0xFF, 0xFFFF, 0x0000, "the vector wraps at 0xFFFF"},
        {2, 0x80, 0x31, 0x8031, 0x8032, "bit 0 of the byte is used unchanged"},
        {0xFF, 0x3B, 0xFF, 0x3BFF, 0x3C00, "any mode other than 0 and 1 is mode 2"},
    };
    for (const Row& r : rows) {
        enabled_machine(r.im, 0x1000, 0x8000);
        test_set(CORE_REG_IR, r.i << 8);
        test_memory[r.low_at] = 0x34;
        test_memory[r.high_at] = 0x12;
        core_raise_irq(r.byte);
        EXPECT_EQ(test_reg(CORE_REG_PC), 0x1234u) << r.why;
        test_memory[0x1234] = 0x00;
        EXPECT_EQ(core_run(100), 120) << "19 more T-states: " << r.why;
    }
}

TEST(Interrupts, DisabledInterruptIsLostForGood) {
    test_machine_ram();
    test_set(CORE_REG_PC, 0x1000);
    test_set(CORE_REG_SP, 0x8000);
    core_raise_irq(0xFF);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x1000u);
    EXPECT_EQ(test_reg(CORE_REG_SP), 0x8000u);
    EXPECT_EQ(test_reg(CORE_REG_IRQ_LINE), 1u);
    // Once the line is lowered nothing remembers the raise, so the EI that follows finds no
    // request. Without this call the line would still be up and would be taken at the end of the
    // EI window.
    core_lower_irq();
    test_load(0x1000, {0xFB});  // EI, then NOPs
    EXPECT_EQ(core_run(100), 100);
    EXPECT_EQ(test_reg(CORE_REG_SP), 0x8000u) << "nothing was pushed";
}

TEST(Interrupts, RaisedLineIsTakenAtTheEndOfTheEiWindow) {
    test_machine_ram();
    test_set(CORE_REG_IM, 1);
    test_set(CORE_REG_SP, 0x8000);
    test_load(0x0000, {0xFB, 0x00});
    core_raise_irq(0xFF);  // IFF1 clear: the line stays raised
    // EI, NOP, accept (13 to the next run), EI's 4, then the routine's NOPs from 0x38.
    EXPECT_EQ(core_run(100), 100);
    EXPECT_EQ(stacked_word(0x7FFE), 0x0002u) << "the address after the NOP was pushed";
    // EI's 4 leave 96 of the 100 for 24 NOPs of the routine, so PC ends at 0x0050.
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x0038u + (100 - 4) / 4);
    EXPECT_EQ(test_reg(CORE_REG_IFF1), 0u);
    EXPECT_EQ(core_run(100), 116) << "the acceptance's 13 T-states went to the next run";
}

TEST(Interrupts, AcceptanceStepsOverAHalt) {
    struct Row { bool executed; };
    for (Row r : {Row{true}, Row{false}}) {
        enabled_machine(1, 0x2000, 0x8000);
        test_memory[0x2000] = 0x76;
        // PC is on the HALT in both rows, since executing it does not move PC. The step to 0x2001
        // thus does not depend on whether the HALT has run; with 0x2000 pushed, the routine's
        // return would land on the HALT again.
        if (r.executed) core_run(10);
        EXPECT_EQ(test_reg(CORE_REG_PC), 0x2000u);
        core_raise_irq(0xFF);
        EXPECT_EQ(stacked_word(0x7FFE), 0x2001u) << (r.executed ? "after the HALT ran" : "HALT not yet executed");
    }
}

TEST(Interrupts, SecondRaiseFindsInterruptsDisabled) {
    enabled_machine(1, 0x2000, 0x8000);
    core_raise_irq(0xFF);
    // The line is already up, but the first acceptance cleared IFF1, so this raise pushes nothing.
    core_raise_irq(0xFF);
    EXPECT_EQ(test_reg(CORE_REG_SP), 0x7FFEu) << "only one acceptance";
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x0038u);
}

TEST(Interrupts, StackWrapsBothWays) {
    enabled_machine(1, 0xABCD, 0x0000);
    core_raise_irq(0xFF);
    EXPECT_EQ(test_memory[0xFFFF], 0xAB);
    EXPECT_EQ(test_memory[0xFFFE], 0xCD);
    // RETN with SP = 0xFFFF reads the low byte at 0xFFFF and the high byte at 0x0000.
    test_machine_ram();
    test_load(0x4000, {0xED, 0x45});
    test_memory[0xFFFF] = 0x78;
    test_memory[0x0000] = 0x56;
    test_set(CORE_REG_PC, 0x4000);
    test_set(CORE_REG_SP, 0xFFFF);
    core_run(0);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x5678u);
    EXPECT_EQ(test_reg(CORE_REG_SP), 0x0001u);
}

TEST(Interrupts, NmiKeepsIff2AndRetnRestoresIff1) {
    enabled_machine(1, 0x3000, 0x8000);
    test_set(CORE_REG_IR, 0x0005);
    // The NMI counts as one fetch, so R goes from 5 to 6. It clears IFF1, while IFF2 keeps the old
    // enable state for RETN.
    core_nmi();
    EXPECT_EQ(test_reg(CORE_REG_IFF1), 0u);
    EXPECT_EQ(test_reg(CORE_REG_IFF2), 1u);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x0066u);
    EXPECT_EQ(stacked_word(0x7FFE), 0x3000u);
    EXPECT_EQ(test_reg(CORE_REG_IR), 0x0006u);
    test_load(0x0066, {0xED, 0x45});  // RETN
    EXPECT_EQ(core_run(100), 114) << "budget 111 with the NMI's 11: RETN 14, then 25 NOPs";
    EXPECT_EQ(test_reg(CORE_REG_IFF1), 1u);
}

TEST(Interrupts, NmiIgnoresIff1) {
    test_machine_ram();
    test_set(CORE_REG_PC, 0x3000);
    test_set(CORE_REG_SP, 0x8000);
    core_nmi();
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x0066u);
    EXPECT_EQ(test_reg(CORE_REG_IRQ_LINE), 0u);
}

TEST(Interrupts, RetnAndRetiCopyIff2AndOnlyRetiCallsItsHook) {
    struct Row { std::uint8_t op; bool hook; };
    const Row rows[] = {{0x45, false}, {0x55, false}, {0x5D, false}, {0x65, false}, {0x6D, false},
                        {0x75, false}, {0x7D, false}, {0x4D, true}};
    static std::vector<std::uint32_t> seen;  // PC and IFF1 as the hook sees them
    for (const Row& r : rows) {
        test_machine_ram();
        seen.clear();
        // Installed for every row, so a call from one of the RETN forms would leave values in seen
        // and fail the comparison with the empty vector.
        core_set_reti_hook([] {
            seen.push_back(core_get_register(CORE_REG_PC));
            seen.push_back(core_get_register(CORE_REG_IFF1));
        });
        test_load(0x4000, {0xED, r.op});
        test_load(0x8000, {0x00, 0x50});
        test_set(CORE_REG_PC, 0x4000);
        test_set(CORE_REG_SP, 0x8000);
        test_set(CORE_REG_IFF2, 1);
        // The line is up at the moment IFF1 becomes 1. Taking the interrupt there would push two
        // bytes and leave SP at 0x8000 instead of 0x8002.
        test_set(CORE_REG_IRQ_LINE, 1);
        EXPECT_EQ(core_run(0), 14) << std::hex << int(r.op);
        EXPECT_EQ(test_reg(CORE_REG_PC), 0x5000u);
        EXPECT_EQ(test_reg(CORE_REG_SP), 0x8002u);
        EXPECT_EQ(test_reg(CORE_REG_IFF1), 1u);
        EXPECT_EQ(test_reg(CORE_REG_IR) & 0x7F, 2u);
        EXPECT_EQ(test_reg(CORE_REG_SP), 0x8002u) << "the raised line is not examined: nothing pushed";
        const std::vector<std::uint32_t> expected = r.hook ? std::vector<std::uint32_t>{0x5000, 1} : std::vector<std::uint32_t>{};
        EXPECT_EQ(seen, expected);
    }
}

TEST(Interrupts, ImInstructions) {
    struct Row { std::uint8_t op; std::uint32_t mode; };
    const Row rows[] = {{0x46, 0}, {0x66, 0}, {0x56, 1}, {0x76, 1}, {0x4E, 1}, {0x6E, 1}, {0x5E, 2}, {0x7E, 2}};
    for (const Row& r : rows) {
        test_machine_ram();
        // 0x33 is none of the expected modes, so an opcode that left IM alone would fail.
        test_set(CORE_REG_IM, 0x33);
        test_load(0, {0xED, r.op});
        EXPECT_EQ(core_run(0), 8);
        EXPECT_EQ(test_reg(CORE_REG_IM), r.mode) << std::hex << int(r.op);
        EXPECT_EQ(test_reg(CORE_REG_IR) & 0x7F, 2u);
    }
}
