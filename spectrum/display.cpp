// The Spectrum's picture: the 256x192 screen at 32,4 inside its border, in 16 palette colours,
// redrawn from display memory every frame.
#include <bit>
#include <cstddef>
#include <cstring>

#include <allegro.h>

#include "frame_pacing.h"
#include "spectrum.h"

namespace {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

// For each pixel byte, its 8 pixels as 8 bytes in picture order (bit 7 first, at the lowest
// address): 0xFF for a set bit, 0x00 for a clear one. A cell is then drawn with one 8-byte store
// of the off colour with the on colour put in under the mask.
constexpr std::array<std::uint64_t, 256> zx_pixel_masks = [] {
    std::array<std::uint64_t, 256> masks{};
    for (unsigned p = 0; p < 256; ++p) {
        for (unsigned k = 0; k < 8; ++k) {
            if (((p >> (7 - k)) & 1) == 0) continue;
            unsigned shift = std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k);
            masks[p] |= std::uint64_t{0xFF} << shift;
        }
    }
    return masks;
}();

// Times a palette index: the index in each of the 8 bytes.
constexpr std::uint64_t zx_all_bytes = 0x0101010101010101;

}  // namespace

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
    const std::uint8_t flash_mask = flash_inverted == 0 ? 0x7F : 0xFF;
    for (int cell = 0; cell < 32; ++cell) {
        auto a = static_cast<std::uint8_t>(attributes[cell] & flash_mask);
        std::uint64_t on = zx_pixel_on_colour[a] * zx_all_bytes;
        std::uint64_t off = zx_pixel_off_colour[a] * zx_all_bytes;
        std::uint64_t eight = off ^ ((on ^ off) & zx_pixel_masks[pixels[cell]]);
        std::memcpy(out + 8 * cell, &eight, sizeof eight);
    }
}
