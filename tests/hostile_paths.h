// Paths for the hostile-snapshot tables of both runtimes: a file, a 100 MB sparse file, a
// directory, a path that does not exist, or no path at all; made in the test's temporary folder
// and removed again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

enum class path_kind {
    absent,     // no argument
    file,       // a file with the given content
    huge_file,  // the given content, then zeros up to 100 MB (a sparse file)
    directory,  // an existing directory
    missing,    // a path that does not exist
};

inline constexpr off_t hostile_huge_size = 100 * 1024 * 1024;

// Makes the path `name` (prefixed, in the temporary folder) of the given kind; "" for absent.
inline std::string hostile_make_path(const std::string& name, path_kind kind, const std::vector<std::uint8_t>& content) {
    std::string path = ::testing::TempDir() + "hostile_" + name;
    switch (kind) {
        case path_kind::absent:
            return {};
        case path_kind::missing:
            return path + "_missing/none";
        case path_kind::directory:
            EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
            return path;
        case path_kind::file:
        case path_kind::huge_file:
            break;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f == nullptr) return path;
    if (!content.empty()) {
        EXPECT_EQ(std::fwrite(content.data(), 1, content.size(), f), content.size()) << path;
    }
    std::fclose(f);
    if (kind == path_kind::huge_file) {
        EXPECT_EQ(truncate(path.c_str(), hostile_huge_size), 0) << path;
    }
    return path;
}

inline void hostile_remove_path(const std::string& path, path_kind kind) {
    if (kind == path_kind::directory) rmdir(path.c_str());
    if (kind == path_kind::file || kind == path_kind::huge_file) std::remove(path.c_str());
}

// A file with the given content and mode 000, or "" when such a file can still be read here (as
// root, where the permission is not enforced).
inline std::string hostile_unreadable_file(const std::string& name, const std::vector<std::uint8_t>& content) {
    std::string path = hostile_make_path(name, path_kind::file, content);
    EXPECT_EQ(chmod(path.c_str(), 0), 0) << path;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        std::remove(path.c_str());
        return {};
    }
    return path;
}
