// What one block costs a host, format by format: the plug-in run through a host's own call, at
// small block sizes, one block timed at a time. This machine preempts its programs, so each round
// replays the same audio on a fresh instance and every block index keeps its fastest time over the
// rounds: a slow block that shows up in every round is the plug-in's own.
//
//   velmor_block_bench [--seconds S] [--rounds R] [--block N]... LABEL=LV2_BUNDLE...
//
// Prints, per bundle and block size: the median and mean time per block, the 99.9th percentile
// and the maximum as multiples of the median, and the median per sample.
#include "MusicLikeSignal.h"
#include "formats/BlockRun.h"
#include "formats/BlockStats.h"
#include "formats/Lv2Runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
const char* const pluginUri = "https://tamrik.example.com/plugins/Velmor";

// One round: the whole audio through a fresh instance, each block's time (nanoseconds) lowering
// that block index's fastest.
bool timeRound(const std::string& bundle, int block, std::vector<double>& fastest)
{
    const auto& music = MusicLikeSignal::at(sampleRate);
    Lv2Runner plugin(bundle, pluginUri, sampleRate, block);
    if (!plugin.isReady())
    {
        std::fprintf(stderr, "velmor_block_bench: %s\n", plugin.error().c_str());
        return false;
    }
    std::size_t position = 0;
    std::vector<double> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    for (auto& best : fastest)
    {
        music.copyLooped(position, left.data(), right.data(), block);
        for (int i = 0; i < block; ++i)
        {
            plugin.input(0)[i] = float(left[std::size_t(i)]);
            plugin.input(1)[i] = float(right[std::size_t(i)]);
        }
        best = std::min(best, nanosecondsOf([&] { plugin.run(block); }));
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    BlockRunOptions options(60.0);
    std::vector<std::pair<std::string, std::string>> bundles;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (options.take(i, argc, argv))
            continue;
        if (arg.find('=') != std::string::npos)
            bundles.emplace_back(arg.substr(0, arg.find('=')), arg.substr(arg.find('=') + 1));
        else
        {
            std::fprintf(stderr, "usage: velmor_block_bench [--seconds S] [--rounds R] [--block N]... LABEL=LV2_BUNDLE...\n");
            return 2;
        }
    }
    if (!options.complete())
    {
        std::fprintf(stderr, "velmor_block_bench: seconds, rounds and block lengths must be positive\n");
        return 2;
    }
    if (bundles.empty())
    {
        std::fprintf(stderr, "velmor_block_bench: give at least one LABEL=LV2_BUNDLE\n");
        return 2;
    }

    const double seconds = options.seconds;
    const int rounds = options.rounds;
    const auto& blocks = options.blocks;
    std::printf("%.0f s of music-like audio at 48 kHz, default settings, fastest of %d rounds per block\n\n",
                seconds, rounds);
    std::printf("%-30s %6s %10s %10s %10s %8s %10s %10s\n", "build", "block", "median ns", "mean ns", "p99.9/med",
                "max/med", "slowest", "ns/sample");
    for (int block : blocks)
    {
        // The builds take turns round by round, so that a slow phase of the machine falls on both.
        const auto numBlocks = std::size_t(seconds * sampleRate) / std::size_t(block);
        std::vector<std::vector<double>> fastest(bundles.size(), std::vector<double>(numBlocks, 1e300));
        for (int round = 0; round < rounds; ++round)
            for (std::size_t b = 0; b < bundles.size(); ++b)
                if (!timeRound(bundles[b].second, block, fastest[b]))
                    return 1;
        for (std::size_t b = 0; b < bundles.size(); ++b)
        {
            const auto s = statsOf(fastest[b]);
            std::printf("%-30s %6d %10.0f %10.0f %10.2f %8.2f %10zu %10.2f\n", bundles[b].first.c_str(), block,
                        s.median, s.mean, s.p999 / s.median, s.max / s.median, s.slowest, s.median / block);
        }
    }
    return 0;
}
