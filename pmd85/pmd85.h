// The PMD-85 around the Z80 core: what the set-up and frame loop, the ports and keyboard, the
// video renderer and the snapshot loader share.
#pragma once

#include <cstdint>

struct BITMAP;

// ---- Machine (machine.cpp, main.cpp) ---------------------------------------------------------

// T-states per frame.
inline constexpr std::int32_t cycles_per_frame = 41943;

// The Z80 address space: RAM 0x0000-0x7FFF, the ROM image at 0x8000-0xB3FF (monitor, then the
// BASIC image), RAM 0xB400-0xBFFF, video RAM 0xC000-0xFFFF.
extern std::uint8_t machine_memory[65536];
inline constexpr std::uint32_t pmd_rom_address = 0x8000;
inline constexpr std::uint32_t pmd_rom_size = 13312;
// Monitor 1.0 and the BASIC-G module image, compiled in from pmd85-1.rom (programs only).
extern const std::uint8_t pmd_rom_image[pmd_rom_size];

// The 320x256 picture of 8-bit palette indices; the left 288 columns are drawn.
extern BITMAP* frame_bitmap;
// Frame-skip counter; with the threshold 0 every frame is drawn.
extern int frames_since_draw;
// Frame count modulo 32: blinking bytes are shown while it is 0-15.
extern int blink_phase;

// Where the picture's top-left corner goes on the screen; fixed per program (main.cpp).
extern const int pmd_picture_x;
extern const int pmd_picture_y;

// Start-up before the graphics library: the memory map (ROM area write-protected), the port
// hooks, the core's reset with PC at the monitor's entry, memory cleared and every latch 0xFF.
void pmd_map_machine();
// One pass of the frame loop: the frame's run, the frame interrupt, the picture, the blink phase.
void pmd_run_frame();
// The one display-mode call that tells pmd85-window and pmd85-full apart (main.cpp).
void pmd_set_display_mode();

// ---- Ports, keyboard and ROM module (ports.cpp) ----------------------------------------------

// The last byte written to each port (ports are decoded on their low 8 bits); the keyboard,
// ROM-module and tape ports also keep the byte last read from them.
extern std::uint8_t pmd_port_latches[256];
// Keyboard column 0-15, selected through port 0xF4.
extern int pmd_keyboard_column;
// ROM-module address bytes, set through ports 0xF9 (low) and 0xFA (high).
extern int pmd_module_address_low;
extern int pmd_module_address_high;
// Machine address of module address 0: the BASIC image in the ROM copy.
inline constexpr std::uint32_t pmd_module_base = 0x9000;

std::uint32_t pmd_read_port(std::uint32_t port);
void pmd_write_port(std::uint32_t port, std::uint32_t value);

// ---- Video (video.cpp) -----------------------------------------------------------------------

// Palette entries 0 (black), 1 (normal white) and 2 (bright white).
void pmd_init_colours();
// Draws picture row y (0-255) from video RAM line y into frame_bitmap; blinking bytes are
// blanked when show_blink is 0.
void pmd_draw_video_line(int y, int show_blink);
// Draws all 256 rows, waits for the retrace and copies the 288x256 picture to the screen.
void pmd_draw_screen(int show_blink);

// ---- Snapshot (snapshot.cpp) -----------------------------------------------------------------

// Loads a PMD-85 snapshot from `path`, else the one attached to `own_path`; with neither, the
// machine stays as the set-up left it, ready to start the monitor.
void pmd_load_snapshot(const char* path, const char* own_path);
