// z80bench-spectrum-frame: one Spectrum frame headless, as the frame loop runs it but without the
// retrace wait and the blit: core_run(70000), the frame interrupt, the keyboard scan and the 192
// lines of zx_draw_frame drawn into frame_bitmap. The program: the 48K ROM booted into its
// editor, then a busy loop of mixed instructions at 8000h with interrupts on (the ROM's
// interrupt routine counts FRAMES and scans the keys every frame), over a screen of varied
// pixels and attributes, FLASH among them. Reports the median per frame over many frames.
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include <allegro.h>

#include "core.h"
#include "frame_bench.h"
#include "spectrum.h"

namespace {

struct zx_op {
    std::uint8_t length;
    std::uint8_t bytes[4];
    const char* text;
};

constexpr std::uint32_t zx_program = 0x8000;
constexpr std::uint32_t zx_data = 0x9000;  // the loop's data: 9000h-92FFh
constexpr std::uint32_t zx_frames_variable = 0x5C78;  // the ROM's 3-byte frame counter

// The loop is started at the end of a frame, inside the ROM's interrupt routine, so it turns
// interrupts on again itself.
constexpr zx_op zx_start[] = {
    {2, {0xED, 0x56}, "IM 1"},
    {1, {0xFB}, "EI"},
    {2, {0x3E, 0x01}, "LD A,1"},
    {2, {0xD3, 0xFE}, "OUT (FEh),A   ; blue border"},
    {3, {0x21, 0x00, 0x40}, "LD HL,4000h"},
    {4, {0xDD, 0x21, 0x00, 0x90}, "LD IX,9000h"},
};

// Leaves IY (the ROM's system-variable pointer) and the stack as the ROM set them.
constexpr zx_op zx_loop[] = {
    {1, {0x7E}, "LD A,(HL)     ; HL walks the pixel bytes, changing each"},
    {1, {0x85}, "ADD A,L"},
    {1, {0xAC}, "XOR H"},
    {1, {0x07}, "RLCA"},
    {1, {0x77}, "LD (HL),A"},
    {1, {0x23}, "INC HL"},
    {1, {0x7C}, "LD A,H"},
    {2, {0xFE, 0x58}, "CP 58h"},
    {2, {0x38, 0x03}, "JR C,$+5      ; past the reload while HL is below 5800h"},
    {3, {0x21, 0x00, 0x40}, "LD HL,4000h"},
    {3, {0xDD, 0x7E, 0x03}, "LD A,(IX+3)"},
    {3, {0xDD, 0x86, 0x05}, "ADD A,(IX+5)"},
    {3, {0xDD, 0x77, 0x04}, "LD (IX+4),A"},
    {4, {0xDD, 0xCB, 0x02, 0xCE}, "SET 1,(IX+2)"},
    {4, {0xDD, 0xCB, 0x06, 0x0E}, "RRC (IX+6)"},
    {4, {0xDD, 0xCB, 0x01, 0x7E}, "BIT 7,(IX+1)"},
    {1, {0xE5}, "PUSH HL"},
    {3, {0x21, 0x00, 0x91}, "LD HL,9100h"},
    {3, {0x11, 0x00, 0x92}, "LD DE,9200h"},
    {3, {0x01, 0x10, 0x00}, "LD BC,0010h"},
    {2, {0xED, 0xB0}, "LDIR          ; 16 bytes"},
    {1, {0xEB}, "EX DE,HL"},
    {1, {0x19}, "ADD HL,DE"},
    {2, {0xED, 0x42}, "SBC HL,BC"},
    {1, {0xE1}, "POP HL"},
    {1, {0xD9}, "EXX"},
    {2, {0x06, 0x06}, "LD B,6"},
    {1, {0x80}, "ADD A,B"},
    {2, {0xCB, 0x21}, "SLA C"},
    {2, {0xCB, 0x1A}, "RR D"},
    {1, {0x1C}, "INC E"},
    {2, {0x10, 0xF8}, "DJNZ $-6      ; back to ADD A,B, 6 times"},
    {1, {0xD9}, "EXX"},
    // Then CALL subroutine and JP loop, written by zx_load_program.
};

constexpr zx_op zx_subroutine[] = {
    {3, {0xDD, 0x34, 0x07}, "INC (IX+7)"},
    {2, {0xE6, 0x7F}, "AND 7Fh"},
    {1, {0x27}, "DAA"},
    {1, {0xC9}, "RET"},
};

template <std::size_t N>
std::uint32_t zx_emit(std::uint32_t at, const zx_op (&ops)[N]) {
    for (const zx_op& op : ops) {
        std::memcpy(machine_memory + at, op.bytes, op.length);
        at += op.length;
    }
    return at;
}

std::uint32_t zx_emit_jump(std::uint32_t at, std::uint8_t opcode, std::uint32_t target) {
    machine_memory[at] = opcode;
    machine_memory[at + 1] = static_cast<std::uint8_t>(target);
    machine_memory[at + 2] = static_cast<std::uint8_t>(target >> 8);
    return at + 3;
}

// Puts the busy loop at zx_program, fills the screen and the data, and starts the loop. Returns
// the end of the program's code.
std::uint32_t zx_load_program() {
    std::uint32_t loop = zx_emit(zx_program, zx_start);
    std::uint32_t at = zx_emit(loop, zx_loop);
    const std::uint32_t subroutine = at + 6;
    at = zx_emit_jump(at, 0xCD, subroutine);  // CALL subroutine
    zx_emit_jump(at, 0xC3, loop);             // JP loop
    const std::uint32_t end = zx_emit(subroutine, zx_subroutine);
    for (std::uint32_t i = 0; i < 0x1800; ++i)
        machine_memory[0x4000 + i] = static_cast<std::uint8_t>(i * 151 + (i >> 8) * 7);
    // Every attribute value: all inks, papers, BRIGHT and FLASH, in a scattered order.
    for (std::uint32_t i = 0; i < 0x300; ++i)
        machine_memory[0x5800 + i] = static_cast<std::uint8_t>(i * 37 + (i >> 5) * 11);
    for (std::uint32_t i = 0; i < 0x300; ++i) machine_memory[zx_data + i] = static_cast<std::uint8_t>(i * 29 + 3);
    core_set_register(CORE_REG_PC, zx_program);
    return end;
}

std::uint32_t zx_frames_counted() {
    return machine_memory[zx_frames_variable] | machine_memory[zx_frames_variable + 1] << 8 |
           static_cast<std::uint32_t>(machine_memory[zx_frames_variable + 2]) << 16;
}

// What zx_run_frame does before the picture.
void zx_bench_run() {
    core_run(cycles_per_frame);
    core_raise_irq(0xFF);
    core_lower_irq();
    zx_scan_keyboard();
}

// zx_run_frame's picture step with zx_draw_frame's drawing, without the retrace wait and the blit.
void zx_bench_draw(std::int32_t flash_counter) {
    frames_since_draw += 1;
    if (frames_since_draw > 0) {
        frames_since_draw = 0;
        std::int32_t flash_inverted = flash_counter <= 15 ? 1 : 0;
        for (std::int32_t y = 0; y < 192; ++y)
            zx_draw_display_line(y, zx_line_to_pixel_row[static_cast<std::size_t>(y)], flash_inverted);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int frames = frame_count(argc, argv);
    if (frames < 0) return 2;
    // Headless: no display, no timer, so nothing waits.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "spectrum-frame: the graphics library did not start\n");
        return 1;
    }
    std::printf("Spectrum frame: ROM booted, busy loop at 8000h with interrupts on, %d timed frames\n", frames);
    zx_map_machine();
    std::memcpy(machine_memory, zx_rom_image, sizeof zx_rom_image);
    frame_bitmap = create_bitmap(320, 200);
    zx_border_colour = 0;
    zx_drawn_border_colour = 77;
    frames_since_draw = 0;
    std::int32_t flash_counter = 0;
    auto frame = [&flash_counter] {
        zx_bench_run();
        zx_bench_draw(flash_counter);
        flash_counter = (flash_counter + 1) % 32;
    };

    constexpr int boot_frames = 300;
    for (int i = 0; i < boot_frames; ++i) frame();
    if (zx_frames_counted() == 0) {
        std::fprintf(stderr, "spectrum-frame: the ROM did not reach its interrupt-driven editor in %d frames\n",
                     boot_frames);
        return 1;
    }
    const std::uint32_t program_end = zx_load_program();
    for (int i = 0; i < 50; ++i) frame();  // warm-up

    const std::uint32_t counted_before = zx_frames_counted();
    frame_times times = frame_measure(
        frames, [] { zx_bench_run(); },
        [&flash_counter] {
            zx_bench_draw(flash_counter);
            flash_counter = (flash_counter + 1) % 32;
        });
    // Every frame's interrupt must have reached the ROM's routine, and the loop must still run.
    const std::uint32_t counted = (zx_frames_counted() - counted_before) & 0xFFFFFF;
    const std::uint32_t pc = core_get_register(CORE_REG_PC);
    const bool in_program = pc >= zx_program && pc < program_end;
    if (counted != static_cast<std::uint32_t>(frames) || !(in_program || pc < 0x4000)) {
        std::fprintf(stderr, "spectrum-frame: %u interrupts counted by the ROM in %d frames, PC %04X\n", counted,
                     frames, pc);
        return 1;
    }
    frame_report(times, 300.0);

    // The same frames through zx_run_frame itself, blitting into a memory bitmap standing in for
    // the screen (the retrace wait returns at once): the steps above plus a 64,000-byte copy.
    screen = create_bitmap(320, 200);
    std::vector<double> whole;
    for (int i = 0; i < frames; ++i) {
        double start = bench_now();
        zx_run_frame(flash_counter);
        whole.push_back(bench_now() - start);
        flash_counter = (flash_counter + 1) % 32;
    }
    std::printf("  zx_run_frame with the blit into a memory bitmap: median %.1f us\n", bench_median(whole) * 1e6);
    destroy_bitmap(screen);
    screen = nullptr;
    destroy_bitmap(frame_bitmap);
    return 0;
}
