#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

// What the block benchmarks share on their command lines: how much audio, how many rounds, which
// block lengths (32, 64 and 256 unless given).
struct BlockRunOptions
{
    double seconds;
    int rounds = 5;
    std::vector<int> blocks;

    explicit BlockRunOptions(double defaultSeconds) : seconds(defaultSeconds) {}

    // Takes argv[i] (and its value, moving i on) when it is one of --seconds, --rounds, --block.
    bool take(int& i, int argc, char** argv)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return false;
        if (arg == "--seconds")
            seconds = std::atof(argv[++i]);
        else if (arg == "--rounds")
            rounds = std::atoi(argv[++i]);
        else if (arg == "--block")
            blocks.push_back(std::atoi(argv[++i]));
        else
            return false;
        return true;
    }

    // Fills in the default block lengths; false when a value is not positive.
    bool complete()
    {
        if (blocks.empty())
            blocks = {32, 64, 256};
        bool positive = seconds > 0 && rounds >= 1;
        for (int block : blocks)
            positive = positive && block >= 1;
        return positive;
    }
};

// How long one call into the plug-in took, in nanoseconds.
template <typename Call> double nanosecondsOf(Call&& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto end = std::chrono::steady_clock::now();
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
}
