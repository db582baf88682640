// The snapshot loader: named files of every length, attached snapshots behind the marker, and
// the start without any snapshot.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pmd_snapshot_checks.h"

using namespace pmd_snapshots;

// Every row passes the same way through write_file, pmd_load_snapshot and expect_loaded. A named
// file that opens is used from its byte 0 whatever its length, so even the empty one counts as a
// snapshot, with 0xFF for each byte it lacks.
TEST(PmdSnapshot, NamedFiles) {
    const bytes full = make_snapshot(0);
    // Stands behind a full snapshot or a marker in the rows below, where the loader must not take
    // it for a snapshot of its own.
    const bytes other = make_snapshot(9);
    struct row {
        const char* why;
        bytes file;
        bytes loads_as;  // the bytes the loader must read, padded with 0xFF
    };
    // The cuts follow the file layout. RAM starts at byte 512, so with 20000 bytes the file still
    // fills 0x0000-0x4C1F (20000 - 512 = 0x4C20) and 0xFF follows from 0x4C20.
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
        // Set up again for each row, so that no result rests on what the row before loaded.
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
    // Register words are stored low byte first: 0x44 at 316 and 0x12 at 317 give 0x1244.
    EXPECT_EQ(core_get_register(CORE_REG_AF), 0x1244u) << "A from byte 317, F from byte 316";
    EXPECT_EQ(core_get_register(CORE_REG_PC), 0x0123u) << "the snapshot's PC replaces 0x8000";
    // The file holds two blocks back to back: 0x0000-0x7FFF at 512-33279 and 0xC000-0xFFFF at
    // 33280-49663. Checking both ends of each catches an offset that is wrong by one.
    EXPECT_EQ(machine_memory[0x0000], full[512]);
    EXPECT_EQ(machine_memory[0x7FFF], full[33279]);
    EXPECT_EQ(machine_memory[0xC000], full[33280]);
    EXPECT_EQ(machine_memory[0xFFFF], full[49663]);

    set_up_machine();
    // 300 bytes end before AF at 316 and before the RAM at 512, so registers and memory come from
    // the padding alone.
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
    // The third row shows that a marker with nothing behind it still counts as found and loads
    // 0xFF throughout. In the last row the search has to go on past the broken marker to reach the
    // whole one.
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
            // Needed inside the inner loop: otherwise the second pass would find the state the
            // first one loaded, and would pass even if nothing were read.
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
        // A std::string in the row keeps the path alive for the c_str() pointer passed to the
        // loader.
        std::string own;
    };
    // An empty own file has no marker and so leaves the set-up state, unlike an empty named file,
    // which loads as 0xFF.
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
