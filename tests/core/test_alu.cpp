// Arithmetic and logic instructions: flag results (as the materialised F), operand selection of
// every form, costs, R counting, index address wrap-around, the memory forms' access order and
// the DD/FD entries this family leaves to the fallback.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine.h"

namespace {

struct Reg {
    std::uint32_t index;
    std::uint32_t value;
};

struct Mem {
    std::uint32_t address;
    std::uint8_t value;
};

// One instruction at address 0 on a fresh RAM machine: registers and memory before, after.
struct Case {
    const char* why;
    std::vector<std::uint8_t> code;
    std::vector<Reg> in;
    std::vector<Reg> out;
    std::vector<Mem> mem_in = {};
    std::vector<Mem> mem_out = {};
};

void load_code(const std::vector<std::uint8_t>& code) {
    std::uint32_t a = 0;
    for (std::uint8_t b : code) test_memory[a++] = b;
}

// Runs exactly one instruction (a run of budget 0) and returns its cost.
std::int32_t run_case(const Case& c) {
    test_machine_ram();
    load_code(c.code);
    for (const Reg& r : c.in) test_set(r.index, r.value);
    for (const Mem& m : c.mem_in) test_memory[m.address] = m.value;
    return core_run(0);
}

void check_case(const Case& c) {
    run_case(c);
    for (const Reg& r : c.out) EXPECT_EQ(test_reg(r.index), r.value) << c.why << ": register " << r.index;
    for (const Mem& m : c.mem_out) EXPECT_EQ(test_memory[m.address], m.value) << c.why << ": memory " << m.address;
}

constexpr std::uint32_t AF = CORE_REG_AF, BC = CORE_REG_BC, DE = CORE_REG_DE, HL = CORE_REG_HL, IX = CORE_REG_IX,
                        IY = CORE_REG_IY, SP = CORE_REG_SP;

std::uint32_t r_count() { return test_reg(CORE_REG_IR) & 0x7F; }

}  // namespace

// AF values are A << 8 | F, F as the program sees it.
TEST(Alu, EightBitFlags) {
    const std::vector<Case> cases = {
        {"ADD A,1 into the sign: S H V", {0xC6, 0x01}, {{AF, 0x7F00}}, {{AF, 0x8094}}},
        {"ADD A,1 wrapping: Z H C", {0xC6, 0x01}, {{AF, 0xFF00}}, {{AF, 0x0051}}},
        {"ADC A,0: H from the carry-in", {0xCE, 0x00}, {{AF, 0x0F01}}, {{AF, 0x1010}}},
        {"ADC A,FF with carry: s + c is 0x100, not 0", {0xCE, 0xFF}, {{AF, 0x0001}}, {{AF, 0x0051}}},
        {"ADC A,7F with carry: overflow caused by the carry-in", {0xCE, 0x7F}, {{AF, 0x0001}}, {{AF, 0x8094}}},
        {"ADC A,1 without carry is ADD", {0xCE, 0x01}, {{AF, 0x1000}}, {{AF, 0x1100}}},
        {"SUB 10 to zero", {0xD6, 0x10}, {{AF, 0x1000}}, {{AF, 0x0042}}},
        {"SUB 1 from 80: H V N, bits 5 and 3 of 7F", {0xD6, 0x01}, {{AF, 0x8000}}, {{AF, 0x7F3E}}},
        {"SUB 1 from 0: borrow", {0xD6, 0x01}, {{AF, 0x0000}}, {{AF, 0xFFBB}}},
        {"SBC A,0 with carry", {0xDE, 0x00}, {{AF, 0x0001}}, {{AF, 0xFFBB}}},
        {"SBC A,FF with carry: s + c is 0x100, so a borrow", {0xDE, 0xFF}, {{AF, 0x0001}}, {{AF, 0x0053}}},
        {"SBC A,0 from 80 with carry: overflow", {0xDE, 0x00}, {{AF, 0x8001}}, {{AF, 0x7F3E}}},
        {"CP 28: bits 5 and 3 from the operand, not the difference D8", {0xFE, 0x28}, {{AF, 0x0000}},
         {{AF, 0x00BB}}},
        {"CP equal: Z N, A kept", {0xFE, 0x2A}, {{AF, 0x2A00}}, {{AF, 0x2A6A}}},
        {"CP smaller operand: no borrow", {0xFE, 0x01}, {{AF, 0x05FF}}, {{AF, 0x0502}}},
        {"AND 0F with C clear", {0xE6, 0x0F}, {{AF, 0xF000}}, {{AF, 0x0054}}},
        {"AND 0F clears C", {0xE6, 0x0F}, {{AF, 0xF001}}, {{AF, 0x0054}}},
        {"AND 28: H, even parity, bits 5 and 3", {0xE6, 0x28}, {{AF, 0xFFFF}}, {{AF, 0x283C}}},
        {"OR 28", {0xF6, 0x28}, {{AF, 0x0000}}, {{AF, 0x282C}}},
        {"OR 0 of 80: odd parity, C cleared", {0xF6, 0x00}, {{AF, 0x8001}}, {{AF, 0x8080}}},
        {"XOR 1: every old flag cleared", {0xEE, 0x01}, {{AF, 0x00FF}}, {{AF, 0x0100}}},
        {"XOR A", {0xAF}, {{AF, 0x5AFF}}, {{AF, 0x0044}}},
        {"CPL: S Z P/V C kept, H N set, bits 5 and 3 of the new A", {0x2F}, {{AF, 0x5AC5}}, {{AF, 0xA5F7}}},
        {"CPL of FF", {0x2F}, {{AF, 0xFF00}}, {{AF, 0x0012}}},
        {"SCF: S Z P/V kept, H N cleared, bits 5 and 3 of A", {0x37}, {{AF, 0x28D6}}, {{AF, 0x28ED}}},
        {"SCF from nothing", {0x37}, {{AF, 0x0000}}, {{AF, 0x0001}}},
        {"CCF with C: H = old C, C cleared", {0x3F}, {{AF, 0x0001}}, {{AF, 0x0010}}},
        {"CCF without C", {0x3F}, {{AF, 0x0000}}, {{AF, 0x0001}}},
        {"CCF: S Z P/V kept, N cleared, bits 5 and 3 of A", {0x3F}, {{AF, 0x28C7}}, {{AF, 0x28FC}}},
        {"DAA 9A after an addition", {0x27}, {{AF, 0x9A00}}, {{AF, 0x0055}}},
        {"DAA 0F after a subtraction with H", {0x27}, {{AF, 0x0F12}}, {{AF, 0x090E}}},
        {"DAA 05 after a subtraction: H stays, low digit below 6", {0x27}, {{AF, 0x0512}}, {{AF, 0xFFBE}}},
        {"DAA 06 after a subtraction with H", {0x27}, {{AF, 0x0612}}, {{AF, 0x0046}}},
        {"DAA 00 with C after an addition", {0x27}, {{AF, 0x0001}}, {{AF, 0x6025}}},
        {"DAA 3C after an addition: low digit corrected", {0x27}, {{AF, 0x3C00}}, {{AF, 0x4214}}},
    };
    for (const Case& c : cases) check_case(c);
}

TEST(Alu, NegAllEightOpcodes) {
    struct Row {
        std::uint32_t a, af_out;
    };
    const std::vector<Row> rows = {
        {0x80, 0x8087},  // overflow: -(-128)
        {0x00, 0x0042},  // no borrow, no H
        {0x01, 0xFFBB},
        {0x10, 0xF0A3},  // low digit 0: no H
    };
    for (std::uint8_t op : {0x44, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C}) {
        for (const Row& r : rows) {
            // The old flags (all set) must not leak into the result.
            check_case({"NEG", {0xED, op}, {{AF, r.a << 8 | 0xFF}}, {{AF, r.af_out}}});
        }
    }
}

TEST(Alu, IncDecFlagsKeepCarry) {
    struct Row {
        std::uint8_t op, v, result, f;
    };
    const std::vector<Row> rows = {
        {0x3C, 0x7F, 0x80, 0x94},  // INC into the sign: overflow
        {0x3C, 0xFF, 0x00, 0x50},  // INC wraps: Z H
        {0x3C, 0x27, 0x28, 0x28},  // bits 5 and 3 from the result
        {0x3D, 0x80, 0x7F, 0x3E},  // DEC out of the sign: overflow
        {0x3D, 0x00, 0xFF, 0xBA},  // DEC wraps: half borrow
        {0x3D, 0x01, 0x00, 0x42},
    };
    for (const Row& r : rows) {
        for (std::uint32_t c : {0u, 1u}) {
            // Every other old flag is set when C is clear, so none may survive.
            check_case({"INC/DEC A", {r.op}, {{AF, std::uint32_t{r.v} << 8 | (c ? 0x01 : 0xFE)}},
                        {{AF, std::uint32_t{r.result} << 8 | r.f | c}}});
        }
    }
}

TEST(Alu, SixteenBitArithmetic) {
    const std::vector<Case> cases = {
        {"ADD HL,BC: S Z P/V kept, H out of bit 11", {0x09}, {{AF, 0x00C4}, {HL, 0x0FFF}, {BC, 0x0001}},
         {{AF, 0x00D4}, {HL, 0x1000}}},
        {"ADD HL,BC wrapping: C, Z stays clear", {0x09}, {{AF, 0x0000}, {HL, 0xFFFF}, {BC, 0x0001}},
         {{AF, 0x0011}, {HL, 0x0000}}},
        {"ADD HL,BC: bits 5 and 3 from the high byte, N cleared", {0x09}, {{AF, 0x0002}, {HL, 0x2700}, {BC, 0x0100}},
         {{AF, 0x0028}, {HL, 0x2800}}},
        {"ADD HL,DE", {0x19}, {{HL, 0x1000}, {DE, 0x0234}}, {{HL, 0x1234}, {DE, 0x0234}}},
        {"ADD HL,HL: carry out of bit 15", {0x29}, {{AF, 0x0000}, {HL, 0x8421}}, {{AF, 0x0009}, {HL, 0x0842}}},
        {"ADD HL,SP", {0x39}, {{AF, 0x0000}, {HL, 0x0001}, {SP, 0x0FFF}}, {{AF, 0x0010}, {HL, 0x1000}}},
        {"ADD IX,BC: HL untouched", {0xDD, 0x09}, {{AF, 0x00C4}, {IX, 0x0FFF}, {BC, 0x0001}, {HL, 0x5555}},
         {{AF, 0x00D4}, {IX, 0x1000}, {HL, 0x5555}}},
        {"ADD IX,DE", {0xDD, 0x19}, {{IX, 0x1000}, {DE, 0x0234}}, {{IX, 0x1234}}},
        {"ADD IX,IX: the HL slot is IX itself", {0xDD, 0x29}, {{AF, 0x0000}, {IX, 0x1234}, {HL, 0x1111}},
         {{AF, 0x0020}, {IX, 0x2468}, {HL, 0x1111}}},
        {"ADD IX,SP", {0xDD, 0x39}, {{IX, 0x0001}, {SP, 0x0002}}, {{IX, 0x0003}}},
        {"ADD IY,BC", {0xFD, 0x09}, {{IY, 0x1000}, {BC, 0x0234}, {IX, 0x0000}}, {{IY, 0x1234}, {IX, 0x0000}}},
        {"ADD IY,IY", {0xFD, 0x29}, {{IY, 0x1234}, {HL, 0x1111}, {IX, 0x2222}},
         {{IY, 0x2468}, {HL, 0x1111}, {IX, 0x2222}}},
        {"ADD IY,SP wrapping: C only", {0xFD, 0x39}, {{AF, 0x0000}, {IY, 0x8000}, {SP, 0x8000}},
         {{AF, 0x0001}, {IY, 0x0000}}},
        {"ADC HL,BC with carry: S H V", {0xED, 0x4A}, {{AF, 0x0001}, {HL, 0x7FFF}, {BC, 0x0000}},
         {{AF, 0x0094}, {HL, 0x8000}}},
        {"ADC HL,BC with carry to zero: Z from all 16 bits", {0xED, 0x4A}, {{AF, 0x0001}, {HL, 0xFFFF}, {BC, 0x0000}},
         {{AF, 0x0051}, {HL, 0x0000}}},
        {"ADC HL,BC to 0100: low byte zero is not Z", {0xED, 0x4A}, {{AF, 0x0001}, {HL, 0x00FF}, {BC, 0x0000}},
         {{AF, 0x0000}, {HL, 0x0100}}},
        {"ADC HL,DE without carry", {0xED, 0x5A}, {{AF, 0x00FE}, {HL, 0x1000}, {DE, 0x0234}},
         {{AF, 0x0000}, {HL, 0x1234}}},
        {"ADC HL,HL: overflow into the sign", {0xED, 0x6A}, {{AF, 0x0000}, {HL, 0x4000}}, {{AF, 0x0084}, {HL, 0x8000}}},
        {"ADC HL,SP with carry: q + c is 0x10000", {0xED, 0x7A}, {{AF, 0x0001}, {HL, 0x0000}, {SP, 0xFFFF}},
         {{AF, 0x0051}, {HL, 0x0000}}},
        {"SBC HL,HL with carry", {0xED, 0x62}, {{AF, 0x0001}, {HL, 0x1234}}, {{AF, 0x00BB}, {HL, 0xFFFF}}},
        {"SBC HL,HL without carry", {0xED, 0x62}, {{AF, 0x0000}, {HL, 0x1234}}, {{AF, 0x0042}, {HL, 0x0000}}},
        {"SBC HL,DE: overflow out of the sign", {0xED, 0x52}, {{AF, 0x0000}, {HL, 0x8000}, {DE, 0x0001}},
         {{AF, 0x003E}, {HL, 0x7FFF}}},
        {"SBC HL,BC: no half borrow on equal low 12 bits", {0xED, 0x42}, {{AF, 0x0000}, {HL, 0x1234}, {BC, 0x0234}},
         {{AF, 0x0002}, {HL, 0x1000}}},
        {"SBC HL,SP with carry: q + c is 0x10000, a borrow", {0xED, 0x72}, {{AF, 0x0001}, {HL, 0x0000}, {SP, 0xFFFF}},
         {{AF, 0x0053}, {HL, 0x0000}}},
    };
    for (const Case& c : cases) check_case(c);
}

// INC rr / DEC rr change neither F nor the flag source: F is set to 0xFF or 0x00 (which also sets
// the flag source) and must come out exactly so.
TEST(Alu, SixteenBitIncDecLeaveFlags) {
    const std::vector<Case> cases = {
        {"INC BC wraps", {0x03}, {{AF, 0x12FF}, {BC, 0xFFFF}}, {{AF, 0x12FF}, {BC, 0x0000}}},
        {"INC DE carries into the high byte", {0x13}, {{AF, 0x1200}, {DE, 0x12FF}}, {{AF, 0x1200}, {DE, 0x1300}}},
        {"INC HL", {0x23}, {{AF, 0x12FF}, {HL, 0x00FF}}, {{AF, 0x12FF}, {HL, 0x0100}}},
        {"INC SP", {0x33}, {{AF, 0x1200}, {SP, 0xFFFF}}, {{AF, 0x1200}, {SP, 0x0000}}},
        {"DEC BC wraps", {0x0B}, {{AF, 0x1200}, {BC, 0x0000}}, {{AF, 0x1200}, {BC, 0xFFFF}}},
        {"DEC DE", {0x1B}, {{AF, 0x12FF}, {DE, 0x1300}}, {{AF, 0x12FF}, {DE, 0x12FF}}},
        {"DEC HL", {0x2B}, {{AF, 0x1200}, {HL, 0x0001}}, {{AF, 0x1200}, {HL, 0x0000}}},
        {"DEC SP", {0x3B}, {{AF, 0x12FF}, {SP, 0x0000}}, {{AF, 0x12FF}, {SP, 0xFFFF}}},
        {"INC IX, HL untouched", {0xDD, 0x23}, {{AF, 0x12FF}, {IX, 0xFFFF}, {HL, 0x4444}},
         {{AF, 0x12FF}, {IX, 0x0000}, {HL, 0x4444}}},
        {"DEC IX", {0xDD, 0x2B}, {{AF, 0x1200}, {IX, 0x0000}}, {{AF, 0x1200}, {IX, 0xFFFF}}},
        {"INC IY, IX untouched", {0xFD, 0x23}, {{AF, 0x1200}, {IY, 0x12FF}, {IX, 0x5555}},
         {{AF, 0x1200}, {IY, 0x1300}, {IX, 0x5555}}},
        {"DEC IY", {0xFD, 0x2B}, {{AF, 0x12FF}, {IY, 0x0000}}, {{AF, 0x12FF}, {IY, 0xFFFF}}},
    };
    for (const Case& c : cases) check_case(c);
}

TEST(Alu, IndexHalvesDoNotCarryIntoEachOther) {
    const std::vector<Case> cases = {
        {"INC IXH of FFFF: Z H, C kept, IXL untouched", {0xDD, 0x24}, {{AF, 0x0001}, {IX, 0xFFFF}},
         {{AF, 0x0051}, {IX, 0x00FF}}},
        {"INC IXL of 12FF: no carry into IXH", {0xDD, 0x2C}, {{AF, 0x0000}, {IX, 0x12FF}},
         {{AF, 0x0050}, {IX, 0x1200}}},
        {"DEC IYL of 1200: no borrow from IYH", {0xFD, 0x2D}, {{AF, 0x0000}, {IY, 0x1200}},
         {{AF, 0x00BA}, {IY, 0x12FF}}},
        {"DEC IYH of 0080", {0xFD, 0x25}, {{AF, 0x0001}, {IY, 0x0080}}, {{AF, 0x00BB}, {IY, 0xFF80}}},
        {"ADD A,IXL wrapping leaves IX alone", {0xDD, 0x85}, {{AF, 0x0100}, {IX, 0x12FF}},
         {{AF, 0x0051}, {IX, 0x12FF}}},
    };
    for (const Case& c : cases) check_case(c);
}

// Every register and memory form of each operation gives what its immediate form gives with the
// same operand value: this checks the y and z wiring of all 64 main and 24 DD/FD entries (the
// immediate forms' results are checked in EightBitFlags).
TEST(Alu, EveryOperandFormMatchesTheImmediateForm) {
    struct Form {
        std::vector<std::uint8_t> prefix;
        unsigned z;
        std::uint8_t operand;  // value the form must see
    };
    // B=01 C=80 D=7F E=FF H=0F L=10, (HL)=A5, A=35 with C set; IX=2080 (IX+5)=5C; IY=C3F0 (IY-3)=96.
    const std::vector<Reg> setup = {{AF, 0x3501}, {BC, 0x0180}, {DE, 0x7FFF}, {HL, 0x0F10}, {IX, 0x2080}, {IY, 0xC3F0}};
    const std::vector<Mem> memory = {{0x0F10, 0xA5}, {0x2085, 0x5C}, {0xC3ED, 0x96}};
    const std::vector<Form> forms = {
        {{}, 0, 0x01},     {{}, 1, 0x80},     {{}, 2, 0x7F},     {{}, 3, 0xFF},     {{}, 4, 0x0F},
        {{}, 5, 0x10},     {{}, 6, 0xA5},     {{}, 7, 0x35},     {{0xDD}, 4, 0x20}, {{0xDD}, 5, 0x80},
        {{0xDD}, 6, 0x5C}, {{0xFD}, 4, 0xC3}, {{0xFD}, 5, 0xF0}, {{0xFD}, 6, 0x96},
    };
    for (unsigned y = 0; y < 8; ++y) {
        for (const Form& f : forms) {
            Case immediate{"immediate", {static_cast<std::uint8_t>(0xC6 | y << 3), f.operand}, setup, {}, memory};
            run_case(immediate);
            const std::uint32_t expected_af = test_reg(AF);

            Case form{"form", f.prefix, setup, {}, memory};
            form.code.push_back(static_cast<std::uint8_t>(0x80 | y << 3 | f.z));
            if (f.z == 6 && !f.prefix.empty()) form.code.push_back(f.prefix[0] == 0xDD ? 0x05 : 0xFD);
            run_case(form);
            EXPECT_EQ(test_reg(AF), expected_af) << "op " << std::hex << int(form.code.back()) << " y " << y
                                                 << " z " << f.z << " prefix " << f.prefix.size();
            // Nothing but AF changes.
            EXPECT_EQ(test_reg(BC), 0x0180u);
            EXPECT_EQ(test_reg(DE), 0x7FFFu);
            EXPECT_EQ(test_reg(HL), 0x0F10u);
            EXPECT_EQ(test_reg(IX), 0x2080u);
            EXPECT_EQ(test_reg(IY), 0xC3F0u);
        }
    }
}

// INC and DEC in every form: all operands hold 7F, so only the target may become 80 / 7E, and the
// flags are those of 7F whatever the form (C kept).
TEST(Alu, IncDecEveryFormHitsOnlyItsTarget) {
    struct Form {
        std::uint8_t prefix;  // 0 for none
        unsigned y;           // operand field of 04+8y INC / 05+8y DEC
        std::uint32_t target;  // index into the observed values below
    };
    // Observed: B C D E H L (HL) A IXH IXL (IX+10) IYH IYL (IY-10)
    auto observe = [] {
        std::uint32_t bc = test_reg(BC), de = test_reg(DE), hl = test_reg(HL), af = test_reg(AF);
        std::uint32_t ix = test_reg(IX), iy = test_reg(IY);
        return std::vector<std::uint32_t>{bc >> 8, bc & 0xFF, de >> 8,  de & 0xFF, hl >> 8,
                                          hl & 0xFF, test_memory[0x7F7F], af >> 8,  ix >> 8,  ix & 0xFF,
                                          test_memory[0x7F8F], iy >> 8, iy & 0xFF, test_memory[0x7F6F]};
    };
    const std::vector<Form> forms = {
        {0, 0, 0},     {0, 1, 1},     {0, 2, 2},     {0, 3, 3},     {0, 4, 4},     {0, 5, 5},    {0, 6, 6},
        {0, 7, 7},     {0xDD, 4, 8},  {0xDD, 5, 9},  {0xDD, 6, 10}, {0xFD, 4, 11}, {0xFD, 5, 12}, {0xFD, 6, 13},
    };
    const std::vector<Mem> memory = {{0x7F7F, 0x7F}, {0x7F8F, 0x7F}, {0x7F6F, 0x7F}};
    for (bool dec : {false, true}) {
        for (const Form& f : forms) {
            const auto op = static_cast<std::uint8_t>(0x04 | f.y << 3 | (dec ? 1 : 0));
            Case c{"INC/DEC form",
                   {},
                   {{AF, 0x7F01}, {BC, 0x7F7F}, {DE, 0x7F7F}, {HL, 0x7F7F}, {IX, 0x7F7F}, {IY, 0x7F7F}},
                   {},
                   memory};
            if (f.prefix != 0) c.code.push_back(f.prefix);
            c.code.push_back(op);
            if (f.prefix != 0 && f.y == 6) c.code.push_back(f.prefix == 0xDD ? 0x10 : 0xF0);
            run_case(c);
            std::vector<std::uint32_t> seen = observe();
            for (std::uint32_t i = 0; i < seen.size(); ++i) {
                std::uint32_t expected = i == f.target ? (dec ? 0x7E : 0x80) : 0x7F;
                EXPECT_EQ(seen[i], expected) << "prefix " << std::hex << int(f.prefix) << " opcode " << int(op)
                                             << " value " << std::dec << i;
            }
            // INC 7F: S H V; DEC 7F: bits 5 and 3 of 7E, N; C kept in both.
            EXPECT_EQ(test_reg(AF) & 0xFF, dec ? 0x2Bu : 0x95u) << "prefix " << std::hex << int(f.prefix)
                                                                 << " opcode " << int(op);
        }
    }
}

TEST(Alu, IndexDisplacementWrapsAround) {
    struct Row {
        std::uint8_t prefix;
        std::uint32_t index;
        std::uint8_t d;
        std::uint32_t address;
    };
    const std::vector<Row> rows = {
        {0xDD, 0x0010, 0xE0, 0xFFF0},  // negative d below 0
        {0xDD, 0xFFF0, 0x20, 0x0010},  // positive d past FFFF
        {0xFD, 0x0010, 0xE0, 0xFFF0},
        {0xFD, 0xFFF0, 0x20, 0x0010},
        {0xDD, 0x8000, 0x80, 0x7F80},  // d = -128
        {0xFD, 0x7F80, 0x7F, 0x7FFF},  // d = +127
    };
    for (const Row& r : rows) {
        const std::uint32_t reg = r.prefix == 0xDD ? IX : IY;
        check_case({"ADD A,(IX+d) reads the wrapped address", {r.prefix, 0x86, r.d}, {{AF, 0x0100}, {reg, r.index}},
                    {{AF, 0x5B08}}, {{r.address, 0x5A}}});
        check_case({"INC (IX+d) writes the wrapped address", {r.prefix, 0x34, r.d}, {{reg, r.index}}, {},
                    {{r.address, 0x5A}}, {{r.address, 0x5B}}});
    }
}

// Cost, length and R count of every entry of the family; operand bytes are zero.
TEST(Alu, CostOfEveryForm) {
    struct Row {
        const char* what;
        std::vector<std::uint8_t> prefix;
        std::vector<std::uint8_t> opcodes;
        std::uint32_t operand_bytes;
        std::int32_t cost;
    };
    auto grid = [](unsigned x, std::initializer_list<unsigned> ys, std::initializer_list<unsigned> zs) {
        std::vector<std::uint8_t> ops;
        for (unsigned y : ys)
            for (unsigned z : zs) ops.push_back(static_cast<std::uint8_t>(x << 6 | y << 3 | z));
        return ops;
    };
    const std::initializer_list<unsigned> all_y = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<Row> rows = {
        {"ALU A,r", {}, grid(2, all_y, {0, 1, 2, 3, 4, 5, 7}), 0, 4},
        {"ALU A,(HL)", {}, grid(2, all_y, {6}), 0, 7},
        {"ALU A,n: 8, not 7", {}, grid(3, all_y, {6}), 1, 8},
        {"INC r / DEC r", {}, grid(0, {0, 1, 2, 3, 4, 5, 7}, {4, 5}), 0, 4},
        {"INC (HL) / DEC (HL)", {}, {0x34, 0x35}, 0, 11},
        {"ADD HL,rr", {}, {0x09, 0x19, 0x29, 0x39}, 0, 11},
        {"INC rr / DEC rr", {}, {0x03, 0x13, 0x23, 0x33, 0x0B, 0x1B, 0x2B, 0x3B}, 0, 6},
        {"DAA CPL SCF CCF", {}, {0x27, 0x2F, 0x37, 0x3F}, 0, 4},
        {"ADC HL,rr / SBC HL,rr", {0xED}, {0x4A, 0x5A, 0x6A, 0x7A, 0x42, 0x52, 0x62, 0x72}, 0, 15},
        {"NEG", {0xED}, {0x44, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C}, 0, 8},
    };
    for (std::uint8_t prefix : {0xDD, 0xFD}) {
        rows.push_back({"ALU A,IXH / IXL", {prefix}, grid(2, all_y, {4, 5}), 0, 8});
        rows.push_back({"ALU A,(IX+d)", {prefix}, grid(2, all_y, {6}), 1, 19});
        rows.push_back({"INC/DEC IXH / IXL", {prefix}, {0x24, 0x2C, 0x25, 0x2D}, 0, 8});
        rows.push_back({"INC/DEC (IX+d)", {prefix}, {0x34, 0x35}, 1, 23});
        rows.push_back({"ADD IX,rr", {prefix}, {0x09, 0x19, 0x29, 0x39}, 0, 15});
        rows.push_back({"INC IX / DEC IX", {prefix}, {0x23, 0x2B}, 0, 10});
    }
    for (const Row& row : rows) {
        for (std::uint8_t op : row.opcodes) {
            Case c{row.what, row.prefix, {{HL, 0x8000}, {IX, 0x8000}, {IY, 0x8000}}, {}};
            c.code.push_back(op);
            for (std::uint32_t i = 0; i < row.operand_bytes; ++i) c.code.push_back(0x00);
            EXPECT_EQ(run_case(c), row.cost) << row.what << " opcode " << std::hex << int(op);
            EXPECT_EQ(test_reg(CORE_REG_PC), c.code.size()) << row.what << " opcode " << std::hex << int(op);
            // One count per opcode byte; n and d are not counted.
            EXPECT_EQ(r_count(), 1 + row.prefix.size()) << row.what << " opcode " << std::hex << int(op);
        }
    }
}

// DD/FD before a form that names no H, L or (HL) is not an indexed instruction: the prefix costs
// 4 and the byte runs unprefixed. A budget of 5 lets the fallback and exactly one more instruction run.
TEST(Alu, UnindexedFormsFallBack) {
    struct Row {
        const char* what;
        std::vector<std::uint8_t> code;
        std::vector<Reg> in;
        std::vector<Reg> out;
        std::int32_t cost;
    };
    const std::vector<Row> rows = {
        {"DD 80 is ADD A,B", {0xDD, 0x80}, {{AF, 0x1000}, {BC, 0x0500}}, {{AF, 0x1500}}, 8},
        {"FD 3C is INC A", {0xFD, 0x3C}, {{AF, 0x7F00}, {IY, 0x1234}}, {{AF, 0x8094}, {IY, 0x1234}}, 8},
        {"DD C6 n is ADD A,n", {0xDD, 0xC6, 0x05}, {{AF, 0x1000}}, {{AF, 0x1500}}, 12},
        {"DD 27 is DAA", {0xDD, 0x27}, {{AF, 0x9A00}}, {{AF, 0x0055}}, 8},
        {"FD 03 is INC BC", {0xFD, 0x03}, {{BC, 0x00FF}, {IY, 0x1234}}, {{BC, 0x0100}, {IY, 0x1234}}, 10},
        {"DD 3D is DEC A, IX untouched", {0xDD, 0x3D}, {{AF, 0x0100}, {IX, 0x0101}}, {{AF, 0x0042}, {IX, 0x0101}}, 8},
    };
    for (const Row& r : rows) {
        test_machine_ram();
        load_code(r.code);
        for (const Reg& reg : r.in) test_set(reg.index, reg.value);
        EXPECT_EQ(core_run(5), r.cost) << r.what;
        for (const Reg& reg : r.out) EXPECT_EQ(test_reg(reg.index), reg.value) << r.what;
        EXPECT_EQ(test_reg(CORE_REG_PC), r.code.size()) << r.what;
        EXPECT_EQ(r_count(), 3u) << r.what << ": the byte after the prefix is read twice";
    }
}

namespace {

// Write handler that records what a write sees.
std::uint32_t seen_af, seen_address, seen_value, writes;
void record_write(std::uint32_t address, std::uint32_t value) {
    seen_af = core_get_register(CORE_REG_AF);
    seen_address = address;
    seen_value = value;
    ++writes;
}

// Read handler that changes A while the instruction waits for its operand.
std::uint32_t read_sets_a(std::uint32_t) {
    core_set_register(CORE_REG_AF, 0x1000);
    return 0x01;
}

// RAM everywhere, except the page 4000-40FF whose reads and writes go to the given handlers.
void map_with_handler_page(std::uintptr_t read, std::uintptr_t write) {
    core_begin_memory_map();
    core_map_fetch_pages(0x0000, 0xFFFF, test_memory);
    for (auto add : {core_add_read_range, core_add_write_range}) {
        add(0x0000, 0x3FFF, CORE_RANGE_MEMORY, test_address(test_memory));
        add(0x4100, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory + 0x4100));
    }
    if (read != 0) core_add_read_range(0x4000, 0x40FF, CORE_RANGE_HANDLER, read);
    else core_add_read_range(0x4000, 0x40FF, CORE_RANGE_MEMORY, test_address(test_memory + 0x4000));
    core_add_write_range(0x4000, 0x40FF, CORE_RANGE_HANDLER, write);
    core_end_memory_map();
}

}  // namespace

TEST(Alu, IncHlWithoutWriteRangeLeavesMemory) {
    // Like a ROM: fetch and read cover everything, writes only the lower half.
    for (std::uint8_t op : {0x34, 0x35}) {
        test_machine_ram();
        core_begin_memory_map();
        core_map_fetch_pages(0x0000, 0xFFFF, test_memory);
        core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
        core_add_write_range(0x0000, 0x7FFF, CORE_RANGE_MEMORY, test_address(test_memory));
        core_end_memory_map();
        test_memory[0] = op;
        test_memory[0xC000] = op == 0x34 ? 0x7F : 0x80;
        test_set(HL, 0xC000);
        test_set(AF, 0x0001);
        EXPECT_EQ(core_run(0), 11);
        EXPECT_EQ(test_memory[0xC000], op == 0x34 ? 0x7F : 0x80);
        EXPECT_EQ(test_reg(AF), op == 0x34 ? 0x0095u : 0x003Fu) << "F from the byte read, C kept";
    }
}

TEST(Alu, MemoryIncDecStoreFlagsBeforeTheWrite) {
    struct Row {
        const char* what;
        std::vector<std::uint8_t> code;
        std::vector<Reg> in;
        bool inc;
    };
    // Every form works on 4010, in the handler page.
    const std::vector<Row> rows = {
        {"INC (HL)", {0x34}, {{AF, 0x0001}, {HL, 0x4010}}, true},
        {"DEC (HL)", {0x35}, {{AF, 0x0000}, {HL, 0x4010}}, false},
        {"INC (IX+d)", {0xDD, 0x34, 0x20}, {{AF, 0x0001}, {IX, 0x3FF0}}, true},
        {"DEC (IY+d)", {0xFD, 0x35, 0xF0}, {{AF, 0x0000}, {IY, 0x4020}}, false},
    };
    for (const Row& r : rows) {
        test_machine_ram();
        map_with_handler_page(0, reinterpret_cast<std::uintptr_t>(&record_write));
        load_code(r.code);
        for (const Reg& reg : r.in) test_set(reg.index, reg.value);
        test_memory[0x4010] = r.inc ? 0xFF : 0x00;
        writes = 0;
        core_run(0);
        EXPECT_EQ(writes, 1u) << r.what;
        EXPECT_EQ(seen_address, 0x4010u) << r.what;
        EXPECT_EQ(seen_value, r.inc ? 0x00u : 0xFFu) << r.what;
        // The handler already sees the new F: INC FF is Z H with C kept, DEC 00 is S H N + bits 5, 3.
        EXPECT_EQ(seen_af, r.inc ? 0x0051u : 0x00BAu) << r.what;
    }
}

TEST(Alu, OperandReadCallbackSeesItsChangeOfA) {
    // The callback sets A = 10 and returns 01: the operation works on the A the callback left.
    for (const std::vector<std::uint8_t>& code :
         {std::vector<std::uint8_t>{0x86}, std::vector<std::uint8_t>{0xDD, 0x86, 0x10}}) {
        test_machine_ram();
        map_with_handler_page(reinterpret_cast<std::uintptr_t>(&read_sets_a),
                              reinterpret_cast<std::uintptr_t>(&record_write));
        load_code(code);
        test_set(AF, 0x0500);
        test_set(HL, 0x4000);
        test_set(IX, 0x3FF0);
        core_run(0);
        EXPECT_EQ(test_reg(AF), 0x1100u);
    }
}
