// The snapshot loader: named files of every length, attached snapshots behind the marker, and
// the start without any snapshot.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pmd_test.h"

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr std::size_t snapshot_size = 49664;
const bytes marker = {'S', 'N', 'P', 'B'};

// A full snapshot whose every byte tells where it came from, with known register words.
bytes make_snapshot(std::uint8_t seed) {
    bytes s(snapshot_size);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>((i * 7 + (i >> 8) + seed) & 0xFF);
    auto word = [&](std::size_t offset, std::uint16_t w) {
        s[offset] = static_cast<std::uint8_t>(w);
        s[offset + 1] = static_cast<std::uint8_t>(w >> 8);
    };
    word(316, 0x1244);  // F 0x44, A 0x12
    word(324, static_cast<std::uint16_t>(0xB0C0 + seed));
    word(332, 0xD0E0);
    word(340, 0x4050);
    word(348, 0x7FF0);
    word(356, 0x0123);
    return s;
}

bytes join(std::initializer_list<bytes> parts) {
    bytes all;
    for (const bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

bytes prefix(const bytes& b, std::size_t n) { return bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

std::string write_file(const std::string& name, const bytes& content) {
    std::string path = testing::TempDir() + "pmd85_" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    return path;
}

// What a program file without a snapshot looks like to the search: bytes that hold parts of
// the marker but never all four in a row.
const bytes program_bytes = {0x7F, 'E', 'L', 'F', 'S', 'N', 'P', 'A', 'S', 'N', 'S', 'N', 'P', 0, 'B', 'S'};

// The machine a snapshot's bytes must give, padded with 0xFF past its end, over the set-up state.
struct expected_machine {
    std::uint32_t af, bc, de, hl, sp, pc;
    bytes ram;    // 0x0000-0x7FFF
    bytes video;  // 0xC000-0xFFFF
};

expected_machine expected_from(const bytes& s) {
    auto at = [&](std::size_t i) -> std::uint32_t { return i < s.size() ? s[i] : 0xFF; };
    auto word = [&](std::size_t i) { return at(i) | (at(i + 1) << 8); };
    expected_machine e{word(316), word(324), word(332), word(340), word(348), word(356), bytes(0x8000), bytes(0x4000)};
    for (std::size_t i = 0; i < 0x8000; ++i) e.ram[i] = static_cast<std::uint8_t>(at(512 + i));
    for (std::size_t i = 0; i < 0x4000; ++i) e.video[i] = static_cast<std::uint8_t>(at(33280 + i));
    return e;
}

// Every register as the set-up left it.
std::vector<std::uint32_t> registers_after_set_up;

// The set-up state of the machine, with a pattern in the ROM area, which a snapshot must not
// touch.
void set_up_machine() {
    pmd_test_machine();
    for (std::uint32_t a = 0x8000; a < 0xB400; ++a) machine_memory[a] = static_cast<std::uint8_t>(a ^ 0x5A);
    registers_after_set_up.clear();
    for (std::uint32_t r = CORE_REG_AF; r <= CORE_REG_IRQ_LINE; ++r) registers_after_set_up.push_back(core_get_register(r));
}

void expect_untouched_outside_snapshot(const char* why) {
    for (std::uint32_t a = 0x8000; a < 0xB400; ++a) {
        ASSERT_EQ(machine_memory[a], static_cast<std::uint8_t>(a ^ 0x5A)) << why << ": ROM area at " << std::hex << a;
    }
    for (std::uint32_t a = 0xB400; a < 0xC000; ++a) {
        ASSERT_EQ(machine_memory[a], 0) << why << ": RAM 0xB400-0xBFFF at " << std::hex << a;
    }
    EXPECT_EQ(core_get_register(CORE_REG_IX), 0xFFFFu) << why;
    EXPECT_EQ(core_get_register(CORE_REG_IY), 0xFFFFu) << why;
    EXPECT_EQ(core_get_register(CORE_REG_IFF1), 0u) << why;
    EXPECT_EQ(core_get_register(CORE_REG_IM), 0u) << why;
    EXPECT_EQ(core_get_register(CORE_REG_IR), 0u) << why;
}

void expect_loaded(const expected_machine& e, const char* why) {
    EXPECT_EQ(core_get_register(CORE_REG_AF), e.af) << why;
    EXPECT_EQ(core_get_register(CORE_REG_BC), e.bc) << why;
    EXPECT_EQ(core_get_register(CORE_REG_DE), e.de) << why;
    EXPECT_EQ(core_get_register(CORE_REG_HL), e.hl) << why;
    EXPECT_EQ(core_get_register(CORE_REG_SP), e.sp) << why;
    EXPECT_EQ(core_get_register(CORE_REG_PC), e.pc) << why;
    EXPECT_TRUE(std::equal(e.ram.begin(), e.ram.end(), machine_memory)) << why << ": RAM 0x0000-0x7FFF";
    EXPECT_TRUE(std::equal(e.video.begin(), e.video.end(), machine_memory + 0xC000)) << why << ": video RAM";
    expect_untouched_outside_snapshot(why);
}

void expect_set_up_state(const char* why) {
    EXPECT_EQ(core_get_register(CORE_REG_PC), 0x8000u) << why << ": the monitor starts";
    for (std::uint32_t r = CORE_REG_AF; r <= CORE_REG_IRQ_LINE; ++r) {
        EXPECT_EQ(core_get_register(r), registers_after_set_up[r]) << why << ": register " << r;
    }
    for (std::uint32_t a = 0; a < 0x8000; ++a) ASSERT_EQ(machine_memory[a], 0) << why << " at " << std::hex << a;
    for (std::uint32_t a = 0xC000; a < 0x10000; ++a) ASSERT_EQ(machine_memory[a], 0) << why << " at " << std::hex << a;
    expect_untouched_outside_snapshot(why);
}

}  // namespace

TEST(PmdSnapshot, NamedFiles) {
    const bytes full = make_snapshot(0);
    const bytes other = make_snapshot(9);
    struct row {
        const char* why;
        bytes file;
        bytes loads_as;  // the bytes the loader must read, padded with 0xFF
    };
    const std::vector<row> rows = {
        {"full snapshot", full, full},
        {"only the header: RAM and video RAM 0xFF", prefix(full, 512), prefix(full, 512)},
        {"300 bytes: all six registers 0xFFFF", prefix(full, 300), prefix(full, 300)},
        {"cut in the middle of the RAM", prefix(full, 20000), prefix(full, 20000)},
        {"cut in the middle of a register word", prefix(full, 357), prefix(full, 357)},
        {"empty file", {}, {}},
        {"oversized: the rest is ignored", join({full, other}), full},
        {"a named file is not searched for the marker", join({prefix(full, 1000), marker, other}),
         join({prefix(full, 1000), marker, other})},
        {"a leading marker is read as header bytes 0-3", join({marker, prefix(full, snapshot_size - 4)}),
         join({marker, prefix(full, snapshot_size - 4)})},
    };
    const std::string own = write_file("own_plain", program_bytes);
    int n = 0;
    for (const row& r : rows) {
        set_up_machine();
        std::string path = write_file("named_" + std::to_string(n++), r.file);
        pmd_load_snapshot(path.c_str(), own.c_str());
        expect_loaded(expected_from(r.loads_as), r.why);
    }
}

TEST(PmdSnapshot, SpotChecksOfAFullAndAShortFile) {
    const bytes full = make_snapshot(0);
    const std::string own = write_file("own_plain", program_bytes);
    set_up_machine();
    pmd_load_snapshot(write_file("spot_full", full).c_str(), own.c_str());
    EXPECT_EQ(core_get_register(CORE_REG_AF), 0x1244u) << "A from byte 317, F from byte 316";
    EXPECT_EQ(core_get_register(CORE_REG_PC), 0x0123u) << "the snapshot's PC replaces 0x8000";
    EXPECT_EQ(machine_memory[0x0000], full[512]);
    EXPECT_EQ(machine_memory[0x7FFF], full[33279]);
    EXPECT_EQ(machine_memory[0xC000], full[33280]);
    EXPECT_EQ(machine_memory[0xFFFF], full[49663]);

    set_up_machine();
    pmd_load_snapshot(write_file("spot_300", prefix(full, 300)).c_str(), own.c_str());
    for (std::uint32_t r : {CORE_REG_AF, CORE_REG_BC, CORE_REG_DE, CORE_REG_HL, CORE_REG_SP, CORE_REG_PC}) {
        EXPECT_EQ(core_get_register(r), 0xFFFFu) << "register " << r;
    }
    EXPECT_EQ(machine_memory[0x0000], 0xFF);
    EXPECT_EQ(machine_memory[0xFFFF], 0xFF);
}

TEST(PmdSnapshot, AttachedSnapshots) {
    const bytes first = make_snapshot(1);
    const bytes second = make_snapshot(2);
    struct row {
        const char* why;
        bytes own_file;
        bytes loads_as;
    };
    const std::vector<row> rows = {
        {"marker and snapshot at the end of the program", join({program_bytes, marker, first}), first},
        {"marker as the first bytes of the file", join({marker, first}), first},
        {"marker as the last four bytes: all 0xFF", join({program_bytes, marker}), {}},
        {"two attached snapshots: the first counts", join({program_bytes, marker, first, marker, second}), first},
        {"a short attached snapshot", join({program_bytes, marker, prefix(first, 600)}), prefix(first, 600)},
        {"the marker split by one byte is no marker", join({program_bytes, {'S', 'N', 'P', 0, 'B'}, marker, second}),
         second},
    };
    int n = 0;
    for (const row& r : rows) {
        std::string own = write_file("own_attached_" + std::to_string(n++), r.own_file);
        // Without a first argument, and with one that does not open: the same search.
        for (const char* named : {static_cast<const char*>(nullptr), "/nonexistent/pmd85/snapshot"}) {
            set_up_machine();
            pmd_load_snapshot(named, own.c_str());
            expect_loaded(expected_from(r.loads_as), r.why);
        }
    }
}

TEST(PmdSnapshot, NoSnapshotStartsTheMonitorFromTheSetUpState) {
    struct row {
        const char* why;
        const char* named;
        std::string own;
    };
    const std::vector<row> rows = {
        {"own file without the marker", nullptr, write_file("own_plain", program_bytes)},
        {"own file without the marker, named file missing", "/nonexistent/pmd85/snapshot",
         write_file("own_plain", program_bytes)},
        {"empty own file", nullptr, write_file("own_empty", {})},
        {"own file not openable either", "/nonexistent/pmd85/snapshot", "/nonexistent/pmd85/program"},
    };
    for (const row& r : rows) {
        set_up_machine();
        pmd_load_snapshot(r.named, r.own.c_str());
        expect_set_up_state(r.why);
    }
}
