// A fixed workload mix for quick comparisons between commits: one block of loads, ALU, CB,
// indexed, block and control forms, copied mix_copies times and closed by JP 0000h, run as an
// endless loop. Every instruction's cost and every loop count is independent of the data it
// touches, so one pass always takes the same instructions and T-states; the benchmark checks
// that by stepping two passes, and runs whole passes (a budget of a multiple of one pass's
// T-states ends exactly at the JP's end, back at 0000h).
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "bench.h"

namespace {

struct mix_op {
    std::uint8_t length;
    std::uint8_t bytes[4];
    // Times the instruction runs per pass through the block; each pass of a repeating block
    // instruction is one run, as it fetches its opcode again.
    std::uint8_t runs;
    const char* text;
};

// Code at 0x0000, the subroutine at 0x7000, data at 0x8000-0x88FF, stack below 0xF000. Register
// values in the comments are those the instruction leaves.
constexpr mix_op mix_block[] = {
    // Block transfer and search; BC is reloaded before each repeating form.
    {3, {0x21, 0x00, 0x80}, 1, "LD HL,8000h"},
    {3, {0x11, 0x00, 0x84}, 1, "LD DE,8400h"},
    {3, {0x01, 0x20, 0x00}, 1, "LD BC,0020h"},
    {2, {0xED, 0xB0}, 32, "LDIR          ; 32 passes, 32 bytes to 8400h; HL=8020h DE=8420h BC=0"},
    {2, {0xED, 0xA0}, 1, "LDI           ; HL=8021h DE=8421h BC=FFFFh"},
    {3, {0x01, 0x08, 0x00}, 1, "LD BC,0008h"},
    {2, {0xED, 0xB8}, 8, "LDDR          ; 8 passes, 8 bytes down to 841Ah; HL=8019h"},
    {2, {0xED, 0xA1}, 1, "CPI           ; HL=801Ah BC=FFFFh"},
    {2, {0xED, 0x6F}, 1, "RLD           ; (801Ah)"},
    // Indexed forms: IX=8200h, IY=8280h.
    {4, {0xDD, 0x21, 0x00, 0x82}, 1, "LD IX,8200h"},
    {4, {0xFD, 0x21, 0x80, 0x82}, 1, "LD IY,8280h"},
    {3, {0xDD, 0x7E, 0x01}, 1, "LD A,(IX+1)"},
    {3, {0xDD, 0x86, 0x05}, 1, "ADD A,(IX+5)"},
    {3, {0xFD, 0x77, 0x03}, 1, "LD (IY+3),A"},
    {3, {0xDD, 0x34, 0x07}, 1, "INC (IX+7)"},
    {3, {0xFD, 0x96, 0xFE}, 1, "SUB (IY-2)"},
    {4, {0xDD, 0x36, 0x0A, 0x5A}, 1, "LD (IX+10),5Ah"},
    {4, {0xDD, 0xCB, 0x02, 0xC6}, 1, "SET 0,(IX+2)"},
    {4, {0xFD, 0xCB, 0x04, 0x0E}, 1, "RRC (IY+4)"},
    {4, {0xDD, 0xCB, 0x06, 0x7E}, 1, "BIT 7,(IX+6)"},
    {2, {0xDD, 0x23}, 1, "INC IX"},
    {2, {0xDD, 0x09}, 1, "ADD IX,BC     ; IX=8200h again"},
    {2, {0xFD, 0xE5}, 1, "PUSH IY"},
    {2, {0xDD, 0xE1}, 1, "POP IX        ; IX=8280h"},
    // 8-bit loads and ALU on registers.
    {1, {0x47}, 1, "LD B,A"},
    {1, {0x4F}, 1, "LD C,A"},
    {1, {0xA8}, 1, "XOR B"},
    {2, {0xCE, 0x35}, 1, "ADC A,35h"},
    {1, {0x91}, 1, "SUB C"},
    {1, {0x9B}, 1, "SBC A,E"},
    {2, {0xE6, 0x7F}, 1, "AND 7Fh"},
    {1, {0xB2}, 1, "OR D"},
    {2, {0xFE, 0x40}, 1, "CP 40h"},
    {1, {0x3C}, 1, "INC A"},
    {1, {0x15}, 1, "DEC D"},
    {1, {0x27}, 1, "DAA"},
    {1, {0x2F}, 1, "CPL"},
    {2, {0xED, 0x44}, 1, "NEG"},
    {1, {0x37}, 1, "SCF"},
    {1, {0x8F}, 1, "ADC A,A"},
    {1, {0x3F}, 1, "CCF"},
    {1, {0x07}, 1, "RLCA"},
    {1, {0x1F}, 1, "RRA"},
    {3, {0x32, 0x00, 0x88}, 1, "LD (8800h),A"},
    {3, {0x3A, 0x01, 0x88}, 1, "LD A,(8801h)"},
    // 16-bit arithmetic, loads and the stack.
    {3, {0x21, 0x00, 0x81}, 1, "LD HL,8100h"},
    {1, {0x19}, 1, "ADD HL,DE"},
    {2, {0xED, 0x5A}, 1, "ADC HL,DE"},
    {2, {0xED, 0x52}, 1, "SBC HL,DE"},
    {1, {0x23}, 1, "INC HL"},
    {1, {0x0B}, 1, "DEC BC"},
    {3, {0x22, 0x02, 0x88}, 1, "LD (8802h),HL"},
    {3, {0x2A, 0x04, 0x88}, 1, "LD HL,(8804h)"},
    {1, {0xE5}, 1, "PUSH HL"},
    {1, {0xC5}, 1, "PUSH BC"},
    {1, {0xE1}, 1, "POP HL"},
    {1, {0xC1}, 1, "POP BC"},
    {1, {0xF5}, 1, "PUSH AF"},
    {1, {0xF1}, 1, "POP AF"},
    {1, {0xEB}, 1, "EX DE,HL"},
    // Rotates and bits, on registers and on (HL)=8040h.
    {3, {0x21, 0x40, 0x80}, 1, "LD HL,8040h"},
    {2, {0xCB, 0x27}, 1, "SLA A"},
    {2, {0xCB, 0x19}, 1, "RR C"},
    {2, {0xCB, 0x02}, 1, "RLC D"},
    {2, {0xCB, 0x3B}, 1, "SRL E"},
    {2, {0xCB, 0x46}, 1, "BIT 0,(HL)"},
    {2, {0xCB, 0xFE}, 1, "SET 7,(HL)"},
    {2, {0xCB, 0x86}, 1, "RES 0,(HL)"},
    {2, {0xCB, 0x16}, 1, "RL (HL)"},
    {2, {0xCB, 0x7F}, 1, "BIT 7,A"},
    {2, {0xCB, 0xA1}, 1, "RES 4,C"},
    // Control: a counted loop, a relative jump, a call; then the other register sets.
    {2, {0x06, 0x04}, 1, "LD B,4"},
    {2, {0x10, 0xFE}, 4, "DJNZ $        ; taken 3 times"},
    {2, {0x18, 0x00}, 1, "JR $+2"},
    {3, {0xCD, 0x00, 0x70}, 1, "CALL 7000h"},
    {1, {0x08}, 1, "EX AF,AF'"},
    {1, {0xD9}, 1, "EXX"},
};

constexpr mix_op mix_subroutine[] = {
    {3, {0xDD, 0x7E, 0x01}, 1, "LD A,(IX+1)"},
    {1, {0x3C}, 1, "INC A"},
    {1, {0xC9}, 1, "RET"},
};

constexpr mix_op mix_close = {3, {0xC3, 0x00, 0x00}, 1, "JP 0000h"};

constexpr int mix_copies = 32;
constexpr std::uint32_t mix_subroutine_address = 0x7000;

template <std::size_t N>
constexpr std::uint64_t mix_runs(const mix_op (&ops)[N]) {
    std::uint64_t n = 0;
    for (const mix_op& op : ops) n += op.runs;
    return n;
}

template <std::size_t N>
constexpr std::uint64_t mix_calls(const mix_op (&ops)[N]) {
    std::uint64_t n = 0;
    for (const mix_op& op : ops) n += op.bytes[0] == 0xCD ? op.runs : 0;
    return n;
}

// Instructions of one pass, from the structure above.
constexpr std::uint64_t mix_pass_instructions =
    mix_copies * (mix_runs(mix_block) + mix_calls(mix_block) * mix_runs(mix_subroutine)) + mix_close.runs;

alignas(64) std::uint8_t mix_memory[65536];

template <std::size_t N>
std::uint32_t mix_emit(std::uint32_t at, const mix_op (&ops)[N]) {
    for (const mix_op& op : ops) {
        std::memcpy(mix_memory + at, op.bytes, op.length);
        at += op.length;
    }
    return at;
}

void mix_load() {
    std::memset(mix_memory, 0, sizeof mix_memory);
    std::uint32_t at = 0;
    for (int copy = 0; copy < mix_copies; ++copy) at = mix_emit(at, mix_block);
    std::memcpy(mix_memory + at, mix_close.bytes, mix_close.length);
    mix_emit(mix_subroutine_address, mix_subroutine);
    for (std::uint32_t a = 0x8000; a < 0x8900; ++a) mix_memory[a] = static_cast<std::uint8_t>(a * 37 + (a >> 8));
    core_begin_memory_map();
    core_map_fetch_pages(0x0000, 0xFFFF, mix_memory);
    core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, reinterpret_cast<std::uintptr_t>(mix_memory));
    core_add_write_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, reinterpret_cast<std::uintptr_t>(mix_memory));
    core_end_memory_map();
    core_reset();
    core_set_register(CORE_REG_SP, 0xF000);
}

// Steps one pass from 0000h back to 0000h.
bench_step_result mix_step_pass() {
    bench_step_result pass{0, 0, 0};
    do {
        bench_step_result step = bench_step(mix_memory);
        pass.instructions += step.instructions;
        pass.t_states += step.t_states;
    } while (core_get_register(CORE_REG_PC) != 0x0000 && pass.instructions < 10'000'000);
    return pass;
}

// Runs `passes` whole passes in runs of at most about 10^9 T-states; false when a run does not
// end back at 0000h with exactly its budget spent.
bool mix_run(std::uint64_t passes, std::uint32_t pass_t_states) {
    const std::uint64_t passes_per_run = 1'000'000'000 / pass_t_states;
    while (passes > 0) {
        std::uint64_t n = std::min(passes, passes_per_run);
        auto budget = static_cast<std::int32_t>(n * pass_t_states);
        if (core_run(budget) != budget || core_get_register(CORE_REG_PC) != 0x0000) return false;
        passes -= n;
    }
    return true;
}

}  // namespace

bool bench_mix(const bench_options& options) {
    std::printf("Workload mix: %zu-instruction block x %d and JP, %" PRIu64 " instructions per pass\n",
                std::size(mix_block), mix_copies, mix_pass_instructions);
    mix_load();
    bench_step_result first = mix_step_pass();
    bench_step_result second = mix_step_pass();
    if (first.instructions != mix_pass_instructions || second.instructions != mix_pass_instructions ||
        first.t_states != second.t_states) {
        std::fprintf(stderr,
                     "mix: stepped passes ran %u and %u instructions (%u and %u T-states), expected %" PRIu64
                     " instructions\n",
                     first.instructions, second.instructions, first.t_states, second.t_states, mix_pass_instructions);
        return false;
    }
    const std::uint32_t pass_t = first.t_states;

    // Calibrate to about one second of host time.
    std::uint64_t passes = 1000;
    for (;;) {
        double start = bench_now();
        if (!mix_run(passes, pass_t)) break;
        double elapsed = bench_now() - start;
        if (elapsed >= 0.25) {
            passes = static_cast<std::uint64_t>(passes / elapsed);
            break;
        }
        passes *= 4;
    }

    std::vector<double> seconds;
    for (int run = 0; run < options.mix_runs; ++run) {
        double start = bench_now();
        if (!mix_run(passes, pass_t)) {
            std::fprintf(stderr, "mix: a run did not end on a pass boundary\n");
            return false;
        }
        seconds.push_back(bench_now() - start);
    }
    double median = bench_median(seconds);
    double instructions = static_cast<double>(passes * mix_pass_instructions);
    double t_states = static_cast<double>(passes) * pass_t;
    std::printf("  %u T-states per pass (%.2f per instruction); %" PRIu64 " passes per run\n", pass_t,
                static_cast<double>(pass_t) / mix_pass_instructions, passes);
    std::printf("  runs: %d, median %.3f s (min %.3f, max %.3f)\n", options.mix_runs, median,
                *std::min_element(seconds.begin(), seconds.end()), *std::max_element(seconds.begin(), seconds.end()));
    std::printf("  %.0f MHz emulated, %.2f ns per instruction, %.0f million instructions per second\n",
                t_states / median / 1e6, median * 1e9 / instructions, instructions / median / 1e6);
    return true;
}

// For host-instruction counting under valgrind: a fixed number of passes and nothing else.
bool bench_mix_fixed(std::uint64_t passes) {
    mix_load();
    bench_step_result pass = mix_step_pass();
    if (pass.instructions != mix_pass_instructions) return false;
    core_set_register(CORE_REG_PC, 0x0000);
    bool ok = mix_run(passes, pass.t_states);
    std::printf("mix: %" PRIu64 " passes, %" PRIu64 " Z80 instructions\n", passes + 1,
                (passes + 1) * mix_pass_instructions);
    return ok;
}
