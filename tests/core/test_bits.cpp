// Rotates, shifts, BIT, RES, SET in every operand form, the accumulator rotates, RLD and RRD.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "machine.h"

namespace {

constexpr std::uint32_t code_at = 0x0100;
constexpr std::uint32_t operand_at = 0x4000;
constexpr std::uint8_t displacement = 0x05;

// The 8-bit registers by field code (6 unused).
std::uint32_t get8(int z) {
    switch (z) {
        case 0: return test_reg(CORE_REG_BC) >> 8;
        case 1: return test_reg(CORE_REG_BC) & 0xFF;
        case 2: return test_reg(CORE_REG_DE) >> 8;
        case 3: return test_reg(CORE_REG_DE) & 0xFF;
        case 4: return test_reg(CORE_REG_HL) >> 8;
        case 5: return test_reg(CORE_REG_HL) & 0xFF;
        case 7: return test_reg(CORE_REG_AF) >> 8;
        default: return 0;
    }
}

void set8(int z, std::uint32_t v) {
    auto hi = [v](std::uint32_t pair) { test_set(pair, (test_reg(pair) & 0x00FF) | (v << 8)); };
    auto lo = [v](std::uint32_t pair) { test_set(pair, (test_reg(pair) & 0xFF00) | v); };
    switch (z) {
        case 0: hi(CORE_REG_BC); break;
        case 1: lo(CORE_REG_BC); break;
        case 2: hi(CORE_REG_DE); break;
        case 3: lo(CORE_REG_DE); break;
        case 4: hi(CORE_REG_HL); break;
        case 5: lo(CORE_REG_HL); break;
        case 7: hi(CORE_REG_AF); break;
        default: break;
    }
}

std::uint32_t get_f() { return test_reg(CORE_REG_AF) & 0xFF; }

// F (and with it the flag source) set from outside, A kept.
void set_f(std::uint32_t f) { test_set(CORE_REG_AF, (test_reg(CORE_REG_AF) & 0xFF00) | f); }

// Everything an instruction of this family must not touch unless it names it.
struct Snapshot {
    std::array<std::uint32_t, 8> r8;
    std::uint32_t ix, iy, sp;
};

Snapshot snapshot() {
    Snapshot s{};
    for (int z = 0; z < 8; ++z) s.r8[z] = get8(z);
    s.ix = test_reg(CORE_REG_IX);
    s.iy = test_reg(CORE_REG_IY);
    s.sp = test_reg(CORE_REG_SP);
    return s;
}

void expect_same(const Snapshot& want, const char* what) {
    Snapshot got = snapshot();
    for (int z = 0; z < 8; ++z) EXPECT_EQ(got.r8[z], want.r8[z]) << what << ", register field " << z;
    EXPECT_EQ(got.ix, want.ix) << what;
    EXPECT_EQ(got.iy, want.iy) << what;
    EXPECT_EQ(got.sp, want.sp) << what;
}

// A fresh machine with distinct values in every register, PC on code_at.
void fresh_machine() {
    test_machine_ram();
    test_set(CORE_REG_BC, 0x1122);
    test_set(CORE_REG_DE, 0x3344);
    test_set(CORE_REG_HL, 0x5566);
    test_set(CORE_REG_IX, 0x7788);
    test_set(CORE_REG_IY, 0x99AA);
    test_set(CORE_REG_SP, 0xBBCC);
    test_set(CORE_REG_AF, 0xDD00);
    test_set(CORE_REG_PC, code_at);
}

// The operand forms of the CB space.
enum class Form { reg, hl, ix, iy };

const char* form_name(Form f) {
    switch (f) {
        case Form::reg: return "CB r";
        case Form::hl: return "CB (HL)";
        case Form::ix: return "DD CB d";
        default: return "FD CB d";
    }
}

// Places operand v and the instruction (group op, register field z) for the form; PC on code_at.
void place(Form form, unsigned op, int z, std::uint32_t v) {
    std::uint8_t opcode = static_cast<std::uint8_t>((op & 0xF8) | static_cast<unsigned>(z));
    switch (form) {
        case Form::reg:
            set8(z, v);
            test_load(code_at, {0xCB, opcode});
            break;
        case Form::hl:
            test_set(CORE_REG_HL, operand_at);
            test_memory[operand_at] = static_cast<std::uint8_t>(v);
            test_load(code_at, {0xCB, opcode});
            break;
        case Form::ix:
        case Form::iy:
            test_set(form == Form::ix ? CORE_REG_IX : CORE_REG_IY, operand_at - displacement);
            test_memory[operand_at] = static_cast<std::uint8_t>(v);
            test_load(code_at, {form == Form::ix ? std::uint8_t{0xDD} : std::uint8_t{0xFD}, 0xCB, displacement, opcode});
            break;
    }
}

// Every (form, z) an operation can take: registers, (HL), and both indexed tables with every z
// (for z != 6 the indexed forms also load register z; with z = 4 and 5 that is H and L, so the
// snapshot check catches a copy into IXH/IXL or a changed HL).
struct Variant {
    Form form;
    int z;
};

std::vector<Variant> all_variants() {
    std::vector<Variant> out;
    for (int z = 0; z < 8; ++z)
        if (z != 6) out.push_back({Form::reg, z});
    out.push_back({Form::hl, 6});
    for (int z = 0; z < 8; ++z) {
        out.push_back({Form::ix, z});
        out.push_back({Form::iy, z});
    }
    return out;
}

// Runs a changing operation (rotate, shift, RES, SET) on v in one variant and checks the result
// where it must land, that nothing else changed, and returns the materialised F.
std::uint32_t run_changing(const Variant& var, unsigned op, std::uint32_t v, std::uint32_t f_in,
                           std::uint32_t want, const std::string& what) {
    fresh_machine();
    set_f(f_in);
    place(var.form, op, var.z, v);
    Snapshot expected = snapshot();
    if (var.form == Form::reg || ((var.form == Form::ix || var.form == Form::iy) && var.z != 6))
        expected.r8[var.z] = want;
    core_run(0);
    if (var.form == Form::reg) EXPECT_EQ(get8(var.z), want) << what;
    else EXPECT_EQ(test_memory[operand_at], want) << what;
    // A is compared through the snapshot; F separately by the caller.
    expect_same(expected, what.c_str());
    return get_f();
}

std::string describe(const Variant& var, unsigned op, std::uint32_t v) {
    char text[96];
    std::snprintf(text, sizeof text, "%s, op %02X, z %d, v %02X", form_name(var.form), (op & 0xF8) | var.z, var.z,
                  v);
    return text;
}

}  // namespace

TEST(Bits, RotatesAndShiftsGiveResultAndFlagsInEveryForm) {
    struct Case {
        unsigned op;  // group opcode, z bits 0
        std::uint8_t v, c, result, f;  // f: materialised F after
        const char* why;
    };
    const Case cases[] = {
        {0x00, 0x80, 0, 0x01, 0x01, "RLC: bit 7 to bit 0 and to C"},
        {0x00, 0x00, 1, 0x00, 0x44, "RLC ignores the old C; zero is even"},
        {0x08, 0x01, 0, 0x80, 0x81, "RRC: bit 0 to bit 7 and C, S set"},
        {0x10, 0x80, 1, 0x01, 0x01, "RL takes the old C into bit 0"},
        {0x10, 0x80, 0, 0x00, 0x45, "RL result zero with carry out"},
        {0x18, 0x01, 0, 0x00, 0x45, "RR: zero, carry out, even parity"},
        {0x18, 0x00, 1, 0x80, 0x80, "RR takes the old C into bit 7"},
        {0x20, 0xC1, 1, 0x82, 0x85, "SLA clears bit 0 whatever C was"},
        {0x28, 0x80, 0, 0xC0, 0x84, "SRA keeps bit 7"},
        {0x28, 0x01, 0, 0x00, 0x45, "SRA to zero with carry out"},
        {0x30, 0x80, 0, 0x01, 0x01, "SLL sets bit 0"},
        {0x30, 0x00, 0, 0x01, 0x00, "SLL of zero is not zero"},
        {0x38, 0xFF, 0, 0x7F, 0x29, "SRL clears bit 7; bits 5 and 3 from the result, odd parity"},
        {0x38, 0x50, 1, 0x28, 0x2C, "SRL: bits 5 and 3 of the result reach F"},
    };
    for (const Case& c : cases) {
        for (const Variant& var : all_variants()) {
            std::string what = describe(var, c.op, c.v) + ": " + c.why;
            // F before: everything but C set, so every flag must be written; bits 5 and 3 of the
            // old flag source set, so they must come from the result.
            std::uint32_t f = run_changing(var, c.op, c.v, 0xFE | c.c, c.result, what);
            EXPECT_EQ(f, c.f) << what;
        }
    }
}

TEST(Bits, ResAndSetChangeOneBitAndNoFlags) {
    struct Case {
        unsigned op;
        std::uint8_t v, result;
    };
    const Case cases[] = {
        {0x80, 0xFF, 0xFE},  // RES 0
        {0xA0, 0xFF, 0xEF},  // RES 4
        {0xB8, 0x80, 0x00},  // RES 7
        {0x98, 0x00, 0x00},  // RES 3 of a clear bit
        {0xC0, 0x00, 0x01},  // SET 0
        {0xE8, 0x00, 0x20},  // SET 5
        {0xF8, 0x7F, 0xFF},  // SET 7
        {0xD0, 0x04, 0x04},  // SET 2 of a set bit
    };
    for (const Case& c : cases) {
        for (std::uint32_t f_in : {0x00u, 0xFFu}) {
            for (const Variant& var : all_variants()) {
                std::string what = describe(var, c.op, c.v);
                EXPECT_EQ(run_changing(var, c.op, c.v, f_in, c.result, what), f_in) << what;
            }
        }
    }
}

TEST(Bits, BitSetsFlagsKeepsFlagSourceAndChangesNothingElse) {
    struct Case {
        unsigned b;
        std::uint8_t v, f_in, f;  // f_in also becomes the flag source; f: materialised F after
        const char* why;
    };
    const Case cases[] = {
        {7, 0x80, 0x00, 0x90, "bit 7 set: S and H"},
        {7, 0x7F, 0xFF, 0x7D, "bit 7 clear: Z H P/V, C and bits 5/3 kept"},
        {0, 0xFE, 0x01, 0x55, "bit 0 clear: Z H P/V, C kept"},
        {0, 0x01, 0xFE, 0x38, "bit 0 set: no S for b != 7, N cleared, bits 5/3 of the flag source"},
        {3, 0x08, 0x00, 0x10, "bit 3 of the tested byte does not reach F"},
        {5, 0x20, 0x00, 0x10, "bit 5 of the tested byte does not reach F"},
        {5, 0xDF, 0x28, 0x7C, "clear bit; bits 5/3 from the flag source, not from v"},
        {6, 0x40, 0x81, 0x11, "S cleared for a set bit below 7"},
    };
    for (const Case& c : cases) {
        for (const Variant& var : all_variants()) {
            std::string what = describe(var, 0x40 | (c.b << 3), c.v) + ": " + c.why;
            fresh_machine();
            set_f(c.f_in);
            place(var.form, 0x40 | (c.b << 3), var.z, c.v);
            Snapshot before = snapshot();
            core_run(0);
            EXPECT_EQ(get_f(), c.f) << what;
            expect_same(before, what.c_str());
            if (var.form != Form::reg) {
                EXPECT_EQ(test_memory[operand_at], c.v) << what;
            }
        }
    }
}

TEST(Bits, BitTakesBitsFiveAndThreeFromThePreviousFlagSource) {
    // SRL B on 0x01 stores 0x00 as flag source; BIT 5 on 0x28 then leaves bits 5/3 clear,
    // whatever the tested byte, HL or the indexed address hold.
    struct Case {
        std::vector<std::uint8_t> bit;  // the BIT instruction
        const char* why;
    };
    const Case cases[] = {
        {{0xCB, 0x69}, "BIT 5,C with C = 0x28"},
        {{0xCB, 0x6E}, "BIT 5,(HL) with HL = 0x2828"},
        {{0xDD, 0xCB, 0x00, 0x6E}, "BIT 5,(IX+0) with IX = 0x2828"},
        {{0xFD, 0xCB, 0x00, 0x69}, "BIT 5,(IY+0) alias with IY = 0x2828"},
    };
    for (const Case& c : cases) {
        fresh_machine();
        set_f(0xFF);
        test_set(CORE_REG_BC, 0x0128);
        test_set(CORE_REG_HL, 0x2828);
        test_set(CORE_REG_IX, 0x2828);
        test_set(CORE_REG_IY, 0x2828);
        test_memory[0x2828] = 0x28;
        test_load(code_at, {0xCB, 0x38});
        std::uint32_t at = code_at + 2;
        for (std::uint8_t b : c.bit) test_memory[at++] = b;
        core_run(0);
        EXPECT_EQ(get_f(), 0x45u) << c.why << ": SRL B first";
        core_run(0);
        EXPECT_EQ(get_f(), 0x11u) << c.why;  // H, C kept from SRL, bits 5/3 clear
    }
}

TEST(Bits, AccumulatorRotatesKeepSZPv) {
    struct Case {
        std::uint8_t op, a, f_in, a_out, f;  // f: materialised F after
        const char* why;
    };
    const Case cases[] = {
        {0x07, 0x80, 0x40, 0x01, 0x41, "RLCA keeps Z although A is not 0"},
        {0x07, 0x14, 0xD7, 0x28, 0xEC, "RLCA keeps S Z P/V, clears H N, bits 5/3 from the new A"},
        {0x0F, 0x01, 0x00, 0x80, 0x01, "RRCA does not set S"},
        {0x0F, 0x02, 0x01, 0x01, 0x00, "RRCA clears C from bit 0"},
        {0x17, 0x00, 0x01, 0x01, 0x00, "RLA takes C in, shifts 0 out"},
        {0x17, 0x80, 0x00, 0x00, 0x01, "RLA to zero does not set Z"},
        {0x1F, 0x01, 0x00, 0x00, 0x01, "RRA carry out"},
        {0x1F, 0x50, 0x01, 0xA8, 0x28, "RRA takes C into bit 7; S stays clear although A is negative"},
    };
    for (const Case& c : cases) {
        fresh_machine();
        test_set(CORE_REG_AF, (c.a << 8) | c.f_in);
        Snapshot expected = snapshot();
        expected.r8[7] = c.a_out;
        test_load(code_at, {c.op});
        EXPECT_EQ(core_run(0), 4) << c.why;
        EXPECT_EQ(get_f(), c.f) << c.why;
        expect_same(expected, c.why);
    }
}

TEST(Bits, RldRrdRotateDigits) {
    struct Case {
        std::uint8_t op, a, n, f_in, a_out, n_out, f;
        const char* why;
    };
    const Case cases[] = {
        {0x6F, 0x12, 0x34, 0x13, 0x13, 0x42, 0x01, "RLD: C kept, H and N cleared, odd parity"},
        {0x67, 0x12, 0x34, 0x13, 0x14, 0x23, 0x05, "RRD: C kept, even parity"},
        {0x6F, 0x20, 0x8F, 0x00, 0x28, 0xF0, 0x2C, "RLD: bits 5/3 of the new A"},
        {0x67, 0xA5, 0x3C, 0x01, 0xAC, 0x53, 0xAD, "RRD: S from the new A, C kept"},
        {0x6F, 0x00, 0x0F, 0xFE, 0x00, 0xF0, 0x44, "RLD: new A zero, C stays 0"},
    };
    for (const Case& c : cases) {
        fresh_machine();
        test_set(CORE_REG_AF, (c.a << 8) | c.f_in);
        test_set(CORE_REG_HL, operand_at);
        test_memory[operand_at] = c.n;
        Snapshot expected = snapshot();
        expected.r8[7] = c.a_out;
        test_load(code_at, {0xED, c.op});
        core_run(0);
        EXPECT_EQ(test_memory[operand_at], c.n_out) << c.why;
        EXPECT_EQ(get_f(), c.f) << c.why;
        expect_same(expected, c.why);
    }
}

TEST(Bits, IndexedAddressWrapsAndReachesBackwards) {
    struct Case {
        std::uint32_t index;
        std::uint8_t d;
        std::uint32_t address;
    };
    const Case cases[] = {
        {0xFFFF, 0x01, 0x0000},  // wraps past the top
        {0x4000, 0x80, 0x3F80},  // d = -128
        {0x0010, 0xFF, 0x000F},  // d = -1
        {0xFFF0, 0x7F, 0x006F},  // d = +127 over the wrap
    };
    for (const Case& c : cases) {
        for (std::uint8_t prefix : {std::uint8_t{0xDD}, std::uint8_t{0xFD}}) {
            fresh_machine();
            test_set(prefix == 0xDD ? CORE_REG_IX : CORE_REG_IY, c.index);
            test_memory[c.address] = 0x41;
            test_load(code_at, {prefix, 0xCB, c.d, 0x06});  // RLC (IX+d)
            core_run(0);
            EXPECT_EQ(test_memory[c.address], 0x82) << std::hex << c.index << " + " << unsigned{c.d};
        }
    }
}

TEST(Bits, WriteWithoutWriteRangeIsDroppedButRegistersAndFlagsUpdate) {
    // 0x8000-0xFFFF readable but with no write range, like a runtime's ROM.
    struct Case {
        std::vector<std::uint8_t> code;
        int z;  // register that takes the result, -1 for none
        std::uint32_t f;
        std::uint8_t result;
    };
    const Case cases[] = {
        {{0xDD, 0xCB, 0x00, 0x00}, 0, 0x29, 0x29},   // RLC (IX+0) -> B: 0x94 -> 0x29, C
        {{0xFD, 0xCB, 0x00, 0x05}, 5, 0x29, 0x29},   // RLC (IY+0) -> L
        {{0xDD, 0xCB, 0x00, 0x06}, -1, 0x29, 0x29},  // RLC (IX+0)
        {{0xCB, 0x06}, -1, 0x29, 0x29},              // RLC (HL)
        {{0xDD, 0xCB, 0x00, 0xDA}, 2, 0x00, 0x9C},   // SET 3,(IX+0) -> D, F untouched
        {{0xED, 0x6F}, 7, 0x0C, 0x09},               // RLD: A = 0x09, even parity, bit 3
    };
    for (const Case& c : cases) {
        fresh_machine();
        core_begin_memory_map();
        core_map_fetch_pages(0x0000, 0xFFFF, test_memory);
        core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
        core_add_write_range(0x0000, 0x7FFF, CORE_RANGE_MEMORY, test_address(test_memory));
        core_end_memory_map();
        test_set(CORE_REG_AF, 0x0000);
        test_set(CORE_REG_HL, 0x9000);
        test_set(CORE_REG_IX, 0x9000);
        test_set(CORE_REG_IY, 0x9000);
        test_memory[0x9000] = 0x94;
        std::uint32_t at = code_at;
        for (std::uint8_t b : c.code) test_memory[at++] = b;
        Snapshot expected = snapshot();
        if (c.z >= 0) expected.r8[c.z] = c.result;
        core_run(0);
        EXPECT_EQ(test_memory[0x9000], 0x94) << "opcode " << std::hex << unsigned{c.code.back()};
        EXPECT_EQ(get_f(), c.f) << "opcode " << std::hex << unsigned{c.code.back()};
        expect_same(expected, "write dropped");
    }
}

namespace {

// Memory handlers over a RAM page that record their calls and what the core showed them.
struct Access {
    bool write;
    std::uint32_t address, value, pc, bc, af;
};
std::vector<Access> accesses;
std::uint32_t callback_af = 0xFFFFFFFF;  // AF a read handler sets, when not all ones

std::uint32_t recording_read(std::uint32_t a) {
    accesses.push_back({false, a, test_memory[a], test_reg(CORE_REG_PC), test_reg(CORE_REG_BC), test_reg(CORE_REG_AF)});
    if (callback_af != 0xFFFFFFFF) test_set(CORE_REG_AF, callback_af);
    return test_memory[a];
}

void recording_write(std::uint32_t a, std::uint32_t v) {
    accesses.push_back({true, a, v, test_reg(CORE_REG_PC), test_reg(CORE_REG_BC), test_reg(CORE_REG_AF)});
    test_memory[a] = static_cast<std::uint8_t>(v);
}

// RAM machine whose page 0x40 (the operands) and page 0x01 (the code) go through the recorders.
void recording_machine() {
    fresh_machine();
    core_begin_memory_map();
    core_map_fetch_pages(0x0000, 0xFFFF, test_memory);
    auto read = reinterpret_cast<std::uintptr_t>(&recording_read);
    auto write = reinterpret_cast<std::uintptr_t>(&recording_write);
    core_add_read_range(0x0000, 0x00FF, CORE_RANGE_MEMORY, test_address(test_memory));
    core_add_read_range(0x0100, 0x01FF, CORE_RANGE_HANDLER, read);
    core_add_read_range(0x0200, 0x3FFF, CORE_RANGE_MEMORY, test_address(test_memory + 0x0200));
    core_add_read_range(0x4000, 0x40FF, CORE_RANGE_HANDLER, read);
    core_add_read_range(0x4100, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory + 0x4100));
    core_add_write_range(0x0000, 0x3FFF, CORE_RANGE_MEMORY, test_address(test_memory));
    core_add_write_range(0x4000, 0x40FF, CORE_RANGE_HANDLER, write);
    core_add_write_range(0x4100, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory + 0x4100));
    core_end_memory_map();
    accesses.clear();
    callback_af = 0xFFFFFFFF;
}

}  // namespace

TEST(Bits, MemoryAccessesAreOneReadThenOneWriteAtTheOperand) {
    struct Case {
        std::vector<std::uint8_t> code;
        bool writes;
        const char* why;
    };
    const Case cases[] = {
        {{0xCB, 0x46}, false, "BIT 0,(HL) only reads"},
        {{0xDD, 0xCB, 0x10, 0x7E}, false, "BIT 7,(IX+d) only reads"},
        {{0xFD, 0xCB, 0x10, 0x41}, false, "BIT 0,(IY+d) alias only reads"},
        {{0xCB, 0x16}, true, "RL (HL)"},
        {{0xDD, 0xCB, 0x10, 0x00}, true, "RLC (IX+d) -> B"},
        {{0xFD, 0xCB, 0x10, 0xC6}, true, "SET 0,(IY+d)"},
        {{0xED, 0x67}, true, "RRD"},
    };
    for (const Case& c : cases) {
        recording_machine();
        test_set(CORE_REG_HL, 0x4010);
        test_set(CORE_REG_IX, 0x4000);
        test_set(CORE_REG_IY, 0x4000);
        test_memory[0x4010] = 0x96;
        std::uint32_t at = code_at;
        for (std::uint8_t b : c.code) test_memory[at++] = b;
        core_run(0);
        // The code page has a read handler too: the displacement and opcode bytes never reach it.
        ASSERT_EQ(accesses.size(), c.writes ? 2u : 1u) << c.why;
        EXPECT_FALSE(accesses[0].write) << c.why;
        EXPECT_EQ(accesses[0].address, 0x4010u) << c.why;
        if (c.writes) {
            EXPECT_TRUE(accesses[1].write) << c.why;
            EXPECT_EQ(accesses[1].address, 0x4010u) << c.why;
        }
    }
}

TEST(Bits, OperandOnTheCodePageIsReadThroughTheHandler) {
    // The code page's read handler is live: an operand there goes through it, the code bytes not.
    recording_machine();
    test_set(CORE_REG_IX, 0x0180);
    test_memory[0x0185] = 0x01;
    test_load(code_at, {0xDD, 0xCB, 0x05, 0x46});  // BIT 0,(IX+5)
    core_run(0);
    ASSERT_EQ(accesses.size(), 1u);
    EXPECT_EQ(accesses[0].address, 0x0185u);
}

TEST(Bits, HandlersSeeStateBeforeAndAfterTheInstruction) {
    // DD CB d 00: the read sees the old B and F with PC past all four bytes; the write sees B
    // and F already holding the result.
    recording_machine();
    test_set(CORE_REG_AF, 0x00FF);
    test_set(CORE_REG_BC, 0x1234);
    test_set(CORE_REG_IX, 0x4000);
    test_memory[0x4010] = 0x94;
    test_load(code_at, {0xDD, 0xCB, 0x10, 0x00});
    core_run(0);
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_EQ(accesses[0].pc, code_at + 4);
    EXPECT_EQ(accesses[0].bc, 0x1234u);
    EXPECT_EQ(accesses[0].af, 0x00FFu);
    EXPECT_EQ(accesses[1].value, 0x29u);
    EXPECT_EQ(accesses[1].bc, 0x2934u);
    EXPECT_EQ(accesses[1].af, 0x0029u);  // C, odd parity, bits 5/3 of the result
}

TEST(Bits, ValuesSetByAReadHandlerAreUsed) {
    // The read handler changes AF; the instruction computes with the new C and A.
    struct Case {
        std::vector<std::uint8_t> code;
        std::uint32_t af_by_handler;
        std::uint8_t n_out;
        std::uint32_t af_out;  // as core_get_register shows it
    };
    // Before the handler A = 0xDD and C = 0, so the old values would give other results.
    const Case cases[] = {
        {{0xCB, 0x16}, 0x0001, 0x01, 0x0000},  // RL (HL) on 0x00 takes the handler's C
        {{0xED, 0x6F}, 0x5600, 0x06, 0x5004},  // RLD on 0x00 takes the handler's A = 0x56
    };
    for (const Case& c : cases) {
        recording_machine();
        test_set(CORE_REG_HL, 0x4010);
        test_memory[0x4010] = 0x00;
        std::uint32_t at = code_at;
        for (std::uint8_t b : c.code) test_memory[at++] = b;
        callback_af = c.af_by_handler;
        core_run(0);
        EXPECT_EQ(test_memory[0x4010], c.n_out) << "opcode " << std::hex << unsigned{c.code.back()};
        EXPECT_EQ(test_reg(CORE_REG_AF), c.af_out) << "opcode " << std::hex << unsigned{c.code.back()};
    }
}

TEST(Bits, EveryEntryCostsWhatItsFormCosts) {
    // Each form with the set of its opcodes; fresh machine, core_run(0) runs one instruction.
    struct Case {
        const char* form;
        std::vector<std::uint8_t> prefix;  // bytes before the opcode
        bool (*member)(unsigned op);
        std::int32_t cost;
        std::uint32_t r;       // R increments
        std::uint32_t length;  // bytes
    };
    const Case cases[] = {
        {"RLCA RRCA RLA RRA", {}, [](unsigned op) { return op == 0x07 || op == 0x0F || op == 0x17 || op == 0x1F; }, 4, 1,
         1},
        {"CB rotate/shift/BIT/RES/SET r", {0xCB}, [](unsigned op) { return (op & 7) != 6; }, 8, 2, 2},
        {"CB BIT b,(HL)", {0xCB}, [](unsigned op) { return (op & 7) == 6 && (op >> 6) == 1; }, 12, 2, 2},
        {"CB rotate/shift/RES/SET (HL)", {0xCB}, [](unsigned op) { return (op & 7) == 6 && (op >> 6) != 1; }, 15, 2,
         2},
        {"RLD RRD", {0xED}, [](unsigned op) { return op == 0x67 || op == 0x6F; }, 18, 2, 2},
        {"DD CB d BIT, every z", {0xDD, 0xCB, 0x10}, [](unsigned op) { return (op >> 6) == 1; }, 20, 3, 4},
        {"DD CB d rotate/shift/RES/SET, every z", {0xDD, 0xCB, 0x10}, [](unsigned op) { return (op >> 6) != 1; }, 23,
         3, 4},
        {"FD CB d BIT, every z", {0xFD, 0xCB, 0x10}, [](unsigned op) { return (op >> 6) == 1; }, 20, 3, 4},
        {"FD CB d rotate/shift/RES/SET, every z", {0xFD, 0xCB, 0x10}, [](unsigned op) { return (op >> 6) != 1; }, 23,
         3, 4},
    };
    for (const Case& c : cases) {
        for (unsigned op = 0; op < 256; ++op) {
            if (!c.member(op)) continue;
            fresh_machine();
            test_set(CORE_REG_HL, operand_at);
            test_set(CORE_REG_IX, operand_at);
            test_set(CORE_REG_IY, operand_at);
            std::uint32_t at = code_at;
            for (std::uint8_t b : c.prefix) test_memory[at++] = b;
            test_memory[at] = static_cast<std::uint8_t>(op);
            std::uint32_t r_before = test_reg(CORE_REG_IR) & 0x7F;
            EXPECT_EQ(core_run(0), c.cost) << c.form << ", opcode " << std::hex << op;
            EXPECT_EQ(((test_reg(CORE_REG_IR) & 0x7F) - r_before) & 0x7F, c.r) << c.form << ", opcode " << std::hex << op;
            EXPECT_EQ(test_reg(CORE_REG_PC), code_at + c.length) << c.form << ", opcode " << std::hex << op;
        }
    }
}
