// What the PMD-85 snapshot tests share: files in the test's temporary folder, the machine a
// snapshot's bytes must give, and the set-up state a run without a snapshot keeps.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pmd_snapshot_builder.h"
#include "pmd_test.h"

namespace pmd_snapshots {

inline std::string write_file(const std::string& name, const bytes& content) {
    std::string path = testing::TempDir() + "pmd85_" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    return path;
}

// The machine a snapshot's bytes must give, padded with 0xFF past its end, over the set-up state.
struct expected_machine {
    std::uint32_t af, bc, de, hl, sp, pc;
    bytes ram;    // 0x0000-0x7FFF
    bytes video;  // 0xC000-0xFFFF
};

inline expected_machine expected_from(const bytes& s) {
    auto at = [&](std::size_t i) -> std::uint32_t { return i < s.size() ? s[i] : 0xFF; };
    auto word = [&](std::size_t i) { return at(i) | (at(i + 1) << 8); };
    expected_machine e{word(316), word(324), word(332), word(340), word(348), word(356), bytes(0x8000), bytes(0x4000)};
    for (std::size_t i = 0; i < 0x8000; ++i) e.ram[i] = static_cast<std::uint8_t>(at(512 + i));
    for (std::size_t i = 0; i < 0x4000; ++i) e.video[i] = static_cast<std::uint8_t>(at(33280 + i));
    return e;
}

// Every register as the set-up left it.
inline std::vector<std::uint32_t> registers_after_set_up;

// The set-up state of the machine, with a pattern in the ROM area, which a snapshot must not
// touch.
inline void set_up_machine() {
    pmd_test_machine();
    for (std::uint32_t a = 0x8000; a < 0xB400; ++a) machine_memory[a] = static_cast<std::uint8_t>(a ^ 0x5A);
    registers_after_set_up.clear();
    for (std::uint32_t r = CORE_REG_AF; r <= CORE_REG_IRQ_LINE; ++r) registers_after_set_up.push_back(core_get_register(r));
}

inline void expect_untouched_outside_snapshot(const char* why) {
    for (std::uint32_t a = 0x8000; a < 0xB400; ++a) {
        ASSERT_EQ(machine_memory[a], static_cast<std::uint8_t>(a ^ 0x5A)) << why << ": ROM area at " << std::hex << a;
    }
    for (std::uint32_t a = 0xB400; a < 0xC000; ++a) {
        ASSERT_EQ(machine_memory[a], 0) << why << ": RAM 0xB400-0xBFFF at " << std::hex << a;
    }
    EXPECT_EQ(core_get_register(CORE_REG_IX), 0xFFFFu) << why;
    EXPECT_EQ(core_get_register(CORE_REG_IY), 0xFFFFu) << why;
    EXPECT_EQ(core_get_register(CORE_REG_IFF1), 0u) << why;
    EXPECT_EQ(core_get_register(CORE_REG_IM), 0u) << why;
    EXPECT_EQ(core_get_register(CORE_REG_IR), 0u) << why;
}

inline void expect_loaded(const expected_machine& e, const char* why) {
    EXPECT_EQ(core_get_register(CORE_REG_AF), e.af) << why;
    EXPECT_EQ(core_get_register(CORE_REG_BC), e.bc) << why;
    EXPECT_EQ(core_get_register(CORE_REG_DE), e.de) << why;
    EXPECT_EQ(core_get_register(CORE_REG_HL), e.hl) << why;
    EXPECT_EQ(core_get_register(CORE_REG_SP), e.sp) << why;
    EXPECT_EQ(core_get_register(CORE_REG_PC), e.pc) << why;
    EXPECT_TRUE(std::equal(e.ram.begin(), e.ram.end(), machine_memory)) << why << ": RAM 0x0000-0x7FFF";
    EXPECT_TRUE(std::equal(e.video.begin(), e.video.end(), machine_memory + 0xC000)) << why << ": video RAM";
    expect_untouched_outside_snapshot(why);
}

inline void expect_set_up_state(const char* why) {
    EXPECT_EQ(core_get_register(CORE_REG_PC), 0x8000u) << why << ": the monitor starts";
    for (std::uint32_t r = CORE_REG_AF; r <= CORE_REG_IRQ_LINE; ++r) {
        EXPECT_EQ(core_get_register(r), registers_after_set_up[r]) << why << ": register " << r;
    }
    for (std::uint32_t a = 0; a < 0x8000; ++a) ASSERT_EQ(machine_memory[a], 0) << why << " at " << std::hex << a;
    for (std::uint32_t a = 0xC000; a < 0x10000; ++a) ASSERT_EQ(machine_memory[a], 0) << why << " at " << std::hex << a;
    expect_untouched_outside_snapshot(why);
}

}  // namespace pmd_snapshots
