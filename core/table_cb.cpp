// core_cb_handlers: CB xx, all 256 rotates, shifts, BIT, RES and SET.
#include "tables.h"

template <unsigned Op>
struct core_cb_entry {
    static constexpr std::array<core_claim, 1> claims{core_bits_cb<Op>()};
    static constexpr bool valid = core_claim_count(claims) == 1;
    static constexpr core_handler handler = core_claimed(claims, nullptr);
};

static_assert(core_all_entries<core_cb_entry>(), "every CB opcode has a handler");
constexpr core_table core_cb_handlers = core_build_table<core_cb_entry>();
