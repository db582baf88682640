// Port I/O and the block transfer, search and I/O instructions: port numbers, costs, flags,
// the repeat loop (R counting, stops at the end of the budget, resumption, the EI window) and
// the callback protocol during passes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "machine.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// The code sits far below both data areas, so the short copies and fills here, upward or downward,
// don't reach the instruction. A case that is meant to write over its own opcode bytes places the
// code elsewhere or maps the fetches separately.
constexpr std::uint32_t code_at = 0x4000;
constexpr std::uint32_t src_at = 0x8000;  // HL unless a case says otherwise
constexpr std::uint32_t dst_at = 0x9000;  // DE unless a case says otherwise
// Masks within F, which is the low byte of the AF pair as test_reg returns it.
constexpr std::uint32_t flag_z = 0x40, flag_pv = 0x04;

// What the port hooks saw, and what the input hook answers.
std::vector<std::uint32_t> in_ports;
// Each entry is the port first and the value second, in call order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> out_calls;
// One answer serves every read until it is changed. fresh() puts it back to 0xFF, so a test must
// assign it after calling fresh(), not before.
std::uint32_t in_value;

std::uint32_t record_in(std::uint32_t port) {
    in_ports.push_back(port);
    return in_value;
}

void record_out(std::uint32_t port, std::uint32_t value) { out_calls.emplace_back(port, value); }

// Fresh RAM machine with recording hooks, the code at code_at and PC on it.
void fresh(const bytes& code) {
    // The RAM machine comes first and everything else is laid over it. Tests in turn make their
    // own settings after fresh(), because it replaces the hooks, the recorded calls, PC, HL and
    // DE.
    test_machine_ram();
    core_set_port_in_hook(record_in);
    core_set_port_out_hook(record_out);
    in_ports.clear();
    out_calls.clear();
    in_value = 0xFF;
    for (std::size_t i = 0; i < code.size(); ++i) test_memory[code_at + i] = code[i];
    // AF and BC get no default here. A test whose result depends on them sets both itself.
    test_set(CORE_REG_PC, code_at);
    test_set(CORE_REG_HL, src_at);
    test_set(CORE_REG_DE, dst_at);
}

// R is the low byte of the IR pair. Only its low seven bits count up, so bit 7 is masked away and
// expected values are taken modulo 128.
std::uint32_t r_of(std::uint32_t ir) { return ir & 0x7F; }

// Comparing these strings is the same as comparing the numbers, since each value has exactly one
// spelling, but a failure then prints both sides in hex. Values are padded to at least four
// digits.
std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

}  // namespace

TEST(Block, PortNumberOfEachForm) {
    // The register forms put a full 16-bit number on the bus, while the block forms are expected
    // to use C alone. BC = 0xFEFE makes the difference visible: IN B,(C) must ask for 0xFEFE and
    // INI for 0x00FE. The repeating forms get B = 1, so a single pass completes them and exactly
    // one port call is recorded.
    struct Case {
        const char* name;
        bytes code;
        std::uint32_t af, bc;
        bool out;
        std::uint32_t port, value;  // value: the byte written (output forms)
    };
    // Memory at HL holds 0x5C for the output forms.
    const std::vector<Case> cases = {
        {"IN A,(n): A before the instruction is the high byte", {0xDB, 0xFE}, 0x7F00, 0x1234, false, 0x7FFE, 0},
        {"OUT (n),A", {0xD3, 0x34}, 0x1200, 0xFFFF, true, 0x1234, 0x12},
        {"IN B,(C): the whole of BC", {0xED, 0x40}, 0, 0xFEFE, false, 0xFEFE, 0},
        {"IN A,(C)", {0xED, 0x78}, 0, 0xA1B2, false, 0xA1B2, 0},
        {"IN (C)", {0xED, 0x70}, 0, 0x1234, false, 0x1234, 0},
        {"OUT (C),B", {0xED, 0x41}, 0, 0x1234, true, 0x1234, 0x12},
        {"OUT (C),C", {0xED, 0x49}, 0, 0x1234, true, 0x1234, 0x34},
        {"OUT (C),A", {0xED, 0x79}, 0x9900, 0x1234, true, 0x1234, 0x99},
        {"OUT (C),0 writes 0", {0xED, 0x71}, 0xFF00, 0x12FF, true, 0x12FF, 0x00},
        {"INI: C alone, high byte 0", {0xED, 0xA2}, 0, 0xFEFE, false, 0x00FE, 0},
        {"IND", {0xED, 0xAA}, 0, 0xFEFE, false, 0x00FE, 0},
        {"INIR", {0xED, 0xB2}, 0, 0x01FE, false, 0x00FE, 0},
        {"INDR", {0xED, 0xBA}, 0, 0x01FE, false, 0x00FE, 0},
        {"OUTI", {0xED, 0xA3}, 0, 0xFEFE, true, 0x00FE, 0x5C},
        {"OUTD", {0xED, 0xAB}, 0, 0xFEFE, true, 0x00FE, 0x5C},
        {"OTIR", {0xED, 0xB3}, 0, 0x01FE, true, 0x00FE, 0x5C},
        {"OTDR", {0xED, 0xBB}, 0, 0x01FE, true, 0x00FE, 0x5C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(c.code);
        test_memory[src_at] = 0x5C;
        test_set(CORE_REG_AF, c.af);
        test_set(CORE_REG_BC, c.bc);
        // With a budget of 0 the core still executes one instruction, or one pass of a repeating
        // one, which is all that a case needs.
        core_run(0);
        if (c.out) {
            // The list for the other direction must stay empty, so an instruction that called both
            // hooks would fail here.
            EXPECT_TRUE(in_ports.empty());
            // This is an ASSERT because the next lines index the first entry, which must not
            // happen on an empty list.
            ASSERT_EQ(out_calls.size(), 1u);
            EXPECT_EQ(hex(out_calls[0].first), hex(c.port));
            EXPECT_EQ(out_calls[0].second, c.value);
        } else {
            EXPECT_TRUE(out_calls.empty());
            ASSERT_EQ(in_ports.size(), 1u);
            EXPECT_EQ(hex(in_ports[0]), hex(c.port));
        }
    }
}

TEST(Block, InputGoesToItsRegister) {
    struct Case {
        std::uint8_t op;
        std::uint32_t reg;
        int shift;  // 8: high byte of the pair, 0: low byte
    };
    // The middle three bits of the opcode choose the register. Opcode 0x70 has no register to
    // fill, so it is left out here and gets a test of its own below.
    const std::vector<Case> cases = {
        {0x40, CORE_REG_BC, 8}, {0x48, CORE_REG_BC, 0}, {0x50, CORE_REG_DE, 8}, {0x58, CORE_REG_DE, 0},
        {0x60, CORE_REG_HL, 8}, {0x68, CORE_REG_HL, 0}, {0x78, CORE_REG_AF, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.op));
        fresh({0xED, c.op});
        // None of the starting bytes is 0xA5, so the register holds that value afterwards only if
        // the input was stored there.
        test_set(CORE_REG_BC, 0x1122);
        test_set(CORE_REG_DE, 0x3344);
        test_set(CORE_REG_HL, 0x5566);
        test_set(CORE_REG_AF, 0x7700);
        in_value = 0xA5;
        core_run(0);
        EXPECT_EQ((test_reg(c.reg) >> c.shift) & 0xFF, 0xA5u);
        // The other half of the pair is untouched.
        std::uint32_t before = c.reg == CORE_REG_BC ? 0x1122 : c.reg == CORE_REG_DE ? 0x3344 : 0x5566;
        // The shift of the untouched half: 8 gives 0 and 0 gives 8. For IN C,(C) the shift is 0,
        // so the check looks at bits 8 to 15 and expects B to be 0x11 still.
        int other = 8 - c.shift;
        // AF is skipped because its other half is F, which the input instruction changes on
        // purpose. The value picked for it in the line above is therefore not used.
        if (c.reg != CORE_REG_AF) {
            EXPECT_EQ((test_reg(c.reg) >> other) & 0xFF, (before >> other) & 0xFF);
        }
    }
}

TEST(Block, InCSetsOnlyTheFlags) {
    fresh({0xED, 0x70});
    // Carry is set beforehand so that its survival can be seen. The input 0 gives Z (0x40) and
    // even parity (0x04), and with the kept carry (0x01) F becomes 0x45, while A stays 0x12.
    test_set(CORE_REG_AF, 0x1201);
    test_set(CORE_REG_BC, 0x3456);
    test_set(CORE_REG_DE, 0x789A);
    test_set(CORE_REG_HL, 0xBCDE);
    in_value = 0x00;
    EXPECT_EQ(core_run(0), 12);
    EXPECT_EQ(hex(test_reg(CORE_REG_AF)), hex(0x1245));  // Z, P/V, C kept
    EXPECT_EQ(test_reg(CORE_REG_BC), 0x3456u);
    EXPECT_EQ(test_reg(CORE_REG_DE), 0x789Au);
    EXPECT_EQ(test_reg(CORE_REG_HL), 0xBCDEu);
}

TEST(Block, CostOfEveryForm) {
    struct Case {
        const char* name;
        bytes code;
        std::uint32_t bc;
        std::int32_t budget;  // 0 runs exactly one instruction; repeats get exactly their cost
        std::int32_t cost;
    };
    // Every pass that repeats costs 21 T-states and the last one 16, so three passes cost 21 + 21
    // + 16 = 58.
    auto rep = [](int passes) { return 21 * (passes - 1) + 16; };
    std::vector<Case> cases = {
        {"IN A,(n)", {0xDB, 0x00}, 0x0101, 0, 11},
        {"OUT (n),A", {0xD3, 0x00}, 0x0101, 0, 11},
    };
    // Steps of 8 walk through the register field, including the forms without a register, 0x70
    // here and 0x71 in the next loop. The 8-bit counter reaches 0x80 or 0x81 and leaves the loop
    // without wrapping.
    for (std::uint8_t op = 0x40; op <= 0x78; op += 8) cases.push_back({"IN r,(C)", {0xED, op}, 0x0101, 0, 12});
    for (std::uint8_t op = 0x41; op <= 0x79; op += 8) cases.push_back({"OUT (C),r", {0xED, op}, 0x0101, 0, 12});
    for (std::uint8_t op : {0xA0, 0xA1, 0xA2, 0xA3, 0xA8, 0xA9, 0xAA, 0xAB})
        cases.push_back({"single block form", {0xED, op}, 0x0303, 0, 16});
    for (std::uint8_t op : {0xB0, 0xB1, 0xB2, 0xB3, 0xB8, 0xB9, 0xBA, 0xBB}) {
        // The pass count is BC for transfer and search, B for block I/O (z field 2 and 3).
        auto count = [op](std::uint32_t passes) { return (op & 0x02) ? (passes << 8) | 0x01 : passes; };
        cases.push_back({"repeat, one pass", {0xED, op}, count(1), 0, 16});
        // For three passes the count is 0x0003 for the transfer and search forms and 0x0301 for
        // block I/O, where the C part of 1 takes no part in the counting. The budget equals the
        // cost, so a pass too many or too few changes the returned total or the final PC.
        cases.push_back({"repeat, three passes", {0xED, op}, count(3), rep(3), rep(3)});
    }
    for (const Case& c : cases) {
        // Several cases share a name, so the second code byte is added to tell them apart in a
        // failure report.
        SCOPED_TRACE(std::string(c.name) + " " + hex(c.code[1]));
        fresh(c.code);
        test_set(CORE_REG_AF, 0x5500);  // no byte in memory or from the port equals A: CPIR runs on
        test_set(CORE_REG_BC, c.bc);
        // The return value is the number of T-states really spent, which may exceed the budget:
        // with a budget of 0 it is the whole cost of the instruction.
        EXPECT_EQ(core_run(c.budget), c.cost);
        // Every form in the table is two bytes long, so one offset fits them all.
        EXPECT_EQ(test_reg(CORE_REG_PC), code_at + 2);  // finished, and nothing ran after it
    }
}

TEST(Block, FlagsAfterThePass) {
    // AF holds A in its high byte and F in its low byte, so each expected value checks the
    // accumulator along with the flags.
    struct Case {
        const char* name;
        std::uint8_t op;
        std::uint32_t af, bc;
        std::uint8_t byte;  // at HL, and what the port answers
        std::uint32_t af_after;
    };
    // For LDI and CPI, flag bit 5 comes from bit 1 of an intermediate n and flag bit 3 from bit 3.
    // For transfers n is A + byte; for searches it is A - byte, less 1 on a half borrow: 0x10 -
    // 0x02 = 0x0E with H gives n = 0x0D. For block I/O, S, Z, bits 5 and 3 and parity come from
    // the decremented B, N from bit 7 of the byte, and H and C from the carry of k. There k is the
    // byte plus the low 8 bits of C + 1, or of C - 1 for IND and INDR.
    const std::vector<Case> cases = {
        {"IN A,(n) changes no flag", 0xDB, 0x7FAB, 0x0000, 0x00, 0x00AB},
        {"IN A,(C) of 0: Z, P/V, C kept", 0x78, 0x0001, 0x0000, 0x00, 0x0045},
        {"IN B,(C) of 0x80: S, odd parity", 0x40, 0x00FE, 0x0000, 0x80, 0x0080},
        {"IN (C): bits 5, 3 from the byte", 0x70, 0x12D6, 0x0000, 0x28, 0x122C},
        {"OUT (C),A changes no flag", 0x79, 0x12D7, 0x0000, 0x00, 0x12D7},
        {"LDI: 0x0A has bits 1 and 3: 5 and 3 set; H N P/V cleared, S Z C kept", 0xA0, 0x00FF, 0x0001, 0x0A,
         0x00E9},
        {"LDI: bit 5 of A+byte does not show, P/V = BC not 0", 0xA0, 0x0000, 0x0002, 0x20, 0x0004},
        {"LDD: A+byte = 0x02 gives bit 5", 0xA8, 0x0100, 0x0005, 0x01, 0x0124},
        {"LDI: A+byte wraps to 0x08", 0xA0, 0xFF00, 0x0005, 0x09, 0xFF0C},
        {"LDIR ending: P/V = 0", 0xB0, 0x0000, 0x0001, 0x0A, 0x0028},
        {"CPI 0x10-0x02: H, n = 0x0D gives bit 3 only", 0xA1, 0x1001, 0x0002, 0x02, 0x101F},
        {"CPI without borrow: n = 0x0A gives 5 and 3", 0xA1, 0x1A00, 0x0002, 0x10, 0x1A2E},
        {"CPI match with BC running out", 0xA1, 0x1000, 0x0001, 0x10, 0x1042},
        {"CPD 0x00-0x01: S, H, n = 0xFE", 0xA9, 0x0000, 0x0002, 0x01, 0x00BE},
        {"CPDR ending on BC = 0 without a match", 0xB9, 0x1000, 0x0001, 0x02, 0x101A},
        {"INI C = 0xFF: k = byte, no carry; C cleared, N from byte", 0xA2, 0x00FF, 0x02FF, 0xFF, 0x0002},
        {"INI: flag source = B (0x28), even parity", 0xA2, 0x0000, 0x29FF, 0x01, 0x002C},
        {"IND C = 0: k = 1 + 0xFF carries", 0xAA, 0x0000, 0x8100, 0x01, 0x0091},
        {"INI C = 0: k = 1 + 1, no carry", 0xA2, 0x0000, 0x8100, 0x01, 0x0080},
        {"OUTI reaching B = 0: Z, P/V, k = 0x80 + 0x80", 0xA3, 0x0000, 0x017F, 0x80, 0x0057},
        {"OUTD uses C + 1: 0xFF + 2 carries", 0xAB, 0x0000, 0x0301, 0xFF, 0x0013},
        {"INIR B = 1: end flags Z P/V, H C from k, N", 0xB2, 0x0000, 0x017F, 0x80, 0x0057},
        {"INDR B = 1 follows IND: C = 0 carries", 0xBA, 0x00FF, 0x0100, 0x01, 0x0055},
        {"OTIR B = 1, C = 0xFF: k = 1", 0xB3, 0x00FF, 0x01FF, 0x01, 0x0044},
        {"OTDR B = 1 uses C + 1", 0xBB, 0x0000, 0x0180, 0x80, 0x0057},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // IN A,(n) has no ED prefix: 0xDB is the opcode itself and the zero is the port operand.
        if (c.op == 0xDB) fresh({0xDB, 0x00});
        else fresh({0xED, c.op});
        // The byte is put in both places, so the loop needn't know whether a case reads memory or
        // the port.
        test_memory[src_at] = c.byte;
        in_value = c.byte;
        test_set(CORE_REG_AF, c.af);
        test_set(CORE_REG_BC, c.bc);
        // The repeating cases have BC = 1, or B = 1 for block I/O, so this single pass is their
        // last and the flags are those of a finished instruction.
        core_run(0);
        EXPECT_EQ(hex(test_reg(CORE_REG_AF)), hex(c.af_after));
    }
}

TEST(Block, PointersCountersAndData) {
    // Block I/O counts in B alone: 0x0505 becomes 0x0405, and B = 0 wraps to 0xFF without touching
    // C. Transfers and searches count the whole pair, so there 0x0000 becomes 0xFFFF.
    struct Case {
        const char* name;
        std::uint8_t op;
        std::uint32_t bc, hl, de;
        std::uint32_t bc_after, hl_after, de_after;
        std::uint32_t written_at;  // where the byte 0xC3 must land, or none
    };
    // One past the highest 16-bit address, so it can't be mistaken for a real destination.
    constexpr std::uint32_t none = 0x10000;
    const std::vector<Case> cases = {
        {"LDI", 0xA0, 0x0005, 0x8000, 0x9000, 0x0004, 0x8001, 0x9001, 0x9000},
        {"LDD", 0xA8, 0x0005, 0x8000, 0x9000, 0x0004, 0x7FFF, 0x8FFF, 0x9000},
        {"LDI wraps HL, DE and BC", 0xA0, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0xFFFF},
        {"LDD wraps to 0xFFFF", 0xA8, 0x0001, 0x8000, 0x0000, 0x0000, 0x7FFF, 0xFFFF, 0x0000},
        {"CPI leaves DE", 0xA1, 0x0005, 0x8000, 0x9000, 0x0004, 0x8001, 0x9000, none},
        {"CPD", 0xA9, 0x0005, 0x8000, 0x9000, 0x0004, 0x7FFF, 0x9000, none},
        {"INI: B only", 0xA2, 0x0505, 0x8000, 0x9000, 0x0405, 0x8001, 0x9000, 0x8000},
        {"IND", 0xAA, 0x0505, 0x8000, 0x9000, 0x0405, 0x7FFF, 0x9000, 0x8000},
        {"INI with B = 0 wraps B alone", 0xA2, 0x0000, 0x8000, 0x9000, 0xFF00, 0x8001, 0x9000, 0x8000},
        {"OUTI", 0xA3, 0x0505, 0x8000, 0x9000, 0x0405, 0x8001, 0x9000, none},
        {"OUTD", 0xAB, 0x0505, 0x8000, 0x9000, 0x0405, 0x7FFF, 0x9000, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh({0xED, c.op});
        test_memory[c.hl] = 0xC3;
        in_value = 0xC3;
        // A is 0x44, unlike the 0xC3 in memory, so a byte loaded into A by mistake would show in
        // the check below.
        test_set(CORE_REG_AF, 0x4400);
        test_set(CORE_REG_BC, c.bc);
        test_set(CORE_REG_HL, c.hl);
        test_set(CORE_REG_DE, c.de);
        // This must follow the general store above. If 0xC3 were left at HL, an INI or IND that
        // wrote nothing would still pass the memory check.
        if (c.op == 0xA2 || c.op == 0xAA) test_memory[c.hl] = 0x00;  // the input must put it there
        EXPECT_EQ(core_run(0), 16);
        EXPECT_EQ(hex(test_reg(CORE_REG_BC)), hex(c.bc_after));
        EXPECT_EQ(hex(test_reg(CORE_REG_HL)), hex(c.hl_after));
        EXPECT_EQ(hex(test_reg(CORE_REG_DE)), hex(c.de_after));
        EXPECT_EQ(test_reg(CORE_REG_AF) >> 8, 0x44u);  // A is never changed
        if (c.written_at != none) {
            EXPECT_EQ(test_memory[c.written_at], 0xC3);
        }
        // OUTI and OUTD leave memory alone, so their data is checked at the port instead: the byte
        // sent must be the one that HL pointed at before the pass.
        if (c.op == 0xA3 || c.op == 0xAB) {
            ASSERT_EQ(out_calls.size(), 1u);
            EXPECT_EQ(out_calls[0].second, 0xC3u);
        }
    }
}

TEST(Block, LdirWithBcOneMakesOnePass) {
    fresh({0xED, 0xB0});
    test_memory[src_at] = 0x11;
    // A second source byte that must not be copied. If the count of 1 were handled as more than
    // one pass, 0x22 would turn up at the second destination address.
    test_memory[src_at + 1] = 0x22;
    test_set(CORE_REG_BC, 1);
    EXPECT_EQ(core_run(0), 16);
    EXPECT_EQ(test_memory[dst_at], 0x11);
    EXPECT_EQ(test_memory[dst_at + 1], 0x00);
    EXPECT_EQ(test_reg(CORE_REG_BC), 0u);
    EXPECT_EQ(test_reg(CORE_REG_PC), code_at + 2);
    // P/V tells whether BC is still above zero after the pass. Here the count has run out, so it
    // must be clear.
    EXPECT_EQ(test_reg(CORE_REG_AF) & flag_pv, 0u);
}

TEST(Block, OverlappingCopyFillsTheBlock) {
    // Each pass reads before it writes, so a source one behind the destination repeats its
    // first byte over the whole block.
    struct Case {
        const char* name;
        std::uint8_t op;
        std::uint32_t hl, de;
    };
    // Sixteen passes cover the rest of the 17-byte block. LDIR writes 0x8001 up to 0x8010, and
    // LDDR writes 0x800F down to 0x8000. A copy that read several bytes ahead before writing would
    // carry the old contents along instead of the first byte.
    const std::vector<Case> cases = {
        {"LDIR upward", 0xB0, 0x8000, 0x8001},
        {"LDDR downward", 0xB8, 0x8010, 0x800F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh({0xED, c.op});
        // Every byte starts as the low half of its own address, 0x00 to 0x10, so none is 0xAA by
        // chance and a byte that was skipped or copied too early can be recognised.
        for (std::uint32_t a = 0x8000; a <= 0x8010; ++a) test_memory[a] = static_cast<std::uint8_t>(a);
        test_memory[c.hl] = 0xAA;
        test_set(CORE_REG_HL, c.hl);
        test_set(CORE_REG_DE, c.de);
        test_set(CORE_REG_BC, 0x10);
        EXPECT_EQ(core_run(21 * 15 + 16), 21 * 15 + 16);
        for (std::uint32_t a = 0x8000; a <= 0x8010; ++a) EXPECT_EQ(test_memory[a], 0xAA) << hex(a);
        // The bytes just outside the block show that neither direction wrote one address too far.
        EXPECT_EQ(test_memory[0x7FFF], 0x00);
        EXPECT_EQ(test_memory[0x8011], 0x00);
    }
}

TEST(Block, LdirReadsAcrossTheTopOfMemory) {
    fresh({0xED, 0xB0});
    test_memory[0xFFFF] = 0x11;
    test_memory[0x0000] = 0x22;
    // The first pass reads 0xFFFF and the second must read 0x0000, leaving HL at 1. A block read
    // that went on past the end of the 64K memory instead of wrapping would not find 0x22.
    test_set(CORE_REG_HL, 0xFFFF);
    test_set(CORE_REG_BC, 2);
    EXPECT_EQ(core_run(21 + 16), 37);
    EXPECT_EQ(test_memory[dst_at], 0x11);
    EXPECT_EQ(test_memory[dst_at + 1], 0x22);
    EXPECT_EQ(test_reg(CORE_REG_HL), 0x0001u);
}

TEST(Block, CountZeroMeansTheLargestCount) {
    // The count is decremented before it is tested, so 0 wraps to 0xFFFF and 65536 passes follow.
    // The last one costs 16, hence 65535 repeats at 21, which is 1376251 T-states.
    const std::int32_t full = 21 * 65535 + 16;
    {
        SCOPED_TRACE("LDIR BC = 0: 65536 passes fill the whole memory");
        fresh({0xED, 0xB0});
        // The code is fetched from a page of its own, so the passes that write over the
        // instruction's bytes in memory leave the instruction as it is.
        static std::uint8_t code_page[256];
        code_page[0] = 0xED;
        code_page[1] = 0xB0;
        // This map replaces the one made by fresh(), while the registers set there stay in use.
        // The fetch entry for the code page comes after the one for the whole address space and
        // takes its place there. Reads and writes still go to test_memory everywhere, so the copy
        // can fill the page that the instruction appears to occupy.
        core_begin_memory_map();
        core_map_fetch_pages(0x0000, 0xFFFF, test_memory);
        core_map_fetch_pages(code_at, code_at + 0xFF, code_page);
        core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
        core_add_write_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
        core_end_memory_map();
        test_memory[src_at] = 0x5A;
        // With the destination one ahead of the source, each pass copies the byte the previous
        // pass wrote, so 0x5A travels round the whole address space. The last pass reads 0x7FFF
        // and writes 0x8000, back where it began.
        test_set(CORE_REG_DE, src_at + 1);
        test_set(CORE_REG_BC, 0);
        EXPECT_EQ(core_run(full), full);
        EXPECT_EQ(test_reg(CORE_REG_BC), 0u);
        // After 65536 steps a 16-bit pointer is back at its starting value, so HL and DE must look
        // unchanged.
        EXPECT_EQ(test_reg(CORE_REG_HL), src_at);
        EXPECT_EQ(test_reg(CORE_REG_DE), src_at + 1);
        EXPECT_EQ(test_reg(CORE_REG_PC), code_at + 2);
        // The differing bytes are counted and compared once, so a broken copy gives one failure
        // and not thousands.
        int others = 0;
        for (std::uint8_t b : test_memory) others += b != 0x5A;
        EXPECT_EQ(others, 0);
    }
    {
        SCOPED_TRACE("CPIR BC = 0 without a match: 65536 comparisons");
        fresh({0xED, 0xB1});
        test_set(CORE_REG_AF, 0x5500);
        test_set(CORE_REG_BC, 0);
        EXPECT_EQ(core_run(full), full);
        EXPECT_EQ(test_reg(CORE_REG_BC), 0u);
        EXPECT_EQ(test_reg(CORE_REG_HL), src_at);
        EXPECT_EQ(test_reg(CORE_REG_AF) & (flag_z | flag_pv), 0u);
        // Two counts come from fetching the instruction and one from each of the 65535 passes that
        // repeat. The sum 65537 is 1 modulo 128.
        EXPECT_EQ(r_of(test_reg(CORE_REG_IR)), (2u + 65535u) & 0x7F);
    }
    {
        SCOPED_TRACE("INIR B = 0: 256 passes");
        fresh({0xED, 0xB2});
        in_value = 0x77;
        // B is 0 and C is 0x10. B wraps to 0xFF on the first pass and reaches 0 on the 256th,
        // while C must come out unchanged, so BC ends as it began.
        test_set(CORE_REG_BC, 0x0010);
        EXPECT_EQ(core_run(21 * 255 + 16), 21 * 255 + 16);
        EXPECT_EQ(in_ports.size(), 256u);
        EXPECT_EQ(test_reg(CORE_REG_BC), 0x0010u);
        EXPECT_EQ(test_reg(CORE_REG_HL), src_at + 256);
        EXPECT_EQ(test_memory[src_at + 255], 0x77);
    }
}

TEST(Block, CpirMatchOnTheFirstPass) {
    fresh({0xED, 0xB1});
    test_memory[src_at] = 0x3C;
    test_set(CORE_REG_AF, 0x3C00);
    // BC is larger than needed, so the match ends the search and not the count. Z and P/V must
    // then both be set: a match was found and BC, now 4, has not run out.
    test_set(CORE_REG_BC, 5);
    EXPECT_EQ(core_run(0), 16);
    std::uint32_t f = test_reg(CORE_REG_AF) & 0xFF;
    EXPECT_EQ(f & flag_z, flag_z);
    EXPECT_EQ(f & flag_pv, flag_pv);
    EXPECT_EQ(test_reg(CORE_REG_BC), 4u);
    EXPECT_EQ(test_reg(CORE_REG_HL), src_at + 1);
    EXPECT_EQ(test_reg(CORE_REG_PC), code_at + 2);
    // R shows that CPIR counts a pass that leaves BC above zero even when the match stops the
    // repeat: 2 for the instruction and 1 for that pass.
    EXPECT_EQ(r_of(test_reg(CORE_REG_IR)), 3u);  // a plain ED instruction leaves 2
}

TEST(Block, RCountingOfTheRepeats) {
    struct Case {
        const char* name;
        std::uint8_t op;
        std::uint32_t bc;
        std::int32_t budget;
        int match;  // offset from HL of the byte equal to A, or -1
        std::uint32_t r;
    };
    // Budgets of 58, 37 and 0 give three passes, two passes, and one pass with a possible cut. A
    // repeat of LDIR, LDDR, OTIR or OTDR adds 1 to the instruction's 2, so three passes make 4.
    // CPIR and CPDR add 1 for each pass that leaves BC above zero, so a match on pass two of five
    // also makes 4. INIR and INDR stay at 2.
    const std::vector<Case> cases = {
        {"LDI: a plain ED instruction", 0xA0, 0x0003, 0, -1, 2},
        {"LDIR one pass", 0xB0, 0x0001, 0, -1, 2},
        {"LDIR three passes: one per repeat", 0xB0, 0x0003, 58, -1, 4},
        {"LDDR three passes", 0xB8, 0x0003, 58, -1, 4},
        {"CPIR three passes, no match: BC not 0 twice", 0xB1, 0x0003, 58, -1, 4},
        {"CPDR three passes", 0xB9, 0x0003, 58, -1, 4},
        {"CPIR match on the second pass counts that pass", 0xB1, 0x0005, 37, 1, 4},
        {"CPIR match as BC runs out: BC is 0, no count", 0xB1, 0x0001, 0, 0, 2},
        {"OTIR three passes", 0xB3, 0x0303, 58, -1, 4},
        {"OTDR three passes", 0xBB, 0x0303, 58, -1, 4},
        {"INIR counts no repeat", 0xB2, 0x0303, 58, -1, 2},
        {"INDR counts no repeat", 0xBA, 0x0303, 58, -1, 2},
        {"LDIR cut after one pass: the cut repeat counts", 0xB0, 0x0003, 0, -1, 3},
        {"OTIR cut after one pass", 0xB3, 0x0303, 0, -1, 3},
        {"INIR cut after one pass", 0xB2, 0x0303, 0, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh({0xED, c.op});
        // With -1 no byte equals A, since the memory searched does not contain 0x3C, and the
        // search runs until the count or the budget ends it.
        if (c.match >= 0) test_memory[src_at + static_cast<std::uint32_t>(c.match)] = 0x3C;
        test_set(CORE_REG_AF, 0x3C00);
        test_set(CORE_REG_BC, c.bc);
        core_run(c.budget);
        EXPECT_EQ(r_of(test_reg(CORE_REG_IR)), c.r);
    }
}

TEST(Block, StopFlagsWhenTheBudgetRunsOut) {
    struct Case {
        const char* name;
        std::uint8_t op;
        std::uint32_t af, bc;
        std::uint8_t byte;
        std::uint32_t af_after, bc_after;
    };
    // A cut repeat sets P/V to 1 for transfers and searches but to 0 for block I/O, whatever the
    // parity of B. INIR with BC = 0x8901 and byte 0xFF: B becomes 0x88, giving S and bit 3 (0x88),
    // k = 0xFF + 2 carries into H and C (0x11), and bit 7 of the byte gives N (0x02), together
    // 0x9B.
    const std::vector<Case> cases = {
        {"LDIR: P/V = 1", 0xB0, 0x0000, 0x0003, 0x0A, 0x002C, 0x0002},
        {"LDDR", 0xB8, 0x00C1, 0x0003, 0x0A, 0x00ED, 0x0002},
        {"CPIR: Z = 0, P/V = 1", 0xB1, 0x1000, 0x0003, 0x02, 0x101E, 0x0002},
        {"CPDR", 0xB9, 0x1001, 0x0003, 0x02, 0x101F, 0x0002},
        {"INIR: P/V = 0 although B = 0x88 has even parity; S, flag source = B", 0xB2, 0x0000, 0x8901, 0xFF, 0x009B,
         0x8801},
        {"INDR: k = 1 + (0 - 1) carries", 0xBA, 0x0000, 0x0200, 0x01, 0x0011, 0x0100},
        {"OTIR", 0xB3, 0x0000, 0x0300, 0x80, 0x0002, 0x0200},
        {"OTDR: flag source = B = 0x28, P/V = 0", 0xBB, 0x0000, 0x2900, 0x80, 0x002A, 0x2800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh({0xED, c.op});
        test_memory[src_at] = c.byte;
        in_value = c.byte;
        test_set(CORE_REG_AF, c.af);
        test_set(CORE_REG_BC, c.bc);
        // Every case has more than one pass to go, so the budget of 0 cuts it after the first.
        // That pass is charged the 21 of a repeat, not the 16 of an ending.
        EXPECT_EQ(core_run(0), 21);
        EXPECT_EQ(test_reg(CORE_REG_PC), code_at);  // back on the ED byte
        EXPECT_EQ(hex(test_reg(CORE_REG_AF)), hex(c.af_after));
        EXPECT_EQ(hex(test_reg(CORE_REG_BC)), hex(c.bc_after));
    }
}

TEST(Block, CutRepeatResumesToTheSameEnd) {
    struct Case {
        const char* name;
        std::uint8_t op;
        std::uint32_t bc;
        int passes;
    };
    const std::vector<Case> cases = {
        {"LDIR", 0xB0, 0x000A, 10},
        {"LDDR", 0xB8, 0x000A, 10},
        {"CPIR, match on pass 7", 0xB1, 0x000A, 7},
        {"CPDR, no match", 0xB9, 0x000A, 10},
        {"INIR", 0xB2, 0x0A33, 10},
        {"INDR", 0xBA, 0x0A33, 10},
        {"OTIR", 0xB3, 0x0A33, 10},
        {"OTDR", 0xBB, 0x0A33, 10},
    };
    // The observable state at the end of a run. The uncut run supplies the reference, and the
    // resumed run must match it in everything except R.
    struct End {
        std::uint32_t af, bc, de, hl, pc, r;
        std::vector<std::uint8_t> memory;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> outs;
    };
    auto setup = [](const Case& c) {
        fresh({0xED, c.op});
        // The 32 distinct bytes lie on both sides of the source address, 0x7FF0 to 0x800F, so ten
        // passes upward or downward stay inside them. They run from 0x40 to 0x5F and do not
        // include A = 0x99, so CPDR finds no match.
        for (std::uint32_t i = 0; i < 0x20; ++i) test_memory[src_at - 0x10 + i] = static_cast<std::uint8_t>(0x40 + i);
        if (c.op == 0xB1) test_memory[src_at + 6] = 0x99;  // CPIR finds A here
        test_set(CORE_REG_AF, 0x9900);
        test_set(CORE_REG_BC, c.bc);
    };
    auto end = [] {
        return End{test_reg(CORE_REG_AF),
                   test_reg(CORE_REG_BC),
                   test_reg(CORE_REG_DE),
                   test_reg(CORE_REG_HL),
                   test_reg(CORE_REG_PC),
                   r_of(test_reg(CORE_REG_IR)),
                   std::vector<std::uint8_t>(test_memory + 0x7F00, test_memory + 0x9100),
                   out_calls};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten passes cost 205 T-states and the seven of CPIR cost 142.
        const std::int32_t cost = 21 * (c.passes - 1) + 16;
        setup(c);
        // The input value is set after setup(), because the fresh() inside it resets it to 0xFF.
        in_value = 0x5E;
        ASSERT_EQ(core_run(cost), cost);
        End whole = end();

        // The whole setup is repeated, so the split run starts from the same registers, memory and
        // empty call list as the uncut one.
        setup(c);
        in_value = 0x5E;
        // 50 T-states: two repeats leave 8, the third repeat's 21 overshoots by 13.
        EXPECT_EQ(core_run(50), 63);
        EXPECT_EQ(test_reg(CORE_REG_PC), code_at);
        // Three passes were done and paid for with 63 T-states. For ten passes the other seven
        // cost 21 * 6 + 16 = 142, which is just what remains of 205. Neither the cut nor the
        // restart may add to the total.
        EXPECT_EQ(core_run(cost - 63), cost - 63);
        End split = end();
        EXPECT_EQ(hex(split.af), hex(whole.af));
        EXPECT_EQ(hex(split.bc), hex(whole.bc));
        EXPECT_EQ(hex(split.de), hex(whole.de));
        EXPECT_EQ(hex(split.hl), hex(whole.hl));
        EXPECT_EQ(split.pc, code_at + 2);
        EXPECT_EQ(split.pc, whole.pc);
        EXPECT_EQ(split.memory, whole.memory);
        // The port calls of both halves collect in the same list, so a write lost or sent twice at
        // the cut would show here.
        EXPECT_EQ(split.outs, whole.outs);
        // The second run fetched ED and its second byte again.
        EXPECT_EQ(split.r, whole.r + 2);
    }
}

TEST(Block, RepeatInTheEiWindowStopsAfterOnePass) {
    // EI; LDIR: the window's count of 1 is used up by the first repeat, the pass's cost goes
    // with the window, EI's 4 end a run with budget 0.
    fresh({0xFB, 0xED, 0xB0});
    test_memory[src_at] = 0x11;
    test_memory[src_at + 1] = 0x22;
    test_set(CORE_REG_BC, 3);
    EXPECT_EQ(core_run(0), 4);
    // The repeat has put PC back on the ED byte, which is one past the EI, so the next run resumes
    // LDIR without executing EI again.
    EXPECT_EQ(test_reg(CORE_REG_PC), code_at + 1);
    EXPECT_EQ(test_reg(CORE_REG_BC), 2u);
    EXPECT_EQ(test_memory[dst_at], 0x11);
    EXPECT_EQ(test_memory[dst_at + 1], 0x00);
    // With T-states to spare the run goes on with the same instruction after the window.
    fresh({0xFB, 0xED, 0xB0});
    test_set(CORE_REG_BC, 3);
    // Of the three passes, the one inside the window is not charged. The total is 4 for EI plus 21
    // and 16 for the two passes after it, where three charged passes would have made it 62.
    EXPECT_EQ(core_run(4 + 21 + 16), 4 + 21 + 16);
    EXPECT_EQ(test_reg(CORE_REG_PC), code_at + 3);
    EXPECT_EQ(test_reg(CORE_REG_BC), 0u);
}

TEST(Block, InterruptAtTheEiWindowPushesTheEdByte) {
    fresh({0xFB, 0xED, 0xB0});
    test_set(CORE_REG_SP, 0xF000);
    // In interrupt mode 1 the processor calls the fixed address 0x0038. The request is already
    // pending when EI runs, so it must wait until the instruction after EI has had its turn, here
    // one pass of LDIR.
    test_set(CORE_REG_IM, 1);
    test_set(CORE_REG_IRQ_LINE, 1);
    test_set(CORE_REG_BC, 3);
    EXPECT_EQ(core_run(0), 4);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x0038u);
    EXPECT_EQ(test_reg(CORE_REG_SP), 0xEFFEu);
    // The address pushed is 0x4001, low byte at the lower address. A return from the interrupt
    // therefore lands on the ED byte and LDIR carries on with the two passes still in BC.
    EXPECT_EQ(test_memory[0xEFFE], (code_at + 1) & 0xFF);
    EXPECT_EQ(test_memory[0xEFFF], (code_at + 1) >> 8);
    EXPECT_EQ(test_reg(CORE_REG_BC), 2u);
}

// ---- Callback protocol during the passes ------------------------------------------------------

namespace {

// A snapshot of what a callback can observe while a repeating instruction is under way.
struct seen {
    std::uint32_t pc, bc, de, hl;
    std::int32_t elapsed;
};
std::vector<seen> sightings;

// Shared by the port hooks and the read handler, so their snapshots land in one list in the order
// the core called them.
void look() {
    sightings.push_back({test_reg(CORE_REG_PC), test_reg(CORE_REG_BC), test_reg(CORE_REG_DE), test_reg(CORE_REG_HL),
                         core_cycles_elapsed()});
}

// The answer differs from the 0x55 that the test puts into A, as do the zero bytes that the read
// handler supplies.
std::uint32_t looking_in(std::uint32_t) {
    look();
    return 0x42;
}
void looking_out(std::uint32_t, std::uint32_t) { look(); }
// Records first and then answers with the real memory byte, so an instruction gets the same data
// through the handler as it would from plain RAM.
std::uint32_t looking_read(std::uint32_t a) {
    look();
    return test_memory[a];
}

}  // namespace

TEST(Block, CallbacksSeeTheRegistersBeforeEachPass) {
    struct Case {
        const char* name;
        std::uint8_t op;
        std::uint32_t bc;
        // Block I/O takes 0x0100 off the pair, which is one from B with C untouched. A step of
        // 0xFFFF for HL is minus one once the sum is cut to 16 bits.
        std::uint32_t bc_step;  // what a pass takes off BC
        std::uint32_t hl_step;
        std::uint32_t de_step;
    };
    const std::vector<Case> cases = {
        {"INIR", 0xB2, 0x0311, 0x0100, 1, 0},
        {"OTDR", 0xBB, 0x0311, 0x0100, 0xFFFF, 0},
        {"LDIR, through a read handler", 0xB0, 0x0003, 1, 1, 1},
        {"CPDR, through a read handler", 0xB9, 0x0003, 1, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // RAM with a read handler over the source page.
        std::memset(test_memory, 0, sizeof test_memory);
        // The map is built by hand because fresh() offers only plain RAM. The handler covers both
        // sides of 0x8000, so downward passes, which go on to 0x7FFF and 0x7FFE, are seen as well.
        core_begin_memory_map();
        core_map_fetch_pages(0x0000, 0xFFFF, test_memory);
        core_add_read_range(0x0000, 0x7EFF, CORE_RANGE_MEMORY, test_address(test_memory));
        core_add_read_range(0x7F00, 0x80FF, CORE_RANGE_HANDLER, reinterpret_cast<std::uintptr_t>(&looking_read));
        // A memory range is given the host address of its own first byte, so a range starting at
        // 0x8100 needs the array advanced by as much.
        core_add_read_range(0x8100, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory + 0x8100));
        core_add_write_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
        core_end_memory_map();
        core_reset();
        core_set_port_in_hook(looking_in);
        core_set_port_out_hook(looking_out);
        test_memory[code_at] = 0xED;
        test_memory[code_at + 1] = c.op;
        test_set(CORE_REG_PC, code_at);
        test_set(CORE_REG_HL, src_at);
        test_set(CORE_REG_DE, dst_at);
        test_set(CORE_REG_BC, c.bc);
        // A must differ from the zeros read through the handler, or CPDR would stop at its first
        // pass and leave too few sightings.
        test_set(CORE_REG_AF, 0x5500);
        sightings.clear();
        EXPECT_EQ(core_run(58), 58);
        // OTDR reads through the handler and calls the hook: two sightings per pass.
        const std::size_t per_pass = c.op == 0xBB ? 2 : 1;
        // An ASSERT, since the loop below indexes the list by pass and would run past its end if a
        // callback had been missed.
        ASSERT_EQ(sightings.size(), 3 * per_pass);
        for (std::uint32_t pass = 0; pass < 3; ++pass) {
            for (std::size_t k = 0; k < per_pass; ++k) {
                const seen& s = sightings[pass * per_pass + k];
                // PC already points behind the instruction during every pass, including the ones
                // that will repeat. It goes back to the ED byte only when the repeat is cut.
                EXPECT_EQ(s.pc, code_at + 2) << pass;
                // Both OTDR sightings of a pass are held to the same values, so the port hook must
                // still see B before the decrement: 0x0311, 0x0211, then 0x0111.
                EXPECT_EQ(hex(s.bc), hex((c.bc - pass * c.bc_step) & 0xFFFF)) << pass;
                EXPECT_EQ(hex(s.hl), hex((src_at + pass * c.hl_step) & 0xFFFF)) << pass;
                EXPECT_EQ(hex(s.de), hex((dst_at + pass * c.de_step) & 0xFFFF)) << pass;
                EXPECT_EQ(s.elapsed, static_cast<std::int32_t>(21 * pass)) << pass;  // earlier repeats only
            }
        }
    }
}

namespace {
// Moves HL in the middle of the instruction, after the core has started the pass but before the
// input byte is stored.
std::uint32_t moving_in(std::uint32_t) {
    test_set(CORE_REG_HL, 0xA000);
    return 0x6D;
}
// The number of calls left until the run is ended. The test sets it before running, and the hook
// reacts only when it reaches exactly 0.
int end_after_calls;
std::uint32_t ending_in(std::uint32_t) {
    if (--end_after_calls == 0) core_end_run();
    return 0x00;
}
}  // namespace

TEST(Block, HookChangesTakeEffectInThePass) {
    fresh({0xED, 0xA2});  // INI
    // This must come after fresh(), which installs the recording hook.
    core_set_port_in_hook(moving_in);
    test_set(CORE_REG_BC, 0x0210);
    EXPECT_EQ(core_run(0), 16);
    EXPECT_EQ(test_memory[0xA000], 0x6D);
    EXPECT_EQ(test_memory[src_at], 0x00);
    // Both the store and the increment have to use the HL that the hook left: the byte goes to
    // 0xA000 and the pointer ends at 0xA001. A core that kept HL in a local copy across the call
    // would write to 0x8000.
    EXPECT_EQ(test_reg(CORE_REG_HL), 0xA001u);
}

TEST(Block, EndRunFromAHookStopsTheRepeat) {
    // INIR with 5 passes; the second call ends the run: 21 charged before it, 21 for its repeat.
    fresh({0xED, 0xB2});
    core_set_port_in_hook(ending_in);
    end_after_calls = 2;
    test_set(CORE_REG_BC, 0x0510);
    // Ending the run doesn't abandon the pass that made the call. Its byte is stored, B drops from
    // 5 to 3 over the two passes, and the result is 42 although the budget would have allowed all
    // five.
    EXPECT_EQ(core_run(1000), 42);
    EXPECT_EQ(test_reg(CORE_REG_PC), code_at);
    EXPECT_EQ(test_reg(CORE_REG_BC), 0x0310u);
    EXPECT_EQ(test_reg(CORE_REG_HL), src_at + 2);
}

// ---- A repeat that writes over its own opcode bytes ------------------------------------------
// The processor fetches both bytes again before every repeat: once a pass has written over them,
// what they now hold runs next.

namespace {

// RAM everywhere; with `drop_code_page` the page 0x8000-0x80FF keeps its bytes (writes to it go
// to the default handler and are dropped), as over a ROM.
void self_machine(bool drop_code_page) {
    std::memset(test_memory, 0, sizeof test_memory);
    core_begin_memory_map();
    core_map_fetch_pages(0x0000, 0xFFFF, test_memory);
    core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
    if (drop_code_page) {
        // The two write ranges leave out 0x8000 to 0x80FF. Reads and fetches still cover that
        // page, so the instruction can run from it.
        core_add_write_range(0x0000, 0x7FFF, CORE_RANGE_MEMORY, test_address(test_memory));
        core_add_write_range(0x8100, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory + 0x8100));
    } else {
        core_add_write_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
    }
    core_end_memory_map();
    core_reset();
    core_run(0);  // no carry-over from an earlier test
    // The run just made executed an instruction from zeroed memory, so a second reset is needed to
    // take back its effect on the registers. The R values expected later count from a fresh start.
    core_reset();
    core_set_port_in_hook(record_in);
    core_set_port_out_hook(record_out);
    in_ports.clear();
    out_calls.clear();
}

// The fields up to the budget describe the starting state and the rest the expected result. The
// cases fill them by position, so inserting or reordering a field means changing every case.
struct self_case {
    const char* name;
    std::uint32_t at;  // address of the ED byte
    std::uint8_t op;
    std::uint32_t bc, de, hl;
    std::vector<std::uint8_t> source;  // bytes at HL (transfer) or the port's answers (input)
    bool drop_code_page;
    std::int32_t budget;
    // After the run:
    std::int32_t elapsed;
    std::uint32_t pc, bc_after, de_after, hl_after;
    int a_after;  // -1: A not checked
    std::uint32_t r_after;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> memory;  // bytes that must hold after the run
};

// Consumed from the front, one byte for each input pass.
std::vector<std::uint8_t> port_answers;
std::uint32_t answer_in(std::uint32_t port) {
    in_ports.push_back(port);
    // Once the answers are used up the port reads 0xFF, so an unexpected extra pass stores a
    // recognisable byte and never takes from an empty list.
    std::uint8_t v = port_answers.empty() ? 0xFF : port_answers.front();
    if (!port_answers.empty()) port_answers.erase(port_answers.begin());
    return v;
}

void run_self_case(const self_case& c) {
    SCOPED_TRACE(c.name);
    self_machine(c.drop_code_page);
    // Replaces the recording hook that self_machine() has just installed, so the order of these
    // two calls matters.
    core_set_port_in_hook(answer_in);
    port_answers.clear();
    // The low two bits of the opcode select the kind of operation: 2 for INIR and INDR (0xB2,
    // 0xBA), 0 for LDIR and LDDR (0xB0, 0xB8).
    const bool input = (c.op & 3) == 2;
    if (input) port_answers = c.source;
    else for (std::size_t i = 0; i < c.source.size(); ++i) test_memory[(c.hl + i) & 0xFFFF] = c.source[i];
    // The instruction is written after the source bytes, so it would win if the two overlapped.
    // The addresses are cut to 16 bits because one case starts at 0xFFFF, which puts its second
    // byte at 0x0000 and the HALT at 0x0001.
    test_memory[c.at] = 0xED;
    test_memory[(c.at + 1) & 0xFFFF] = c.op;
    test_memory[(c.at + 2) & 0xFFFF] = 0x76;  // HALT behind the instruction
    test_set(CORE_REG_PC, c.at);
    test_set(CORE_REG_AF, 0x0000);
    test_set(CORE_REG_BC, c.bc);
    test_set(CORE_REG_DE, c.de);
    test_set(CORE_REG_HL, c.hl);
    EXPECT_EQ(core_run(c.budget), c.elapsed);
    EXPECT_EQ(hex(test_reg(CORE_REG_PC)), hex(c.pc));
    EXPECT_EQ(hex(test_reg(CORE_REG_BC)), hex(c.bc_after));
    EXPECT_EQ(hex(test_reg(CORE_REG_DE)), hex(c.de_after));
    EXPECT_EQ(hex(test_reg(CORE_REG_HL)), hex(c.hl_after));
    // Zero is a possible value of A, so -1 stands for no check and the comparison is made only
    // from 0 up.
    if (c.a_after >= 0) EXPECT_EQ(hex(test_reg(CORE_REG_AF) >> 8), hex(static_cast<std::uint32_t>(c.a_after)));
    EXPECT_EQ(r_of(test_reg(CORE_REG_IR)), c.r_after);
    for (auto [address, value] : c.memory) EXPECT_EQ(hex(test_memory[address]), hex(value)) << "at " << hex(address);
}

}  // namespace

// The first LDIR case costs 21 for the pass that overwrites the opcode and 8 for ED 00, hence 29.
// Where 3E lands on the ED byte, the old second byte becomes the operand of LD A,n, and 21 + 7
// make 28. Rewriting an opcode byte with its old value, or having the write dropped, leaves cost
// and result alone but still shows in R: two passes that hit the instruction in the dropped page
// give 2 + 1 + 2 + 1 + 2 = 8.
TEST(Block, RepeatWritingOverItsOwnBytesRunsWhatIsThereNow) {
    // R: 2 for the first fetch of ED and its second byte, 1 for the repeat (not for block input),
    // 2 for fetching them again, and what runs after counts as usual (ED 00 once more).
    const std::vector<self_case> cases = {
        {"LDIR turns its second byte into 00 (ED 00, a no-op of 8) and runs on to the HALT", 0x8000, 0xB0, 0x0100,
         0x8001, 0x9000, {0x00}, false, 29, 29, 0x8002, 0x00FF, 0x8002, 0x9001, -1, 6,
         {{0x8001, 0x00}, {0x8002, 0x76}, {0x8003, 0x00}}},
        {"LDDR turns its ED byte into LD A,n: 3E B8 loads 0xB8", 0x8000, 0xB8, 0x0010, 0x8000, 0x9000, {0x3E}, false,
         28, 28, 0x8002, 0x000F, 0x7FFF, 0x8FFF, 0xB8, 4, {{0x8000, 0x3E}, {0x8001, 0xB8}, {0x7FFF, 0x00}}},
        {"INIR stores 00 over its second byte", 0x8000, 0xB2, 0x0310, 0x0000, 0x8001, {0x00}, false, 29, 29, 0x8002,
         0x0210, 0x0000, 0x8002, -1, 5, {{0x8001, 0x00}, {0x8002, 0x76}}},
        {"INDR stores LD A,n over its ED byte: 3E BA loads 0xBA", 0x8000, 0xBA, 0x0310, 0x0000, 0x8000, {0x3E}, false,
         28, 28, 0x8002, 0x0210, 0x0000, 0x7FFF, 0xBA, 3, {{0x8000, 0x3E}, {0x7FFF, 0x00}}},
        {"across the top of memory: LDIR at 0xFFFF writes its second byte at 0x0000", 0xFFFF, 0xB0, 0x0100, 0x0000,
         0x9000, {0x00}, false, 29, 29, 0x0001, 0x00FF, 0x0001, 0x9001, -1, 6, {{0x0000, 0x00}, {0x0001, 0x76}}},
        {"the budget runs out on that pass: a stop as usual, PC on the ED byte", 0x8000, 0xB0, 0x0100, 0x8001, 0x9000,
         {0x00}, false, 0, 21, 0x8000, 0x00FF, 0x8002, 0x9001, -1, 3, {{0x8001, 0x00}, {0x8002, 0x76}}},
        // The same bytes again: the instruction repeats to the same end as if nothing had been
        // written there; only R counts the fetches again.
        {"LDIR writes its second byte with the value it holds", 0x8000, 0xB0, 0x0003, 0x8001, 0x9000,
         {0xB0, 0x11, 0x22}, false, 58, 58, 0x8002, 0x0000, 0x8004, 0x9003, -1, 6,
         {{0x8001, 0xB0}, {0x8002, 0x11}, {0x8003, 0x22}}},
        {"INDR writes its ED byte with the value it holds", 0x8000, 0xBA, 0x0310, 0x0000, 0x8000, {0xED, 0x44, 0x55},
         false, 58, 58, 0x8002, 0x0010, 0x0000, 0x7FFD, -1, 4, {{0x8000, 0xED}, {0x7FFF, 0x44}, {0x7FFE, 0x55}}},
        {"LDIR over its own bytes in a page that drops writes repeats on", 0x8000, 0xB0, 0x0003, 0x8000, 0x9000,
         {0x00, 0x00, 0x00}, true, 58, 58, 0x8002, 0x0000, 0x8003, 0x9003, -1, 8,
         {{0x8000, 0xED}, {0x8001, 0xB0}, {0x8002, 0x76}}},
        // Next to the instruction but not on it: every pass in one handler call.
        {"LDIR writing from the byte behind the instruction", 0x8000, 0xB0, 0x0003, 0x8002, 0x9000, {0x00, 0x00, 0x00},
         false, 58, 58, 0x8002, 0x0000, 0x8005, 0x9003, -1, 4, {{0x8002, 0x00}}},
        {"LDDR writing down from the byte before the instruction", 0x8000, 0xB8, 0x0003, 0x7FFF, 0x9000,
         {0x00, 0x00, 0x00}, false, 58, 58, 0x8002, 0x0000, 0x7FFC, 0x8FFD, -1, 4, {{0x8002, 0x76}}},
        {"INIR writing from the byte behind the instruction", 0x8000, 0xB2, 0x0310, 0x0000, 0x8002, {0x00, 0x00, 0x00},
         false, 58, 58, 0x8002, 0x0010, 0x0000, 0x8005, -1, 2, {{0x8002, 0x00}}},
    };
    for (const self_case& c : cases) run_self_case(c);
}

TEST(Block, StoppedOnItsOwnBytesTheNextRunDecodesThem) {
    // LDIR stopped by the budget on the pass that wrote 00 over its second byte: the next run
    // fetches ED 00, not LDIR, and nothing more is copied.
    self_case c{"", 0x8000, 0xB0, 0x0100, 0x8001, 0x9000, {0x00}, false, 0, 21, 0x8000, 0x00FF, 0x8002, 0x9001, -1, 3,
                {}};
    // Leaves the machine as the stopped run left it, so the checks below can go on from there with
    // a second core_run.
    run_self_case(c);
    EXPECT_EQ(test_reg(CORE_REG_AF) & flag_pv, flag_pv);  // the stop flags
    // ED 00 takes 8 T-states. An LDIR still remembered from the first run would have cost 21 here,
    // with BC counted down once more.
    EXPECT_EQ(core_run(0), 8);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x8002u);
    EXPECT_EQ(test_reg(CORE_REG_BC), 0x00FFu);
    // DE was left at 0x8002, so one more pass would have copied the zero at 0x9001 over this HALT.
    EXPECT_EQ(test_memory[0x8002], 0x76);
}
