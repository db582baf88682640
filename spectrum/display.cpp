// The Spectrum's picture: the 256x192 screen at 32,4 inside its border, in 16 palette colours,
// redrawn from display memory every frame.
#include <cstddef>

#include <allegro.h>

#include "frame_pacing.h"
#include "spectrum.h"

void zx_load_palette() {
    for (int i = 0; i < 16; ++i) {
        // The library's palette components run 0-63.
        const auto& c = zx_palette_rgb[static_cast<std::size_t>(i)];
        RGB rgb{static_cast<unsigned char>(c[0] >> 2), static_cast<unsigned char>(c[1] >> 2),
                static_cast<unsigned char>(c[2] >> 2), 0};
        set_color(i, &rgb);
    }
}

void zx_draw_frame(std::int32_t flash_inverted) {
    for (std::int32_t y = 0; y < 192; ++y) zx_draw_display_line(y, zx_line_to_pixel_row[static_cast<std::size_t>(y)], flash_inverted);
    host_wait_retrace();
    blit(frame_bitmap, screen, 0, 0, 0, 0, 320, 200);
}

void zx_draw_display_line(std::int32_t y, std::int32_t r, std::int32_t flash_inverted) {
    if (zx_drawn_border_colour != zx_border_colour) {
        zx_drawn_border_colour = zx_border_colour;
        rectfill(frame_bitmap, 0, 0, 319, 3, zx_border_colour);
        rectfill(frame_bitmap, 0, 196, 319, 199, zx_border_colour);
        rectfill(frame_bitmap, 0, 4, 31, 195, zx_border_colour);
        rectfill(frame_bitmap, 288, 4, 319, 195, zx_border_colour);
    }
    std::uint8_t* out = frame_bitmap->line[y + 4] + 32;
    const std::uint8_t* pixels = machine_memory + 0x4000 + 32 * r;
    const std::uint8_t* attributes = machine_memory + 0x5800 + 32 * ((r >> 6) * 8 + (r & 7));
    for (int cell = 0; cell < 32; ++cell) {
        std::uint8_t a = attributes[cell];
        if (flash_inverted == 0) a &= 0x7F;
        std::uint8_t on = zx_pixel_on_colour[a];
        std::uint8_t off = zx_pixel_off_colour[a];
        std::uint8_t p = pixels[cell];
        for (int bit = 7; bit >= 0; --bit) *out++ = (p >> bit) & 1 ? on : off;
    }
}
