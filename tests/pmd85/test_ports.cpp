// Ports: the keyboard matrix of port 0xF5 per column, the latches, the tape status port and the
// ROM-module address mapping.
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "pmd_test.h"

namespace {

std::uint32_t read_column(int column) {
    pmd_write_port(0xF4, static_cast<std::uint32_t>(column));
    return pmd_read_port(0xF5);
}

struct matrix_key {
    int key;
    int column;
    int bit;
};

// Every mapped host key with its place in the matrix. Enter sits in two columns; Backspace and
// Left, PgUp and Up, PgDn and Down share a bit; Tilde (not F1) opens column 0; Y is in column 1
// and Z in column 5 (the machine's German layout).
const std::vector<matrix_key> key_map = {
    {KEY_TILDE, 0, 0}, {KEY_1, 0, 1}, {KEY_Q, 0, 2}, {KEY_A, 0, 3}, {KEY_SPACE, 0, 4},
    {KEY_F2, 1, 0}, {KEY_2, 1, 1}, {KEY_W, 1, 2}, {KEY_S, 1, 3}, {KEY_Y, 1, 4},
    {KEY_F3, 2, 0}, {KEY_3, 2, 1}, {KEY_E, 2, 2}, {KEY_D, 2, 3}, {KEY_X, 2, 4},
    {KEY_F4, 3, 0}, {KEY_4, 3, 1}, {KEY_R, 3, 2}, {KEY_F, 3, 3}, {KEY_C, 3, 4},
    {KEY_F5, 4, 0}, {KEY_5, 4, 1}, {KEY_T, 4, 2}, {KEY_G, 4, 3}, {KEY_V, 4, 4},
    {KEY_F6, 5, 0}, {KEY_6, 5, 1}, {KEY_Z, 5, 2}, {KEY_H, 5, 3}, {KEY_B, 5, 4},
    {KEY_F7, 6, 0}, {KEY_7, 6, 1}, {KEY_U, 6, 2}, {KEY_J, 6, 3}, {KEY_N, 6, 4},
    {KEY_F8, 7, 0}, {KEY_8, 7, 1}, {KEY_I, 7, 2}, {KEY_K, 7, 3}, {KEY_M, 7, 4},
    {KEY_F9, 8, 0}, {KEY_9, 8, 1}, {KEY_O, 8, 2}, {KEY_L, 8, 3}, {KEY_COMMA, 8, 4},
    {KEY_F10, 9, 0}, {KEY_0, 9, 1}, {KEY_P, 9, 2}, {KEY_COLON, 9, 3}, {KEY_STOP, 9, 4},
    {KEY_F11, 10, 0}, {KEY_MINUS, 10, 1}, {KEY_OPENBRACE, 10, 2}, {KEY_QUOTE, 10, 3}, {KEY_SLASH, 10, 4},
    {KEY_F12, 11, 0}, {KEY_EQUALS, 11, 1}, {KEY_CLOSEBRACE, 11, 2}, {KEY_BACKSLASH, 11, 3}, {KEY_CAPSLOCK, 11, 4},
    {KEY_NUMLOCK, 12, 0}, {KEY_INSERT, 12, 1}, {KEY_BACKSPACE, 12, 2}, {KEY_LEFT, 12, 2}, {KEY_PGUP, 12, 3},
    {KEY_UP, 12, 3}, {KEY_PLUS_PAD, 12, 4},
    {KEY_SCRLOCK, 13, 0}, {KEY_DEL, 13, 1}, {KEY_HOME, 13, 2}, {KEY_END, 13, 3}, {KEY_ENTER, 13, 4},
    {KEY_MINUS_PAD, 14, 0}, {KEY_TAB, 14, 1}, {KEY_RIGHT, 14, 2}, {KEY_PGDN, 14, 3}, {KEY_DOWN, 14, 3},
    {KEY_ENTER, 14, 4},
};

// The row byte each column must give with only host key k held.
std::vector<std::uint32_t> expected_columns(int k) {
    std::vector<std::uint32_t> rows(16, 0x7F);
    for (const matrix_key& m : key_map) {
        if (m.key == k) rows[static_cast<std::size_t>(m.column)] &= ~(1u << m.bit);
    }
    if (k == KEY_LSHIFT || k == KEY_RSHIFT) {
        for (auto& r : rows) r &= ~0x20u;
    }
    if (k == KEY_LCONTROL || k == KEY_RCONTROL) {
        for (auto& r : rows) r &= ~0x40u;
    }
    return rows;
}

}  // namespace

TEST(PmdKeyboard, EveryHostKeyAloneInEveryColumn) {
    // Each host key, mapped or not, is held alone and all 16 columns are read: a mapped key
    // clears its bit in its column(s) only, Shift and Ctrl clear theirs in every column, and
    // every other key (F1, Esc, the keypad digits...) changes nothing.
    pmd_test_machine();
    for (int k = 1; k < KEY_MAX; ++k) {
        pmd_test_release_keys();
        pmd_test_press({k});
        std::vector<std::uint32_t> want = expected_columns(k);
        for (int column = 0; column < 16; ++column) {
            EXPECT_EQ(read_column(column), want[static_cast<std::size_t>(column)])
                << "host key code " << k << ", column " << column;
        }
    }
}

TEST(PmdKeyboard, SharedBitsAndModifierCombinations) {
    struct row {
        const char* why;
        std::vector<int> keys;
        int column;
        std::uint32_t rows;
    };
    const std::vector<row> rows = {
        {"no key, column 15", {}, 15, 0x7F},
        {"column 15 has only the modifiers: Ctrl", {KEY_RCONTROL}, 15, 0x3F},
        {"column 15: Shift", {KEY_LSHIFT}, 15, 0x5F},
        {"column 15: both", {KEY_LCONTROL, KEY_RSHIFT}, 15, 0x1F},
        {"both Shift keys clear bit 5 once", {KEY_LSHIFT, KEY_RSHIFT}, 3, 0x5F},
        {"both Ctrl keys clear bit 6 once", {KEY_LCONTROL, KEY_RCONTROL}, 3, 0x3F},
        {"Backspace and Left share bit 2", {KEY_BACKSPACE, KEY_LEFT}, 12, 0x7B},
        {"keys of one column together", {KEY_F4, KEY_4, KEY_R, KEY_F, KEY_C}, 3, 0x60},
        {"whole column with Shift and Ctrl", {KEY_F4, KEY_4, KEY_R, KEY_F, KEY_C, KEY_LSHIFT, KEY_LCONTROL}, 3,
         0x00},
        {"a key of another column does not leak in", {KEY_Q, KEY_W}, 0, 0x7B},
    };
    pmd_test_machine();
    for (const row& r : rows) {
        pmd_test_release_keys();
        for (int k : r.keys) pmd_test_press({k});
        EXPECT_EQ(read_column(r.column), r.rows) << r.why;
    }
}

TEST(PmdKeyboard, ReadAtEachInFromTheKeyArrayAsItIsThen) {
    pmd_test_machine();
    pmd_write_port(0xF4, 0);
    EXPECT_EQ(pmd_read_port(0xF5), 0x7Fu);
    pmd_test_press({KEY_Q});
    EXPECT_EQ(pmd_read_port(0xF5), 0x7Bu);
    EXPECT_EQ(pmd_port_latches[0xF5], 0x7B) << "the byte read is kept in the latch";
    key[KEY_Q] = 0;
    EXPECT_EQ(pmd_read_port(0xF5), 0x7Fu);
}

TEST(PmdPorts, LatchesAndSpecialPorts) {
    struct step {
        const char* why;
        bool write;
        std::uint32_t port;
        std::uint32_t value;  // written, or expected when reading
    };
    const std::vector<step> steps = {
        {"a port never written reads 0xFF", false, 0xF7, 0xFF},
        {"a never-written port 0x00", false, 0x00, 0xFF},
        {"a plain latch", true, 0xF7, 0x8A},
        {"reads back what was written", false, 0xF7, 0x8A},
        {"the high byte of the port is ignored on reads", false, 0x55F7, 0x8A},
        {"and on writes", true, 0x3301, 0x5C},
        {"the same latch", false, 0x0001, 0x5C},
        {"only the low 8 bits of a value are stored", true, 0x02, 0x1A5},
        {"", false, 0x02, 0xA5},
        {"the tape status port", true, 0x1F, 0x55},
        {"always reads 0, whatever was written", false, 0x1F, 0x00},
        {"the column port", true, 0x34F4, 0x37},
        {"reads back the whole byte, not only the column", false, 0xF4, 0x37},
        {"the module address ports latch too", true, 0xF9, 0x12},
        {"", false, 0xF9, 0x12},
        {"", true, 0xFA, 0x9C},
        {"", false, 0xFA, 0x9C},
    };
    pmd_test_machine();
    for (const step& s : steps) {
        if (s.write) {
            pmd_write_port(s.port, s.value);
        } else {
            EXPECT_EQ(pmd_read_port(s.port), s.value) << s.why << " (port " << std::hex << s.port << ")";
        }
    }
    EXPECT_EQ(pmd_keyboard_column, 7) << "OUT 0x37 to 0x34F4 selects column 7";
    EXPECT_EQ(pmd_port_latches[0x1F], 0) << "the tape status read is kept in its latch";
    EXPECT_EQ(pmd_module_address_low, 0x12);
    EXPECT_EQ(pmd_module_address_high, 0x9C);
}

TEST(PmdPorts, KeyboardPortWithAnyHighByte) {
    pmd_test_machine();
    pmd_test_press({KEY_HOME});
    pmd_write_port(0x34F4, 0x0D);
    EXPECT_EQ(pmd_read_port(0x12F5), 0x7Bu);
    EXPECT_EQ(pmd_read_port(0x00F5), 0x7Bu);
    pmd_write_port(0xF4, 0xFD);  // only the low four bits select the column
    EXPECT_EQ(pmd_keyboard_column, 13);
    EXPECT_EQ(pmd_read_port(0xF5), 0x7Bu);
}

TEST(PmdPorts, RomModuleAddressMapping) {
    struct row {
        std::uint32_t module_address;
        std::uint32_t machine_address;
        const char* why;
    };
    const std::vector<row> rows = {
        {0x0000, 0x9000, "the BASIC image starts at 0x9000"},
        {0x0001, 0x9001, "low byte from port 0xF9"},
        {0x0100, 0x9100, "high byte from port 0xFA"},
        {0x23FF, 0xB3FF, "last byte of the image"},
        {0x2400, 0xB400, "beyond the image: RAM"},
        {0x3000, 0xC000, "first byte of video RAM"},
        {0x3FFF, 0xCFFF, "highest module address"},
        {0x4000, 0x9000, "bit 14 ignored"},
        {0xFFFF, 0xCFFF, "bits 14 and 15 ignored"},
    };
    pmd_test_machine();
    // Each address is identified by two reads: one with memory holding the low byte of its
    // address, one with the high byte.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint32_t a = 0; a < 0x10000; ++a) machine_memory[a] = static_cast<std::uint8_t>(pass == 0 ? a : a >> 8);
        for (const row& r : rows) {
            pmd_write_port(0xF9, r.module_address & 0xFF);
            pmd_write_port(0xFA, r.module_address >> 8);
            std::uint32_t want = pass == 0 ? r.machine_address & 0xFF : r.machine_address >> 8;
            EXPECT_EQ(pmd_read_port(0xF8), want) << r.why << " (module address " << std::hex << r.module_address << ")";
            EXPECT_EQ(pmd_port_latches[0xF8], want) << "the byte read is kept in the latch";
        }
    }
}
