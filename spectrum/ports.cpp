// The Spectrum's ports: keyboard half-rows on ports with low byte 0xFE (selected by the address
// lines A8-A15 that are 0), the Kempston joystick on low byte 0x1F, the border on even ports.
#include <cstring>

#include <allegro.h>

#include "spectrum.h"

std::uint8_t zx_port_table[65536];
std::int32_t zx_border_colour = 0;
std::int32_t zx_drawn_border_colour = 77;

namespace {

// Port of the half-row that address line A8 + line selects alone.
constexpr std::uint16_t zx_half_row_port(unsigned line) {
    return static_cast<std::uint16_t>(((~(1u << line) & 0xFF) << 8) | 0xFE);
}

// A host key and what it drives: bits of a half-row (low byte 0xFE, active low) or of the
// joystick byte (port 0x001F, active high).
struct zx_key_binding {
    int host_key;
    std::uint16_t port;
    std::uint8_t bits;
};

constexpr std::uint16_t ZX_JOYSTICK = 0x001F;

// The whole key map. Tab and Backspace press two Spectrum keys each.
constexpr zx_key_binding zx_key_map[] = {
    {KEY_LSHIFT, 0xFEFE, 0x01}, {KEY_Z, 0xFEFE, 0x02}, {KEY_X, 0xFEFE, 0x04}, {KEY_C, 0xFEFE, 0x08},
    {KEY_V, 0xFEFE, 0x10},

    {KEY_A, 0xFDFE, 0x01}, {KEY_S, 0xFDFE, 0x02}, {KEY_D, 0xFDFE, 0x04}, {KEY_F, 0xFDFE, 0x08},
    {KEY_G, 0xFDFE, 0x10},

    {KEY_Q, 0xFBFE, 0x01}, {KEY_W, 0xFBFE, 0x02}, {KEY_E, 0xFBFE, 0x04}, {KEY_R, 0xFBFE, 0x08},
    {KEY_T, 0xFBFE, 0x10},

    {KEY_1, 0xF7FE, 0x01}, {KEY_2, 0xF7FE, 0x02}, {KEY_3, 0xF7FE, 0x04}, {KEY_4, 0xF7FE, 0x08},
    {KEY_5, 0xF7FE, 0x10},

    {KEY_0, 0xEFFE, 0x01}, {KEY_9, 0xEFFE, 0x02}, {KEY_8, 0xEFFE, 0x04}, {KEY_7, 0xEFFE, 0x08},
    {KEY_6, 0xEFFE, 0x10},

    {KEY_P, 0xDFFE, 0x01}, {KEY_O, 0xDFFE, 0x02}, {KEY_I, 0xDFFE, 0x04}, {KEY_U, 0xDFFE, 0x08},
    {KEY_Y, 0xDFFE, 0x10},

    {KEY_ENTER, 0xBFFE, 0x01}, {KEY_L, 0xBFFE, 0x02}, {KEY_K, 0xBFFE, 0x04}, {KEY_J, 0xBFFE, 0x08},
    {KEY_H, 0xBFFE, 0x10},

    {KEY_SPACE, 0x7FFE, 0x01}, {KEY_RSHIFT, 0x7FFE, 0x02}, {KEY_M, 0x7FFE, 0x04}, {KEY_N, 0x7FFE, 0x08},
    {KEY_B, 0x7FFE, 0x10},

    {KEY_TAB, 0xFEFE, 0x01},       {KEY_TAB, 0x7FFE, 0x02},        // CAPS SHIFT + SYMBOL SHIFT
    {KEY_BACKSPACE, 0xFEFE, 0x01}, {KEY_BACKSPACE, 0xEFFE, 0x01},  // CAPS SHIFT + 0 (DELETE)

    {KEY_5_PAD, ZX_JOYSTICK, 0x10},  // fire
    {KEY_UP, ZX_JOYSTICK, 0x08},     {KEY_DOWN, ZX_JOYSTICK, 0x04},
    {KEY_LEFT, ZX_JOYSTICK, 0x02},   {KEY_RIGHT, ZX_JOYSTICK, 0x01},
};

// A keyboard binding names a half-row port: exactly one of A8-A15 at 0.
constexpr bool zx_key_map_ports_valid() {
    for (const zx_key_binding& b : zx_key_map) {
        if ((b.port & 0xFF) != 0xFE) continue;
        bool found = false;
        for (unsigned line = 0; line < 8; ++line) found = found || b.port == zx_half_row_port(line);
        if (!found) return false;
    }
    return true;
}
static_assert(zx_key_map_ports_valid(), "every keyboard binding targets one half-row");

}  // namespace

void zx_init_port_table() {
    std::memset(zx_port_table, 0xFF, sizeof zx_port_table);
    for (unsigned high = 0; high < 256; ++high) zx_port_table[(high << 8) | 0x1F] = 0;
}

std::uint32_t zx_read_port(std::uint32_t port) {
    port &= 0xFFFF;
    std::uint8_t& entry = zx_port_table[port];
    switch (port & 0xFF) {
        case 0x1F: {  // sampled afresh at every read
            std::uint8_t joystick = 0;
            for (const zx_key_binding& b : zx_key_map) {
                if (b.port == ZX_JOYSTICK && key[b.host_key] != 0) joystick |= b.bits;
            }
            entry = joystick;
            return entry;
        }
        case 0xFE:
            for (unsigned line = 0; line < 8; ++line) {
                if ((port & (0x100u << line)) == 0) entry &= zx_port_table[zx_half_row_port(line)];
            }
            return entry;
        default:
            return entry;
    }
}

void zx_write_port(std::uint32_t port, std::uint32_t value) {
    if (port & 1) return;
    // Only the border bits count; speaker and tape output are not emulated.
    auto colour = static_cast<std::int32_t>(value & 7);
    if (colour == zx_border_colour) return;
    zx_drawn_border_colour = zx_border_colour;
    zx_border_colour = colour;
}

void zx_scan_keyboard() {
    for (unsigned high = 0; high < 256; ++high) zx_port_table[(high << 8) | 0xFE] = 0xFF;
    for (const zx_key_binding& b : zx_key_map) {
        if ((b.port & 0xFF) == 0xFE && key[b.host_key] != 0) zx_port_table[b.port] &= static_cast<std::uint8_t>(~b.bits);
    }
}
