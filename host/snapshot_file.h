// Finding the snapshot a runtime starts from: a file named on the command line, or a snapshot
// attached to the program's own file behind the runtime's four marker bytes.
#pragma once

#include <cstdint>
#include <cstdio>

// The program's own file. argv[0] names it only as the program was started (a bare name when it
// was found through PATH), so on Linux the running executable itself is taken when it can be read.
const char* host_program_path(const char* argv0);

// Opens `path` ("rb") and returns it at its first byte; a named file is never searched. When
// `path` is null or does not open, opens `own_path` and reads it byte by byte until the last four
// bytes read equal the marker m0 m1 m2 m3 (in file order): the stream then stands on the byte
// after the first marker, or at the end of the file when there is none. The marker is passed as
// four separate bytes so that no program ever holds it as one string. Returns null when neither
// file opens, or when reading the own file fails.
std::FILE* host_open_snapshot(const char* path, const char* own_path, std::uint8_t m0, std::uint8_t m1,
                              std::uint8_t m2, std::uint8_t m3);
