// Reset, register access by index and contexts.
#include <gtest/gtest.h>

#include <vector>

#include "machine.h"

// Checks each register's value after a reset, with the rows compared one by one so that a failure
// names its index.
TEST(State, ResetValues) {
    test_machine_ram();
    // Every index first gets a nonzero pattern, so a register that the reset skips can't pass by
    // already holding its expected value.
    for (std::uint32_t i = 0; i <= CORE_REG_IRQ_LINE; ++i) test_set(i, 0x5A5A);
    core_reset();
    struct Row { std::uint32_t index, value; };
    const Row rows[] = {
        {CORE_REG_AF, 0x0040}, {CORE_REG_BC, 0}, {CORE_REG_DE, 0}, {CORE_REG_HL, 0},
        {CORE_REG_IX, 0xFFFF}, {CORE_REG_IY, 0xFFFF}, {CORE_REG_PC, 0}, {CORE_REG_SP, 0},
        {CORE_REG_AF_ALT, 0}, {CORE_REG_BC_ALT, 0}, {CORE_REG_DE_ALT, 0}, {CORE_REG_HL_ALT, 0},
        {CORE_REG_IFF1, 0}, {CORE_REG_IFF2, 0}, {CORE_REG_IR, 0}, {CORE_REG_IM, 0},
        {CORE_REG_IRQ_BYTE, 0}, {CORE_REG_IRQ_LINE, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(test_reg(r.index), r.value) << "register " << r.index;
}

// The reset puts PC at 0, where RETI runs. SP is set after the reset, which would otherwise zero
// it. If the data read map were lost, RETI would not pop 0x4000; if the hook were lost, calls
// would stay 0.
TEST(State, ResetKeepsTheMemoryMapAndHooks) {
    test_machine_ram();
    static int calls;
    calls = 0;
    core_set_reti_hook([] { ++calls; });
    test_memory[0x4000] = 0x76;  // HALT, reached only if the fetch map survived the reset
    core_reset();
    test_load(0x0000, {0xED, 0x4D});  // RETI pops 0x4000 from the stack
    test_load(0x8000, {0x00, 0x40});
    test_set(CORE_REG_SP, 0x8000);
    // RETI takes 14 T-states, which leaves budget for the HALT at 0x4000. PC then stays on the
    // HALT instead of running on.
    core_run(20);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x4000u);
}

TEST(State, RegisterRoundTrips) {
    struct Row { std::uint32_t index, written, read; const char* why; };
    const Row rows[] = {
        {CORE_REG_AF, 0x12FF, 0x12FF, "bits 5 and 3 of F survive through the flag source"},
        {CORE_REG_AF, 0x00D7, 0x00D7, "F without bits 5 and 3"},
        {CORE_REG_AF_ALT, 0x34A8, 0x34A8, "AF' is held whole"},
        {CORE_REG_BC, 0x12345, 0x2345, "16-bit registers keep the low 16 bits"},
        {CORE_REG_SP, 0xFFFFFFFF, 0xFFFF, "16-bit registers keep the low 16 bits"},
        {CORE_REG_IFF1, 0x100, 1, "any nonzero bit sets IFF1, read back as 1"},
        {CORE_REG_IFF2, 4, 1, "read back as 1, never 4"},
        {CORE_REG_IFF2, 0, 0, "0 clears"},
        {CORE_REG_IR, 0x12F5, 0x12F5, "I high, R low"},
        {CORE_REG_IM, 0x1FF, 0xFF, "IM is cut to a byte"},
        {CORE_REG_IRQ_BYTE, 0x3C7, 0xC7, "data-bus byte is cut to a byte"},
        {CORE_REG_IRQ_LINE, 7, 1, "nonzero raises the line"},
    };
    // Each row starts from a fresh machine, so no value carries over from the row before. Writing
    // 0x100 to IFF1 matters because cutting it to a byte before the nonzero test would give 0
    // instead of 1.
    for (const Row& r : rows) {
        test_machine_ram();
        test_set(r.index, r.written);
        EXPECT_EQ(test_reg(r.index), r.read) << r.why;
    }
}

TEST(State, IndicesAbove17ActAsIR) {
    test_machine_ram();
    test_set(CORE_REG_IR, 0x3A81);
    EXPECT_EQ(test_reg(18), 0x3A81u);
    EXPECT_EQ(test_reg(0xFFFFFFFF), 0x3A81u);
    test_set(18, 0x1277);
    EXPECT_EQ(test_reg(CORE_REG_IR), 0x1277u);
    EXPECT_EQ(test_reg(CORE_REG_IM), 0u) << "index 18 touches nothing but I and R";
    EXPECT_EQ(test_reg(CORE_REG_IRQ_LINE), 0u);
}

TEST(State, RefreshCounterWrapsInSevenBitsAndKeepsBit7) {
    test_machine_ram();  // memory is all NOP
    test_set(CORE_REG_IR, 0x12F5);
    // Ten NOPs make 40 T-states, still short of 41, so an eleventh runs and the total is 44. R
    // starts at 0xF5: its low seven bits go from 0x75 by 11 to 0x80, which wraps to 0, while bit 7
    // stays set, giving 0x80.
    EXPECT_EQ(core_run(41), 44);  // eleven NOPs, eleven opcode fetches
    EXPECT_EQ(test_reg(CORE_REG_IR), 0x1280u);
}

TEST(State, RaisingTheLineThroughTheRegisterInterfaceTakesNoInterrupt) {
    test_machine_ram();
    test_set(CORE_REG_IFF1, 1);
    test_set(CORE_REG_PC, 0x1234);
    // Writing the register only sets the line's level, even with IFF1 set. Acceptance would have
    // pushed and replaced PC and cleared IFF1, so both are checked as unchanged.
    test_set(CORE_REG_IRQ_LINE, 7);
    EXPECT_EQ(test_reg(CORE_REG_IRQ_LINE), 1u);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x1234u);
    EXPECT_EQ(test_reg(CORE_REG_IFF1), 1u);
}

TEST(State, ContextRestoresRegistersMapHooksAndCarry) {
    test_machine_ram();
    static int first_hook, second_hook;
    first_hook = second_hook = 0;
    core_set_reti_hook([] { ++first_hook; });
    test_set(CORE_REG_BC, 0x1111);
    test_set(CORE_REG_AF, 0x22FF);
    test_set(CORE_REG_IM, 2);
    // Carry-over from an accepted interrupt (mode 2: 19 T-states).
    test_set(CORE_REG_IFF1, 1);
    test_set(CORE_REG_SP, 0x9000);
    // Accepting the interrupt clears IFF1, moves PC and SP and leaves its cost for the next run.
    // PC, SP and IR are therefore set again below, while IFF1 is left at 0 for the check after
    // loading.
    core_raise_irq(0xFF);
    core_lower_irq();
    test_set(CORE_REG_PC, 0x0000);
    test_set(CORE_REG_SP, 0x9000);
    test_set(CORE_REG_IR, 0x3344);

    std::vector<std::uint8_t> context(core_context_size());
    core_save_context(context.data());

    // Registers, hook and map are all changed after the save, so a load that skipped one of them
    // would show up below.
    test_set(CORE_REG_BC, 0x9999);
    test_set(CORE_REG_AF, 0x0000);
    test_set(CORE_REG_IM, 0);
    core_set_reti_hook([] { ++second_hook; });
    core_begin_memory_map();  // no memory at all
    core_end_memory_map();

    core_load_context(context.data());
    EXPECT_EQ(test_reg(CORE_REG_BC), 0x1111u);
    EXPECT_EQ(test_reg(CORE_REG_AF), 0x22FFu);
    EXPECT_EQ(test_reg(CORE_REG_IR), 0x3344u);
    EXPECT_EQ(test_reg(CORE_REG_IM), 2u);
    EXPECT_EQ(test_reg(CORE_REG_IFF1), 0u);
    // The map and the hook are back: RETI at 0 pops from RAM and calls the first hook; the
    // carried 19 T-states lengthen the budget to 119: RETI 14, then 27 NOPs to 122.
    test_load(0x0000, {0xED, 0x4D});
    test_load(0x9000, {0x00, 0x10});
    // Without the carried T-states the run would stop at 102: RETI 14, then 22 NOPs. If the data
    // map had not come back, RETI would pop 0xFFFF, wrap to 0 and run again, so the first hook
    // would count more than one call.
    EXPECT_EQ(core_run(100), 122);
    EXPECT_EQ(first_hook, 1);
    EXPECT_EQ(second_hook, 0);
}

TEST(State, LongRunDoesNotGrowTheStack) {
    // Sixteen million NOPs chained handler to handler: a stack frame per instruction would overflow.
    test_machine_ram();
    // The budget is a multiple of 4, so the last NOP ends exactly on it. PC wraps many times and
    // ends at 16,000,000 mod 65536, which is 0x2400.
    EXPECT_EQ(core_run(64'000'000), 64'000'000);
    EXPECT_EQ(test_reg(CORE_REG_PC), (64'000'000u / 4) & 0xFFFF);
}
