// The video renderer: 256 lines of 48 shown bytes from video RAM at 0xC000, six pixels a byte
// (bit 0 leftmost), bit 6 choosing normal or bright white, bit 7 making the byte blink.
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
    for (int i = 0; i < pmd_shown_bytes; ++i) {
        std::uint8_t b = in[i];
        auto colour = static_cast<unsigned char>(1 + ((b >> 6) & 1));
        if ((b & 0x80) != 0 && show_blink == 0) b = 0;
        for (int j = 0; j < 6; ++j) *out++ = (b >> j) & 1 ? colour : 0;
    }
}

void pmd_draw_screen(int show_blink) {
    for (int y = 0; y < pmd_picture_height; ++y) pmd_draw_video_line(y, show_blink);
    host_wait_retrace();
    blit(frame_bitmap, screen, 0, 0, pmd_picture_x, pmd_picture_y, pmd_picture_width, pmd_picture_height);
}
