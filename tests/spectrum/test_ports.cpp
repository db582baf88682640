// Keyboard half-rows, the Kempston joystick and the border port.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zx_test.h"

namespace {

// One row of the read table: keys to hold, port to read, byte expected back. Keyboard bits are
// active low, so a pressed key shows as a 0 among ones; a joystick direction shows as a 1 among
// zeros.
struct port_read_case {
    std::vector<int> keys;
    std::uint32_t port;
    std::uint32_t expected;
    // May be null where the row speaks for itself, so the failure message tests it before building
    // a string from it.
    const char* why;
};

TEST(SpectrumPorts, ReadsByPortAndKeys) {
    // For port 0xFCFE both A8 and A9 are low, so the half-rows 0xFD (Z down) and 0xFE (A down) are
    // ANDed to 0xFC.
    const std::vector<port_read_case> cases = {
        {{}, 0xFFFE, 0xFF, "no address line low selects no half-row"},
        {{KEY_Z}, 0xFFFE, 0xFF, "a key down is not seen without its address line"},
        {{}, 0x00FE, 0xFF, "no key down"},
        {{KEY_Z}, 0x00FE, 0xFD, "high byte 0 (block I/O passes C alone) selects all eight half-rows"},
        {{KEY_Z, KEY_P}, 0x00FE, 0xFC, "all half-rows ANDed: Z bit 1, P bit 0"},
        {{KEY_Z}, 0xFEFE, 0xFD, "Z is bit 1 of the CAPS SHIFT half-row"},
        {{KEY_Z}, 0xFDFE, 0xFF, "another half-row"},
        {{KEY_Z, KEY_A}, 0xFCFE, 0xFC, "two half-rows selected: A8 and A9"},
        {{KEY_TAB}, 0xFEFE, 0xFE, "Tab presses CAPS SHIFT"},
        {{KEY_TAB}, 0x7FFE, 0xFD, "and SYMBOL SHIFT"},
        {{KEY_BACKSPACE}, 0xFEFE, 0xFE, "Backspace presses CAPS SHIFT"},
        {{KEY_BACKSPACE}, 0xEFFE, 0xFE, "and 0"},
        {{KEY_LSHIFT, KEY_TAB}, 0xFEFE, 0xFE, "CAPS SHIFT cleared once, same as Tab alone"},
        {{KEY_RSHIFT}, 0x7FFE, 0xFD, "right shift is SYMBOL SHIFT"},
        {{KEY_Z}, 0x1FEFE, 0xFD, "only the low 16 bits of the port count"},
        {{}, 0x001F, 0x00, "joystick idle"},
        {{KEY_5_PAD, KEY_UP}, 0x001F, 0x18, "fire bit 4, up bit 3"},
        {{KEY_5_PAD, KEY_UP}, 0xFF1F, 0x18, "the joystick ignores the high byte"},
        {{KEY_DOWN}, 0x001F, 0x04, nullptr},
        {{KEY_LEFT}, 0x001F, 0x02, nullptr},
        {{KEY_RIGHT}, 0x001F, 0x01, nullptr},
        {{KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_5_PAD}, 0x001F, 0x1F, "bits 5-7 stay 0"},
        {{KEY_UP}, 0x00FE, 0xFF, "cursor keys reach only the joystick"},
        {{KEY_Z}, 0x011F, 0x00, "keyboard keys do not reach the joystick"},
        {{KEY_Z}, 0x00FD, 0xFF, "odd port: no device"},
        {{KEY_Z}, 0x00FC, 0xFF, "even port whose low byte is not 0xFE"},
        {{KEY_Z}, 0x001E, 0xFF, "low byte must be exactly 0x1F"},
        {{KEY_Z}, 0x00FF, 0xFF, "low byte must be exactly 0xFE"},
    };
    for (const auto& c : cases) {
        // Releases every key and scans, so keys of the previous row cannot leak into this one. It
        // must come before the presses, which it would undo.
        zx_test_machine();
        for (int k : c.keys) key[k] = -1;
        // Half-rows follow the key array only at a scan; without it every keyboard row would still
        // read 0xFF.
        zx_scan_keyboard();
        EXPECT_EQ(zx_read_port(c.port), c.expected)
            << "port 0x" << std::hex << c.port << (c.why ? std::string(": ") + c.why : std::string());
    }
    // The key array is global to the test program, and the last row leaves Z down.
    zx_test_release_keys();
}

// Every mapped key pressed alone clears exactly its bit in exactly its half-row.
TEST(SpectrumPorts, KeyMapByHalfRow) {
    struct half_row {
        std::uint32_t port;
        int keys[5];  // bits 0-4
    };
    // Each high byte has a single 0 bit, from A8 in 0xFEFE to A15 in 0x7FFE, so one read selects
    // one half-row.
    const half_row rows[] = {
        {0xFEFE, {KEY_LSHIFT, KEY_Z, KEY_X, KEY_C, KEY_V}}, {0xFDFE, {KEY_A, KEY_S, KEY_D, KEY_F, KEY_G}},
        {0xFBFE, {KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T}},      {0xF7FE, {KEY_1, KEY_2, KEY_3, KEY_4, KEY_5}},
        {0xEFFE, {KEY_0, KEY_9, KEY_8, KEY_7, KEY_6}},      {0xDFFE, {KEY_P, KEY_O, KEY_I, KEY_U, KEY_Y}},
        {0xBFFE, {KEY_ENTER, KEY_L, KEY_K, KEY_J, KEY_H}},  {0x7FFE, {KEY_SPACE, KEY_RSHIFT, KEY_M, KEY_N, KEY_B}},
    };
    for (const half_row& pressed_row : rows) {
        for (int bit = 0; bit < 5; ++bit) {
            // A new machine for each of the 40 keys keeps exactly one key down, so any other
            // cleared bit points to a wrong mapping.
            zx_test_machine();
            key[pressed_row.keys[bit]] = -1;
            zx_scan_keyboard();
            for (const half_row& row : rows) {
                // KEY_C is bit 3 of port 0xFEFE: 0xFF & ~0x08 gives 0xF7 there and 0xFF at the
                // other seven ports.
                std::uint32_t expected = row.port == pressed_row.port ? (0xFFu & ~(1u << bit)) : 0xFFu;
                EXPECT_EQ(zx_read_port(row.port), expected)
                    << "key " << pressed_row.keys[bit] << " read at port 0x" << std::hex << row.port;
            }
            EXPECT_EQ(zx_read_port(0x001F), 0x00u) << "key " << pressed_row.keys[bit];
        }
    }
    zx_test_release_keys();
}

TEST(SpectrumPorts, HalfRowsChangeOnlyAtTheScanButTheJoystickAtEveryRead) {
    zx_test_machine();
    key[KEY_Z] = -1;
    key[KEY_UP] = -1;
    // The half-row still holds the result of the scan in zx_test_machine, made with all keys up.
    EXPECT_EQ(zx_read_port(0xFEFE), 0xFFu) << "the key is seen only after the next scan";
    EXPECT_EQ(zx_read_port(0x001F), 0x08u) << "the joystick is sampled at the read";
    zx_scan_keyboard();
    EXPECT_EQ(zx_read_port(0xFEFE), 0xFDu);
    // Released without a scan on purpose: the two reads below must disagree, the keyboard still
    // showing Z and the joystick already idle.
    key[KEY_Z] = 0;
    key[KEY_UP] = 0;
    EXPECT_EQ(zx_read_port(0xFEFE), 0xFDu) << "released, but not scanned yet";
    EXPECT_EQ(zx_read_port(0x001F), 0x00u);
    zx_scan_keyboard();
    EXPECT_EQ(zx_read_port(0xFEFE), 0xFFu);
}

TEST(SpectrumPorts, ReadingSeveralHalfRowsLeavesEachHalfRowAlone) {
    zx_test_machine();
    zx_test_press({KEY_Z, KEY_A});
    zx_scan_keyboard();
    // The combined read comes first, so if ANDing wrote its result back into a half-row, the
    // single reads below would show 0xFC.
    EXPECT_EQ(zx_read_port(0x00FE), 0xFCu);
    EXPECT_EQ(zx_read_port(0xFDFE), 0xFEu);
    EXPECT_EQ(zx_read_port(0xFEFE), 0xFDu);
    EXPECT_EQ(zx_read_port(0x00FE), 0xFCu) << "a second read gives the same";
    zx_test_release_keys();
}

TEST(SpectrumPorts, PortTableAtStartUp) {
    zx_test_machine();
    // The counter is wider than 16 bits so that it can reach 0x10000 and end the loop.
    for (std::uint32_t port = 0; port < 0x10000; ++port) {
        // Idle values differ by device: 0x00 for the 256 ports whose low byte is 0x1F, 0xFF for
        // the rest, keyboard ports included.
        std::uint8_t expected = (port & 0xFF) == 0x1F ? 0x00 : 0xFF;
        ASSERT_EQ(zx_port_table[port], expected) << "port 0x" << std::hex << port;
    }
}

// Writes are made in order on one machine, and both colours are compared only after the last of
// them.
struct border_case {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;  // port, value
    std::int32_t border;
    std::int32_t drawn;
    const char* why;
};

// Starting from border 2, painted (drawn 2).
TEST(SpectrumPorts, BorderWrites) {
    // With writes 3 then 6 from border 2, the first leaves border 3 and drawn 2, the second border
    // 6 and drawn 3: drawn takes the colour just replaced.
    const std::vector<border_case> cases = {
        {{{0x00FE, 0x17}}, 7, 2, "bits 0-2 give the colour; the old colour is left as the drawn one"},
        {{{0x00FF, 0x05}}, 2, 2, "odd port changes nothing"},
        {{{0x1234, 0x05}}, 5, 2, "any even port sets the border"},
        {{{0x00FE, 0xFA}}, 2, 2, "same colour (speaker and tape bits ignored): nothing changes"},
        {{{0x00FE, 0x05}, {0x00FE, 0x02}}, 2, 5, "2 to 5 and back: drawn differs, so the border is painted again"},
        {{{0x00FE, 0x03}, {0x00FE, 0x06}}, 6, 3, "two changes within a frame: the last colour stands"},
    };
    for (const auto& c : cases) {
        zx_test_machine();
        // Set after zx_test_machine, which leaves 0 and 77. Equal values stand for a border
        // already painted, so a row that changes nothing must keep them equal.
        zx_border_colour = 2;
        zx_drawn_border_colour = 2;
        for (auto [port, value] : c.writes) zx_write_port(port, value);
        EXPECT_EQ(zx_border_colour, c.border) << c.why;
        EXPECT_EQ(zx_drawn_border_colour, c.drawn) << c.why;
    }
}

}  // namespace
