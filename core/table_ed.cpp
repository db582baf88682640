// core_ed_handlers: 78 entries have handlers of their own, the rest are the 8 T-state no-op.
#include "tables.h"

// ED 40-7F but 77 and 7F; A0-A3, A8-AB, B0-B3, B8-BB.
constexpr bool core_ed_owned(unsigned op) {
    if (op >= 0x40 && op <= 0x7F) return op != 0x77 && op != 0x7F;
    return (op >= 0xA0 && op <= 0xBB) && (op & 0x04) == 0;
}

template <unsigned Op>
struct core_ed_entry {
    static constexpr std::array<core_claim, 5> claims{core_control_ed<Op>(), core_alu_ed<Op>(), core_load_ed<Op>(),
                                                      core_bits_ed<Op>(), core_block_ed<Op>()};
    static constexpr int count = core_claim_count(claims);
    static constexpr bool valid = count == (core_ed_owned(Op) ? 1 : 0);
    static constexpr core_handler handler = core_claimed(claims, &core_op<core_ed_fallback>);
};

static_assert(core_all_entries<core_ed_entry>(), "exactly the owned ED entries have one handler");
constexpr core_table core_ed_handlers = core_build_table<core_ed_entry>();
