// core_dd_handlers and core_fd_handlers: one set of templates on the index register. The 84
// entries that name H, L or (HL) in their unprefixed meaning (plus DD CB) have handlers of their
// own; every other entry is the fallback, which runs the byte after the prefix unprefixed.
#include "tables.h"

constexpr bool core_index_owned(unsigned op) {
    constexpr unsigned owned[] = {
        0x09, 0x19, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x34, 0x35, 0x36,
        0x39, 0x44, 0x45, 0x46, 0x4C, 0x4D, 0x4E, 0x54, 0x55, 0x56, 0x5C, 0x5D, 0x5E, 0x60, 0x61, 0x62, 0x63,
        0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77,
        0x7C, 0x7D, 0x7E, 0x84, 0x85, 0x86, 0x8C, 0x8D, 0x8E, 0x94, 0x95, 0x96, 0x9C, 0x9D, 0x9E, 0xA4, 0xA5,
        0xA6, 0xAC, 0xAD, 0xAE, 0xB4, 0xB5, 0xB6, 0xBC, 0xBD, 0xBE, 0xCB, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9};
    static_assert(sizeof(owned) / sizeof(owned[0]) == 84);
    for (unsigned o : owned)
        if (o == op) return true;
    return false;
}

template <int X>
struct core_index_entries {
    template <unsigned Op>
    struct entry {
        static constexpr std::array<core_claim, 4> claims{core_control_index<Op, X>(), core_alu_index<Op, X>(),
                                                          core_load_index<Op, X>(), core_jump_index<Op, X>()};
        static constexpr int count = core_claim_count(claims);
        static constexpr bool valid = count == (core_index_owned(Op) ? 1 : 0);
        static constexpr core_handler handler = core_claimed(claims, &core_op<core_index_fallback>);
    };
};

static_assert(core_all_entries<core_index_entries<CORE_IX>::entry>(), "exactly the owned DD entries have a handler");
static_assert(core_all_entries<core_index_entries<CORE_IY>::entry>(), "exactly the owned FD entries have a handler");
constexpr core_table core_dd_handlers = core_build_table<core_index_entries<CORE_IX>::entry>();
constexpr core_table core_fd_handlers = core_build_table<core_index_entries<CORE_IY>::entry>();
