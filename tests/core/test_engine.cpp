// The run loop: budgets and overshoot, HALT, the EI window, prefixes and fallbacks, R counting,
// the counter operations and the callback protocol.
#include <gtest/gtest.h>

#include <functional>

#include "machine.h"

namespace {

// Holds what the RETI hook does in the running test. The lambdas stored here capture locals of the
// test by reference, so a test that installs reti_hook assigns its own action before the RETI can
// run; an empty std::function would throw when called.
std::function<void()> reti_action;
void reti_hook() { reti_action(); }

// RETI at `at` that returns to `to`, with the stack at 0xF000.
void place_reti(std::uint32_t at, std::uint32_t to) {
    test_load(at, {0xED, 0x4D});
    // The return address goes in low byte first, the order in which RETI pops it: a target of
    // 0x1234 puts 0x34 at 0xF000 and 0x12 at 0xF001.
    test_memory[0xF000] = static_cast<std::uint8_t>(to);
    test_memory[0xF001] = static_cast<std::uint8_t>(to >> 8);
    test_set(CORE_REG_SP, 0xF000);
}

}  // namespace

TEST(Engine, BudgetAndOvershoot) {
    struct Row { std::int32_t budget, reported; std::uint32_t pc; const char* why; };
    const Row rows[] = {
        {1, 4, 1, "one NOP, the overshoot reported"},
        {8, 8, 2, "the charge that reaches zero ends the run"},
        {9, 12, 3, "a run never splits an instruction"},
        {0, 4, 1, "a budget of 0 still runs one instruction"},
        {-5, 4, 1, "a negative budget runs as 0"},
    };
    // Each row starts on fresh RAM whose zero bytes execute as 4 T-state NOPs. With a budget of 9
    // the count goes 5, 1, -3, so a third NOP still starts and the run reports 12.
    for (const Row& r : rows) {
        test_machine_ram();
        EXPECT_EQ(core_run(r.budget), r.reported) << r.why;
        EXPECT_EQ(test_reg(CORE_REG_PC), r.pc) << r.why;
        EXPECT_EQ(core_cycles_elapsed(), r.reported) << "between runs it equals what the run reported";
    }
}

TEST(Engine, HaltEndsTheRunAndStaysOnItsByte) {
    struct Row { std::int32_t budget, reported; };
    // HALT uses up the rest of the budget in steps of 4 T-states: a count of n becomes (n & 3) -
    // 4, and the run reports the budget minus that. For 41943, n & 3 is 3, the count ends at -1
    // and the report is 41944.
    const Row rows[] = {{70000, 70004}, {41943, 41944}, {2, 4}, {5, 8}};
    for (const Row& r : rows) {
        test_machine_ram();
        test_memory[0x0100] = 0x76;
        test_set(CORE_REG_PC, 0x0100);
        EXPECT_EQ(core_run(r.budget), r.reported) << r.budget;
        EXPECT_EQ(test_reg(CORE_REG_PC), 0x0100u);
        EXPECT_EQ(test_reg(CORE_REG_IR) & 0x7F, 1u) << "the HALT is fetched once per run";
    }
}

TEST(Engine, HaltAfterInstructionsReportsBudgetPlusOneToFour) {
    // Four NOPs (16 T-states) then HALT with 84 of 100 left: 84 & 3 = 0, HALT leaves -4.
    test_machine_ram();
    test_memory[4] = 0x76;
    // This run leaves PC on the HALT at 4, which is why PC is put back to 0 before the second run;
    // otherwise the NOPs would not be charged again.
    EXPECT_EQ(core_run(100), 104);
    // With 85 left (budget 101): 85 & 3 = 1, the run reports 101 + 3.
    test_set(CORE_REG_PC, 0);
    EXPECT_EQ(core_run(101), 104);
}

TEST(Engine, EiWindow) {
    struct Row { std::initializer_list<std::uint8_t> code; std::int32_t budget, reported; std::uint32_t pc; const char* why; };
    // EI puts the count aside and runs the next instruction on a count of 1. When that is used up,
    // the old count comes back less EI's 4. In the second row the second EI puts aside the first
    // window's 1, so 1 - 4 = -3 remains and the run reports 103.
    const Row rows[] = {
        {{0xFB}, 100, 100, 26, "EI and the NOP after it cost 4 together: EI + 25 NOPs"},
        {{0xFB, 0xFB, 0x00}, 100, 103, 3, "EI in the window: the restored count is 1"},
        {{0xFB}, 0, 4, 2, "a budget of 0 runs EI and the instruction after it"},
        {{0xFB, 0xDD, 0x00}, 0, 4, 2, "after the fallback the window ends between prefix and byte"},
    };
    for (const Row& r : rows) {
        test_machine_ram();
        test_load(0, r.code);
        EXPECT_EQ(core_run(r.budget), r.reported) << r.why;
        EXPECT_EQ(test_reg(CORE_REG_PC), r.pc) << r.why;
        EXPECT_EQ(test_reg(CORE_REG_IFF1), 1u);
        EXPECT_EQ(test_reg(CORE_REG_IFF2), 1u);
    }
}

// EI is not charged, so only the instruction after a run of EIs ends the window. A memory of
// nothing but EI has no such instruction: the run still ends, as any EI chain's does.
TEST(Engine, EiChainsEndTheRun) {
    struct Row { std::uint32_t eis; std::int32_t reported; std::uint32_t pc; std::int32_t next_run; const char* why; };
    const Row rows[] = {
        {1000, 103, 1001, 100, "a long chain ends after the NOP behind it; NOPs follow"},
        {65536, 103, 1, 103, "every byte EI: ended after a whole address space of them, in every run"},
    };
    for (const Row& r : rows) {
        test_machine_ram();
        // A fill of 1000 bytes leaves a NOP at address 1000, which ends the window with PC at
        // 1001. A fill of 65536 covers the whole memory, so PC wraps from 0xFFFF to 0 without
        // meeting another opcode.
        std::memset(test_memory, 0xFB, r.eis);
        EXPECT_EQ(core_run(100), r.reported) << r.why;
        EXPECT_EQ(test_reg(CORE_REG_PC), r.pc) << r.why;
        EXPECT_EQ(test_reg(CORE_REG_IFF1), 1u) << r.why;
        EXPECT_EQ(core_run(100), r.next_run) << r.why << ": the next run";
    }
}

TEST(Engine, HaltInsideTheEiWindowRunsAgainAfterIt) {
    test_machine_ram();
    test_load(0, {0xFB, 0x76});
    // EI; HALT: the window ends, EI's 4 are charged, the HALT runs again and ends the run.
    EXPECT_EQ(core_run(100), 100 + 4 - (96 & 3));
    EXPECT_EQ(test_reg(CORE_REG_PC), 1u);
}

TEST(Engine, DiClearsBothFlipFlops) {
    test_machine_ram();
    test_set(CORE_REG_IFF1, 1);
    test_set(CORE_REG_IFF2, 1);
    test_load(0, {0xF3});
    EXPECT_EQ(core_run(0), 4);
    EXPECT_EQ(test_reg(CORE_REG_IFF1), 0u);
    EXPECT_EQ(test_reg(CORE_REG_IFF2), 0u);
}

TEST(Engine, FallbacksAndRefreshCounts) {
    struct Row { std::initializer_list<std::uint8_t> code; std::int32_t budget, reported; std::uint32_t pc, r; const char* why; };
    // A DD or FD fallback reads the following byte, then leaves PC on it so that it is fetched
    // again. For DD DD 00, R therefore counts DD, DD, DD, 00, 00, which is 5, while the cost is 4
    // + 4 + 4 = 12.
    const Row rows[] = {
        {{0x00}, 0, 4, 1, 1, "unprefixed: one fetch"},
        {{0xDD, 0x00}, 5, 8, 2, 3, "DD fallback: 4, then the NOP, the byte read twice"},
        {{0xFD, 0x00}, 5, 8, 2, 3, "FD fallback likewise"},
        {{0xDD, 0x00}, 0, 4, 1, 2, "the fallback's charge ends the run: PC on the byte after DD"},
        {{0xED, 0x00}, 0, 8, 2, 3, "ED fallback: an 8 T-state no-op of two bytes"},
        {{0xED, 0x77}, 0, 8, 2, 3, "ED 77 is such a no-op"},
        {{0xED, 0x7F}, 0, 8, 2, 3, "ED 7F too"},
        {{0xED, 0xFF}, 0, 8, 2, 3, "and the whole ED 80-9F, C0-FF"},
        {{0xED, 0x56}, 0, 8, 2, 2, "ED with a handler of its own: two fetches"},
        {{0xDD, 0xDD, 0x00}, 9, 12, 3, 5, "a prefix after a prefix starts a new instruction"},
        {{0xDD, 0xCB, 0x05, 0x46}, 0, 20, 4, 3, "DD CB d op: DD, CB and d counted, op not"},
        {{0xFD, 0xCB, 0x05, 0x46}, 0, 20, 4, 3, "FD CB d op likewise"},
    };
    for (const Row& r : rows) {
        test_machine_ram();
        test_load(0, r.code);
        EXPECT_EQ(core_run(r.budget), r.reported) << r.why;
        EXPECT_EQ(test_reg(CORE_REG_PC), r.pc) << r.why;
        EXPECT_EQ(test_reg(CORE_REG_IR) & 0x7F, r.r) << r.why;
    }
}

TEST(Engine, IndexedCbAddressWraps) {
    // DD CB d 46 is BIT 0,(IX+d): a read handler over the whole space sees the address used.
    struct Row { std::uint32_t ix; std::uint8_t d; std::uint32_t address; };
    // d is a signed byte and the sum is kept to 16 bits: 0xFFF0 + 0x20 = 0x10010 becomes 0x0010,
    // and 0x0010 - 128 becomes 0xFF90.
    const Row rows[] = {{0xFFF0, 0x20, 0x0010}, {0x0010, 0x80, 0xFF90}, {0x1234, 0x00, 0x1234}};
    // Static, so the handler can write it without a capture; a capturing lambda would not convert
    // to a plain function pointer.
    static std::uint32_t seen;
    for (const Row& r : rows) {
        test_machine_ram();
        core_begin_memory_map();
        core_map_fetch_pages(0x0000, 0xFFFF, test_memory);
        core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_HANDLER,
                            reinterpret_cast<std::uintptr_t>(+[](std::uint32_t a) -> std::uint32_t {
                                seen = a;
                                return 0;
                            }));
        core_end_memory_map();
        test_load(0x0000, {0xDD, 0xCB, r.d, 0x46});
        test_set(CORE_REG_IX, r.ix);
        // No 16-bit address equals this value, so a run that makes no data read fails the check.
        seen = 0xFFFFFFFF;
        core_run(0);
        EXPECT_EQ(seen, r.address) << std::hex << r.ix << " + " << int(r.d);
    }
}

TEST(Engine, FallbackCutByTheBudgetResumesUnprefixed) {
    test_machine_ram();
    test_load(0, {0xDD, 0x76});  // the byte after DD is a HALT
    EXPECT_EQ(core_run(0), 4);
    EXPECT_EQ(test_reg(CORE_REG_PC), 1u);
    // No prefix is carried over from the first run. 100 & 3 = 0, so the HALT leaves the count at
    // -4 and the report is 104.
    EXPECT_EQ(core_run(100), 104);  // runs HALT unprefixed
    EXPECT_EQ(test_reg(CORE_REG_PC), 1u);
}

TEST(Engine, CounterOperationsFromACallback) {
    // 75 NOPs (300 T-states) then RETI (14) whose hook acts once; the RETI returns to 0.
    struct Row { const char* name; std::function<void()> act; std::int32_t reported; };
    // In each row the hook first acts after 300 T-states. Ending the run leaves just RETI's own 14
    // to add. Spending the rest brings the total to 1000 before those 14. The 50 of the last row
    // raise the report without shortening the run: three passes of 314 and 15 NOPs make the 1002.
    const Row rows[] = {
        {"core_end_run", [] { core_end_run(); }, 314},
        {"core_spend_remaining_cycles", [] { core_spend_remaining_cycles(); }, 1014},
        {"core_add_elapsed_cycles", [] { core_add_elapsed_cycles(50); }, 1052},  // 1002 + 50
    };
    for (const Row& r : rows) {
        test_machine_ram();
        core_set_reti_hook(reti_hook);
        place_reti(75, 0);
        bool done = false;
        reti_action = [&] {
            // The program loops through the RETI and in the last row reaches it three times;
            // without this flag the 50 would be added on each pass.
            if (done) return;
            done = true;
            r.act();
        };
        EXPECT_EQ(core_run(1000), r.reported) << r.name;
    }
}

TEST(Engine, EndRunInsideTheEiWindow) {
    // 300 T-states of NOPs, EI, then RETI whose hook ends the run: 300 + 3.
    test_machine_ram();
    core_set_reti_hook(reti_hook);
    test_memory[75] = 0xFB;
    place_reti(76, 0x4000);
    std::int32_t left = -1;
    // Inside the window the count in force is 1, while the 700 left of the budget are put aside,
    // so 1 is what core_end_run hands back.
    reti_action = [&] { left = core_end_run(); };
    EXPECT_EQ(core_run(1000), 303);
    EXPECT_EQ(left, 1) << "the window's count";
}

TEST(Engine, ElapsedFromACallbackExcludesTheInstructionInProgress) {
    test_machine_ram();
    core_set_reti_hook(reti_hook);
    place_reti(75, 0x4000);
    std::int32_t seen = -1;
    reti_action = [&] { seen = core_cycles_elapsed(); };
    // After the NOPs 10 T-states are left, so the RETI still starts; its 14 are not yet in the
    // elapsed figure when the hook asks.
    core_run(310);
    EXPECT_EQ(seen, 300);
}

TEST(Engine, CallbackSeesAndChangesTheWorkingRegisters) {
    test_machine_ram();
    core_set_reti_hook(reti_hook);
    place_reti(0x0000, 0x1234);
    test_set(CORE_REG_AF, 0x5A28);
    test_set(CORE_REG_BC, 0x1111);
    test_set(CORE_REG_HL, 0x2222);
    test_set(CORE_REG_IR, 0x0010);
    std::uint32_t seen_pc = 0, seen_af = 0, seen_bc = 0, seen_hl = 0, seen_r = 0, seen_sp = 0;
    reti_action = [&] {
        seen_pc = test_reg(CORE_REG_PC);
        seen_af = test_reg(CORE_REG_AF);
        seen_bc = test_reg(CORE_REG_BC);
        seen_hl = test_reg(CORE_REG_HL);
        seen_r = test_reg(CORE_REG_IR) & 0x7F;
        seen_sp = test_reg(CORE_REG_SP);
        // The core has to take these values up when the hook returns. PC goes to the HALT planted
        // at 0x9000, which holds it there for the rest of the run and changes none of the other
        // registers checked below.
        test_set(CORE_REG_PC, 0x9000);
        test_set(CORE_REG_BC, 0x3333);
        test_set(CORE_REG_AF, 0x77FF);
        test_set(CORE_REG_HL, 0x4444);
    };
    test_memory[0x9000] = 0x76;  // HALT where the hook sends execution
    core_run(100);
    EXPECT_EQ(seen_pc, 0x1234u) << "RETI's hook sees the popped PC";
    EXPECT_EQ(seen_af, 0x5A28u);
    EXPECT_EQ(seen_bc, 0x1111u);
    EXPECT_EQ(seen_hl, 0x2222u) << "HL is kept current during callbacks";
    EXPECT_EQ(seen_r, 0x12u) << "ED and 4D counted";
    EXPECT_EQ(seen_sp, 0xF002u);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x9000u) << "execution went on where the hook put PC";
    EXPECT_EQ(test_reg(CORE_REG_BC), 0x3333u);
    EXPECT_EQ(test_reg(CORE_REG_AF), 0x77FFu);
    EXPECT_EQ(test_reg(CORE_REG_HL), 0x4444u);
}
