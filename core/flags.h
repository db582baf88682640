// Flag layout and the flag lookup tables, each generated from its rule at compile time.
//
// The held F carries S Z H P/V N C as instructions set them; bits 5 and 3 come from
// core_flag_source whenever F leaves the flag logic (PUSH AF, EX AF,AF', the register
// interface). Instructions may leave anything in the held F's bits 5 and 3.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::uint8_t CORE_FLAG_S = 0x80;
inline constexpr std::uint8_t CORE_FLAG_Z = 0x40;
inline constexpr std::uint8_t CORE_FLAG_5 = 0x20;
inline constexpr std::uint8_t CORE_FLAG_H = 0x10;
inline constexpr std::uint8_t CORE_FLAG_3 = 0x08;
inline constexpr std::uint8_t CORE_FLAG_PV = 0x04;
inline constexpr std::uint8_t CORE_FLAG_N = 0x02;
inline constexpr std::uint8_t CORE_FLAG_C = 0x01;

constexpr bool core_even_parity(unsigned v) {
    unsigned bits = 0;
    for (unsigned i = 0; i < 8; ++i) bits += (v >> i) & 1;
    return (bits & 1) == 0;
}

// S and Z of a result byte.
constexpr std::array<std::uint8_t, 256> core_make_sz() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        t[v] = static_cast<std::uint8_t>((v & 0x80) | (v == 0 ? CORE_FLAG_Z : 0));
    return t;
}

// S, Z and even parity of a result byte.
constexpr std::array<std::uint8_t, 256> core_make_szp() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        t[v] = static_cast<std::uint8_t>((v & 0x80) | (v == 0 ? CORE_FLAG_Z : 0) |
                                         (core_even_parity(v) ? CORE_FLAG_PV : 0));
    return t;
}

// Held F after INC of v, C excluded.
constexpr std::array<std::uint8_t, 256> core_make_inc_flags() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = (v + 1) & 0xFF;
        t[v] = static_cast<std::uint8_t>((r & 0xA8) | (r == 0 ? CORE_FLAG_Z : 0) |
                                         ((v & 0x0F) == 0x0F ? CORE_FLAG_H : 0) |
                                         (v == 0x7F ? CORE_FLAG_PV : 0));
    }
    return t;
}

// Held F after DEC of v, C excluded.
constexpr std::array<std::uint8_t, 256> core_make_dec_flags() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = (v - 1) & 0xFF;
        t[v] = static_cast<std::uint8_t>((r & 0xA8) | (r == 0 ? CORE_FLAG_Z : 0) |
                                         ((v & 0x0F) == 0x00 ? CORE_FLAG_H : 0) |
                                         (v == 0x80 ? CORE_FLAG_PV : 0) | CORE_FLAG_N);
    }
    return t;
}

// DAA: [H][N*512 + C*256 + A] = new A | new held F << 8.
using core_daa_tables = std::array<std::array<std::uint16_t, 1024>, 2>;

constexpr core_daa_tables core_make_daa_table() {
    core_daa_tables t{};
    for (unsigned h = 0; h < 2; ++h) {
        for (unsigned index = 0; index < 1024; ++index) {
            unsigned n = index >> 9, c = (index >> 8) & 1, a = index & 0xFF;
            unsigned lo = a & 0x0F;
            unsigned correction = (h == 1 || lo > 9) ? 0x06 : 0x00;
            bool high = c == 1 || a > 0x99;
            if (high) correction += 0x60;
            unsigned new_a = (n == 0 ? a + correction : a - correction) & 0xFF;
            bool new_h = n == 0 ? lo > 9 : (h == 1 && lo < 6);
            unsigned f = (new_a & 0xA8) | (new_a == 0 ? CORE_FLAG_Z : 0) | (new_h ? CORE_FLAG_H : 0) |
                         (core_even_parity(new_a) ? CORE_FLAG_PV : 0) | (n ? CORE_FLAG_N : 0) |
                         (high ? CORE_FLAG_C : 0);
            t[h][index] = static_cast<std::uint16_t>(new_a | (f << 8));
        }
    }
    return t;
}

inline constexpr std::array<std::uint8_t, 256> core_sz_flags = core_make_sz();
inline constexpr std::array<std::uint8_t, 256> core_szp_flags = core_make_szp();
inline constexpr std::array<std::uint8_t, 256> core_inc_flags = core_make_inc_flags();
inline constexpr std::array<std::uint8_t, 256> core_dec_flags = core_make_dec_flags();
inline constexpr core_daa_tables core_daa_table = core_make_daa_table();

// A few entries checked against the rule's known values.
static_assert(core_inc_flags[0x7F] == 0x94 && core_inc_flags[0xFF] == 0x50);
static_assert(core_dec_flags[0x80] == 0x3E && core_dec_flags[0x00] == 0xBA && core_dec_flags[0x01] == 0x42);
static_assert(core_daa_table[0][0x9A] == (0x00 | 0x55 << 8));
