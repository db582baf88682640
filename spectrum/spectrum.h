// The ZX Spectrum 48K around the Z80 core: what the set-up and frame loop, the ports, the
// renderer and the snapshot loader share.
#pragma once

#include <array>
#include <cstdint>

struct BITMAP;

// ---- Machine (machine.cpp, main.cpp) ---------------------------------------------------------

// T-states per frame (not 69888).
inline constexpr std::int32_t cycles_per_frame = 70000;

// The Z80 address space: ROM copy at 0x0000-0x3FFF, RAM at 0x4000-0xFFFF.
extern std::uint8_t machine_memory[65536];
// The standard 48K ROM, compiled in from zx48.rom (programs only).
extern const std::uint8_t zx_rom_image[16384];
// The 320x200 picture of 8-bit palette indices.
extern BITMAP* frame_bitmap;
// Frame-skip counter; with the threshold 0 every frame is drawn.
extern std::int32_t frames_since_draw;

// Start-up steps before the graphics library: the memory map (ROM write-protected), the port
// hooks, the core's reset and the port table.
void zx_map_machine();
// One pass of the frame loop: run the frame, the frame interrupt, the keyboard scan and the
// picture, with flashing cells swapped while flash_counter is 0-15.
void zx_run_frame(std::int32_t flash_counter);
// The one display-mode call that tells spectrum-window and spectrum-full apart (main.cpp).
void zx_set_display_mode();

// ---- Ports, keyboard and joystick (ports.cpp) ------------------------------------------------

// One input byte per 16-bit port; the half-rows live at the ports that select them alone.
extern std::uint8_t zx_port_table[65536];
// Border colour 0-7, and the colour the renderer last painted (77: none painted yet).
extern std::int32_t zx_border_colour;
extern std::int32_t zx_drawn_border_colour;

// Every port 0xFF, then the joystick ports (low byte 0x1F) 0.
void zx_init_port_table();
std::uint32_t zx_read_port(std::uint32_t port);
void zx_write_port(std::uint32_t port, std::uint32_t value);
// Rebuilds the keyboard half-rows from the host's key array.
void zx_scan_keyboard();

// ---- Display (display.cpp) -------------------------------------------------------------------

// Screen line y (0-191) to its pixel row in display-memory order.
inline constexpr std::array<std::uint8_t, 192> zx_line_to_pixel_row = [] {
    std::array<std::uint8_t, 192> rows{};
    for (unsigned y = 0; y < 192; ++y) rows[y] = static_cast<std::uint8_t>((y & 0xC0) | ((y & 7) << 3) | ((y >> 3) & 7));
    return rows;
}();

// Palette entry BRIGHT*8 + colour (bit 0 blue, bit 1 red, bit 2 green) as red, green, blue.
inline constexpr std::array<std::array<std::uint8_t, 3>, 16> zx_palette_rgb = [] {
    std::array<std::array<std::uint8_t, 3>, 16> rgb{};
    for (unsigned i = 0; i < 16; ++i) {
        std::uint8_t level = i < 8 ? 0xCF : 0xFF;
        rgb[i] = {static_cast<std::uint8_t>(i & 2 ? level : 0), static_cast<std::uint8_t>(i & 4 ? level : 0),
                  static_cast<std::uint8_t>(i & 1 ? level : 0)};
    }
    return rgb;
}();

// Palette index of a set (pixel_set true) or clear pixel bit, by attribute byte: ink is
// BRIGHT*8 + INK, paper BRIGHT*8 + PAPER; a FLASH attribute (bit 7) holds the swapped colours,
// and the renderer clears bit 7 in the normal phase.
constexpr std::array<std::uint8_t, 256> zx_attribute_colours(bool pixel_set) {
    std::array<std::uint8_t, 256> colours{};
    for (unsigned a = 0; a < 256; ++a) {
        auto ink = static_cast<std::uint8_t>(((a >> 3) & 8) | (a & 7));
        auto paper = static_cast<std::uint8_t>((a >> 3) & 0x0F);
        bool swapped = (a & 0x80) != 0;
        colours[a] = pixel_set != swapped ? ink : paper;
    }
    return colours;
}
inline constexpr std::array<std::uint8_t, 256> zx_pixel_on_colour = zx_attribute_colours(true);
inline constexpr std::array<std::uint8_t, 256> zx_pixel_off_colour = zx_attribute_colours(false);

// Sets palette entries 0-15 from zx_palette_rgb (components scaled to the library's 0-63).
void zx_load_palette();
// Draws all 192 lines, waits for the retrace and copies the picture to the screen at 0,0.
void zx_draw_frame(std::int32_t flash_inverted);
// Draws screen line y from pixel row r (repainting the border first when its colour changed).
void zx_draw_display_line(std::int32_t y, std::int32_t r, std::int32_t flash_inverted);

// ---- Snapshot (snapshot.cpp) -----------------------------------------------------------------

// Loads a 48K SNA snapshot from `path`, else the one attached to `own_path`; without either,
// the state that starts the ROM as at power-on.
void zx_load_snapshot(const char* path, const char* own_path);
