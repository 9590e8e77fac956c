// The worst blocks of a session, format by format: the session the audio-thread tests play
// (automation of every parameter in the block, flavour switches, bypass switches, tempo changes,
// transport starts and stops, blocks without a position, a silence long enough to sleep in, then a
// wake) with a saved state restored between blocks every two seconds, played through each format's
// host at a fixed block length, one block timed at a time. This machine preempts its programs, so
// each round replays the same session on a fresh instance and every block index keeps its fastest
// time over the rounds: a slow block that shows up in every round is the plug-in's own.
//
//   velmor_worst_case_bench [--seconds S] [--rounds R] [--block N]... [--format lv2|vst3|vst2]...
//                           [--slowest N]
//
// Prints, per format and block length: the median time per block, the 99.9th percentile and the
// maximum as multiples of the median, the maximum as a share of the block's real-time budget, the
// index of the slowest block and the kind of block it was (all over the blocks after the first),
// and the first block of a fresh instance against the budget, and each kind's own figures; with
// --slowest, the N slowest blocks themselves (where to look); then how many instances fit one core
// at the smallest block length.
#include "MusicLikeSignal.h"
#include "formats/BlockRun.h"
#include "formats/BlockStats.h"

#include "realtime/Lv2GuardedHost.h"
#include "realtime/Vst2GuardedHost.h"
#include "realtime/Vst3GuardedHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double restoreEverySeconds = 2.0;

// What happened in a block, so that the slowest can be named.
enum class BlockKind
{
    plain,
    changes,
    flavourSwitch,
    bypassSwitch,
    restoreLanding,
    wake,
    silent
};

const char* nameOf(BlockKind kind)
{
    switch (kind)
    {
        case BlockKind::changes: return "automation";
        case BlockKind::flavourSwitch: return "flavour switch";
        case BlockKind::bypassSwitch: return "bypass switch";
        case BlockKind::restoreLanding: return "restore landing";
        case BlockKind::wake: return "wake";
        case BlockKind::silent: return "silence";
        default: return "plain";
    }
}

// The LV2 host owns the lilv world it loads the plug-in from.
class Lv2Format
{
public:
    Lv2Format()
    {
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, (std::string(VELMOR_LV2_BUNDLE) + "/").c_str());
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, VELMOR_LV2_URI);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    ~Lv2Format() { lilv_world_free(world); }
    Lv2Format(const Lv2Format&) = delete;
    Lv2Format& operator=(const Lv2Format&) = delete;

    std::unique_ptr<GuardedHost> load()
    {
        if (plugin == nullptr)
            return nullptr;
        auto host = std::make_unique<velmor::realtime::Lv2GuardedHost>(world, plugin, urids, sampleRate);
        return host->isReady() ? std::move(host) : nullptr;
    }

private:
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    velmor::realtime::Urids urids;
};

std::unique_ptr<GuardedHost> load(const std::string& format, Lv2Format& lv2)
{
    if (format == "lv2")
        return lv2.load();
    if (format == "vst3")
    {
        auto host = std::make_unique<velmor::realtime::Vst3GuardedHost>();
        return host->isReady() ? std::move(host) : nullptr;
    }
    auto host = std::make_unique<velmor::realtime::Vst2GuardedHost>();
    return host->isReady() ? std::move(host) : nullptr;
}

// One round: the whole session through a fresh instance, each block's time (nanoseconds) lowering
// that block index's fastest.
bool timeRound(const std::string& format, Lv2Format& lv2, int blockLength, double seconds,
               std::vector<double>& fastest, std::vector<BlockKind>& kinds)
{
    auto host = load(format, lv2);
    if (host == nullptr)
    {
        std::fprintf(stderr, "velmor_worst_case_bench: the %s build does not load\n", format.c_str());
        return false;
    }
    host->prepare(sampleRate, blockLength);
    const auto saved = host->saveState();

    const auto& music = MusicLikeSignal::at(sampleRate);
    std::size_t musicPosition = 0;
    std::vector<double> left(static_cast<std::size_t>(blockLength)), right(static_cast<std::size_t>(blockLength));
    std::vector<float> in[2] = {std::vector<float>(std::size_t(blockLength)), std::vector<float>(std::size_t(blockLength))};
    std::vector<float> out[2] = {std::vector<float>(std::size_t(blockLength)), std::vector<float>(std::size_t(blockLength))};
    const float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    const auto restoreEvery = std::size_t(restoreEverySeconds * sampleRate) / std::size_t(blockLength);

    SessionScript script(seconds, sampleRate, blockLength);
    SessionBlock block;
    bool wasSilent = false;
    for (std::size_t index = 0; index < fastest.size() && script.next(block); ++index)
    {
        music.copyLooped(musicPosition, left.data(), right.data(), block.numFrames);
        for (int i = 0; i < block.numFrames; ++i)
        {
            in[0][std::size_t(i)] = block.silent ? 0.0f : float(left[std::size_t(i)]);
            in[1][std::size_t(i)] = block.silent ? 0.0f : float(right[std::size_t(i)]);
        }
        const bool restore = index > 0 && index % restoreEvery == 0;
        if (restore)
            host->restoreState(saved);

        fastest[index] = std::min(fastest[index], nanosecondsOf([&] { host->process(block, inputs, outputs); }));

        bool flavourSwitch = false;
        for (int k = 0; k < block.numChanges; ++k)
            flavourSwitch = flavourSwitch || block.changes[std::size_t(k)].first == 5;
        kinds[index] = restore                         ? BlockKind::restoreLanding
                       : (wasSilent && !block.silent) ? BlockKind::wake
                       : flavourSwitch                ? BlockKind::flavourSwitch
                       : block.bypass.has_value()     ? BlockKind::bypassSwitch
                       : block.numChanges > 0         ? BlockKind::changes
                       : block.silent                 ? BlockKind::silent
                                                      : BlockKind::plain;
        wasSilent = block.silent;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    BlockRunOptions options(600.0);
    std::vector<std::string> formats;
    int listSlowest = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (options.take(i, argc, argv))
            continue;
        if (arg == "--slowest" && i + 1 < argc)
            listSlowest = std::atoi(argv[++i]);
        else if (arg == "--format" && i + 1 < argc &&
                 (std::string(argv[i + 1]) == "lv2" || std::string(argv[i + 1]) == "vst3" ||
                  std::string(argv[i + 1]) == "vst2"))
            formats.emplace_back(argv[++i]);
        else
        {
            std::fprintf(stderr, "usage: velmor_worst_case_bench [--seconds S] [--rounds R] [--block N]... "
                                 "[--format lv2|vst3|vst2]... [--slowest N]\n");
            return 2;
        }
    }
    if (formats.empty())
        formats = {"lv2", "vst3", "vst2"};
    if (!options.complete())
    {
        std::fprintf(stderr, "velmor_worst_case_bench: seconds, rounds and block lengths must be positive\n");
        return 2;
    }

    const double seconds = options.seconds;
    const int rounds = options.rounds;
    const auto& blocks = options.blocks;
    const juce::ScopedJuceInitialiser_GUI framework;
    Lv2Format lv2;
    std::printf("%.0f s of the guarded session at 48 kHz, a state restored every %.0f s, fastest of %d rounds per "
                "block\n\n",
                seconds, restoreEverySeconds, rounds);
    std::printf("%-6s %6s %10s %10s %8s %12s %10s  %-16s %12s\n", "format", "block", "median ns", "p99.9/med",
                "max/med", "max/budget", "slowest", "slowest block", "first/budget");
    const int smallest = *std::min_element(blocks.begin(), blocks.end());
    std::vector<std::pair<std::string, double>> meanAtSmallest;
    for (int block : blocks)
    {
        const auto numBlocks = std::size_t(seconds * sampleRate) / std::size_t(block);
        // The formats take turns round by round, so that a slow phase of the machine falls on all.
        std::vector<std::vector<double>> fastest(formats.size(), std::vector<double>(numBlocks, 1e300));
        std::vector<std::vector<BlockKind>> kinds(formats.size(), std::vector<BlockKind>(numBlocks));
        for (int round = 0; round < rounds; ++round)
            for (std::size_t f = 0; f < formats.size(); ++f)
                if (!timeRound(formats[f], lv2, block, seconds, fastest[f], kinds[f]))
                    return 1;
        const double budgetNs = double(block) / sampleRate * 1e9;
        for (std::size_t f = 0; f < formats.size(); ++f)
        {
            // The first block of a fresh instance finds its memory cold in the cache; it is reported on
            // its own, and the figures of the session are those of the blocks after it.
            const double first = fastest[f].front();
            const auto s = statsOf(std::vector<double>(fastest[f].begin() + 1, fastest[f].end()));
            std::printf("%-6s %6d %10.0f %10.2f %8.2f %11.2f%% %10zu  %-16s %11.2f%%\n", formats[f].c_str(), block,
                        s.median, s.p999 / s.median, s.max / s.median, 100.0 * s.max / budgetNs, s.slowest + 1,
                        nameOf(kinds[f][s.slowest + 1]), 100.0 * first / budgetNs);
            if (block == smallest)
                meanAtSmallest.emplace_back(formats[f], s.mean);
        }
        for (std::size_t f = 0; f < formats.size() && listSlowest > 0; ++f)
        {
            std::vector<std::size_t> order(numBlocks);
            for (std::size_t i = 0; i < numBlocks; ++i)
                order[i] = i;
            const auto shown = std::min(numBlocks, std::size_t(listSlowest));
            std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(shown), order.end(),
                              [&](std::size_t a, std::size_t b) { return fastest[f][a] > fastest[f][b]; });
            for (std::size_t k = 0; k < shown; ++k)
                std::printf("         %-6s block %8zu at %8.3f s: %8.0f ns, %s\n", formats[f].c_str(), order[k],
                            double(order[k]) * block / sampleRate, fastest[f][order[k]], nameOf(kinds[f][order[k]]));
        }
        // Which kinds of block are slow: each kind's own median and worst, against the median of all.
        for (std::size_t f = 0; f < formats.size(); ++f)
        {
            const double median = statsOf(std::vector<double>(fastest[f].begin() + 1, fastest[f].end())).median;
            for (auto kind : {BlockKind::plain, BlockKind::changes, BlockKind::flavourSwitch, BlockKind::bypassSwitch,
                              BlockKind::restoreLanding, BlockKind::wake, BlockKind::silent})
            {
                std::vector<double> ofKind;
                for (std::size_t i = 0; i < numBlocks; ++i)
                    if (kinds[f][i] == kind && i > 0)
                        ofKind.push_back(fastest[f][i]);
                if (ofKind.empty())
                    continue;
                const auto s = statsOf(ofKind);
                std::printf("         %-6s %-16s %7zu blocks: median/all %5.2f, p99.9/all %6.2f, max/all %6.2f\n",
                            formats[f].c_str(), nameOf(kind), ofKind.size(), s.median / median, s.p999 / median,
                            s.max / median);
            }
        }
    }
    std::printf("\nInstances that fit one core at %d samples per block (the block's budget over the mean block):\n",
                smallest);
    const double smallestBudgetNs = double(smallest) / sampleRate * 1e9;
    for (const auto& [format, mean] : meanAtSmallest)
        std::printf("  %-6s %6.0f\n", format.c_str(), std::floor(smallestBudgetNs / mean));
    return 0;
}
