// The graphics library started without a display: memory bitmaps and the key array work; the
// timer is never started, so the retrace wait returns at once.
#include <cerrno>
#include <cstdlib>

#include <allegro.h>
#include <gtest/gtest.h>

#include "pmd85.h"

// The tests place the picture as pmd85-full does, so that a blit to 0,0 would show.
extern const int pmd_picture_x = 176;
extern const int pmd_picture_y = 72;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
    return RUN_ALL_TESTS();
}
