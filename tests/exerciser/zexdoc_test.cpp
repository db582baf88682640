// Runs the ZEXDOC instruction exerciser and passes only when all of its 67 groups print OK and
// the run completes; otherwise names the groups that printed ERROR.
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

#include "cpm_harness.h"

// Exits with 0 for a full pass, 1 for an unreadable or empty program or a failed run, and 2 when
// no path is given. The verdict comes from the captured console text, parsed after the run has
// ended.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s zexdoc.com\n", argv[0]);
        return 2;
    }
    if (!cpm_load(argv[1])) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    // The limit stops a program that never returns to 0; such a run comes back unfinished and
    // fails.
    cpm_result run = cpm_run(100'000'000'000ull);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int ok = 0, errors = 0;
    std::string failed;
    std::istringstream lines(cpm_output);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Lines that match neither test are ignored, so a group that printed no verdict shows up
        // only through the count of OK lines.
        if (line.find("ERROR") != std::string::npos) {
            ++errors;
            // The name ends at the first dots; a line without them is kept whole.
            failed += "  " + line.substr(0, line.find("..")) + "\n";
        } else if (line.size() > 2 && line.compare(line.size() - 2, 2, "OK") == 0) {
            ++ok;
        }
    }
    bool complete = run.finished && cpm_output.find("Tests complete") != std::string::npos;
    std::printf("\n%d groups OK, %d ERROR; %s after %llu T-states in %.1f s\n", ok, errors,
                complete ? "completed" : "did not complete", static_cast<unsigned long long>(run.t_states), seconds);
    if (errors > 0) std::printf("Groups that printed ERROR:\n%s", failed.c_str());
    constexpr int groups = 67;
    if (complete && ok != groups) std::printf("Expected %d groups\n", groups);
    return complete && errors == 0 && ok == groups ? 0 : 1;
}
