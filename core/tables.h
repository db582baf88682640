// What the six dispatch tables are made of: each instruction family offers, per table, the
// handler it owns at an opcode; a table entry takes the one claim, and where no family claims
// an entry of the ED, DD or FD table the fallback stands there.
#pragma once

#include <array>

#include "ops_alu.h"
#include "ops_bits.h"
#include "ops_block.h"
#include "ops_control.h"
#include "ops_jump.h"
#include "ops_load.h"

template <std::size_t N>
constexpr int core_claim_count(const std::array<core_claim, N>& claims) {
    int n = 0;
    for (const core_claim& c : claims) n += c.owned ? 1 : 0;
    return n;
}

template <std::size_t N>
constexpr core_handler core_claimed(const std::array<core_claim, N>& claims, core_handler otherwise) {
    for (const core_claim& c : claims)
        if (c.owned) return c.handler;
    return otherwise;
}

// Builds a 256-entry table from a per-opcode entry template.
template <template <unsigned> class Entry, std::size_t... I>
constexpr core_table core_build_table(std::index_sequence<I...>) {
    return core_table{Entry<I>::handler...};
}

template <template <unsigned> class Entry>
constexpr core_table core_build_table() {
    return core_build_table<Entry>(std::make_index_sequence<256>{});
}

// Checks a rule over every opcode of a table at compile time.
template <template <unsigned> class Entry, std::size_t... I>
constexpr bool core_all_entries(std::index_sequence<I...>) {
    return (Entry<I>::valid && ...);
}

template <template <unsigned> class Entry>
constexpr bool core_all_entries() {
    return core_all_entries<Entry>(std::make_index_sequence<256>{});
}
