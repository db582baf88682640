// The graphics library started without a display: memory bitmaps and the key array work; the
// timer is never started.
#include <cerrno>
#include <cstdlib>

#include <allegro.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
    return RUN_ALL_TESTS();
}
