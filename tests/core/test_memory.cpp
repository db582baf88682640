// The memory map: page tables, range lists, precedence, partial pages and the catch-all.
// Data reads are observed through RETN (which pops PC through the read path) and data writes
// through an accepted interrupt (which pushes PC through the write path).
#include <gtest/gtest.h>

#include <vector>

#include "machine.h"

namespace {

// Two data reads, at a and a + 1, through the read path; returns the word read.
std::uint32_t read_word(std::uint32_t a) {
    test_memory[0x0000] = 0xED;  // RETN
    test_memory[0x0001] = 0x45;
    test_set(CORE_REG_PC, 0x0000);
    test_set(CORE_REG_SP, a);
    core_run(0);
    return test_reg(CORE_REG_PC);
}

// Two data writes through the write path: the high byte of v at a + 1, then the low byte at a.
void write_word(std::uint32_t a, std::uint32_t v) {
    test_set(CORE_REG_IM, 1);
    test_set(CORE_REG_IFF1, 1);
    test_set(CORE_REG_PC, v);
    test_set(CORE_REG_SP, (a + 2) & 0xFFFF);
    core_raise_irq(0xFF);
    core_lower_irq();
}

// Fetch over all of test_memory, nothing else: the start of every map below.
void begin_fetch_only() {
    core_begin_memory_map();
    core_map_fetch_pages(0x0000, 0xFFFF, test_memory);
}

std::vector<std::uint32_t> handler_reads;
std::uint32_t recording_read(std::uint32_t a) {
    handler_reads.push_back(a);
    return 0x5A;
}

}  // namespace

TEST(MemoryMap, EmptyMapReadsFFAndDropsWrites) {
    test_machine_ram();
    core_begin_memory_map();
    core_end_memory_map();
    std::fill(std::begin(test_memory) + 0x8000, std::begin(test_memory) + 0x8010, 0x11);
    EXPECT_EQ(read_word(0x8000), 0xFFFFu);
    // Fetches still reach the memory mapped before: RETN at 0 ran from test_memory.
    EXPECT_EQ(core_get_register(CORE_REG_SP), 0x8002u);
    write_word(0x8000, 0x2233);
    EXPECT_EQ(test_memory[0x8000], 0x11);
    EXPECT_EQ(test_memory[0x8001], 0x11);
}

TEST(MemoryMap, RomPagesWithoutWriteRangeIgnoreWrites) {
    std::memset(test_memory, 0, sizeof test_memory);
    begin_fetch_only();
    core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
    core_add_write_range(0x4000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory + 0x4000));
    core_end_memory_map();
    core_reset();
    write_word(0x1234, 0xABCD);
    EXPECT_EQ(test_memory[0x1234], 0x00);
    EXPECT_EQ(test_memory[0x1235], 0x00);
    write_word(0x4000, 0xABCD);
    EXPECT_EQ(test_memory[0x4000], 0xCD);
    EXPECT_EQ(test_memory[0x4001], 0xAB);
}

TEST(MemoryMap, ReadHandlerSeesDataReadsButNeverFetches) {
    std::memset(test_memory, 0, sizeof test_memory);
    begin_fetch_only();
    core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
    core_add_read_range(0x8000, 0x80FF, CORE_RANGE_HANDLER, reinterpret_cast<std::uintptr_t>(&recording_read));
    core_end_memory_map();
    core_reset();
    test_load(0x8000, {0xED, 0x45});  // RETN executed inside the handler's page
    handler_reads.clear();
    test_set(CORE_REG_PC, 0x8000);
    test_set(CORE_REG_SP, 0x8010);
    core_run(0);
    EXPECT_EQ(handler_reads, (std::vector<std::uint32_t>{0x8010, 0x8011}));
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x5A5Au);
}

TEST(MemoryMap, PartlyCoveredPagesGoThroughTheDispatcher) {
    static std::uint8_t target[0x300];
    for (int i = 0; i < 0x300; ++i) target[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    std::memset(test_memory, 0, sizeof test_memory);
    begin_fetch_only();
    core_add_read_range(0x4080, 0x42FF, CORE_RANGE_MEMORY, test_address(target));
    core_end_memory_map();
    core_reset();
    struct Row { std::uint32_t address, word; const char* why; };
    const Row rows[] = {
        {0x4080, static_cast<std::uint32_t>(target[0] | target[1] << 8), "first byte of the range, partly covered page"},
        {0x4100, static_cast<std::uint32_t>(target[0x80] | target[0x81] << 8), "whole page 0x41"},
        {0x4280, static_cast<std::uint32_t>(target[0x200] | target[0x201] << 8), "whole page 0x42"},
        {0x4000, 0xFFFF, "before the range in its page: the catch-all"},
        {0x407F, static_cast<std::uint32_t>(0xFF | target[0] << 8), "straddles the range start"},
        {0x42FF, static_cast<std::uint32_t>(target[0x27F] | 0xFF << 8), "straddles the range end"},
        {0x4300, 0xFFFF, "no range at all"},
    };
    for (const Row& r : rows) EXPECT_EQ(read_word(r.address), r.word) << std::hex << r.address << ": " << r.why;
}

TEST(MemoryMap, WritesToPartlyCoveredPagesReachOnlyTheRange) {
    static std::uint8_t target[0x20];
    std::memset(target, 0, sizeof target);
    std::memset(test_memory, 0, sizeof test_memory);
    begin_fetch_only();
    core_add_write_range(0x4010, 0x401F, CORE_RANGE_MEMORY, test_address(target));
    core_end_memory_map();
    core_reset();
    write_word(0x4010, 0x1122);
    write_word(0x400E, 0x3344);  // 0x400E outside, 0x400F outside
    write_word(0x401F, 0x5566);  // 0x401F inside, 0x4020 outside
    EXPECT_EQ(target[0x00], 0x22);
    EXPECT_EQ(target[0x01], 0x11);
    EXPECT_EQ(target[0x0F], 0x66);
    EXPECT_EQ(test_memory[0x400E], 0x00);
    EXPECT_EQ(test_memory[0x4020], 0x00);
}

TEST(MemoryMap, WholePageBelongsToTheLastRangeButTheDispatcherHonoursTheFirst) {
    std::memset(test_memory, 0, sizeof test_memory);
    test_memory[0x4010] = 0x12;
    test_memory[0x4011] = 0x34;
    struct Row { std::uint32_t start, end; bool handler_called; const char* why; };
    const Row rows[] = {
        {0x4000, 0x40FF, true, "a whole page goes to the range added last"},
        {0x4010, 0x401F, false, "a partial page is scanned in order: the earlier direct range wins"},
    };
    for (const Row& r : rows) {
        begin_fetch_only();
        core_add_read_range(0x0000, 0xFFFF, CORE_RANGE_MEMORY, test_address(test_memory));
        core_add_read_range(r.start, r.end, CORE_RANGE_HANDLER, reinterpret_cast<std::uintptr_t>(&recording_read));
        core_end_memory_map();
        core_reset();
        handler_reads.clear();
        std::uint32_t word = read_word(0x4010);
        EXPECT_EQ(!handler_reads.empty(), r.handler_called) << r.why;
        EXPECT_EQ(word, r.handler_called ? 0x5A5Au : 0x3412u) << r.why;
    }
}

TEST(MemoryMap, FetchPagesMapWholePagesFromAnUnalignedStart) {
    static std::uint8_t host[0x400];
    std::memset(host, 0x00, sizeof host);
    std::memset(test_memory, 0x00, sizeof test_memory);
    // Pages 0x10-0x12 come from host with host base host - 0x1080: Z80 0x1000 is host[-0x80],
    // so point the call at host + 0x80 to keep every mapped byte inside the buffer.
    test_machine_ram();
    core_map_fetch_pages(0x1080, 0x1310, host + 0x80);
    host[0x000] = 0x76;          // Z80 0x1000: HALT through the new mapping
    test_memory[0x1000] = 0x00;  // NOP in the old mapping
    host[0x2FF] = 0x00;          // Z80 0x12FF
    test_memory[0x1300] = 0x76;  // page 0x13 keeps the old mapping: HALT there
    test_set(CORE_REG_PC, 0x1000);
    core_run(100);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x1000u) << "page 0x10 fetched from the new host memory";
    test_set(CORE_REG_PC, 0x12FF);
    core_run(100);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x1300u) << "page 0x13 is not mapped by an end offset below the start offset";
}

TEST(MemoryMap, SecondBeginFreesRangesAndResetsHooks) {
    test_machine_ram();
    static int port_reads;
    port_reads = 0;
    core_set_reti_hook([] { ++port_reads; });
    core_begin_memory_map();
    core_end_memory_map();
    test_memory[0x8000] = 0x34;
    test_memory[0x8001] = 0x12;
    EXPECT_EQ(read_word(0x8000), 0xFFFFu) << "the direct range is gone";
    test_load(0x0000, {0xED, 0x4D});  // RETI still fetched from the old pages
    test_set(CORE_REG_PC, 0);
    core_run(0);
    EXPECT_EQ(port_reads, 0) << "the RETI hook is the do-nothing default again";
}

TEST(MemoryMap, AtMost63RangesPerListAndTheCatchAllStays) {
    static std::uint8_t bytes[64];
    for (int i = 0; i < 64; ++i) bytes[i] = static_cast<std::uint8_t>(0x80 + i);
    begin_fetch_only();
    // 64 single-byte ranges in page 0x50: the 64th is not added, its address reads the catch-all.
    for (std::uint32_t i = 0; i < 64; ++i)
        core_add_read_range(0x5000 + i, 0x5000 + i, CORE_RANGE_MEMORY, test_address(bytes + i));
    core_end_memory_map();
    core_reset();
    EXPECT_EQ(read_word(0x503D), static_cast<std::uint32_t>(bytes[0x3D] | bytes[0x3E] << 8));
    EXPECT_EQ(read_word(0x503F), 0xFFFFu) << "the 64th range was refused, 0x5040 is unmapped";
}

TEST(MemoryMap, DispatcherBeforeTheMapIsEndedReadsFF) {
    begin_fetch_only();
    core_add_read_range(0x6010, 0x601F, CORE_RANGE_MEMORY, test_address(test_memory));
    core_reset();
    EXPECT_EQ(read_word(0x6000), 0xFFFFu);
    core_end_memory_map();
}

TEST(MemoryMap, NullHooksMeanTheDefaults) {
    test_machine_ram();
    core_set_reti_hook(nullptr);
    core_set_port_in_hook(nullptr);
    core_set_port_out_hook(nullptr);
    core_set_spare_hook(nullptr);
    test_load(0x0000, {0xED, 0x4D});
    test_load(0x9000, {0x00, 0x20});
    test_set(CORE_REG_SP, 0x9000);
    EXPECT_EQ(core_run(0), 14);
    EXPECT_EQ(test_reg(CORE_REG_PC), 0x2000u);
}

TEST(MemoryMap, DefaultHandlers) {
    EXPECT_EQ(core_default_read(0x1234), 0xFFu);
    core_default_write(0x1234, 0x56);  // does nothing, and must not fail
}
