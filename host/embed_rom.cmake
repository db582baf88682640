# cmake -DIN=<image> -DOUT=<cpp> -DSYMBOL=<name> -DSIZE=<bytes> -P embed_rom.cmake
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}" "// Generated at build time from ${IN}; not part of the sources.\n#include <cstdint>\nextern const std::uint8_t ${SYMBOL}[${SIZE}];\nconst std::uint8_t ${SYMBOL}[${SIZE}] = {${bytes}};\n")
