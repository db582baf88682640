// The snapshot loader: named files of every length, snapshots attached behind the marker, and
// the start without a snapshot.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zx_snapshot_checks.h"

namespace {

TEST(SpectrumSnapshot, FullFileLoadsEveryRegisterAndAllOfRam) {
    fresh_machine();
    // The temporary path string lives until the call returns, so c_str() stays valid throughout.
    // The second argument, the program's own file, can be null here because the named file opens.
    zx_load_snapshot(temp_file("full", full_snapshot()).c_str(), nullptr);
    expect_full_snapshot_registers();
    // A 32-bit counter is needed: a 16-bit one would wrap from 0xFFFF to 0 and never end the loop.
    for (std::uint32_t a = 0x4000; a <= 0xFFFF; ++a) {
        // SP is 0x8000, so these two bytes are the stacked PC, low byte first: 0x89 and 0x67 make
        // 0x6789. Popping it leaves them in memory.
        std::uint8_t expected = a == 0x8000 ? 0x89 : a == 0x8001 ? 0x67 : ram_pattern(a);
        ASSERT_EQ(machine_memory[a], expected) << "address " << a;
    }
    EXPECT_EQ(machine_memory[0x0000], 0xF3) << "nothing beyond the RAM is written";
    EXPECT_NE(zx_drawn_border_colour, zx_border_colour) << "the first frame paints the border";
}

TEST(SpectrumSnapshot, OversizedFileReadsNoFurtherThanTheRam) {
    fresh_machine();
    // The 100 extra bytes lie behind the last RAM byte. A loader that went on and wrapped past
    // 0xFFFF would put 0x5C over the ROM area checked below.
    zx_load_snapshot(temp_file("oversized", full_snapshot() + bytes(100, 0x5C)).c_str(), nullptr);
    expect_full_snapshot_registers();
    EXPECT_EQ(machine_memory[0xFFFF], ram_pattern(0xFFFF));
    for (std::uint32_t a = 0; a < 0x4000; ++a) ASSERT_EQ(machine_memory[a], a == 0 ? 0xF3 : 0) << "address " << a;
}

TEST(SpectrumSnapshot, ShortFileStoresOnlyTheBytesItHolds) {
    fresh_machine();
    // A filler unlike the cleared memory shows that RAM the file does not reach is kept, not
    // zeroed.
    for (std::uint32_t a = 0x4000; a <= 0xFFFF; ++a) machine_memory[a] = 0x77;
    bytes s = full_snapshot();
    // The whole 27-byte header stays, with 100 (0x64) RAM bytes, which fill 0x4000 to 0x4063.
    s.resize(27 + 100);
    zx_load_snapshot(temp_file("short", s).c_str(), nullptr);
    for (std::uint32_t a = 0x4000; a < 0x4064; ++a) ASSERT_EQ(machine_memory[a], ram_pattern(a)) << "address " << a;
    for (std::uint32_t a = 0x4064; a <= 0xFFFF; ++a) ASSERT_EQ(machine_memory[a], 0x77) << "kept at " << a;
    // SP 0x8000 lies beyond the stored part, so both bytes popped are the filler 0x77.
    EXPECT_EQ(core_get_register(CORE_REG_PC), 0x7777u) << "popped from the RAM as it stands";
    EXPECT_EQ(core_get_register(CORE_REG_SP), 0x8002u);
}

TEST(SpectrumSnapshot, HeaderEndingEarly) {
    struct cut_case {
        std::size_t length;
        std::uint32_t ir;
        std::uint32_t hl;
        std::uint32_t iff1;
        const char* why;
    };
    // Length 10 ends after offset 9, the low byte of HL: 0xAA is kept and the high byte becomes
    // 0xFF, giving 0xFFAA. IFF1 is 1 in all three rows, as bit 2 is set in the stored 0x04 and in
    // 0xFF alike.
    const std::vector<cut_case> cases = {
        {10, 0xFFFF, 0xFFAA, 1, "cut inside HL: its second byte 0xFF; I and R 0xFF although I was read"},
        {20, 0xFFFF, 0x99AA, 1, "cut before R: the end-of-file value sets I and R both 0xFF"},
        {21, 0x3F5A, 0x99AA, 1, "cut after R"},
    };
    for (const auto& c : cases) {
        fresh_machine();
        bytes s = full_snapshot();
        s.resize(c.length);
        zx_load_snapshot(temp_file("cut", s).c_str(), nullptr);
        EXPECT_EQ(core_get_register(CORE_REG_IR), c.ir) << c.why;
        EXPECT_EQ(core_get_register(CORE_REG_HL), c.hl) << c.why;
        EXPECT_EQ(core_get_register(CORE_REG_IFF1), c.iff1) << c.why;
        // F, A, SP, IM and the border start at offset 21, past even the longest cut, so these
        // results are the same for every row.
        EXPECT_EQ(core_get_register(CORE_REG_AF), 0xFFFFu) << c.why;
        EXPECT_EQ(core_get_register(CORE_REG_IM), 0xFFu) << c.why;
        EXPECT_EQ(zx_border_colour, 7) << c.why;
        // SP reads as 0xFFFF, and popping PC adds 2, wrapping to 0x0001.
        EXPECT_EQ(core_get_register(CORE_REG_SP), 0x0001u) << c.why;
    }
}

TEST(SpectrumSnapshot, HeaderFields) {
    struct field_case {
        // Offset into the 27-byte header; value replaces the bytes from there on, so 16-bit fields
        // are given low byte first.
        std::size_t offset;
        std::vector<std::uint8_t> value;
        std::uint32_t reg;  // register to check, or 99 for the border colour
        std::uint32_t expected;
        const char* why;
    };
    const std::vector<field_case> cases = {
        {19, {0x04}, CORE_REG_IFF1, 1, "bit 2 enables IFF1"},
        {19, {0x04}, CORE_REG_IFF2, 1, "and IFF2"},
        {19, {0xFB}, CORE_REG_IFF1, 0, "every bit but 2: disabled"},
        {19, {0xFB}, CORE_REG_IFF2, 0, nullptr},
        {19, {0x00}, CORE_REG_IFF1, 0, nullptr},
        {25, {0x02}, CORE_REG_IM, 2, nullptr},
        {25, {0x07}, CORE_REG_IM, 7, "passed on as read"},
        {26, {0x0A}, 99, 2, "border from bits 0-2"},
        {26, {0xFF}, 99, 7, nullptr},
        {23, {0xFE, 0xFF}, CORE_REG_SP, 0x0000, "SP 0xFFFE: the pop wraps SP to 0"},
        {23, {0xFE, 0xFF}, CORE_REG_PC, 0xEDDB, "PC from 0xFFFE and 0xFFFF"},
        {23, {0xFF, 0xFF}, CORE_REG_SP, 0x0001, nullptr},
        {23, {0xFF, 0xFF}, CORE_REG_PC, 0xF3ED, "SP 0xFFFF: PC's high byte from 0x0000 (the ROM)"},
    };
    for (const auto& c : cases) {
        fresh_machine();
        bytes s = full_snapshot();
        for (std::size_t i = 0; i < c.value.size(); ++i) s[c.offset + i] = c.value[i];
        // The last two RAM bytes get known values for the rows that put SP at the top of memory.
        // SP 0xFFFE pops 0xDB then 0xED, PC 0xEDDB; SP 0xFFFF pops 0xED then the ROM's 0xF3, PC
        // 0xF3ED.
        s[27 + 0xFFFE - 0x4000] = 0xDB;
        s[27 + 0xFFFF - 0x4000] = 0xED;
        zx_load_snapshot(temp_file("field", s).c_str(), nullptr);
        // 99 is no register number here but selects the border colour, which lives outside the
        // core.
        std::uint32_t actual = c.reg == 99 ? static_cast<std::uint32_t>(zx_border_colour) : core_get_register(c.reg);
        EXPECT_EQ(actual, c.expected) << "offset " << c.offset << (c.why ? std::string(": ") + c.why : std::string());
    }
}

TEST(SpectrumSnapshot, NamedFileIsNeverSearched) {
    fresh_machine();
    bytes junk = {0x11, 0x22};
    // The file starts with the marker; its bytes are read as the header.
    zx_load_snapshot(temp_file("named_marker", marker + junk + full_snapshot()).c_str(),
                     temp_file("own_unused", junk + marker + full_snapshot()).c_str());
    EXPECT_EQ(core_get_register(CORE_REG_IR) >> 8, 0x53u) << "I from the 'S' of the marker";
    EXPECT_EQ(core_get_register(CORE_REG_HL_ALT), 0x414Eu) << "HL' from 'N' and 'A'";
}

TEST(SpectrumSnapshot, OwnFileSearchedWhenTheNamedFileIsMissingOrAbsent) {
    // "SNA" followed by 0 fails at the fourth byte and "NAB" lacks its first, so the search must
    // pass over both partial matches and still find the real marker right behind them.
    bytes program = {0x7F, 'E', 'L', 'F', 'S', 'N', 'A', 0x00, 'N', 'A', 'B'};  // near misses before the marker
    std::string own = temp_file("own_attached", program + marker + full_snapshot());
    // Both a null name and a path that cannot be opened must fall back to the same own file, each
    // on a fresh machine.
    for (const char* named : {static_cast<const char*>(nullptr), "/nonexistent/zx_snapshot.sna"}) {
        fresh_machine();
        zx_load_snapshot(named, own.c_str());
        expect_full_snapshot_registers();
        EXPECT_EQ(machine_memory[0x4000], ram_pattern(0x4000));
        EXPECT_EQ(machine_memory[0xFFFF], ram_pattern(0xFFFF));
    }
}

TEST(SpectrumSnapshot, OnlyTheFirstMarkerCounts) {
    fresh_machine();
    bytes first = full_snapshot();
    first[0] = 0x21;  // I of the snapshot behind the first marker
    // A complete second snapshot: I 0x42, then 26 header bytes and 0xC000 RAM bytes of zero. Had
    // the last marker been taken, IR would be 0x4200 and 0x4000 would hold 0 instead of the
    // pattern's 3.
    bytes second = bytes{0x42} + bytes(27 - 1 + 0xC000, 0x00);
    zx_load_snapshot(nullptr, temp_file("own_two", bytes{1, 2, 3} + marker + first + marker + second).c_str());
    EXPECT_EQ(core_get_register(CORE_REG_IR), 0x215Au);
    EXPECT_EQ(machine_memory[0x4000], ram_pattern(0x4000)) << "RAM from the snapshot behind the first marker";
}

TEST(SpectrumSnapshot, StartsWithoutASnapshot) {
    struct start_case {
        // Tested only for null: any other value makes the test pass the path of an empty temporary
        // file.
        const char* named;  // null: no argument
        bytes own;          // empty with own_missing: cannot be opened
        bool own_missing;
        const char* why;
    };
    // All rows must end in one state, that of a header whose every read meets the end of the file,
    // whichever way the data is lacking.
    const std::vector<start_case> cases = {
        {nullptr, bytes{0x7F, 'E', 'L', 'F', 0, 0, 'S', 'N', 'A'}, false, "no marker in the program's own file"},
        {nullptr, bytes{0x7F, 'E', 'L', 'F'} + marker, false, "marker as the last four bytes of the program"},
        {nullptr, marker, false, "the program is only the marker"},
        {nullptr, bytes{}, false, "empty own file"},
        {"", bytes{}, false, "an empty named file"},
        {nullptr, bytes{}, true, "the program's own file cannot be opened"},
    };
    for (const auto& c : cases) {
        fresh_machine();
        // The same file name serves every row; temp_file opens it for writing from scratch, so no
        // content is left from the row before.
        std::string own = c.own_missing ? std::string("/nonexistent/spectrum-window") : temp_file("own_start", c.own);
        // Kept in a variable because the pointer from c_str() must outlive the choice between null
        // and path below.
        std::string named = c.named != nullptr ? temp_file("named_empty", bytes{}) : std::string();
        zx_load_snapshot(c.named != nullptr ? named.c_str() : nullptr, own.c_str());
        expect_start_without_snapshot(c.why);
    }
}

}  // namespace
