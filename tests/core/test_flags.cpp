// The INC, DEC and DAA tables, checked entry by entry against the values their rules give.
#include <gtest/gtest.h>

#include "flags.h"

TEST(FlagTables, IncAndDec) {
    struct Row { bool inc; unsigned v, f; };
    // v is the operand before the change. INC 0x7F gives 0x80, so S (0x80), H (0x10) and overflow
    // (0x04) make up 0x94.
    const Row rows[] = {
        {true, 0x7F, 0x94}, {true, 0xFF, 0x50}, {true, 0x0F, 0x10}, {true, 0x27, 0x28},
        {false, 0x80, 0x3E}, {false, 0x00, 0xBA}, {false, 0x01, 0x42}, {false, 0x10, 0x1A},
    };
    for (const Row& r : rows) {
        unsigned f = r.inc ? core_inc_flags[r.v] : core_dec_flags[r.v];
        EXPECT_EQ(f, r.f) << (r.inc ? "INC " : "DEC ") << std::hex << r.v;
        // INC and DEC leave carry as it was, so code that uses these tables has to merge the old C
        // itself.
        EXPECT_EQ(f & CORE_FLAG_C, 0u) << "C is never in the table";
    }
}

TEST(FlagTables, Daa) {
    struct Row { unsigned a, n, c, h, new_a, f; };
    const Row rows[] = {
        {0x9A, 0, 0, 0, 0x00, 0x55}, {0x0F, 1, 0, 1, 0x09, 0x0E}, {0x05, 1, 0, 1, 0xFF, 0xBE},
        {0x06, 1, 0, 1, 0x00, 0x46}, {0x00, 0, 1, 0, 0x60, 0x25}, {0x15, 0, 0, 0, 0x15, 0x00},
        {0x0A, 0, 0, 0, 0x10, 0x10},
    };
    for (const Row& r : rows) {
        // An entry packs the new A in its low byte and F in its high byte. 0x9A with n, c and h
        // clear is corrected by 0x66 to 0x00 with a carry, so the entry is 0x5500.
        unsigned e = core_daa_table[r.h][r.n * 512 + r.c * 256 + r.a];
        EXPECT_EQ(e & 0xFF, r.new_a) << std::hex << r.a;
        EXPECT_EQ(e >> 8, r.f) << std::hex << r.a;
    }
}

TEST(FlagTables, EveryDaaEntryHasTheBitsOfItsResult) {
    for (unsigned h = 0; h < 2; ++h)
        for (unsigned i = 0; i < 1024; ++i) {
            // i runs through each combination of n, c and a for one h, with n in bit 9. H and C
            // are not compared here; the rows of the Daa test sample them.
            unsigned e = core_daa_table[h][i], a = e & 0xFF, f = e >> 8;
            ASSERT_EQ(f & 0xA8, a & 0xA8);
            ASSERT_EQ((f & CORE_FLAG_Z) != 0, a == 0);
            ASSERT_EQ((f & CORE_FLAG_N) != 0, (i >> 9) == 1) << "N passes through";
            ASSERT_EQ((f & CORE_FLAG_PV) != 0, __builtin_parity(a) == 0);
        }
}
