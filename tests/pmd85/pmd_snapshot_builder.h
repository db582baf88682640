// PMD-85 snapshot files as the tests and the fuzzing seeds build them: every byte telling where
// it came from, with known register words, and program bytes that come near the marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace pmd_snapshots {

using bytes = std::vector<std::uint8_t>;

constexpr std::size_t snapshot_size = 49664;
inline const bytes marker = {'S', 'N', 'P', 'B'};

// A full snapshot whose every byte tells where it came from, with known register words.
inline bytes make_snapshot(std::uint8_t seed) {
    bytes s(snapshot_size);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>((i * 7 + (i >> 8) + seed) & 0xFF);
    auto word = [&](std::size_t offset, std::uint16_t w) {
        s[offset] = static_cast<std::uint8_t>(w);
        s[offset + 1] = static_cast<std::uint8_t>(w >> 8);
    };
    word(316, 0x1244);  // F 0x44, A 0x12
    word(324, static_cast<std::uint16_t>(0xB0C0 + seed));
    word(332, 0xD0E0);
    word(340, 0x4050);
    word(348, 0x7FF0);
    word(356, 0x0123);
    return s;
}

inline bytes join(std::initializer_list<bytes> parts) {
    bytes all;
    for (const bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline bytes prefix(const bytes& b, std::size_t n) { return bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// What a program file without a snapshot looks like to the search: bytes that hold parts of
// the marker but never all four in a row.
inline const bytes program_bytes = {0x7F, 'E', 'L', 'F', 'S', 'N', 'P', 'A', 'S', 'N', 'S', 'N', 'P', 0, 'B', 'S'};

}  // namespace pmd_snapshots
