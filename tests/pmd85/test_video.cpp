// The video renderer: palette, pixel order and colours of a video byte, blinking, the lines'
// addresses in video RAM, and the picture's place on the screen.
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "pmd_test.h"

namespace {

// Reads back the six pixels of one video byte, leftmost first. Byte column 47 covers x = 282 to
// 287.
std::array<int, 6> byte_pixels(int x_byte, int y) {
    std::array<int, 6> p{};
    for (int j = 0; j < 6; ++j) p[static_cast<std::size_t>(j)] = pmd_test_pixel(frame_bitmap, x_byte * 6 + j, y);
    return p;
}

}  // namespace

TEST(PmdVideo, Colours) {
    pmd_test_machine();
    RGB sentinel{5, 6, 7, 0};
    // Must come before pmd_init_colours: entries 0-2 then have to be overwritten, while entry 3
    // shows by its 5, 6, 7 that it was left alone.
    for (int i = 0; i < 4; ++i) set_color(i, &sentinel);
    pmd_init_colours();
    struct row {
        int index;
        int level;  // red = green = blue
    };
    for (row r : std::vector<row>{{0, 0}, {1, 47}, {2, 63}}) {
        RGB c;
        get_color(r.index, &c);
        EXPECT_EQ(c.r, r.level) << "entry " << r.index;
        EXPECT_EQ(c.g, r.level) << "entry " << r.index;
        EXPECT_EQ(c.b, r.level) << "entry " << r.index;
    }
    RGB other;
    get_color(3, &other);
    EXPECT_EQ(other.r, 5) << "entry 3 is not touched";
    EXPECT_EQ(other.b, 7);
}

TEST(PmdVideo, PixelOrderColoursAndBlinking) {
    struct row {
        std::uint8_t byte;
        int show_blink;
        std::array<int, 6> pixels;  // left to right
        const char* why;
    };
    // Bits 0-5 are the pixels, bit 6 picks colour 2 instead of 1, and bit 7 makes the byte blink.
    // 0x6A has bits 1, 3, 5 and 6 set, hence 0, 2, 0, 2, 0, 2.
    const std::vector<row> rows = {
        {0x01, 1, {1, 0, 0, 0, 0, 0}, "bit 0 is the leftmost pixel"},
        {0x20, 1, {0, 0, 0, 0, 0, 1}, "bit 5 is the rightmost pixel"},
        {0x15, 1, {1, 0, 1, 0, 1, 0}, ""},
        {0x6A, 1, {0, 2, 0, 2, 0, 2}, "bit 6 set: bright colour"},
        {0x3F, 1, {1, 1, 1, 1, 1, 1}, ""},
        {0x7F, 1, {2, 2, 2, 2, 2, 2}, ""},
        {0x40, 1, {0, 0, 0, 0, 0, 0}, "bit 6 alone sets no pixel"},
        {0xC0, 1, {0, 0, 0, 0, 0, 0}, ""},
        {0xBF, 1, {1, 1, 1, 1, 1, 1}, "blinking byte in its shown phase"},
        {0xBF, 0, {0, 0, 0, 0, 0, 0}, "blinking byte blanked"},
        {0xFF, 1, {2, 2, 2, 2, 2, 2}, "bright blinking byte shown"},
        {0xFF, 0, {0, 0, 0, 0, 0, 0}, "bright blinking byte blanked"},
        {0x80, 1, {0, 0, 0, 0, 0, 0}, ""},
        {0x80, 0, {0, 0, 0, 0, 0, 0}, ""},
        {0x3F, 0, {1, 1, 1, 1, 1, 1}, "a byte without bit 7 is never blanked"},
        {0x55, 0, {2, 0, 2, 0, 2, 0}, "bright, bit 7 clear: not blanked"},
    };
    // Set up once for all rows, so clear pixels must really be written: 0x40 follows 0x7F and has
    // to turn six pixels of colour 2 back to 0.
    pmd_test_machine();
    for (const row& r : rows) {
        // The byte at the start of line 0 and again as the last shown byte of line 255.
        machine_memory[0xC000] = r.byte;
        machine_memory[0xFFEF] = r.byte;
        pmd_draw_video_line(0, r.show_blink);
        pmd_draw_video_line(255, r.show_blink);
        // The int conversion makes the byte print as a number; a std::uint8_t would be streamed as
        // a character.
        EXPECT_EQ(byte_pixels(0, 0), r.pixels) << std::hex << int{r.byte} << " blink " << r.show_blink << ": " << r.why;
        EXPECT_EQ(byte_pixels(47, 255), r.pixels) << std::hex << int{r.byte} << " on line 255";
    }
}

TEST(PmdVideo, LinesAndBytesTakenFromTheirAddresses) {
    pmd_test_machine();
    // Every shown byte gets a pattern of its own, so a byte drawn from a wrong address shows.
    for (std::uint32_t a = 0xC000; a < 0x10000; ++a) {
        std::uint32_t i = a & 63;
        machine_memory[a] = static_cast<std::uint8_t>(i < 48 ? ((a >> 6) ^ i * 5) & 0x7F : 0x7F);
    }
    // All lines are drawn before the first check, so a line that spills into another's row is
    // noticed.
    for (int y = 0; y < 256; ++y) pmd_draw_video_line(y, 1);
    for (int y = 0; y < 256; ++y) {
        for (int i = 0; i < 48; ++i) {
            std::uint8_t b = machine_memory[0xC000 + y * 64 + i];
            for (int j = 0; j < 6; ++j) {
                int want = (b >> j) & 1 ? 1 + ((b >> 6) & 1) : 0;
                ASSERT_EQ(pmd_test_pixel(frame_bitmap, i * 6 + j, y), want) << "line " << y << " byte " << i;
            }
        }
        // The 48 shown bytes of six pixels end at column 287; 99 is the value the bitmap still
        // holds from the set-up.
        for (int x = 288; x < 320; ++x) {
            ASSERT_EQ(pmd_test_pixel(frame_bitmap, x, y), 99) << "columns 288-319 are never written";
        }
    }
}

TEST(PmdVideo, BytesBeyondTheShownPartOfALineDoNotShow) {
    pmd_test_machine();
    for (std::uint32_t a = 0xC030; a < 0xC040; ++a) machine_memory[a] = 0x7F;
    pmd_draw_video_line(0, 1);
    pmd_draw_video_line(1, 1);
    for (int x = 0; x < 288; ++x) {
        EXPECT_EQ(pmd_test_pixel(frame_bitmap, x, 0), 0) << "column " << x;
        EXPECT_EQ(pmd_test_pixel(frame_bitmap, x, 1), 0) << "column " << x << ": bytes 48-63 are not the next line";
    }
}

TEST(PmdVideo, ScreenDrawnAtThePicturePositionOnly) {
    pmd_test_machine();
    machine_memory[0xC000] = 0x01;   // top-left pixel, colour 1
    machine_memory[0xFFEF] = 0x60;   // bottom-right pixel, colour 2
    machine_memory[0xC040] = 0x80 | 0x3F;  // blinking, line 1
    // The blanked phase is drawn first, so the second call has to bring the blinking pixels back
    // on the same screen.
    pmd_draw_screen(0);
    const int x0 = pmd_picture_x;
    const int y0 = pmd_picture_y;
    // The picture is centred on 640x400: (640 - 288) / 2 = 176 and (400 - 256) / 2 = 72. These are
    // assertions because the pixel checks below build on both values.
    ASSERT_EQ(x0, 176);
    ASSERT_EQ(y0, 72);
    EXPECT_EQ(pmd_test_pixel(screen, x0, y0), 1);
    EXPECT_EQ(pmd_test_pixel(screen, x0 + 1, y0), 0);
    EXPECT_EQ(pmd_test_pixel(screen, x0 + 287, y0 + 255), 2);
    EXPECT_EQ(pmd_test_pixel(screen, x0, y0 + 1), 0) << "blanked in this phase";
    pmd_draw_screen(1);
    EXPECT_EQ(pmd_test_pixel(screen, x0, y0 + 1), 1) << "shown in this phase";
    // Nothing outside the 288x256 rectangle is touched.
    int outside_changed = 0;
    // Scanned after both draws, so it covers either phase. Differences are counted, so a misplaced
    // picture gives one failure instead of thousands.
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            bool inside = x >= x0 && x < x0 + 288 && y >= y0 && y < y0 + 256;
            if (!inside && pmd_test_pixel(screen, x, y) != 99) ++outside_changed;
        }
    }
    EXPECT_EQ(outside_changed, 0);
}
