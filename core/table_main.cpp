// core_main_handlers: unprefixed opcodes; CB, DD, ED and FD hold the prefix steps.
#include "tables.h"

// Builds the table of unprefixed opcodes at compile time: six instruction families each offer a
// claim per opcode, and the build stops unless exactly one of them owns it.
template <unsigned Op>
struct core_main_entry {
    static constexpr std::array<core_claim, 6> claims{core_control_main<Op>(), core_alu_main<Op>(),
                                                      core_load_main<Op>(),    core_bits_main<Op>(),
                                                      core_jump_main<Op>(),    core_block_main<Op>()};
    static constexpr bool valid = core_claim_count(claims) == 1;
    // The null default never reaches the table, because the assertion below rejects an unclaimed
    // opcode.
    static constexpr core_handler handler = core_claimed(claims, nullptr);
};

static_assert(core_all_entries<core_main_entry>(), "every main opcode has exactly one handler");
constexpr core_table core_main_handlers = core_build_table<core_main_entry>();
