// The video renderer: 256 lines of 48 shown bytes from video RAM at 0xC000, six pixels a byte
// (bit 0 leftmost), bit 6 choosing normal or bright white, bit 7 making the byte blink.
#include <array>
#include <cstring>

#include <allegro.h>

#include "frame_pacing.h"
#include "pmd85.h"

namespace {

constexpr std::uint32_t pmd_video_ram = 0xC000;
constexpr int pmd_line_bytes = 64;
constexpr int pmd_shown_bytes = 48;
constexpr int pmd_picture_width = pmd_shown_bytes * 6;
constexpr int pmd_picture_height = 256;
static_assert(pmd_video_ram + pmd_line_bytes * pmd_picture_height == 0x10000);

// The six pixels of each video byte, left to right in bytes 0-5 of its 8-byte entry (6 and 7 are
// 0): set bits in colour 1 + bit 6, clear bits 0. Table [0] is for show_blink 0, where a byte
// with bit 7 set is blanked; table [1] shows every byte. A line is then 48 table copies.
constexpr std::array<std::array<std::array<std::uint8_t, 8>, 256>, 2> pmd_byte_pixels = [] {
    std::array<std::array<std::array<std::uint8_t, 8>, 256>, 2> pixels{};
    for (int show_blink = 0; show_blink < 2; ++show_blink) {
        for (unsigned b = 0; b < 256; ++b) {
            auto colour = static_cast<std::uint8_t>(1 + ((b >> 6) & 1));
            unsigned shown = (b & 0x80) != 0 && show_blink == 0 ? 0 : b;
            for (unsigned j = 0; j < 6; ++j) pixels[show_blink][b][j] = (shown >> j) & 1 ? colour : 0;
        }
    }
    return pixels;
}();

void pmd_set_colour(int index, unsigned char level) {
    RGB rgb{level, level, level, 0};
    set_color(index, &rgb);
}

}  // namespace

void pmd_init_colours() {
    pmd_set_colour(0, 0);
    pmd_set_colour(2, 63);
    pmd_set_colour(1, 47);
}

void pmd_draw_video_line(int y, int show_blink) {
    unsigned char* out = frame_bitmap->line[y];
    const std::uint8_t* in = machine_memory + pmd_video_ram + y * pmd_line_bytes;
    const auto& table = pmd_byte_pixels[show_blink == 0 ? 0 : 1];
    // Eight bytes a store: the two extra ones are overwritten by the next byte's pixels, and the
    // last byte stores only its six, so columns 288-319 stay untouched.
    for (int i = 0; i < pmd_shown_bytes - 1; ++i) std::memcpy(out + 6 * i, table[in[i]].data(), 8);
    std::memcpy(out + 6 * (pmd_shown_bytes - 1), table[in[pmd_shown_bytes - 1]].data(), 6);
}

void pmd_draw_screen(int show_blink) {
    for (int y = 0; y < pmd_picture_height; ++y) pmd_draw_video_line(y, show_blink);
    host_wait_retrace();
    blit(frame_bitmap, screen, 0, 0, pmd_picture_x, pmd_picture_y, pmd_picture_width, pmd_picture_height);
}
