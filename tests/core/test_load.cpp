// Loads, exchanges and the stack: costs, results, wrap-around, flags where they matter, and the
// order of the memory accesses as handlers see it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine.h"

namespace {

// Runs short pieces of Z80 machine code on an emulated core and compares the outcome with tables
// of expected values. A case usually goes through start, which resets the machine and places the
// code, then sets its registers and memory, then calls core_run(0), which the tests count on to
// execute one step and return its cost. The order matters because expected values lean on the
// reset state: F reads 0x40 and SP is 0 unless a case sets them. The access-order tests also
// install a memory map whose handlers append to a shared log, and compare that log entry by entry.
constexpr std::uint32_t CODE = 0x8000;

// Serves both as a value to set before the run and as a value to expect after it. A register pair
// is held as one number with the first-named register on top, so BC = 0x1234 means B = 0x12 and C
// = 0x34.
struct Reg {
    std::uint32_t index;
    std::uint32_t value;
};

// The address indexes test_memory directly, without the mask that start applies, so table entries
// have to stay within 0x0000 to 0xFFFF.
struct Byte {
    std::uint32_t address;
    std::uint8_t value;
};

// Takes its first argument by value and appends to that copy, so the prefix and opcode lists in
// the tables stay unchanged and can be reused for the next case.
std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fresh machine with the code at CODE and PC on it.
void start(const std::vector<std::uint8_t>& code) {
    // The reset has to precede the code, PC and whatever the caller sets next; run later, it could
    // undo them.
    test_machine_ram();
    // The mask wraps an index past 0xFFFF back to 0x0000. Code placed at 0x8000 and only a few
    // bytes long stays well below that point: byte 3 lands at 0x8003.
    for (std::size_t i = 0; i < code.size(); ++i) test_memory[(CODE + i) & 0xFFFF] = code[i];
    test_set(CORE_REG_PC, CODE);
}

// ---- Costs -------------------------------------------------------------------------------------

struct CostGroup {
    const char* form;
    // Used by the table of unprefixed and ED forms. The index table leaves it empty, because its
    // test passes DD and FD to check_cost instead.
    std::vector<std::uint8_t> prefix;
    // These are alternatives, not a sequence: each opcode is run on a fresh machine with the same
    // prefix, operands and expected cost.
    std::vector<std::uint8_t> opcodes;
    std::vector<std::uint8_t> operands;
    // Total for the whole instruction, prefix included. PUSH IX is listed as 15 against 11 for
    // PUSH HL, so the prefix adds 4 there, while POP IX and POP HL are both 14.
    std::int32_t cost;
};

// Bits 0-2 of the opcode name the source and bits 3-5 the destination, and the value 6 stands for
// (HL) rather than a register. Dropping it from both fields leaves 7 * 7 = 49 opcodes. For
// example, 0x46 has source 6 and 0x70 has destination 6, so both are left to the (HL) groups, and
// 0x76, which has 6 in both fields, is HALT and not a load.
std::vector<std::uint8_t> plain_moves() {  // LD r,r': neither field 6
    std::vector<std::uint8_t> ops;
    for (unsigned op = 0x40; op < 0x80; ++op)
        if ((op & 7) != 6 && ((op >> 3) & 7) != 6) ops.push_back(static_cast<std::uint8_t>(op));
    return ops;
}

// Opcodes with equal length and cost share a row. Rows labelled "not 20" and "not 10" expect
// numbers that differ from the usual Z80 timings, so putting the usual figures into the core makes
// them fail. ED 6B and ED 63 move HL just as 2A and 22 do, and at the same cost of 16, though they
// are one byte longer.
const std::vector<CostGroup> cost_groups = {
    {"LD r,r'", {}, plain_moves(), {}, 4},
    {"LD r,n", {}, {0x06, 0x0E, 0x16, 0x1E, 0x26, 0x2E, 0x3E}, {0x5A}, 7},
    {"LD r,(HL)", {}, {0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E}, {}, 7},
    {"LD (HL),r", {}, {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77}, {}, 7},
    {"LD (HL),n", {}, {0x36}, {0x5A}, 10},
    {"LD A,(BC)/(DE), LD (BC)/(DE),A", {}, {0x0A, 0x1A, 0x02, 0x12}, {}, 7},
    {"LD A,(nn), LD (nn),A", {}, {0x3A, 0x32}, {0x00, 0x40}, 13},
    {"LD dd,nn", {}, {0x01, 0x11, 0x21, 0x31}, {0x34, 0x12}, 10},
    {"LD HL,(nn), LD (nn),HL", {}, {0x2A, 0x22}, {0x00, 0x40}, 16},
    {"ED LD dd,(nn): 16, not 20", {0xED}, {0x4B, 0x5B, 0x6B, 0x7B}, {0x00, 0x40}, 16},
    {"ED LD (nn),dd: 16, not 20", {0xED}, {0x43, 0x53, 0x63, 0x73}, {0x00, 0x40}, 16},
    {"LD SP,HL", {}, {0xF9}, {}, 6},
    {"LD I,A / LD R,A / LD A,I / LD A,R", {0xED}, {0x47, 0x4F, 0x57, 0x5F}, {}, 9},
    {"PUSH qq", {}, {0xC5, 0xD5, 0xE5, 0xF5}, {}, 11},
    {"POP qq: 14, not 10", {}, {0xC1, 0xD1, 0xE1, 0xF1}, {}, 14},
    {"EX DE,HL, EXX, EX AF,AF'", {}, {0xEB, 0xD9, 0x08}, {}, 4},
    {"EX (SP),HL", {}, {0xE3}, {}, 19},
};

// The indexed forms, checked behind DD and behind FD.
const std::vector<CostGroup> index_cost_groups = {
    {"LD IX,nn", {}, {0x21}, {0x34, 0x12}, 14},
    {"LD IX,(nn), LD (nn),IX", {}, {0x2A, 0x22}, {0x00, 0x40}, 20},
    {"LD SP,IX", {}, {0xF9}, {}, 10},
    {"LD r,(IX+d)", {}, {0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E}, {0x05}, 19},
    {"LD (IX+d),r", {}, {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77}, {0x05}, 19},
    {"LD (IX+d),n", {}, {0x36}, {0x05, 0x5A}, 19},
    {"LD r,IXH / IXL", {}, {0x44, 0x4C, 0x54, 0x5C, 0x7C, 0x45, 0x4D, 0x55, 0x5D, 0x7D}, {}, 8},
    {"LD IXH / IXL,r", {}, {0x60, 0x61, 0x62, 0x63, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6F, 0x65, 0x6C}, {}, 8},
    {"LD IXH,n / LD IXL,n", {}, {0x26, 0x2E}, {0x5A}, 11},
    {"PUSH IX", {}, {0xE5}, {}, 15},
    {"POP IX", {}, {0xE1}, {}, 14},
    {"EX (SP),IX", {}, {0xE3}, {}, 23},
};

// Builds prefix + opcode + operands and executes it as a single step, so cost and length are both
// checked for the complete instruction. The prefix is a parameter rather than read from the group,
// which lets one index row be run behind either prefix.
void check_cost(const CostGroup& g, const std::vector<std::uint8_t>& prefix) {
    for (std::uint8_t op : g.opcodes) {
        std::vector<std::uint8_t> code = cat(cat(prefix, {op}), g.operands);
        start(code);
        test_set(CORE_REG_SP, 0x9000);  // keep the stack away from the code
        // Both index registers point at 0xA000, so a displacement of 0x05 reaches 0xA005, clear of
        // the code and the stack, and a row behaves alike behind DD and FD.
        test_set(CORE_REG_IX, 0xA000);
        test_set(CORE_REG_IY, 0xA000);
        // The opcode is converted to int for the message because a std::uint8_t would be streamed
        // as a character instead of a hex number.
        EXPECT_EQ(core_run(0), g.cost) << g.form << " opcode " << std::hex << int(op);
        // Shows that the operand bytes were consumed. ED 4B 00 40 is four bytes long, so PC must
        // end at 0x8004; a PC of 0x8002 would mean the address bytes were left to run as code.
        EXPECT_EQ(test_reg(CORE_REG_PC), CODE + code.size()) << g.form << " opcode " << std::hex << int(op);
    }
}

TEST(LoadCosts, EveryUnprefixedAndEdForm) {
    for (const CostGroup& g : cost_groups) check_cost(g, g.prefix);
}

// The opcodes 0x64 and 0x6D are absent from the half-register rows because the core treats them as
// unprefixed loads that take two steps. They are covered by the fallback test below.
TEST(LoadCosts, EveryIndexedFormBehindDdAndFd) {
    for (const CostGroup& g : index_cost_groups) {
        check_cost(g, {0xDD});
        check_cost(g, {0xFD});
    }
}

// ---- Prefixed loads that have no indexed form ----------------------------------------------------

struct FallbackCase {
    const char* why;
    std::vector<std::uint8_t> code;  // after the prefix
    // Cost of the second step alone. The 4 charged for the prefix is checked separately, so DD C5
    // is expected as 4 and then 11, not as a single 15.
    std::int32_t plain_cost;
    std::vector<Reg> regs;
    std::vector<Reg> want;
};

// Here a prefix takes a step of its own: the first core_run(0) costs 4 and moves PC by one byte,
// and the second runs the following opcode as if nothing stood before it. This differs from the
// real indexed forms, where prefix and opcode run in one step.
TEST(LoadIndexFallback, PrefixIsANopAndTheByteRunsUnprefixed) {
    const std::vector<FallbackCase> cases = {
        {"LD IXH,IXH is LD H,H", {0x64}, 4, {{CORE_REG_HL, 0x1234}}, {{CORE_REG_HL, 0x1234}}},
        {"LD IXL,IXL is LD L,L", {0x6D}, 4, {{CORE_REG_HL, 0x1234}}, {{CORE_REG_HL, 0x1234}}},
        {"EX DE,HL leaves the index register alone", {0xEB}, 4,
         {{CORE_REG_DE, 0x1111}, {CORE_REG_HL, 0x2222}}, {{CORE_REG_DE, 0x2222}, {CORE_REG_HL, 0x1111}}},
        {"LD B,C names no H or L", {0x41}, 4, {{CORE_REG_BC, 0x0077}}, {{CORE_REG_BC, 0x7777}}},
        {"LD BC,nn", {0x01, 0x34, 0x12}, 10, {}, {{CORE_REG_BC, 0x1234}}},
        {"PUSH BC", {0xC5}, 11, {{CORE_REG_BC, 0xBEEF}, {CORE_REG_SP, 0x9000}}, {{CORE_REG_SP, 0x8FFE}}},
        {"EXX", {0xD9}, 4, {{CORE_REG_HL, 0x1234}}, {{CORE_REG_HL_ALT, 0x1234}, {CORE_REG_HL, 0}}},
    };
    for (std::uint8_t prefix : {std::uint8_t{0xDD}, std::uint8_t{0xFD}}) {
        for (const FallbackCase& c : cases) {
            start(cat({prefix}, c.code));
            // IX and IY get different values with unequal halves, neither used by a case, so that
            // a write to the wrong index register or to one half of it shows up in the checks at
            // the end of the loop.
            test_set(CORE_REG_IX, 0xA55A);
            test_set(CORE_REG_IY, 0x5AA5);
            for (const Reg& r : c.regs) test_set(r.index, r.value);
            EXPECT_EQ(core_run(0), 4) << c.why;
            EXPECT_EQ(test_reg(CORE_REG_PC), CODE + 1) << c.why;
            // The second step must not remember the prefix. If it did, EB would exchange DE with
            // IX instead of HL, and both the register checks and the IX check would fail.
            EXPECT_EQ(core_run(0), c.plain_cost) << c.why;
            EXPECT_EQ(test_reg(CORE_REG_PC), CODE + 1 + c.code.size()) << c.why;
            for (const Reg& r : c.want) EXPECT_EQ(test_reg(r.index), r.value) << c.why;
            EXPECT_EQ(test_reg(CORE_REG_IX), 0xA55Au) << c.why;
            EXPECT_EQ(test_reg(CORE_REG_IY), 0x5AA5u) << c.why;
        }
    }
}

// ---- Results -----------------------------------------------------------------------------------

struct LoadCase {
    const char* why;
    std::vector<std::uint8_t> code;  // at CODE; may hold several instructions
    // Applied after the reset, so a register not listed keeps its reset value. Expected results
    // depend on this: LD A,(HL) wants AF = 0xA540, where 0x40 is the F left by reset.
    std::vector<Reg> regs;
    std::vector<Byte> mem;
    int steps;  // instructions to run
    // Compared as a full pair. Naming AF therefore checks the flags as well as A, and a register
    // that is not named is not checked.
    std::vector<Reg> want;
    std::vector<Byte> want_mem;
};

// Shared runner for the result tests. Each case gets its own reset, so cases in a table don't
// depend on each other's order. Failures use EXPECT, so a wrong register doesn't stop the later
// checks or cases.
void run_cases(const std::vector<LoadCase>& cases) {
    for (const LoadCase& c : cases) {
        start(c.code);
        for (const Reg& r : c.regs) test_set(r.index, r.value);
        // Memory is filled in after the code, so an entry that falls on the bytes at CODE would
        // overwrite the instructions under test.
        for (const Byte& b : c.mem) test_memory[b.address] = b.value;
        for (int i = 0; i < c.steps; ++i) core_run(0);
        for (const Reg& r : c.want)
            EXPECT_EQ(test_reg(r.index), r.value) << c.why << ": register " << r.index;
        for (const Byte& b : c.want_mem)
            EXPECT_EQ(test_memory[b.address], b.value) << c.why << ": address " << std::hex << b.address;
    }
}

// The cases also pin down what must stay put. LD A,B starts with F = 0xD7 and wants 0x9AD7, so the
// flags survive the load. LD H,(HL) with HL = 0x4010 must use the whole address before H changes;
// it reads 0x77 and ends with HL = 0x7710, the old L intact.
TEST(Load, EightBitLoads) {
    run_cases({
        {"LD A,B", {0x78}, {{CORE_REG_BC, 0x9A00}, {CORE_REG_AF, 0x00D7}}, {}, 1,
         {{CORE_REG_AF, 0x9AD7}, {CORE_REG_BC, 0x9A00}}, {}},
        {"LD H,E", {0x63}, {{CORE_REG_DE, 0x0042}, {CORE_REG_HL, 0x1234}}, {}, 1, {{CORE_REG_HL, 0x4234}}, {}},
        {"LD L,H", {0x6C}, {{CORE_REG_HL, 0x1234}}, {}, 1, {{CORE_REG_HL, 0x1212}}, {}},
        {"LD D,A", {0x57}, {{CORE_REG_AF, 0xC300}, {CORE_REG_DE, 0x0011}}, {}, 1, {{CORE_REG_DE, 0xC311}}, {}},
        {"LD E,n", {0x1E, 0x5A}, {}, {}, 1, {{CORE_REG_DE, 0x005A}}, {}},
        {"LD A,(HL)", {0x7E}, {{CORE_REG_HL, 0x4000}}, {{0x4000, 0xA5}}, 1, {{CORE_REG_AF, 0xA540}}, {}},
        {"LD H,(HL) replaces the address register's own byte", {0x66}, {{CORE_REG_HL, 0x4010}}, {{0x4010, 0x77}}, 1,
         {{CORE_REG_HL, 0x7710}}, {}},
        {"LD (HL),C", {0x71}, {{CORE_REG_HL, 0x4000}, {CORE_REG_BC, 0x00C1}}, {}, 1, {}, {{0x4000, 0xC1}}},
        {"LD (HL),n", {0x36, 0x3C}, {{CORE_REG_HL, 0x4001}}, {}, 1, {}, {{0x4001, 0x3C}}},
        {"LD A,(BC)", {0x0A}, {{CORE_REG_BC, 0x4002}}, {{0x4002, 0x11}}, 1, {{CORE_REG_AF, 0x1140}}, {}},
        {"LD A,(DE)", {0x1A}, {{CORE_REG_DE, 0x4003}}, {{0x4003, 0x22}}, 1, {{CORE_REG_AF, 0x2240}}, {}},
        {"LD (BC),A", {0x02}, {{CORE_REG_BC, 0x4004}, {CORE_REG_AF, 0x3300}}, {}, 1, {}, {{0x4004, 0x33}}},
        {"LD (DE),A", {0x12}, {{CORE_REG_DE, 0x4005}, {CORE_REG_AF, 0x4400}}, {}, 1, {}, {{0x4005, 0x44}}},
        {"LD A,(nn)", {0x3A, 0x34, 0x12}, {}, {{0x1234, 0x55}}, 1, {{CORE_REG_AF, 0x5540}}, {}},
        {"LD (nn),A", {0x32, 0x34, 0x12}, {{CORE_REG_AF, 0x6600}}, {}, 1, {}, {{0x1234, 0x66}}},
    });
}

// A word access at 0xFFFF takes its low byte there and its high byte from 0x0000, so 0x21 and 0x43
// give 0x4321. The index cases either expect HL to remain 0 or plant a different value in it, such
// as 0x9999, so using HL in place of IX or IY gives a visible mismatch.
TEST(Load, SixteenBitLoadsAndWrapAtTheTopOfMemory) {
    run_cases({
        {"LD BC,nn", {0x01, 0x34, 0x12}, {}, {}, 1, {{CORE_REG_BC, 0x1234}}, {}},
        {"LD DE,nn", {0x11, 0x35, 0x12}, {}, {}, 1, {{CORE_REG_DE, 0x1235}}, {}},
        {"LD HL,nn", {0x21, 0x36, 0x12}, {}, {}, 1, {{CORE_REG_HL, 0x1236}}, {}},
        {"LD SP,nn", {0x31, 0x37, 0x12}, {}, {}, 1, {{CORE_REG_SP, 0x1237}}, {}},
        {"LD IX,nn", {0xDD, 0x21, 0x38, 0x12}, {}, {}, 1, {{CORE_REG_IX, 0x1238}, {CORE_REG_HL, 0}}, {}},
        {"LD IY,nn", {0xFD, 0x21, 0x39, 0x12}, {}, {}, 1, {{CORE_REG_IY, 0x1239}, {CORE_REG_HL, 0}}, {}},
        {"LD HL,(nn) at 0xFFFF: L from 0xFFFF, H from 0x0000", {0x2A, 0xFF, 0xFF}, {}, {{0xFFFF, 0x21}, {0x0000, 0x43}},
         1, {{CORE_REG_HL, 0x4321}}, {}},
        {"LD (nn),HL at 0xFFFF", {0x22, 0xFF, 0xFF}, {{CORE_REG_HL, 0x4321}}, {}, 1, {},
         {{0xFFFF, 0x21}, {0x0000, 0x43}}},
        {"ED LD BC,(nn) wraps", {0xED, 0x4B, 0xFF, 0xFF}, {}, {{0xFFFF, 0x01}, {0x0000, 0x02}}, 1,
         {{CORE_REG_BC, 0x0201}}, {}},
        {"ED LD DE,(nn)", {0xED, 0x5B, 0x00, 0x40}, {}, {{0x4000, 0x03}, {0x4001, 0x04}}, 1, {{CORE_REG_DE, 0x0403}}, {}},
        {"ED LD HL,(nn)", {0xED, 0x6B, 0x00, 0x40}, {}, {{0x4000, 0x05}, {0x4001, 0x06}}, 1, {{CORE_REG_HL, 0x0605}}, {}},
        {"ED LD SP,(nn) wraps", {0xED, 0x7B, 0xFF, 0xFF}, {}, {{0xFFFF, 0x07}, {0x0000, 0x08}}, 1,
         {{CORE_REG_SP, 0x0807}}, {}},
        {"ED LD (nn),BC wraps", {0xED, 0x43, 0xFF, 0xFF}, {{CORE_REG_BC, 0x0A09}}, {}, 1, {},
         {{0xFFFF, 0x09}, {0x0000, 0x0A}}},
        {"ED LD (nn),DE", {0xED, 0x53, 0x00, 0x40}, {{CORE_REG_DE, 0x0C0B}}, {}, 1, {}, {{0x4000, 0x0B}, {0x4001, 0x0C}}},
        {"ED LD (nn),HL", {0xED, 0x63, 0x00, 0x40}, {{CORE_REG_HL, 0x0E0D}}, {}, 1, {}, {{0x4000, 0x0D}, {0x4001, 0x0E}}},
        {"ED LD (nn),SP wraps", {0xED, 0x73, 0xFF, 0xFF}, {{CORE_REG_SP, 0x100F}}, {}, 1, {},
         {{0xFFFF, 0x0F}, {0x0000, 0x10}}},
        {"LD IX,(nn) wraps", {0xDD, 0x2A, 0xFF, 0xFF}, {}, {{0xFFFF, 0x11}, {0x0000, 0x12}}, 1,
         {{CORE_REG_IX, 0x1211}, {CORE_REG_HL, 0}}, {}},
        {"LD IY,(nn) wraps", {0xFD, 0x2A, 0xFF, 0xFF}, {}, {{0xFFFF, 0x13}, {0x0000, 0x14}}, 1,
         {{CORE_REG_IY, 0x1413}, {CORE_REG_HL, 0}}, {}},
        {"LD (nn),IX wraps", {0xDD, 0x22, 0xFF, 0xFF}, {{CORE_REG_IX, 0x1615}, {CORE_REG_HL, 0x9999}}, {}, 1, {},
         {{0xFFFF, 0x15}, {0x0000, 0x16}}},
        {"LD (nn),IY wraps", {0xFD, 0x22, 0xFF, 0xFF}, {{CORE_REG_IY, 0x1817}, {CORE_REG_HL, 0x9999}}, {}, 1, {},
         {{0xFFFF, 0x17}, {0x0000, 0x18}}},
        {"LD SP,HL", {0xF9}, {{CORE_REG_HL, 0x4321}}, {}, 1, {{CORE_REG_SP, 0x4321}}, {}},
        {"LD SP,IX", {0xDD, 0xF9}, {{CORE_REG_IX, 0x5432}, {CORE_REG_HL, 0x1111}}, {}, 1, {{CORE_REG_SP, 0x5432}}, {}},
        {"LD SP,IY", {0xFD, 0xF9}, {{CORE_REG_IY, 0x6543}, {CORE_REG_HL, 0x1111}}, {}, 1, {{CORE_REG_SP, 0x6543}}, {}},
    });
}

// The displacement is a signed byte and the sum is kept to 16 bits: 0x4080 with d = 0x80 reaches
// 0x4000, 0x4000 with d = 0xFE reaches 0x3FFE, and 0xFFFF with d = 1 reaches 0x0000. In these
// forms the prefix changes just the address operand. DD 66 02 therefore puts the byte from 0x4002
// into H and leaves IX alone.
TEST(Load, IndexedMemoryForms) {
    run_cases({
        {"d = 0x80 is -128", {0xDD, 0x7E, 0x80}, {{CORE_REG_IX, 0x4080}}, {{0x4000, 0x99}}, 1, {{CORE_REG_AF, 0x9940}}, {}},
        {"IX + d wraps past 0xFFFF", {0xDD, 0x7E, 0x01}, {{CORE_REG_IX, 0xFFFF}}, {{0x0000, 0x98}}, 1,
         {{CORE_REG_AF, 0x9840}}, {}},
        {"IY form", {0xFD, 0x46, 0x7F}, {{CORE_REG_IY, 0x4000}}, {{0x407F, 0x97}}, 1, {{CORE_REG_BC, 0x9700}}, {}},
        {"LD (IX+d),n: d before n", {0xDD, 0x36, 0x05, 0x22}, {{CORE_REG_IX, 0x4000}}, {}, 1, {}, {{0x4005, 0x22}}},
        {"LD (IY+d),n with negative d", {0xFD, 0x36, 0xFE, 0x23}, {{CORE_REG_IY, 0x4000}}, {}, 1, {}, {{0x3FFE, 0x23}}},
        {"DD 66 loads H, not IXH", {0xDD, 0x66, 0x02}, {{CORE_REG_IX, 0x4000}, {CORE_REG_HL, 0x1234}}, {{0x4002, 0x56}},
         1, {{CORE_REG_HL, 0x5634}, {CORE_REG_IX, 0x4000}}, {}},
        {"FD 6E loads L, not IYL", {0xFD, 0x6E, 0x02}, {{CORE_REG_IY, 0x4000}, {CORE_REG_HL, 0x1234}}, {{0x4002, 0x56}},
         1, {{CORE_REG_HL, 0x1256}, {CORE_REG_IY, 0x4000}}, {}},
        {"DD 74 stores H, not IXH", {0xDD, 0x74, 0x03}, {{CORE_REG_IX, 0x4000}, {CORE_REG_HL, 0x1234}}, {}, 1, {},
         {{0x4003, 0x12}}},
        {"DD 75 stores L, not IXL", {0xDD, 0x75, 0x03}, {{CORE_REG_IX, 0x4000}, {CORE_REG_HL, 0x1234}}, {}, 1, {},
         {{0x4003, 0x34}}},
        {"LD (IX+d),A", {0xDD, 0x77, 0xFF}, {{CORE_REG_IX, 0x4001}, {CORE_REG_AF, 0x7700}}, {}, 1, {}, {{0x4000, 0x77}}},
    });
}

// Without a memory operand the prefix redirects H and L themselves to the halves of the index
// register. Several cases load HL with 0x5678 to prove it is neither read nor written. LD IXH,IXL
// has both operands redirected: 0x1234 becomes 0x3434, since the low half is copied up and itself
// stays.
TEST(Load, HalfIndexForms) {
    run_cases({
        {"LD B,IXH", {0xDD, 0x44}, {{CORE_REG_IX, 0x1234}, {CORE_REG_HL, 0x5678}}, {}, 1,
         {{CORE_REG_BC, 0x1200}, {CORE_REG_HL, 0x5678}}, {}},
        {"LD A,IXL", {0xDD, 0x7D}, {{CORE_REG_IX, 0x1234}}, {}, 1, {{CORE_REG_AF, 0x3440}}, {}},
        {"LD E,IYL", {0xFD, 0x5D}, {{CORE_REG_IY, 0x1234}}, {}, 1, {{CORE_REG_DE, 0x0034}}, {}},
        {"LD IXH,B", {0xDD, 0x60}, {{CORE_REG_IX, 0x1234}, {CORE_REG_BC, 0xAB00}, {CORE_REG_HL, 0x5678}}, {}, 1,
         {{CORE_REG_IX, 0xAB34}, {CORE_REG_HL, 0x5678}}, {}},
        {"LD IYL,A", {0xFD, 0x6F}, {{CORE_REG_IY, 0x1234}, {CORE_REG_AF, 0xCD00}}, {}, 1, {{CORE_REG_IY, 0x12CD}}, {}},
        {"LD IXH,IXL", {0xDD, 0x65}, {{CORE_REG_IX, 0x1234}, {CORE_REG_HL, 0x5678}}, {}, 1,
         {{CORE_REG_IX, 0x3434}, {CORE_REG_HL, 0x5678}}, {}},
        {"LD IYL,IYH", {0xFD, 0x6C}, {{CORE_REG_IY, 0x1234}, {CORE_REG_HL, 0x5678}}, {}, 1,
         {{CORE_REG_IY, 0x1212}, {CORE_REG_HL, 0x5678}}, {}},
        {"LD IXH,n", {0xDD, 0x26, 0x9A}, {{CORE_REG_IX, 0x1234}}, {}, 1, {{CORE_REG_IX, 0x9A34}, {CORE_REG_HL, 0}}, {}},
        {"LD IYL,n", {0xFD, 0x2E, 0x9A}, {{CORE_REG_IY, 0x1234}}, {}, 1, {{CORE_REG_IY, 0x129A}, {CORE_REG_HL, 0}}, {}},
        {"no half-index move changes F", {0xDD, 0x44}, {{CORE_REG_AF, 0x00FF}}, {}, 1, {{CORE_REG_AF, 0x00FF}}, {}},
    });
}

TEST(Load, IAndR) {
    run_cases({
        {"LD I,A", {0xED, 0x47}, {{CORE_REG_AF, 0x9C00}}, {}, 1, {{CORE_REG_IR, 0x9C02}}, {}},
        {"LD A,I: S from v, H and N cleared, C kept, P/V = IFF2 set",
         {0xED, 0x57}, {{CORE_REG_IR, 0x8000}, {CORE_REG_AF, 0x00FF}, {CORE_REG_IFF2, 1}}, {}, 1,
         {{CORE_REG_AF, 0x8085}}, {}},
        {"LD A,I: P/V clear with IFF2 clear, C clear stays clear", {0xED, 0x57},
         {{CORE_REG_IR, 0x8000}, {CORE_REG_AF, 0x00FE}, {CORE_REG_IFF2, 0}, {CORE_REG_IFF1, 1}}, {}, 1,
         {{CORE_REG_AF, 0x8080}}, {}},
        {"LD A,I: Z, and bits 5 and 3 from v", {0xED, 0x57}, {{CORE_REG_IR, 0x0000}, {CORE_REG_AF, 0x0028}}, {}, 1,
         {{CORE_REG_AF, 0x0040}}, {}},
        {"LD A,I: bits 5 and 3 set when v has them", {0xED, 0x57}, {{CORE_REG_IR, 0x2800}}, {}, 1,
         {{CORE_REG_AF, 0x2828}}, {}},
        {"LD A,R reads R after both fetches counted", {0xED, 0x5F}, {{CORE_REG_IR, 0x0010}}, {}, 1,
         {{CORE_REG_AF, 0x1200}}, {}},
        {"LD A,R: bits 0-6 wrap, bit 7 from the value written", {0xED, 0x5F}, {{CORE_REG_IR, 0x00FF}, {CORE_REG_IFF2, 1}},
         {}, 1, {{CORE_REG_AF, 0x8184}}, {}},
        {"LD R,A then LD A,R with A = 0x7F: bit 7 is never reached", {0xED, 0x4F, 0xED, 0x5F},
         {{CORE_REG_AF, 0x7F00}}, {}, 2, {{CORE_REG_AF, 0x0100}}, {}},
        {"LD R,A then LD A,R with A = 0x80", {0xED, 0x4F, 0xED, 0x5F}, {{CORE_REG_AF, 0x8000}}, {}, 2,
         {{CORE_REG_AF, 0x8280}}, {}},
        {"LD R,A sets all eight bits of R", {0xED, 0x4F}, {{CORE_REG_AF, 0xC500}}, {}, 1, {{CORE_REG_IR, 0x00C5}}, {}},
    });
}

TEST(Load, StackWrapAndFlagByte) {
    run_cases({
        {"PUSH BC at SP = 0", {0xC5}, {{CORE_REG_BC, 0x1234}}, {}, 1, {{CORE_REG_SP, 0xFFFE}},
         {{0xFFFF, 0x12}, {0xFFFE, 0x34}}},
        {"PUSH DE", {0xD5}, {{CORE_REG_DE, 0x5678}, {CORE_REG_SP, 0x4002}}, {}, 1, {{CORE_REG_SP, 0x4000}},
         {{0x4001, 0x56}, {0x4000, 0x78}}},
        {"PUSH HL", {0xE5}, {{CORE_REG_HL, 0x9ABC}, {CORE_REG_SP, 0x4002}}, {}, 1, {}, {{0x4001, 0x9A}, {0x4000, 0xBC}}},
        {"PUSH IX", {0xDD, 0xE5}, {{CORE_REG_IX, 0xDEF0}, {CORE_REG_HL, 0x1111}, {CORE_REG_SP, 0x4002}}, {}, 1,
         {{CORE_REG_SP, 0x4000}}, {{0x4001, 0xDE}, {0x4000, 0xF0}}},
        {"PUSH IY at SP = 1 wraps between the bytes", {0xFD, 0xE5}, {{CORE_REG_IY, 0x0FED}, {CORE_REG_SP, 0x0001}}, {}, 1,
         {{CORE_REG_SP, 0xFFFF}}, {{0x0000, 0x0F}, {0xFFFF, 0xED}}},
        {"POP BC at SP = 0xFFFF", {0xC1}, {{CORE_REG_SP, 0xFFFF}}, {{0xFFFF, 0x34}, {0x0000, 0x12}}, 1,
         {{CORE_REG_BC, 0x1234}, {CORE_REG_SP, 0x0001}}, {}},
        {"POP DE", {0xD1}, {{CORE_REG_SP, 0x4000}}, {{0x4000, 0x78}, {0x4001, 0x56}}, 1,
         {{CORE_REG_DE, 0x5678}, {CORE_REG_SP, 0x4002}}, {}},
        {"POP HL", {0xE1}, {{CORE_REG_SP, 0x4000}}, {{0x4000, 0xBC}, {0x4001, 0x9A}}, 1, {{CORE_REG_HL, 0x9ABC}}, {}},
        {"POP IX leaves HL", {0xDD, 0xE1}, {{CORE_REG_SP, 0x4000}, {CORE_REG_HL, 0x1111}}, {{0x4000, 0xF0}, {0x4001, 0xDE}},
         1, {{CORE_REG_IX, 0xDEF0}, {CORE_REG_HL, 0x1111}, {CORE_REG_SP, 0x4002}}, {}},
        {"POP IY", {0xFD, 0xE1}, {{CORE_REG_SP, 0x4000}}, {{0x4000, 0xED}, {0x4001, 0x0F}}, 1, {{CORE_REG_IY, 0x0FED}}, {}},
        {"PUSH AF after reset writes F = 0x40, A = 0", {0xF5}, {{CORE_REG_SP, 0x4002}}, {{0x4000, 0xAA}, {0x4001, 0xAA}},
         1, {}, {{0x4001, 0x00}, {0x4000, 0x40}}},
        {"PUSH AF after setting AF = 0x00FF writes F = 0xFF", {0xF5}, {{CORE_REG_SP, 0x4002}, {CORE_REG_AF, 0x00FF}}, {},
         1, {}, {{0x4001, 0x00}, {0x4000, 0xFF}}},
        {"PUSH AF takes bits 5 and 3 from the flag source (after LD A,I)", {0xED, 0x57, 0xF5},
         {{CORE_REG_SP, 0x4002}, {CORE_REG_IR, 0x2800}}, {}, 2, {}, {{0x4001, 0x28}, {0x4000, 0x28}}},
        {"POP AF gives the popped F unchanged", {0xF1}, {{CORE_REG_SP, 0x4000}}, {{0x4000, 0x28}, {0x4001, 0x9C}}, 1,
         {{CORE_REG_AF, 0x9C28}}, {}},
        {"POP AF then PUSH AF writes the same two bytes", {0xF1, 0xF5}, {{CORE_REG_SP, 0x4000}},
         {{0x4000, 0xD7}, {0x4001, 0x3C}}, 2, {{CORE_REG_SP, 0x4000}}, {{0x4000, 0xD7}, {0x4001, 0x3C}}},
        {"POP AF then PUSH AF with only bits 5 and 3", {0xF1, 0xF5}, {{CORE_REG_SP, 0x4000}},
         {{0x4000, 0x28}, {0x4001, 0x00}}, 2, {}, {{0x4000, 0x28}, {0x4001, 0x00}}},
    });
}

TEST(Load, Exchanges) {
    run_cases({
        {"EX DE,HL", {0xEB}, {{CORE_REG_DE, 0x1234}, {CORE_REG_HL, 0x5678}}, {}, 1,
         {{CORE_REG_DE, 0x5678}, {CORE_REG_HL, 0x1234}}, {}},
        {"EXX swaps BC, DE, HL, not AF",
         {0xD9},
         {{CORE_REG_BC, 0x1111}, {CORE_REG_DE, 0x2222}, {CORE_REG_HL, 0x3333}, {CORE_REG_BC_ALT, 0x4444},
          {CORE_REG_DE_ALT, 0x5555}, {CORE_REG_HL_ALT, 0x6666}, {CORE_REG_AF, 0x1234}, {CORE_REG_AF_ALT, 0x5678}},
         {},
         1,
         {{CORE_REG_BC, 0x4444}, {CORE_REG_DE, 0x5555}, {CORE_REG_HL, 0x6666}, {CORE_REG_BC_ALT, 0x1111},
          {CORE_REG_DE_ALT, 0x2222}, {CORE_REG_HL_ALT, 0x3333}, {CORE_REG_AF, 0x1234}, {CORE_REG_AF_ALT, 0x5678}},
         {}},
        {"EX AF,AF'", {0x08}, {{CORE_REG_AF, 0x1234}, {CORE_REG_AF_ALT, 0x5678}}, {}, 1,
         {{CORE_REG_AF, 0x5678}, {CORE_REG_AF_ALT, 0x1234}}, {}},
        {"EX AF,AF': bits 5 and 3 of the incoming F are in force", {0x08},
         {{CORE_REG_AF, 0x1200}, {CORE_REG_AF_ALT, 0x3428}}, {}, 1, {{CORE_REG_AF, 0x3428}}, {}},
        {"EX AF,AF' stores the materialised F in AF' (after LD A,I)", {0xED, 0x57, 0x08}, {{CORE_REG_IR, 0x2800}}, {}, 2,
         {{CORE_REG_AF_ALT, 0x2828}, {CORE_REG_AF, 0x0000}}, {}},
        {"EX AF,AF' twice gives back A and the materialised F", {0xED, 0x57, 0x08, 0x08},
         {{CORE_REG_IR, 0x2800}, {CORE_REG_AF_ALT, 0x5678}}, {}, 3,
         {{CORE_REG_AF, 0x2828}, {CORE_REG_AF_ALT, 0x5678}}, {}},
        {"EX (SP),HL at SP = 0xFFFF", {0xE3}, {{CORE_REG_SP, 0xFFFF}, {CORE_REG_HL, 0x1234}},
         {{0xFFFF, 0x78}, {0x0000, 0x56}}, 1, {{CORE_REG_HL, 0x5678}, {CORE_REG_SP, 0xFFFF}},
         {{0xFFFF, 0x34}, {0x0000, 0x12}}},
        {"EX (SP),IX leaves HL", {0xDD, 0xE3}, {{CORE_REG_SP, 0x4000}, {CORE_REG_IX, 0x1234}, {CORE_REG_HL, 0x9999}},
         {{0x4000, 0x78}, {0x4001, 0x56}}, 1, {{CORE_REG_IX, 0x5678}, {CORE_REG_HL, 0x9999}, {CORE_REG_SP, 0x4000}},
         {{0x4000, 0x34}, {0x4001, 0x12}}},
        {"EX (SP),IY", {0xFD, 0xE3}, {{CORE_REG_SP, 0x4000}, {CORE_REG_IY, 0x1234}}, {{0x4000, 0x78}, {0x4001, 0x56}}, 1,
         {{CORE_REG_IY, 0x5678}}, {{0x4000, 0x34}, {0x4001, 0x12}}},
    });
}

// ---- Access order as handlers see it ------------------------------------------------------------

struct Access {
    char kind;  // 'r' or 'w'
    std::uint32_t address;
    std::uint32_t value;
    // Tells apart a core that updates SP before each byte from one that updates it once at the
    // end; the final SP would be the same in both.
    std::uint32_t sp;     // SP during the call
    // Sampled inside the handler, so it exposes half-finished loads. During the second read of POP
    // BC it must already be 0x0034, with C loaded and B not yet.
    std::uint32_t watch;  // the register under test during the call
};

// Shared by the two handlers, which are registered by address and receive nothing but the access
// itself, so the log and the choice of register have to live outside them.
std::vector<Access> accesses;
// Selects what the handlers sample, so it has to be set before the instruction runs. The last test
// leaves it as it finds it, since it doesn't compare the sampled value.
std::uint32_t watched_register = CORE_REG_BC;

// Queries the registers from within the core's own memory access, so the core must have its
// current SP and register halves visible before it calls out. An update held back until the end of
// the instruction would be logged as the old value.
std::uint32_t logging_read(std::uint32_t a) {
    accesses.push_back({'r', a, test_memory[a], test_reg(CORE_REG_SP), test_reg(watched_register)});
    return test_memory[a];
}

// Logs the value at full width before narrowing it to a byte, so stray bits above the low eight
// would fail the comparison instead of being cut off unnoticed.
void logging_write(std::uint32_t a, std::uint32_t v) {
    accesses.push_back({'w', a, v, test_reg(CORE_REG_SP), test_reg(watched_register)});
    test_memory[a] = static_cast<std::uint8_t>(v);
}

// RAM everywhere, with the logging handlers over one page for reads and writes.
void map_logging_page(std::uint32_t page_start) {
    core_begin_memory_map();
    // Opcode and operand fetches get their bytes straight from test_memory over the whole address
    // space, including the logged page. Code can therefore run from that page without adding
    // entries to the log.
    core_map_fetch_pages(0x0000, 0xFFFF, test_memory);
    core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
    core_add_write_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
    // The page is now covered both by plain memory and by a handler, and the tests depend on the
    // handler winning there. The end address is inclusive: a start of 0x9000 covers 0x9000 to
    // 0x90FF.
    core_add_read_range(page_start, page_start + 0xFF, CORE_RANGE_HANDLER,
                        reinterpret_cast<std::uintptr_t>(&logging_read));
    core_add_write_range(page_start, page_start + 0xFF, CORE_RANGE_HANDLER,
                         reinterpret_cast<std::uintptr_t>(&logging_write));
    core_end_memory_map();
    // Starts each run with an empty log. Callers compare its size exactly, so an entry left from
    // an earlier case would fail the next one.
    accesses.clear();
}

struct OrderCase {
    const char* why;
    std::vector<std::uint8_t> code;
    std::vector<Reg> regs;
    std::vector<Byte> mem;
    std::uint32_t watch;
    // The complete list in order, not a sample: an extra, missing or swapped access fails the
    // case.
    std::vector<Access> want;
};

// Data sits at 0x9000 and up so that its accesses are logged. PUSH lowers SP before each write, so
// SP equals the address written; POP raises it between the reads. EX (SP),IX keeps SP at 0x9000
// throughout and updates one half at a time: IX is 0x1234 for the first two accesses and 0x1278
// for the last two, so the new IXH, 0x56, arrives only after the final write.
TEST(LoadAccessOrder, StackAndWordAccessesAsHandlersSeeThem) {
    const std::vector<OrderCase> cases = {
        {"PUSH: high byte first, SP on the byte written", {0xC5}, {{CORE_REG_BC, 0x1234}, {CORE_REG_SP, 0x9002}}, {},
         CORE_REG_BC, {{'w', 0x9001, 0x12, 0x9001, 0x1234}, {'w', 0x9000, 0x34, 0x9000, 0x1234}}},
        {"PUSH AF: A first, then the materialised F", {0xF5}, {{CORE_REG_AF, 0x5628}, {CORE_REG_SP, 0x9002}}, {},
         CORE_REG_AF, {{'w', 0x9001, 0x56, 0x9001, 0x5628}, {'w', 0x9000, 0x28, 0x9000, 0x5628}}},
        {"POP: low byte first and already in C for the second read", {0xC1}, {{CORE_REG_SP, 0x9000}},
         {{0x9000, 0x34}, {0x9001, 0x12}}, CORE_REG_BC,
         {{'r', 0x9000, 0x34, 0x9000, 0x0000}, {'r', 0x9001, 0x12, 0x9001, 0x0034}}},
        {"POP AF: F first", {0xF1}, {{CORE_REG_SP, 0x9000}, {CORE_REG_AF, 0x0000}}, {{0x9000, 0xC5}, {0x9001, 0x3A}},
         CORE_REG_AF, {{'r', 0x9000, 0xC5, 0x9000, 0x0000}, {'r', 0x9001, 0x3A, 0x9001, 0x00C5}}},
        {"POP IX: IXL in place for the second read", {0xDD, 0xE1}, {{CORE_REG_SP, 0x9000}, {CORE_REG_IX, 0x0000}},
         {{0x9000, 0x34}, {0x9001, 0x12}}, CORE_REG_IX,
         {{'r', 0x9000, 0x34, 0x9000, 0x0000}, {'r', 0x9001, 0x12, 0x9001, 0x0034}}},
        {"EX (SP),IX: read, write, read, write; IXL exchanged before SP + 1 is read", {0xDD, 0xE3},
         {{CORE_REG_SP, 0x9000}, {CORE_REG_IX, 0x1234}}, {{0x9000, 0x78}, {0x9001, 0x56}}, CORE_REG_IX,
         {{'r', 0x9000, 0x78, 0x9000, 0x1234},
          {'w', 0x9000, 0x34, 0x9000, 0x1234},
          {'r', 0x9001, 0x56, 0x9000, 0x1278},
          {'w', 0x9001, 0x12, 0x9000, 0x1278}}},
        {"EX (SP),HL: read, write, read, write, low byte first", {0xE3}, {{CORE_REG_SP, 0x9000}, {CORE_REG_HL, 0x1234}},
         {{0x9000, 0x78}, {0x9001, 0x56}}, CORE_REG_SP,
         {{'r', 0x9000, 0x78, 0x9000, 0x9000},
          {'w', 0x9000, 0x34, 0x9000, 0x9000},
          {'r', 0x9001, 0x56, 0x9000, 0x9000},
          {'w', 0x9001, 0x12, 0x9000, 0x9000}}},
        {"ED LD BC,(nn): C in place for the second read", {0xED, 0x4B, 0x10, 0x90}, {}, {{0x9010, 0xCD}, {0x9011, 0xAB}},
         CORE_REG_BC, {{'r', 0x9010, 0xCD, 0, 0x0000}, {'r', 0x9011, 0xAB, 0, 0x00CD}}},
        {"LD IY,(nn): IYL in place for the second read", {0xFD, 0x2A, 0x10, 0x90}, {{CORE_REG_IY, 0}},
         {{0x9010, 0xCD}, {0x9011, 0xAB}}, CORE_REG_IY, {{'r', 0x9010, 0xCD, 0, 0x0000}, {'r', 0x9011, 0xAB, 0, 0x00CD}}},
        {"LD (nn),HL: low byte first", {0x22, 0x10, 0x90}, {{CORE_REG_HL, 0xABCD}}, {}, CORE_REG_SP,
         {{'w', 0x9010, 0xCD, 0, 0}, {'w', 0x9011, 0xAB, 0, 0}}},
    };
    for (const OrderCase& c : cases) {
        start(c.code);
        for (const Reg& r : c.regs) test_set(r.index, r.value);
        for (const Byte& b : c.mem) test_memory[b.address] = b.value;
        watched_register = c.watch;
        // Comes after the registers and memory are set, so the case relies on remapping to leave
        // them as they are.
        map_logging_page(0x9000);
        core_run(0);
        // Must be an ASSERT, because the loop below indexes the log by the length of the expected
        // list and would run past the end of a shorter log.
        ASSERT_EQ(accesses.size(), c.want.size()) << c.why;
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            const Access &got = accesses[i], &want = c.want[i];
            EXPECT_EQ(got.kind, want.kind) << c.why << " access " << i;
            EXPECT_EQ(got.address, want.address) << c.why << " access " << i;
            EXPECT_EQ(got.value, want.value) << c.why << " access " << i;
            EXPECT_EQ(got.sp, want.sp) << c.why << " access " << i;
            EXPECT_EQ(got.watch, want.watch) << c.why << " access " << i;
        }
    }
}

// Operands, displacements and opcodes must come from the fetch path even when the code lies on a
// page with a read handler. Ten instructions run there without an entry, and the eleventh makes
// the single logged read. LD (HL),n writes wherever the word at 0x4000 points, so that word must
// not point into the logged page, or a write would join the log.
TEST(LoadAccessOrder, OperandsAndDisplacementsNeverGoThroughTheReadPath) {
    // Code on the handler's page; data elsewhere. Only the last instruction reads the page on
    // purpose, which shows the handler is in place.
    const std::vector<std::uint8_t> code = {
        0x3E, 0x90,              // LD A,n
        0x01, 0x90, 0x90,        // LD BC,nn
        0xDD, 0x21, 0x00, 0x40,  // LD IX,nn
        0xDD, 0x36, 0x05, 0x90,  // LD (IX+d),n
        0xDD, 0x7E, 0x05,        // LD A,(IX+d)
        0xDD, 0x26, 0x90,        // LD IXH,n
        0x3A, 0x00, 0x40,        // LD A,(nn)
        0xED, 0x4B, 0x00, 0x40,  // LD BC,(nn)
        0x2A, 0x00, 0x40,        // LD HL,(nn)
        0x36, 0x11,              // LD (HL),n
        0x3A, 0x00, 0x90,        // LD A,(0x9000): the one read of the page
    };
    test_machine_ram();
    // Placed by hand instead of through start, which would put the code at 0x8000, outside the
    // page that has the handlers.
    for (std::size_t i = 0; i < code.size(); ++i) test_memory[0x9000 + i] = code[i];
    test_set(CORE_REG_PC, 0x9000);
    map_logging_page(0x9000);
    // The count has to match the number of instructions in the array. A prefixed form here is one
    // step, so the 34 bytes take 11 steps and leave PC at 0x9022.
    for (int i = 0; i < 11; ++i) core_run(0);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x9000 + code.size());
    ASSERT_EQ(accesses.size(), 1u);
    EXPECT_EQ(accesses[0].kind, 'r');
    EXPECT_EQ(accesses[0].address, 0x9000u);
    // The last load reads 0x9000 as data, and the byte there is the program's own first opcode,
    // 0x3E. Finding it in A shows that the value returned by the handler reached the register.
    EXPECT_EQ(test_reg(CORE_REG_AF) >> 8, 0x3Eu);
}

}  // namespace
