// What the Spectrum snapshot tests share: files written to the test's temporary folder, a fresh
// machine, and the states a full snapshot and the start without a snapshot must leave.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "zx_snapshot_builder.h"
#include "zx_test.h"

inline std::string temp_file(const std::string& name, const bytes& content) {
    std::string path = ::testing::TempDir() + "zx_snapshot_" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return path;
    if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
}

inline void expect_full_snapshot_registers() {
    EXPECT_EQ(core_get_register(CORE_REG_IR), 0x3F5Au);
    EXPECT_EQ(core_get_register(CORE_REG_HL_ALT), 0x1122u);
    EXPECT_EQ(core_get_register(CORE_REG_DE_ALT), 0x3344u);
    EXPECT_EQ(core_get_register(CORE_REG_BC_ALT), 0x5566u);
    EXPECT_EQ(core_get_register(CORE_REG_AF_ALT), 0x7788u);
    EXPECT_EQ(core_get_register(CORE_REG_HL), 0x99AAu);
    EXPECT_EQ(core_get_register(CORE_REG_DE), 0xBBCCu);
    EXPECT_EQ(core_get_register(CORE_REG_BC), 0xDDEEu);
    EXPECT_EQ(core_get_register(CORE_REG_IY), 0x0102u);
    EXPECT_EQ(core_get_register(CORE_REG_IX), 0x0304u);
    EXPECT_EQ(core_get_register(CORE_REG_IFF1), 1u);
    EXPECT_EQ(core_get_register(CORE_REG_IFF2), 1u);
    EXPECT_EQ(core_get_register(CORE_REG_AF), 0x12D7u);
    EXPECT_EQ(core_get_register(CORE_REG_SP), 0x8002u);
    EXPECT_EQ(core_get_register(CORE_REG_PC), 0x6789u);
    EXPECT_EQ(core_get_register(CORE_REG_IM), 1u);
    EXPECT_EQ(zx_border_colour, 2);
}

// The state every read meeting the end of the file leaves, with 0xF3 as the ROM's first byte.
inline void expect_start_without_snapshot(const char* why) {
    for (std::uint32_t r : {CORE_REG_AF, CORE_REG_BC, CORE_REG_DE, CORE_REG_HL, CORE_REG_IX, CORE_REG_IY, CORE_REG_AF_ALT,
                            CORE_REG_BC_ALT, CORE_REG_DE_ALT, CORE_REG_HL_ALT}) {
        EXPECT_EQ(core_get_register(r), 0xFFFFu) << why << ", register " << r;
    }
    EXPECT_EQ(core_get_register(CORE_REG_IR), 0xFFFFu) << why;
    EXPECT_EQ(core_get_register(CORE_REG_IFF1), 1u) << why;
    EXPECT_EQ(core_get_register(CORE_REG_IFF2), 1u) << why;
    EXPECT_EQ(core_get_register(CORE_REG_IM), 0xFFu) << why;
    EXPECT_EQ(zx_border_colour, 7) << why;
    EXPECT_EQ(core_get_register(CORE_REG_SP), 0x0001u) << why;
    EXPECT_EQ(core_get_register(CORE_REG_PC), 0xF300u) << why << ": PC's high byte from the ROM's first byte";
    for (std::uint32_t a = 0x4000; a <= 0xFFFF; ++a) ASSERT_EQ(machine_memory[a], 0) << why << ": RAM untouched at " << a;
    EXPECT_NE(zx_drawn_border_colour, zx_border_colour) << why << ": the first frame paints the border";
}

inline void fresh_machine() {
    zx_test_machine();
    machine_memory[0x0000] = 0xF3;  // the ROM's first byte (DI)
}
