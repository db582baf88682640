#include <gtest/gtest.h>

#include "machine.h"

TEST(State, LongRunDoesNotGrowTheStack) {
    // 16 million NOPs chained handler to handler: a stack frame per instruction would overflow.
    test_machine_ram();
    EXPECT_EQ(core_run(64'000'000), 64'000'000);
    EXPECT_EQ(test_reg(CORE_REG_PC), (64'000'000 / 4) & 0xFFFF);
}
