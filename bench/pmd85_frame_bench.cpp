// z80bench-pmd85-frame: one PMD-85 frame headless, as the frame loop runs it but without the
// retrace wait and the blit: core_run(41943), the frame interrupt and the 256 lines of
// pmd_draw_screen drawn into frame_bitmap. The program: monitor 1.0 booted and waiting for a
// key (it polls the keyboard through the port hooks all the time), over video RAM filled with
// varied bytes, both colours and blinking ones among them. Reports the median per frame over
// many frames.
#include <cerrno>
#include <cstring>

#include <allegro.h>

#include "core.h"
#include "frame_bench.h"
#include "pmd85.h"

// The picture's place on the screen, as pmd85-window has it (used only by pmd_draw_screen).
extern const int pmd_picture_x = 0;
extern const int pmd_picture_y = 0;

namespace {

constexpr std::uint32_t pmd_video = 0xC000;

// Counts the bytes of the 48 shown columns of video RAM that are not 0.
int pmd_shown_bytes_set() {
    int n = 0;
    for (std::uint32_t line = 0; line < 256; ++line) {
        for (std::uint32_t i = 0; i < 48; ++i) n += machine_memory[pmd_video + line * 64 + i] != 0;
    }
    return n;
}

// Fills the shown columns with every byte value in a scattered order: pixels, bit 6 (bright)
// and bit 7 (blink). Columns 48-63 stay as the monitor keeps them.
void pmd_fill_video() {
    for (std::uint32_t line = 0; line < 256; ++line) {
        for (std::uint32_t i = 0; i < 48; ++i)
            machine_memory[pmd_video + line * 64 + i] = static_cast<std::uint8_t>(i * 73 + line * 29 + (line >> 3));
    }
}

// What pmd_run_frame does before the picture.
void pmd_bench_run() {
    core_run(cycles_per_frame);
    core_raise_irq(0xFF);
    core_lower_irq();
}

// pmd_run_frame's picture step with pmd_draw_screen's drawing, without the retrace wait and the
// blit, then the blink phase.
void pmd_bench_draw() {
    frames_since_draw += 1;
    if (frames_since_draw > 0) {
        frames_since_draw = 0;
        int show_blink = blink_phase <= 15 ? 1 : 0;
        for (int y = 0; y < 256; ++y) pmd_draw_video_line(y, show_blink);
    }
    blink_phase = (blink_phase + 1) % 32;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int frames = frame_count(argc, argv);
    if (frames < 0) return 2;
    // Headless: no display, no timer, so nothing waits.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "pmd85-frame: the graphics library did not start\n");
        return 1;
    }
    std::printf("PMD-85 frame: monitor booted and waiting for a key, %d timed frames\n", frames);
    pmd_map_machine();
    std::memcpy(machine_memory + pmd_rom_address, pmd_rom_image, sizeof pmd_rom_image);
    frame_bitmap = create_bitmap(320, 256);
    blink_phase = 0;
    frames_since_draw = 0;
    pmd_keyboard_column = 0;

    constexpr int boot_frames = 100;
    for (int i = 0; i < boot_frames; ++i) {
        pmd_bench_run();
        pmd_bench_draw();
    }
    // The monitor has drawn its start-up text by now.
    if (pmd_shown_bytes_set() == 0) {
        std::fprintf(stderr, "pmd85-frame: the monitor drew nothing in %d frames\n", boot_frames);
        return 1;
    }
    pmd_fill_video();
    for (int i = 0; i < 50; ++i) {
        pmd_bench_run();
        pmd_bench_draw();
    }

    frame_times times = frame_measure(frames, pmd_bench_run, pmd_bench_draw);
    // The monitor must still be running out of its ROM, and the picture mostly as filled.
    const std::uint32_t pc = core_get_register(CORE_REG_PC);
    const int set = pmd_shown_bytes_set();
    if (pc < pmd_rom_address || pc >= pmd_rom_address + pmd_rom_size || set < 256 * 48 * 9 / 10) {
        std::fprintf(stderr, "pmd85-frame: PC %04X, %d shown video bytes set after the timed frames\n", pc, set);
        return 1;
    }
    frame_report(times, 250.0);

    // The same frames through pmd_run_frame itself, blitting into a memory bitmap standing in
    // for the screen (the retrace wait returns at once): the steps above plus a 73,728-byte copy.
    screen = create_bitmap(288, 256);
    std::vector<double> whole;
    for (int i = 0; i < frames; ++i) {
        double start = bench_now();
        pmd_run_frame();
        whole.push_back(bench_now() - start);
    }
    std::printf("  pmd_run_frame with the blit into a memory bitmap: median %.1f us\n", bench_median(whole) * 1e6);
    destroy_bitmap(screen);
    screen = nullptr;
    destroy_bitmap(frame_bitmap);
    return 0;
}
