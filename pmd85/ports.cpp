// The PMD-85's ports: the keyboard (column out on 0xF4, rows in on 0xF5), the ROM module
// (address on 0xF9/0xFA, data in on 0xF8), the tape status (0x1F, always 0), and a latch that
// reads back the last byte written for every port. Ports are decoded on their low 8 bits.
#include <array>

#include <allegro.h>

#include "pmd85.h"

std::uint8_t pmd_port_latches[256];
int pmd_keyboard_column = 0;
int pmd_module_address_low = 0;
int pmd_module_address_high = 0;

namespace {

constexpr std::uint32_t pmd_port_tape_status = 0x1F;
constexpr std::uint32_t pmd_port_keyboard_column = 0xF4;
constexpr std::uint32_t pmd_port_keyboard_rows = 0xF5;
constexpr std::uint32_t pmd_port_module_data = 0xF8;
constexpr std::uint32_t pmd_port_module_low = 0xF9;
constexpr std::uint32_t pmd_port_module_high = 0xFA;

// Up to two host keys per matrix position; 0 is no key.
using pmd_key_pair = std::array<int, 2>;

// The key matrix: for each column, the host keys on row bits 0-4. Shift (bit 5) and Ctrl
// (bit 6) are read in every column.
constexpr std::array<std::array<pmd_key_pair, 5>, 16> pmd_key_map = {{
    {{{KEY_TILDE}, {KEY_1}, {KEY_Q}, {KEY_A}, {KEY_SPACE}}},
    {{{KEY_F2}, {KEY_2}, {KEY_W}, {KEY_S}, {KEY_Y}}},
    {{{KEY_F3}, {KEY_3}, {KEY_E}, {KEY_D}, {KEY_X}}},
    {{{KEY_F4}, {KEY_4}, {KEY_R}, {KEY_F}, {KEY_C}}},
    {{{KEY_F5}, {KEY_5}, {KEY_T}, {KEY_G}, {KEY_V}}},
    {{{KEY_F6}, {KEY_6}, {KEY_Z}, {KEY_H}, {KEY_B}}},
    {{{KEY_F7}, {KEY_7}, {KEY_U}, {KEY_J}, {KEY_N}}},
    {{{KEY_F8}, {KEY_8}, {KEY_I}, {KEY_K}, {KEY_M}}},
    {{{KEY_F9}, {KEY_9}, {KEY_O}, {KEY_L}, {KEY_COMMA}}},
    {{{KEY_F10}, {KEY_0}, {KEY_P}, {KEY_COLON}, {KEY_STOP}}},
    {{{KEY_F11}, {KEY_MINUS}, {KEY_OPENBRACE}, {KEY_QUOTE}, {KEY_SLASH}}},
    {{{KEY_F12}, {KEY_EQUALS}, {KEY_CLOSEBRACE}, {KEY_BACKSLASH}, {KEY_CAPSLOCK}}},
    {{{KEY_NUMLOCK}, {KEY_INSERT}, {KEY_BACKSPACE, KEY_LEFT}, {KEY_PGUP, KEY_UP}, {KEY_PLUS_PAD}}},
    {{{KEY_SCRLOCK}, {KEY_DEL}, {KEY_HOME}, {KEY_END}, {KEY_ENTER}}},
    {{{KEY_MINUS_PAD}, {KEY_TAB}, {KEY_RIGHT}, {KEY_PGDN, KEY_DOWN}, {KEY_ENTER}}},
    {},
}};

constexpr std::uint8_t pmd_row_shift = 0x20;
constexpr std::uint8_t pmd_row_ctrl = 0x40;

bool pmd_key_down(int k) { return k != 0 && key[k] != 0; }

// The row byte of the selected column, read from the host keyboard now: a pressed key clears
// its bit; bit 7 is always 0.
std::uint8_t pmd_keyboard_rows() {
    std::uint8_t rows = 0x7F;
    if (pmd_key_down(KEY_LCONTROL) || pmd_key_down(KEY_RCONTROL)) rows &= ~pmd_row_ctrl;
    if (pmd_key_down(KEY_LSHIFT)) rows &= ~pmd_row_shift;
    if (pmd_key_down(KEY_RSHIFT)) rows &= ~pmd_row_shift;
    const auto& column = pmd_key_map[static_cast<std::size_t>(pmd_keyboard_column)];
    for (std::size_t bit = 0; bit < column.size(); ++bit) {
        for (int k : column[bit]) {
            if (pmd_key_down(k)) rows &= static_cast<std::uint8_t>(~(1u << bit));
        }
    }
    return rows;
}

}  // namespace

std::uint32_t pmd_read_port(std::uint32_t port) {
    std::uint32_t p = port & 0xFF;
    if (p == pmd_port_module_data) {
        std::uint32_t m = ((static_cast<std::uint32_t>(pmd_module_address_high) << 8) |
                           static_cast<std::uint32_t>(pmd_module_address_low)) & 0x3FFF;
        pmd_port_latches[p] = machine_memory[(m + pmd_module_base) & 0xFFFF];
    } else if (p == pmd_port_tape_status) {
        pmd_port_latches[p] = 0;  // no tape
    } else if (p == pmd_port_keyboard_rows) {
        pmd_port_latches[p] = pmd_keyboard_rows();
    }
    return pmd_port_latches[p];
}

void pmd_write_port(std::uint32_t port, std::uint32_t value) {
    std::uint32_t p = port & 0xFF;
    auto v = static_cast<std::uint8_t>(value);
    if (p == pmd_port_keyboard_column) {
        pmd_keyboard_column = v & 0x0F;
    } else if (p == pmd_port_module_low) {
        pmd_module_address_low = v;
    } else if (p == pmd_port_module_high) {
        pmd_module_address_high = v;
    }
    pmd_port_latches[p] = v;
}
