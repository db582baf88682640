// core_ddcb_handlers: the last byte of DD CB d xx and FD CB d xx, working on the address that
// the prefix step computed.
#include "tables.h"

template <unsigned Op>
struct core_ddcb_entry {
    static constexpr std::array<core_claim, 1> claims{core_bits_ddcb<Op>()};
    static constexpr bool valid = core_claim_count(claims) == 1;
    static constexpr core_handler handler = core_claimed(claims, nullptr);
};

static_assert(core_all_entries<core_ddcb_entry>(), "every DD CB opcode has a handler");
constexpr core_table core_ddcb_handlers = core_build_table<core_ddcb_entry>();
