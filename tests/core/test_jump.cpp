// Jumps, calls, returns and restarts: costs on both paths of every condition, targets and
// wrap-around, the stack traffic a handler sees, and not-taken paths that touch no memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine.h"

namespace {

// A register and a value, used both to set up a case and to state what it must end with.
struct Reg {
    std::uint32_t index;
    std::uint32_t value;
};

struct Byte {
    std::uint32_t address;
    std::uint8_t value;
};

// One data access as a handler saw it. SP and PC are sampled inside the call, so a test can check
// that the core has both up to date before it calls out.
struct Access {
    char kind;  // 'r' or 'w'
    std::uint32_t address;
    std::uint32_t value;
    std::uint32_t sp;  // SP during the call
    std::uint32_t pc;  // PC during the call
};

// Filled by the two handlers below in the order the core calls them; start_logged empties it.
std::vector<Access> accesses;

std::uint32_t logging_read(std::uint32_t a) {
    accesses.push_back({'r', a, test_memory[a], test_reg(CORE_REG_SP), test_reg(CORE_REG_PC)});
    return test_memory[a];
}

void logging_write(std::uint32_t a, std::uint32_t v) {
    // v is logged before it is cut to a byte, so a core that passed more than 8 bits would fail
    // the comparison.
    accesses.push_back({'w', a, v, test_reg(CORE_REG_SP), test_reg(CORE_REG_PC)});
    test_memory[a] = static_cast<std::uint8_t>(v);
}

// Fresh machine whose every data read and write goes through the logging handlers; fetches
// still come straight from the same RAM.
void start_logged(std::uint32_t at, const std::vector<std::uint8_t>& code) {
    test_machine_ram();
    core_begin_memory_map();
    core_map_fetch_pages(0x0000, 0xFFFF, test_memory);
    core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_HANDLER, reinterpret_cast<std::uintptr_t>(&logging_read));
    core_add_write_range(0x0000, 0xFFFF, CORE_RANGE_HANDLER, reinterpret_cast<std::uintptr_t>(&logging_write));
    core_end_memory_map();
    // The address wraps, so code placed at 0xFFFE goes on at 0x0000. Writing test_memory directly
    // goes past the handlers and logs nothing.
    for (std::size_t i = 0; i < code.size(); ++i) test_memory[(at + i) & 0xFFFF] = code[i];
    test_set(CORE_REG_PC, at);
    accesses.clear();
}

void expect_accesses(const std::vector<Access>& want, const char* why) {
    // A size mismatch leaves this function at once, which keeps the loop inside both vectors; the
    // caller is not stopped and goes on to its next case.
    ASSERT_EQ(accesses.size(), want.size()) << why;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(accesses[i].kind, want[i].kind) << why << " access " << i;
        EXPECT_EQ(accesses[i].address, want[i].address) << why << " access " << i;
        EXPECT_EQ(accesses[i].value, want[i].value) << why << " access " << i;
        EXPECT_EQ(accesses[i].sp, want[i].sp) << why << " access " << i;
        EXPECT_EQ(accesses[i].pc, want[i].pc) << why << " access " << i;
    }
}

// ---- Conditions ---------------------------------------------------------------------------------

// cc: 0 NZ, 1 Z, 2 NC, 3 C, 4 PO, 5 PE, 6 P, 7 M. F that makes cc hold has the tested flag as
// cc asks and every other bit the other way round, so testing a wrong bit cannot pass.
std::uint32_t f_where_condition_holds(unsigned cc) {
    const std::uint32_t masks[4] = {0x40, 0x01, 0x04, 0x80};
    // The conditions come in pairs for each flag, the odd one asking for it to be set. cc 2 (NC)
    // gives the mask 0x01 and F = 0xFE; cc 3 (C) gives F = 0x01.
    std::uint32_t mask = masks[cc >> 1];
    return (cc & 1) != 0 ? mask : (0xFF & ~mask);
}

// One conditional instruction with the results of both its paths. SP has a field for the taken
// path alone, because a condition that fails must leave it at 0x9000. JR has just the first four
// conditions, those on Z and C.
struct CondForm {
    const char* name;
    std::uint8_t base;  // opcode with cc = 0
    unsigned conditions;
    std::vector<std::uint8_t> operands;
    std::int32_t taken_cost, not_taken_cost;
    std::uint32_t taken_pc, not_taken_pc;
    std::uint32_t taken_sp;
};

TEST(JumpConditions, EveryConditionBothWaysCostTargetAndStack) {
    // Code at 0x8000, SP = 0x9000 with 0x5678 on the stack.
    const std::vector<CondForm> forms = {
        {"JP cc,nn", 0xC2, 8, {0x34, 0x12}, 10, 10, 0x1234, 0x8003, 0x9000},
        {"JR cc,e", 0x20, 4, {0x10}, 12, 7, 0x8012, 0x8002, 0x9000},
        {"CALL cc,nn: 10 taken, as not taken", 0xC4, 8, {0x34, 0x12}, 10, 10, 0x1234, 0x8003, 0x8FFE},
        {"RET cc: 5 taken, as not taken", 0xC0, 8, {}, 5, 5, 0x5678, 0x8001, 0x9002},
    };
    for (const CondForm& form : forms) {
        for (unsigned cc = 0; cc < form.conditions; ++cc) {
            for (bool taken : {true, false}) {
                // cc sits in bits 3 to 5 of the opcode: JP with cc = 3 is 0xC2 | 0x18 = 0xDA.
                std::vector<std::uint8_t> code = {static_cast<std::uint8_t>(form.base | cc << 3)};
                code.insert(code.end(), form.operands.begin(), form.operands.end());
                start_logged(0x8000, code);
                test_memory[0x9000] = 0x78;
                test_memory[0x9001] = 0x56;
                // The complement makes the tested flag fail and turns the other bits round with
                // it, so testing a wrong bit is caught on this path too: for NC not taken, F is
                // 0x01.
                std::uint32_t f = taken ? f_where_condition_holds(cc) : (~f_where_condition_holds(cc) & 0xFF);
                test_set(CORE_REG_AF, 0xA500 | f);
                test_set(CORE_REG_SP, 0x9000);
                std::int32_t cost = core_run(0);
                SCOPED_TRACE(testing::Message() << form.name << " cc " << cc << (taken ? " taken" : " not taken"));
                EXPECT_EQ(cost, taken ? form.taken_cost : form.not_taken_cost);
                EXPECT_EQ(test_reg(CORE_REG_PC), taken ? form.taken_pc : form.not_taken_pc);
                EXPECT_EQ(test_reg(CORE_REG_SP), taken ? form.taken_sp : 0x9000u);
                EXPECT_EQ(test_reg(CORE_REG_AF), 0xA500 | f) << "F and its bits 5 and 3 stay";
                if (!taken) {
                    // Operand bytes come through the fetch pages, which the log does not see, so
                    // the list has to be empty even for JP and CALL with their two bytes of
                    // address.
                    EXPECT_TRUE(accesses.empty()) << "a failed condition touches no memory";
                }
            }
        }
    }
}

// ---- Unconditional forms and edge cases ---------------------------------------------------------

struct JumpCase {
    const char* why;
    std::uint32_t at;  // address of the code
    std::vector<std::uint8_t> code;
    std::vector<Reg> regs;
    std::vector<Byte> mem;
    std::int32_t cost;
    // Just the registers listed here are compared. want_accesses, by contrast, must match the
    // whole log, so an empty list demands that no data access happened.
    std::vector<Reg> want;
    std::vector<Access> want_accesses;
};

void run_cases(const std::vector<JumpCase>& cases) {
    for (const JumpCase& c : cases) {
        start_logged(c.at, c.code);
        // A default for the cases that do not choose AF; it has to come before the case's own
        // registers, which may overwrite it.
        test_set(CORE_REG_AF, 0x5AD7);
        for (const Reg& r : c.regs) test_set(r.index, r.value);
        for (const Byte& b : c.mem) test_memory[b.address] = b.value;
        // Read back after the set-up, so a case with its own AF is compared with that and not with
        // 0x5AD7.
        std::uint32_t af = test_reg(CORE_REG_AF);
        EXPECT_EQ(core_run(0), c.cost) << c.why;
        for (const Reg& r : c.want) EXPECT_EQ(test_reg(r.index), r.value) << c.why << ": register " << r.index;
        EXPECT_EQ(test_reg(CORE_REG_AF), af) << c.why << ": F and its bits 5 and 3 stay";
        expect_accesses(c.want_accesses, c.why);
    }
}

TEST(Jump, AbsoluteAndRegisterJumps) {
    // HL is set to 0x1111 beside IX and IY, so a prefixed form that used HL would land elsewhere.
    // The JP not taken at 0xFFFE goes to 0xFFFE + 3 = 0x10001, cut to 0x0001.
    run_cases({
        {"JP nn", 0x8000, {0xC3, 0x34, 0x12}, {}, {}, 10, {{CORE_REG_PC, 0x1234}}, {}},
        {"JP cc,nn not taken at 0xFFFE steps over nn to 0x0001", 0xFFFE, {0xC2}, {{CORE_REG_AF, 0x0040}}, {}, 10,
         {{CORE_REG_PC, 0x0001}}, {}},
        {"JP (HL) loads PC with HL itself, reads nothing", 0x8000, {0xE9}, {{CORE_REG_HL, 0x4321}}, {}, 4,
         {{CORE_REG_PC, 0x4321}}, {}},
        {"JP (IX)", 0x8000, {0xDD, 0xE9}, {{CORE_REG_IX, 0x5432}, {CORE_REG_HL, 0x1111}}, {}, 8,
         {{CORE_REG_PC, 0x5432}}, {}},
        {"JP (IY)", 0x8000, {0xFD, 0xE9}, {{CORE_REG_IY, 0x6543}, {CORE_REG_HL, 0x1111}}, {}, 8,
         {{CORE_REG_PC, 0x6543}}, {}},
    });
}

TEST(Jump, RelativeJumpsAndDjnz) {
    // The displacement counts from the byte after d. For code at 0x8000 that is 0x8002, so 0x7F
    // gives 0x8081, and 0x80, which is -128, gives 0x7F82. DJNZ costs 13 when it jumps and 8 when
    // B reaches 0.
    run_cases({
        {"JR with d = 0xFE jumps back to its own opcode", 0x8000, {0x18, 0xFE}, {}, {}, 12, {{CORE_REG_PC, 0x8000}}, {}},
        {"JR with d = 0x7F lands 129 bytes behind the opcode", 0x8000, {0x18, 0x7F}, {}, {}, 12,
         {{CORE_REG_PC, 0x8081}}, {}},
        {"JR with d = 0x80 goes back 128 from behind d", 0x8000, {0x18, 0x80}, {}, {}, 12, {{CORE_REG_PC, 0x7F82}}, {}},
        {"JR at 0xFFFE with d = 5 wraps to 0x0005", 0xFFFE, {0x18, 0x05}, {}, {}, 12, {{CORE_REG_PC, 0x0005}}, {}},
        {"JR cc taken across the wrap", 0xFFFE, {0x28, 0x05}, {{CORE_REG_AF, 0x0040}}, {}, 12,
         {{CORE_REG_PC, 0x0005}}, {}},
        {"DJNZ with d = 0xFE", 0x8000, {0x10, 0xFE}, {{CORE_REG_BC, 0x0233}}, {}, 13,
         {{CORE_REG_PC, 0x8000}, {CORE_REG_BC, 0x0133}}, {}},
        {"DJNZ with d = 0x7F", 0x8000, {0x10, 0x7F}, {{CORE_REG_BC, 0x0233}}, {}, 13, {{CORE_REG_PC, 0x8081}}, {}},
        {"DJNZ at 0xFFFE with d = 5", 0xFFFE, {0x10, 0x05}, {{CORE_REG_BC, 0x0200}}, {}, 13, {{CORE_REG_PC, 0x0005}}, {}},
        {"DJNZ reaching 0 falls through", 0x8000, {0x10, 0xFE}, {{CORE_REG_BC, 0x0133}}, {}, 8,
         {{CORE_REG_PC, 0x8002}, {CORE_REG_BC, 0x0033}}, {}},
        {"DJNZ with B = 0 wraps to 0xFF and jumps, C untouched", 0x8000, {0x10, 0xFE}, {{CORE_REG_BC, 0x0033}}, {}, 13,
         {{CORE_REG_PC, 0x8000}, {CORE_REG_BC, 0xFF33}}, {}},
        {"DJNZ changes no flag even when B becomes 0", 0x8000, {0x10, 0xFE}, {{CORE_REG_BC, 0x0100}, {CORE_REG_AF, 0x0000}},
         {}, 8, {{CORE_REG_AF, 0x0000}}, {}},
    });
}

TEST(Jump, DjnzLoopEnteredWithBZeroRuns256Times) {
    start_logged(0x8000, {0x10, 0xFE, 0x00});  // DJNZ $ ; NOP
    int iterations = 0;
    std::int32_t total = 0;
    // Each run with a budget of 0 executes one DJNZ. The bound of 1000 ends the loop should PC
    // fail to reach 0x8002.
    while (test_reg(CORE_REG_PC) != 0x8002 && iterations < 1000) {
        total += core_run(0);
        ++iterations;
    }
    EXPECT_EQ(iterations, 256);
    // B starts at 0 and the first decrement makes it 0xFF, so 255 jumps are followed by one
    // fall-through: 3315 + 8 = 3323.
    EXPECT_EQ(total, 255 * 13 + 8);
    EXPECT_EQ(test_reg(CORE_REG_BC) >> 8, 0u);
}

TEST(Jump, CallReturnAndRestart) {
    // A push lowers SP before each write and a pop raises it after each read, so in the handler SP
    // equals the address accessed. PC has already moved past the instruction: 0x8003 during the
    // pushes of a CALL at 0x8000. The taken conditional forms cost less here, 10 against 17 for
    // CALL and 5 against 10 for RET.
    run_cases({
        {"CALL nn at 0x8000 with SP = 0: high byte at 0xFFFF first, SP and PC current in the handler", 0x8000,
         {0xCD, 0x34, 0x12}, {}, {}, 17, {{CORE_REG_PC, 0x1234}, {CORE_REG_SP, 0xFFFE}},
         {{'w', 0xFFFF, 0x80, 0xFFFF, 0x8003}, {'w', 0xFFFE, 0x03, 0xFFFE, 0x8003}}},
        {"CALL cc taken pushes like CALL nn", 0x8000, {0xDC, 0x34, 0x12}, {{CORE_REG_AF, 0x0001}, {CORE_REG_SP, 0x9000}},
         {}, 10, {{CORE_REG_PC, 0x1234}, {CORE_REG_SP, 0x8FFE}},
         {{'w', 0x8FFF, 0x80, 0x8FFF, 0x8003}, {'w', 0x8FFE, 0x03, 0x8FFE, 0x8003}}},
        {"RET: low byte first, SP on the byte read", 0x8000, {0xC9}, {{CORE_REG_SP, 0xFFFE}},
         {{0xFFFE, 0x03}, {0xFFFF, 0x80}}, 10, {{CORE_REG_PC, 0x8003}, {CORE_REG_SP, 0x0000}},
         {{'r', 0xFFFE, 0x03, 0xFFFE, 0x8001}, {'r', 0xFFFF, 0x80, 0xFFFF, 0x8001}}},
        {"RET at SP = 0xFFFF: high byte from 0x0000", 0x8000, {0xC9}, {{CORE_REG_SP, 0xFFFF}},
         {{0xFFFF, 0x21}, {0x0000, 0x43}}, 10, {{CORE_REG_PC, 0x4321}, {CORE_REG_SP, 0x0001}},
         {{'r', 0xFFFF, 0x21, 0xFFFF, 0x8001}, {'r', 0x0000, 0x43, 0x0000, 0x8001}}},
        {"RET cc taken pops like RET", 0x8000, {0xC8}, {{CORE_REG_AF, 0x0040}, {CORE_REG_SP, 0x9000}},
         {{0x9000, 0x78}, {0x9001, 0x56}}, 5, {{CORE_REG_PC, 0x5678}, {CORE_REG_SP, 0x9002}},
         {{'r', 0x9000, 0x78, 0x9000, 0x8001}, {'r', 0x9001, 0x56, 0x9001, 0x8001}}},
        {"RST 38h at X pushes X + 1, high byte first", 0x8000, {0xFF}, {{CORE_REG_SP, 0x9000}}, {}, 11,
         {{CORE_REG_PC, 0x0038}, {CORE_REG_SP, 0x8FFE}},
         {{'w', 0x8FFF, 0x80, 0x8FFF, 0x8001}, {'w', 0x8FFE, 0x01, 0x8FFE, 0x8001}}},
        {"RST 00h at 0xFFFF pushes 0x0000", 0xFFFF, {0xC7}, {{CORE_REG_SP, 0x9000}}, {}, 11,
         {{CORE_REG_PC, 0x0000}, {CORE_REG_SP, 0x8FFE}},
         {{'w', 0x8FFF, 0x00, 0x8FFF, 0x0000}, {'w', 0x8FFE, 0x00, 0x8FFE, 0x0000}}},
    });
}

TEST(Jump, EveryRestartTarget) {
    for (unsigned p = 0; p < 8; ++p) {
        // The target is bits 3 to 5 of the opcode left in place: p = 5 gives 0xC7 | 0x28 = 0xEF
        // and PC 0x0028.
        start_logged(0x8000, {static_cast<std::uint8_t>(0xC7 | p << 3)});
        test_set(CORE_REG_SP, 0x9000);
        EXPECT_EQ(core_run(0), 11) << "RST " << p * 8;
        EXPECT_EQ(test_reg(CORE_REG_PC), p * 8) << "RST " << p * 8;
        EXPECT_EQ(test_memory[0x8FFF], 0x80) << "RST " << p * 8;
        EXPECT_EQ(test_memory[0x8FFE], 0x01) << "RST " << p * 8;
    }
}

TEST(Jump, CallAndReturnRoundTripAtSpZero) {
    start_logged(0x8000, {0xCD, 0x00, 0x40});  // CALL 0x4000
    test_memory[0x4000] = 0xC9;               // RET
    EXPECT_EQ(core_run(0), 17);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x4000u);
    EXPECT_EQ(test_reg(CORE_REG_SP), 0xFFFEu);
    EXPECT_EQ(test_memory[0xFFFF], 0x80);
    EXPECT_EQ(test_memory[0xFFFE], 0x03);
    // This run starts on the RET at 0x4000 and pops the 0x8003 that CALL pushed; SP wraps from
    // 0xFFFE back to 0.
    EXPECT_EQ(core_run(0), 10);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x8003u);
    EXPECT_EQ(test_reg(CORE_REG_SP), 0x0000u);
}

TEST(Jump, PrefixedJumpsOtherThanE9RunThroughTheFallback) {
    struct Case {
        const char* why;
        std::vector<std::uint8_t> code;
        std::int32_t plain_cost;
        std::uint32_t pc;
    };
    const std::vector<Case> cases = {
        {"DD C3 nn is JP nn after a 4 T-state prefix", {0xDD, 0xC3, 0x34, 0x12}, 10, 0x1234},
        {"FD 18 e is JR e", {0xFD, 0x18, 0x10}, 12, 0x8013},
        {"DD CD nn is CALL nn", {0xDD, 0xCD, 0x34, 0x12}, 17, 0x1234},
    };
    for (const Case& c : cases) {
        start_logged(0x8000, c.code);
        test_set(CORE_REG_SP, 0x9000);
        // The prefix's 4 exhaust the budget of 0, so the run stops on the byte after it. The next
        // run executes a plain instruction that starts at 0x8001: for FD 18 10 the jump counts
        // from 0x8003 and lands on 0x8013.
        EXPECT_EQ(core_run(0), 4) << c.why;
        EXPECT_EQ(test_reg(CORE_REG_PC), 0x8001u) << c.why;
        EXPECT_EQ(core_run(0), c.plain_cost) << c.why;
        EXPECT_EQ(test_reg(CORE_REG_PC), c.pc) << c.why;
    }
}

}  // namespace
