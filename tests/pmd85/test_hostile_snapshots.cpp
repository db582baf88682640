// The PMD-85 snapshot loader on inputs nobody plans for: files one byte either side of a full
// snapshot, 100 MB files, a directory or an unreadable file where a snapshot is expected. Each
// gives either the machine its bytes describe (padded with 0xFF) or the set-up state, and the
// ROM area is never touched.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../hostile_paths.h"
#include "pmd_snapshot_checks.h"

using namespace pmd_snapshots;

namespace {

struct hostile_case {
    const char* why;
    path_kind named;
    bytes named_content;
    path_kind own;
    bytes own_content;
    std::optional<bytes> loads_as;  // the bytes the loader must read; none: the set-up state
};

void expect_outcome(const std::optional<bytes>& loads_as, const char* why) {
    if (loads_as) {
        expect_loaded(expected_from(*loads_as), why);
    } else {
        expect_set_up_state(why);
    }
}

}  // namespace

// Full, short, empty and oversized named files, attached snapshots (marker at the start and at
// the end, two markers, a split marker) and missing files are in test_snapshot.cpp.
TEST(PmdHostileSnapshots, EachInputHasItsDefinedOutcome) {
    const bytes full = make_snapshot(3);
    const bytes attached = join({program_bytes, marker, full});
    const std::vector<hostile_case> cases = {
        {"one byte: every register 0xFFFF, all RAM 0xFF", path_kind::file, prefix(full, 1), path_kind::file, attached,
         prefix(full, 1)},
        {"one byte short: only video RAM 0xFFFF is 0xFF", path_kind::file, prefix(full, snapshot_size - 1),
         path_kind::file, attached, prefix(full, snapshot_size - 1)},
        {"one byte over: the extra byte is never read", path_kind::file, join({full, {0xEE}}), path_kind::file,
         program_bytes, full},
        {"100 MB file: the snapshot at its start, the rest never read", path_kind::huge_file, full, path_kind::file,
         program_bytes, full},
        {"100 MB program file with the snapshot attached near its start", path_kind::absent, {}, path_kind::huge_file,
         attached, full},
        {"a directory opens, its reads fail: used like an empty file, the own file is not searched",
         path_kind::directory, {}, path_kind::file, attached, bytes{}},
        {"own path a directory: its reads fail, so it counts as a file that cannot be opened", path_kind::absent, {},
         path_kind::directory, {}, std::nullopt},
        {"own path a directory, named path missing: the same", path_kind::missing, {}, path_kind::directory, {},
         std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const hostile_case& c = cases[i];
        set_up_machine();
        std::string tag = "pmd_case" + std::to_string(i);
        std::string named = hostile_make_path(tag + "_named", c.named, c.named_content);
        std::string own = hostile_make_path(tag + "_own", c.own, c.own_content);
        pmd_load_snapshot(c.named == path_kind::absent ? nullptr : named.c_str(),
                          c.own == path_kind::absent ? nullptr : own.c_str());
        expect_outcome(c.loads_as, c.why);
        hostile_remove_path(named, c.named);
        hostile_remove_path(own, c.own);
    }
}

// A file without read permission fails to open: a named one sends the loader to the program's
// own file, an own one leaves the set-up state. Meaningless where the permission is not
// enforced (as root).
TEST(PmdHostileSnapshots, FileWithoutReadPermission) {
    const bytes full = make_snapshot(4);
    std::string locked = hostile_unreadable_file("pmd_locked", full);
    if (locked.empty()) GTEST_SKIP() << "a file with mode 000 can be read here (running as root)";
    std::string own_attached =
        hostile_make_path("pmd_own_attached", path_kind::file, join({program_bytes, marker, make_snapshot(5)}));

    set_up_machine();
    pmd_load_snapshot(locked.c_str(), own_attached.c_str());
    expect_outcome(make_snapshot(5), "unreadable named file: the snapshot attached to the own file");

    set_up_machine();
    pmd_load_snapshot(nullptr, locked.c_str());
    expect_outcome(std::nullopt, "unreadable own file");

    std::remove(locked.c_str());
    std::remove(own_attached.c_str());
}
