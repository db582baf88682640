// Memory map: page tables, range lists with their dispatchers, default handlers, hook slots.
#include "state.h"

std::uint32_t core_default_read(std::uint32_t) { return 0xFF; }
void core_default_write(std::uint32_t, std::uint32_t) {}
static void core_do_nothing() {}

static constexpr std::uint32_t CORE_RANGE_FREE = 0xFFFFFFFF;
static constexpr int CORE_RANGE_RECORDS = 64;

// Bytes that a fetch from a page never mapped reads: 0xFF, as unmapped memory does elsewhere.
static std::uint8_t core_unmapped_page[256];

static void core_reset_map() {
    core_state.core_port_in_hook = core_default_read;
    core_state.core_port_out_hook = core_default_write;
    core_state.core_reti_hook = core_do_nothing;
    core_state.core_spare_hook = core_do_nothing;
    for (int i = 0; i < CORE_RANGE_RECORDS; ++i) {
        core_state.core_read_ranges[i] = {CORE_RANGE_FREE, CORE_RANGE_FREE, CORE_RANGE_FREE, ~std::uintptr_t{0}};
        core_state.core_write_ranges[i] = {CORE_RANGE_FREE, CORE_RANGE_FREE, CORE_RANGE_FREE, ~std::uintptr_t{0}};
    }
    for (int p = 0; p < 256; ++p) {
        core_state.core_read_pages[p].handler.read = core_default_read;
        core_state.core_write_pages[p].handler.write = core_default_write;
    }
}

// Before any map is built, every path is already safe: fetches read 0xFF, reads give 0xFF,
// writes and port accesses go nowhere.
static const bool core_initial_map = [] {
    for (std::uint8_t& b : core_unmapped_page) b = 0xFF;
    for (std::uint32_t p = 0; p < 256; ++p)
        core_state.core_fetch_pages[p] = reinterpret_cast<std::uintptr_t>(core_unmapped_page) - p * 256;
    core_reset_map();
    return true;
}();

void core_begin_memory_map() {
    (void)core_initial_map;
    core_reset_map();
}

static std::uintptr_t core_host_base(std::uint8_t* host, std::uint32_t start) {
    return reinterpret_cast<std::uintptr_t>(host) - start;
}

void core_map_fetch_pages(std::uint32_t start, std::uint32_t end, std::uint8_t* host) {
    start &= 0xFFFF;
    end &= 0xFFFF;
    std::uintptr_t base = core_host_base(host, start);
    for (std::uint32_t a = start; a <= end; a += 256) core_state.core_fetch_pages[a >> 8] = base;
}

void core_map_read_pages(std::uint32_t start, std::uint32_t end, std::uint8_t* host) {
    start &= 0xFFFF;
    end &= 0xFFFF;
    std::uintptr_t base = core_host_base(host, start);
    for (std::uint32_t a = start; a <= end; a += 256)
        core_state.core_read_pages[a >> 8] = {{.read = nullptr}, base};
}

void core_map_write_pages(std::uint32_t start, std::uint32_t end, std::uint8_t* host) {
    start &= 0xFFFF;
    end &= 0xFFFF;
    std::uintptr_t base = core_host_base(host, start);
    for (std::uint32_t a = start; a <= end; a += 256) {
        core_state.core_write_pages[a >> 8].handler.write = nullptr;
        core_state.core_write_pages[a >> 8].host_base = base;
    }
}

// The first record whose range holds the address wins; the catch-all ends every scan, and a
// list without one (a dispatcher reached before the map was ended) falls back to the default.
static const core_range* core_find_range(const core_range* list, std::uint32_t a) {
    for (int i = 0; i < CORE_RANGE_RECORDS; ++i)
        if (list[i].start <= a && a <= list[i].end) return &list[i];
    return nullptr;
}

static std::uint32_t core_read_range_dispatch(std::uint32_t a) {
    const core_range* r = core_find_range(core_state.core_read_ranges, a);
    if (r == nullptr) return 0xFF;
    if (r->kind == CORE_RANGE_HANDLER) return reinterpret_cast<core_read_fn>(r->target)(a);
    return *reinterpret_cast<const std::uint8_t*>(r->target + a);
}

static void core_write_range_dispatch(std::uint32_t a, std::uint32_t v) {
    const core_range* r = core_find_range(core_state.core_write_ranges, a);
    if (r == nullptr) return;
    if (r->kind == CORE_RANGE_HANDLER) {
        reinterpret_cast<core_write_fn>(r->target)(a, v);
        return;
    }
    *reinterpret_cast<std::uint8_t*>(r->target + a) = static_cast<std::uint8_t>(v);
}

// Adds a range to a list and maps the pages it covers. Pages covered in part go to the list's
// dispatcher; whole pages get the handler or the range's host base directly.
template <bool Read>
static void core_add_range(std::uint32_t start, std::uint32_t end, std::uint32_t kind, std::uintptr_t target) {
    if (kind != CORE_RANGE_MEMORY && kind != CORE_RANGE_HANDLER) return;
    start &= 0xFFFF;
    end &= 0xFFFF;
    core_range* list = Read ? core_state.core_read_ranges : core_state.core_write_ranges;
    core_page* pages = Read ? core_state.core_read_pages : core_state.core_write_pages;
    // The last record is kept for the catch-all.
    int slot = 0;
    while (slot < CORE_RANGE_RECORDS - 1 && list[slot].start != CORE_RANGE_FREE) ++slot;
    if (slot == CORE_RANGE_RECORDS - 1) return;
    std::uintptr_t value = kind == CORE_RANGE_MEMORY ? target - start : target;
    list[slot] = {start, end, kind, value};

    auto to_dispatcher = [&](std::uint32_t page) {
        if constexpr (Read) pages[page].handler.read = core_read_range_dispatch;
        else pages[page].handler.write = core_write_range_dispatch;
    };
    int first = static_cast<int>(start >> 8), last = static_cast<int>(end >> 8);
    if ((start & 0xFF) != 0) to_dispatcher(start >> 8), ++first;
    if ((end & 0xFF) != 0xFF) to_dispatcher(end >> 8), --last;
    for (int p = first; p <= last; ++p) {
        if (kind == CORE_RANGE_HANDLER) {
            if constexpr (Read) pages[p].handler.read = reinterpret_cast<core_read_fn>(target);
            else pages[p].handler.write = reinterpret_cast<core_write_fn>(target);
        } else {
            if constexpr (Read) pages[p].handler.read = nullptr;
            else pages[p].handler.write = nullptr;
            pages[p].host_base = value;
        }
    }
}

void core_add_read_range(std::uint32_t start, std::uint32_t end, std::uint32_t kind, std::uintptr_t target) {
    core_add_range<true>(start, end, kind, target);
}

void core_add_write_range(std::uint32_t start, std::uint32_t end, std::uint32_t kind, std::uintptr_t target) {
    core_add_range<false>(start, end, kind, target);
}

void core_end_memory_map() {
    auto close = [](core_range* list, std::uintptr_t fallback) {
        for (int i = 0; i < CORE_RANGE_RECORDS; ++i) {
            if (list[i].start == CORE_RANGE_FREE) {
                list[i] = {0x0000, 0xFFFF, CORE_RANGE_HANDLER, fallback};
                return;
            }
        }
    };
    close(core_state.core_read_ranges, reinterpret_cast<std::uintptr_t>(core_default_read));
    close(core_state.core_write_ranges, reinterpret_cast<std::uintptr_t>(core_default_write));
}

// A null hook means the default.
void core_set_port_in_hook(core_port_in_fn hook) { core_state.core_port_in_hook = hook ? hook : core_default_read; }
void core_set_port_out_hook(core_port_out_fn hook) {
    core_state.core_port_out_hook = hook ? hook : core_default_write;
}
void core_set_reti_hook(core_reti_fn hook) { core_state.core_reti_hook = hook ? hook : core_do_nothing; }
void core_set_spare_hook(core_spare_fn hook) { core_state.core_spare_hook = hook ? hook : core_do_nothing; }
