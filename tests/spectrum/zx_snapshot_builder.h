// Snapshot files as the Spectrum tests and the fuzzing seeds build them: the 48K SNA layout with
// a distinct value in every header field and a RAM pattern that tells each address apart.
#pragma once

#include <cstdint>
#include <vector>

using bytes = std::vector<std::uint8_t>;

// The attached-snapshot marker, "SNAB".
inline const bytes marker = {'S', 'N', 'A', 'B'};

inline bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::uint8_t ram_pattern(std::uint32_t address) { return static_cast<std::uint8_t>(address * 7 + 3); }

// A full snapshot with distinct values in every field; RAM holds ram_pattern, except the word
// at SP (0x8000), which is PC 0x6789.
inline bytes full_snapshot() {
    bytes s = {
        0x3F,        // I
        0x22, 0x11,  // HL'
        0x44, 0x33,  // DE'
        0x66, 0x55,  // BC'
        0x88, 0x77,  // F', A'
        0xAA, 0x99,  // HL
        0xCC, 0xBB,  // DE
        0xEE, 0xDD,  // BC
        0x02, 0x01,  // IY
        0x04, 0x03,  // IX
        0x04,        // IFF2
        0x5A,        // R
        0xD7, 0x12,  // F, A
        0x00, 0x80,  // SP
        0x01,        // IM
        0x0A,        // border
    };
    for (std::uint32_t a = 0x4000; a <= 0xFFFF; ++a) s.push_back(ram_pattern(a));
    s[27 + 0x8000 - 0x4000] = 0x89;
    s[27 + 0x8001 - 0x4000] = 0x67;
    return s;
}
