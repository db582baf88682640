// The snapshot loader on inputs nobody plans for: files one byte either side of a full snapshot,
// a 100 MB file, a directory or an unreadable file where a snapshot is expected. Each has one
// defined outcome, and the ROM is never touched.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../hostile_paths.h"
#include "zx_snapshot_checks.h"

namespace {

constexpr std::size_t snapshot_size = 27 + 0xC000;

enum class outcome {
    full,                // every register and all of RAM from full_snapshot()
    full_but_last_byte,  // the same, except RAM 0xFFFF, which keeps its 0
    no_snapshot,         // the state that starts the ROM as at power-on
};

// Program bytes that hold parts of the marker, never all four in a row.
const bytes program = {0x7F, 'E', 'L', 'F', 'S', 'N', 'A', 0x00, 'S', 'N', 'S', 'N', 'A'};

bytes cut(bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

// A fresh machine with a pattern over the whole ROM area (its first byte 0xF3 as in the real ROM).
void machine_with_rom() {
    fresh_machine();
    for (std::uint32_t a = 1; a < 0x4000; ++a) machine_memory[a] = static_cast<std::uint8_t>(a ^ (a >> 8) ^ 0xA5);
}

void expect_rom_untouched(const char* why) {
    ASSERT_EQ(machine_memory[0], 0xF3) << why;
    for (std::uint32_t a = 1; a < 0x4000; ++a) {
        ASSERT_EQ(machine_memory[a], static_cast<std::uint8_t>(a ^ (a >> 8) ^ 0xA5)) << why << ": ROM at " << a;
    }
}

void expect_outcome(outcome o, const char* why) {
    if (o == outcome::no_snapshot) {
        expect_start_without_snapshot(why);
        return;
    }
    SCOPED_TRACE(why);
    expect_full_snapshot_registers();
    for (std::uint32_t a = 0x4000; a <= 0xFFFF; ++a) {
        std::uint8_t expected = a == 0x8000 ? 0x89 : a == 0x8001 ? 0x67 : ram_pattern(a);
        if (a == 0xFFFF && o == outcome::full_but_last_byte) expected = 0;
        ASSERT_EQ(machine_memory[a], expected) << why << ": RAM at " << a;
    }
    EXPECT_NE(zx_drawn_border_colour, zx_border_colour) << why << ": the first frame paints the border";
}

struct hostile_case {
    const char* why;
    path_kind named;
    bytes named_content;
    path_kind own;
    bytes own_content;
    outcome expected;
};

void run_case(const hostile_case& c, const std::string& tag) {
    machine_with_rom();
    std::string named = hostile_make_path("zx_" + tag + "_named", c.named, c.named_content);
    std::string own = hostile_make_path("zx_" + tag + "_own", c.own, c.own_content);
    zx_load_snapshot(c.named == path_kind::absent ? nullptr : named.c_str(),
                     c.own == path_kind::absent ? nullptr : own.c_str());
    expect_outcome(c.expected, c.why);
    expect_rom_untouched(c.why);
    hostile_remove_path(named, c.named);
    hostile_remove_path(own, c.own);
}

// Full, short, empty and oversized files, the header cut short, a marker in a named file, the
// marker at the end of the program file and two markers are in test_snapshot.cpp.
TEST(SpectrumHostileSnapshots, EachInputHasItsDefinedOutcome) {
    const bytes full = full_snapshot();
    const bytes attached = program + marker + full;
    const std::vector<hostile_case> cases = {
        {"one byte: I is read, then the end-of-file value of the R step sets I and R to 0xFF", path_kind::file,
         cut(full, 1), path_kind::file, attached, outcome::no_snapshot},
        {"one byte short of a full snapshot: RAM 0xFFFF keeps its contents", path_kind::file,
         cut(full, snapshot_size - 1), path_kind::file, program, outcome::full_but_last_byte},
        {"one byte over: the extra byte is never read", path_kind::file, full + bytes{0xEE}, path_kind::file, program,
         outcome::full},
        {"100 MB file: the snapshot at its start, the rest never read", path_kind::huge_file, full, path_kind::file,
         program, outcome::full},
        {"100 MB program file with the snapshot attached near its start", path_kind::absent, {}, path_kind::huge_file,
         attached, outcome::full},
        {"a directory opens, its reads fail: used like an empty file, the own file is not searched",
         path_kind::directory, {}, path_kind::file, attached, outcome::no_snapshot},
        {"a named path that does not exist, and no own file either", path_kind::missing, {}, path_kind::missing, {},
         outcome::no_snapshot},
        {"own path a directory: its reads fail, so it counts as a file that cannot be opened", path_kind::absent,
         {}, path_kind::directory, {}, outcome::no_snapshot},
        {"own file only a marker missing its last byte", path_kind::absent, {}, path_kind::file, program + cut(marker, 3),
         outcome::no_snapshot},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) run_case(cases[i], "case" + std::to_string(i));
}

// A file without read permission fails to open: a named one sends the loader to the program's
// own file, an own one gives the start without a snapshot. Meaningless where the permission is
// not enforced (as root).
TEST(SpectrumHostileSnapshots, FileWithoutReadPermission) {
    const bytes attached = program + marker + full_snapshot();
    std::string locked = hostile_unreadable_file("zx_locked", full_snapshot());
    if (locked.empty()) GTEST_SKIP() << "a file with mode 000 can be read here (running as root)";
    std::string own_attached = hostile_make_path("zx_own_attached", path_kind::file, attached);

    machine_with_rom();
    zx_load_snapshot(locked.c_str(), own_attached.c_str());
    expect_outcome(outcome::full, "unreadable named file: the snapshot attached to the own file");
    expect_rom_untouched("unreadable named file");

    machine_with_rom();
    zx_load_snapshot(nullptr, locked.c_str());
    expect_outcome(outcome::no_snapshot, "unreadable own file");
    expect_rom_untouched("unreadable own file");

    std::remove(locked.c_str());
    std::remove(own_attached.c_str());
}

}  // namespace
