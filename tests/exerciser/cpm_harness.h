// A minimal CP/M machine for running .COM programs on the core through its public interface:
// the program at 0x0100, a HALT at 0x0000 (warm boot ends the run) and at 0x0005 a BDOS entry
// that hands the call to a port hook (OUT (0xFF),A; RET), which reads C, E and DE through the
// register interface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core.h"

inline std::uint8_t cpm_memory[65536];
inline std::string cpm_output;
inline bool cpm_echo = true;

inline void cpm_emit(char c) {
    cpm_output.push_back(c);
    if (cpm_echo) std::fputc(c, stdout);
}

inline void cpm_bdos(std::uint32_t port, std::uint32_t) {
    if ((port & 0xFF) != 0xFF) return;
    std::uint32_t function = core_get_register(CORE_REG_BC) & 0xFF;
    std::uint32_t de = core_get_register(CORE_REG_DE);
    if (function == 2) {
        cpm_emit(static_cast<char>(de & 0xFF));
    } else if (function == 9) {
        for (std::uint32_t a = de, n = 0; cpm_memory[a & 0xFFFF] != '$' && n < 65536; ++a, ++n)
            cpm_emit(static_cast<char>(cpm_memory[a & 0xFFFF]));
    }
    if (cpm_echo) std::fflush(stdout);
}

// Loads the program; false when the file cannot be read.
inline bool cpm_load(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::vector<std::uint8_t> program(65536 - 0x100);
    std::size_t n = std::fread(program.data(), 1, program.size(), f);
    std::fclose(f);
    if (n == 0) return false;
    for (std::size_t i = 0; i < n; ++i) cpm_memory[0x100 + i] = program[i];
    cpm_memory[0x0000] = 0x76;  // HALT: a jump to 0 ends the program
    cpm_memory[0x0005] = 0xD3;  // OUT (0xFF),A
    cpm_memory[0x0006] = 0xFF;
    cpm_memory[0x0007] = 0xC9;  // RET
    core_begin_memory_map();
    core_map_fetch_pages(0x0000, 0xFFFF, cpm_memory);
    core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, reinterpret_cast<std::uintptr_t>(cpm_memory));
    core_add_write_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, reinterpret_cast<std::uintptr_t>(cpm_memory));
    core_set_port_out_hook(cpm_bdos);
    core_end_memory_map();
    core_reset();
    core_set_register(CORE_REG_PC, 0x0100);
    core_set_register(CORE_REG_SP, 0xF000);
    cpm_output.clear();
    return true;
}

struct cpm_result {
    std::uint64_t t_states = 0;
    bool finished = false;
};

// Runs until the program jumps to 0 (and halts there) or the T-state limit is reached.
inline cpm_result cpm_run(std::uint64_t limit) {
    cpm_result result;
    while (result.t_states < limit) {
        result.t_states += static_cast<std::uint32_t>(core_run(50'000'000));
        if (core_get_register(CORE_REG_PC) == 0x0000) {
            result.finished = true;
            break;
        }
    }
    return result;
}
