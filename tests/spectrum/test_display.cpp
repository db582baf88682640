// The renderer: display-memory layout, attribute colours, flash phases, border painting, the
// palette and the copy to the screen.
#include <vector>

#include <gtest/gtest.h>

#include "zx_test.h"

namespace {

// Address of the first byte of screen line y in the Spectrum's display file, from its bit layout
// (y7 y6 in address bits 12-11, y2-y0 in bits 10-8, y5-y3 in bits 7-5).
std::uint32_t display_address(std::uint32_t y) {
    return 0x4000 | ((y & 0xC0) << 5) | ((y & 0x07) << 8) | ((y & 0x38) << 2);
}

void expect_cell(int x0, int y, int on, int off, std::uint8_t pattern, const char* why) {
    for (int bit = 0; bit < 8; ++bit) {
        int expected = (pattern & (0x80 >> bit)) ? on : off;
        EXPECT_EQ(zx_test_pixel(frame_bitmap, x0 + bit, y), expected) << why << ", pixel " << bit;
    }
}

TEST(SpectrumDisplay, LinesComeFromTheirDisplayAndAttributeAddresses) {
    struct line_case {
        int y;
        std::uint32_t pixels;
        std::uint32_t attributes;
    };
    const std::vector<line_case> cases = {
        {0, 0x4000, 0x5800}, {1, 0x4100, 0x5800}, {8, 0x4020, 0x5820}, {64, 0x4800, 0x5900}, {191, 0x57E0, 0x5AE0},
    };
    for (const auto& c : cases) {
        zx_test_machine();
        machine_memory[c.pixels] = 0xA5;
        machine_memory[c.attributes] = 0x4F;  // BRIGHT, PAPER 1, INK 7: set pixels 15, clear 9
        zx_draw_frame(0);
        expect_cell(32, c.y + 4, 15, 9, 0xA5, "the marked line");
        // Only that line carries the marked byte: the rest of the picture is black.
        for (int y = 4; y < 196; ++y) {
            for (int x = 32; x < 288; ++x) {
                if (y == c.y + 4 && x < 40) continue;
                int expected = (x < 40 && (y - 4) / 8 == c.y / 8) ? 9 : 0;  // paper of the same cell
                ASSERT_EQ(zx_test_pixel(frame_bitmap, x, y), expected) << "line " << c.y << " at " << x << "," << y;
            }
        }
    }
}

// All 192 lines at once: line y shows the byte stored at its display address, and its cells take
// the attributes of character row y / 8.
TEST(SpectrumDisplay, EveryLineMapsToTheSpectrumLayout) {
    zx_test_machine();
    for (std::uint32_t y = 0; y < 192; ++y) machine_memory[display_address(y)] = static_cast<std::uint8_t>(y);
    for (std::uint32_t row = 0; row < 24; ++row) {
        machine_memory[0x5800 + 32 * row] = 0x07;  // INK 7 on black: set bits read as 7
        machine_memory[0x5800 + 32 * row + 1] = static_cast<std::uint8_t>(row & 7);
        machine_memory[0x5800 + 32 * row + 2] = static_cast<std::uint8_t>(row >> 3);
        machine_memory[display_address(row * 8) + 1] = 0xFF;
        machine_memory[display_address(row * 8) + 2] = 0xFF;
    }
    zx_draw_frame(0);
    for (int y = 0; y < 192; ++y) {
        int value = 0;
        for (int bit = 0; bit < 8; ++bit) value = (value << 1) | (zx_test_pixel(frame_bitmap, 32 + bit, y + 4) == 7);
        EXPECT_EQ(value, y) << "screen line " << y;
        if (y % 8 == 0) {
            EXPECT_EQ(zx_test_pixel(frame_bitmap, 40, y + 4), (y / 8) & 7) << "attribute row of line " << y;
            EXPECT_EQ(zx_test_pixel(frame_bitmap, 48, y + 4), (y / 8) >> 3) << "attribute row of line " << y;
        }
    }
}

TEST(SpectrumDisplay, AttributeColoursAndFlashPhases) {
    struct colour_case {
        std::uint8_t attribute;
        int flash_inverted;
        int on;
        int off;
        const char* why;
    };
    const std::vector<colour_case> cases = {
        {0x38, 0, 0, 7, "PAPER 7 INK 0"},
        {0x38, 1, 0, 7, "no FLASH: the phase does not matter"},
        {0x47, 0, 15, 8, "BRIGHT INK 7: bright white on bright black"},
        {0x0A, 0, 2, 1, "PAPER 1 INK 2"},
        {0xB8, 1, 7, 0, "FLASH in the swapped phase"},
        {0xB8, 0, 0, 7, "FLASH in the normal phase"},
        {0xCA, 1, 9, 10, "FLASH BRIGHT PAPER 1 INK 2, swapped"},
        {0xCA, 0, 10, 9, "FLASH BRIGHT PAPER 1 INK 2, normal"},
        {0x7F, 0, 15, 15, "BRIGHT: paper and ink both 15"},
    };
    for (const auto& c : cases) {
        zx_test_machine();
        machine_memory[0x4000 + 5] = 0xF0;
        machine_memory[0x5800 + 5] = c.attribute;
        zx_draw_display_line(0, 0, c.flash_inverted);
        expect_cell(32 + 5 * 8, 4, c.on, c.off, 0xF0, c.why);
    }
}

// Every pixel byte value and every attribute value, in both flash phases, against the bit rule:
// bit 7 leftmost, ink BRIGHT*8 + INK for a set bit, paper BRIGHT*8 + PAPER for a clear one,
// swapped for a FLASH cell in the swapped phase.
TEST(SpectrumDisplay, EveryPixelByteAndAttributeInBothPhases) {
    for (int flash_inverted : {0, 1}) {
        zx_test_machine();
        for (std::uint32_t y = 0; y < 192; ++y) {
            for (std::uint32_t cell = 0; cell < 32; ++cell) {
                // Each character row holds all 256 pixel bytes; each third of the screen all 256
                // attributes.
                machine_memory[display_address(y) + cell] = static_cast<std::uint8_t>(cell + 32 * y);
                machine_memory[0x5800 + 32 * (y / 8) + cell] = static_cast<std::uint8_t>(32 * (y / 8) + cell * 7);
            }
        }
        zx_draw_frame(flash_inverted);
        for (std::uint32_t y = 0; y < 192; ++y) {
            for (std::uint32_t cell = 0; cell < 32; ++cell) {
                std::uint8_t p = machine_memory[display_address(y) + cell];
                std::uint8_t a = machine_memory[0x5800 + 32 * (y / 8) + cell];
                int bright = (a & 0x40) ? 8 : 0;
                int ink = bright + (a & 7), paper = bright + ((a >> 3) & 7);
                bool swapped = (a & 0x80) != 0 && flash_inverted != 0;
                for (int bit = 0; bit < 8; ++bit) {
                    bool set = (p & (0x80 >> bit)) != 0;
                    int want = set != swapped ? ink : paper;
                    ASSERT_EQ(zx_test_pixel(frame_bitmap, static_cast<int>(32 + 8 * cell) + bit, static_cast<int>(y) + 4), want)
                        << "pixel byte " << int{p} << ", attribute " << int{a} << ", bit " << bit << ", phase "
                        << flash_inverted;
                }
            }
        }
    }
}

TEST(SpectrumDisplay, BorderPaintedOnlyWhenItsColourChanged) {
    // The corners of the four border rectangles and the first picture pixels inside them.
    const int border_points[][2] = {{0, 0},   {319, 0},   {0, 3},   {319, 3},   {0, 196}, {319, 199},
                                    {0, 4},   {31, 4},    {0, 195}, {31, 195},  {288, 4}, {319, 4},
                                    {288, 195}, {319, 195}, {160, 2}, {160, 197}};
    const int picture_points[][2] = {{32, 4}, {287, 4}, {32, 195}, {287, 195}};
    auto expect_border = [&](int colour, const char* why) {
        for (const auto& p : border_points) EXPECT_EQ(zx_test_pixel(frame_bitmap, p[0], p[1]), colour) << why << " at " << p[0] << "," << p[1];
        for (const auto& p : picture_points) EXPECT_EQ(zx_test_pixel(frame_bitmap, p[0], p[1]), 0) << why << " at " << p[0] << "," << p[1];
    };

    zx_test_machine();
    zx_write_port(0xFE, 7);
    zx_draw_frame(0);
    expect_border(7, "colour 7 paints entry 7, never the bright 15");
    EXPECT_EQ(zx_drawn_border_colour, 7);

    clear_to_color(frame_bitmap, 99);
    zx_draw_frame(0);
    for (const auto& p : border_points) EXPECT_EQ(zx_test_pixel(frame_bitmap, p[0], p[1]), 99) << "unchanged colour: border untouched";

    zx_write_port(0xFE, 3);
    zx_write_port(0xFE, 6);
    zx_draw_frame(0);
    expect_border(6, "changed twice before the frame: the colour in force when it is drawn");

    zx_write_port(0xFE, 5);
    zx_write_port(0xFE, 6);
    clear_to_color(frame_bitmap, 99);
    zx_draw_frame(0);
    expect_border(6, "changed and changed back: painted again");

    // The start-up value 77 paints even colour 0, the colour the port starts with.
    zx_test_machine();
    clear_to_color(frame_bitmap, 99);
    zx_draw_frame(0);
    expect_border(0, "first frame");
}

TEST(SpectrumDisplay, PaletteInTheLibrarysSixBitComponents) {
    struct entry {
        int r, g, b;
    };
    // 0xCF >> 2 = 51 for the normal colours, 0xFF >> 2 = 63 for the bright ones.
    const entry expected[16] = {
        {0, 0, 0},   {0, 0, 51},   {51, 0, 0},   {51, 0, 51},   {0, 51, 0},   {0, 51, 51},   {51, 51, 0},   {51, 51, 51},
        {0, 0, 0},   {0, 0, 63},   {63, 0, 0},   {63, 0, 63},   {0, 63, 0},   {0, 63, 63},   {63, 63, 0},   {63, 63, 63},
    };
    zx_load_palette();
    for (int i = 0; i < 16; ++i) {
        RGB rgb;
        get_color(i, &rgb);
        EXPECT_EQ(rgb.r, expected[i].r) << "entry " << i;
        EXPECT_EQ(rgb.g, expected[i].g) << "entry " << i;
        EXPECT_EQ(rgb.b, expected[i].b) << "entry " << i;
    }
}

TEST(SpectrumDisplay, FrameCopiedToTheTop200RowsOfTheScreen) {
    zx_test_machine();
    zx_write_port(0xFE, 4);
    for (int i = 0; i < 6144; ++i) machine_memory[0x4000 + i] = static_cast<std::uint8_t>(i * 37);
    for (int i = 0; i < 768; ++i) machine_memory[0x5800 + i] = static_cast<std::uint8_t>(i * 11);
    zx_draw_frame(1);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            int expected = y < 200 ? zx_test_pixel(frame_bitmap, x, y) : 99;
            ASSERT_EQ(zx_test_pixel(screen, x, y), expected) << "screen " << x << "," << y;
        }
    }
}

}  // namespace
