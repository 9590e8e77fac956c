// Velmor's LV2 build against LSP Artistic Delay's, both through lilv as a host runs them, flavour
// by flavour and block length by block length, and what the same flavour costs once asleep.
//
//   velmor_lv2_peer_bench [--seconds S] [--rounds R] [--block N]... [--bundle LABEL=LV2_BUNDLE]...
//   velmor_lv2_peer_bench --profile FLAVOUR [--asleep] [--seconds S] [--block N] [--bundle LABEL=LV2_BUNDLE]
//
// Every figure is thread CPU time over a stretch of S seconds of audio (default 4, the whole loop of
// the music-like input, so that every stretch plays the same notes and noise bursts). The machine
// has busy moments, so the work is cut into rounds: in each round, for each flavour, LSP, the
// playing instance and the sleeping instance each process one stretch, back to back, in an order
// that turns from round to round. The ratio to LSP is the median of the per-round ratios, and so is
// the asleep share (the sleeping instance's cost per sample of silence over the playing one's).
//
// An instance counts as asleep once, after two seconds of music, its output has stayed exactly zero
// for a long stretch of silence: a tail that still decays leaves non-zero floats down to 1e-38 or
// so, far below the level at which the engine lets it go and sleeps. It must stay exactly silent in
// every timed stretch too; the table says how much silence it took to fall silent.
//
// With several bundles (an older build beside the current one, say), each gets its own table, all
// measured in the same rounds against the same LSP instance. Two byte-identical copies of one
// bundle, loaded from different files, have come out up to 2 % apart here, steadily from run to
// run (where the kernel placed each file's pages, presumably): between two builds, a difference
// that small says nothing, and a copy of one of them given as a third bundle shows the floor. --profile plays one flavour alone for
// S seconds of music (default 600, a few seconds of CPU), for `perf record`; with --asleep, S
// seconds of silence once it sleeps.
#include "LspArtisticDelay.h"
#include "MusicLikeSignal.h"
#include "formats/BlockRun.h"
#include "formats/BlockStats.h"
#include "formats/Lv2Runner.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double warmUpSeconds = 2.0;
// How long the output must stay exactly zero before the instance counts as asleep, and how much
// silence it may take to get there. An engine may hold exact silence for some seconds before it
// falls asleep (in Clean, the engine benchmark's sleep comes about 4 s after the last non-zero
// sample), so this is well over that.
constexpr double quietSeconds = 20.0;
constexpr double maxSilenceSeconds = 600.0;

const char* const flavourNames[] = {"Clean", "Wide", "Long tail", "Psy delay", "Dub"};
constexpr int numFlavours = 5;
const char* const flavourPort = "delayFlavorId";

long long threadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The music-like input as floats, looped: a block starting anywhere in the loop reads on past its
// end into a copy of its start, so every block is one contiguous read.
class LoopedInput
{
public:
    explicit LoopedInput(int maxBlock)
    {
        const auto& music = MusicLikeSignal::at(sampleRate);
        length = music.size();
        for (int c = 0; c < 2; ++c)
        {
            const auto& from = c == 0 ? music.left : music.right;
            channel[c].resize(length + std::size_t(maxBlock));
            for (std::size_t i = 0; i < channel[c].size(); ++i)
                channel[c][i] = float(from[i % length]);
        }
        silence.assign(std::size_t(maxBlock), 0.0f);
    }

    std::size_t loopLength() const { return length; }
    const float* at(int c, std::size_t position) const { return channel[c].data() + position; }
    const float* silent() const { return silence.data(); }

private:
    std::size_t length = 0;
    std::vector<float> channel[2];
    std::vector<float> silence;
};

// One plug-in instance with its place in the loop and its last output.
class Player
{
public:
    Player(const LoopedInput& loop, int block) : input(loop), blockLength(block)
    {
        out[0].assign(std::size_t(block), 0.0f);
        out[1].assign(std::size_t(block), 0.0f);
    }
    virtual ~Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    virtual bool isReady() const = 0;

    // One block of music, or of silence. The host looks at what came out, as a meter would: every
    // instance pays the same for it, and it tells whether the output was exactly zero.
    void playBlock(bool music)
    {
        const float* left = music ? input.at(0, position) : input.silent();
        const float* right = music ? input.at(1, position) : input.silent();
        run(left, right);
        if (music)
            position = (position + std::size_t(blockLength)) % input.loopLength();
        std::uint32_t bits = 0;
        for (int c = 0; c < 2; ++c)
            for (float v : out[c])
            {
                std::uint32_t word;
                std::memcpy(&word, &v, sizeof word);
                bits |= word & 0x7fffffffu; // -0 is silence too
            }
        lastBlockBits = bits;
        stretchBits |= bits;
    }

    // Thread CPU nanoseconds for numBlocks blocks.
    long long timeBlocks(int numBlocks, bool music)
    {
        stretchBits = 0;
        const long long start = threadNanoseconds();
        for (int b = 0; b < numBlocks; ++b)
            playBlock(music);
        return threadNanoseconds() - start;
    }

    bool lastBlockWasSilent() const { return lastBlockBits == 0; }
    // Whether every block of the last timeBlocks() came out exactly zero.
    bool stretchWasSilent() const { return stretchBits == 0; }

protected:
    virtual void run(const float* left, const float* right) = 0;

    const LoopedInput& input;
    const int blockLength;
    std::vector<float> out[2];
    std::size_t position = 0;
    std::uint32_t lastBlockBits = 0, stretchBits = 0;
};

class VelmorPlayer final : public Player
{
public:
    VelmorPlayer(const LoopedInput& loop, const std::string& bundle, int block, int flavour)
        : Player(loop, block), plugin(bundle, VELMOR_LV2_URI, sampleRate, block)
    {
        if (float* port = plugin.isReady() ? plugin.control(flavourPort) : nullptr)
            *port = float(flavour);
        else if (plugin.isReady())
            problem = std::string("no control port ") + flavourPort + " in " + bundle;
        else
            problem = plugin.error();
    }

    bool isReady() const override { return problem.empty(); }
    const std::string& error() const { return problem; }

private:
    void run(const float* left, const float* right) override
    {
        const auto n = std::size_t(blockLength);
        std::memcpy(plugin.input(0), left, n * sizeof(float));
        std::memcpy(plugin.input(1), right, n * sizeof(float));
        plugin.run(blockLength);
        std::memcpy(out[0].data(), plugin.output(0), n * sizeof(float));
        std::memcpy(out[1].data(), plugin.output(1), n * sizeof(float));
    }

    Lv2Runner plugin;
    std::string problem;
};

class LspPlayer final : public Player
{
public:
    LspPlayer(const LoopedInput& loop, int block) : Player(loop, block), peer(sampleRate, block) {}

    bool isReady() const override { return peer.isReady(); }
    const std::string& error() const { return peer.error(); }

private:
    void run(const float* left, const float* right) override
    {
        peer.run(left, right, out[0].data(), out[1].data(), blockLength);
    }

    LspArtisticDelay peer;
};

int blocksFor(double seconds, int block)
{
    return std::max(1, int(seconds * sampleRate / block + 0.5));
}

// Silence until the output has been exactly zero for quietSeconds; the seconds of silence before
// that run of zeros began, or a negative number when it never came.
double playUntilAsleep(Player& player, int block)
{
    const int quietBlocks = blocksFor(quietSeconds, block);
    const int maxBlocks = blocksFor(maxSilenceSeconds, block);
    int silentRun = 0;
    for (int b = 0; b < maxBlocks; ++b)
    {
        player.playBlock(false);
        silentRun = player.lastBlockWasSilent() ? silentRun + 1 : 0;
        if (silentRun >= quietBlocks)
            return double(b + 1 - silentRun) * block / sampleRate;
    }
    return -1;
}

struct Bundle
{
    std::string label, path;
};

// One flavour of one bundle at one block length: its two instances and what the rounds found.
struct FlavourRun
{
    std::unique_ptr<VelmorPlayer> playing, sleeping;
    double silenceBeforeQuiet = -1;
    bool stayedSilent = true;
    std::vector<double> playingNs, lspNs, vsLsp, asleepShare;
};

struct BlockResult
{
    int block = 0;
    // [bundle][flavour]
    std::vector<std::vector<FlavourRun>> runs;
};

bool measureBlock(const std::vector<Bundle>& bundles, const LoopedInput& input, int block, double seconds,
                  int rounds, BlockResult& result)
{
    result.block = block;
    LspPlayer lsp(input, block);
    if (!lsp.isReady())
    {
        std::fprintf(stderr, "velmor_lv2_peer_bench: LSP Artistic Delay: %s\n", lsp.error().c_str());
        return false;
    }
    lsp.timeBlocks(blocksFor(warmUpSeconds, block), true);

    result.runs.resize(bundles.size());
    for (auto& ofBundle : result.runs)
        ofBundle.resize(numFlavours);
    for (std::size_t b = 0; b < bundles.size(); ++b)
        for (int f = 0; f < numFlavours; ++f)
        {
            auto& run = result.runs[b][std::size_t(f)];
            run.playing = std::make_unique<VelmorPlayer>(input, bundles[b].path, block, f);
            run.sleeping = std::make_unique<VelmorPlayer>(input, bundles[b].path, block, f);
            for (auto* player : {run.playing.get(), run.sleeping.get()})
            {
                if (!player->isReady())
                {
                    std::fprintf(stderr, "velmor_lv2_peer_bench: %s: %s\n", bundles[b].label.c_str(),
                                 player->error().c_str());
                    return false;
                }
                player->timeBlocks(blocksFor(warmUpSeconds, block), true);
            }
            run.silenceBeforeQuiet = playUntilAsleep(*run.sleeping, block);
        }

    const int stretch = blocksFor(seconds, block);
    const double samples = double(stretch) * block;
    for (int round = 0; round < rounds; ++round)
        for (int f = 0; f < numFlavours; ++f)
            for (std::size_t k = 0; k < bundles.size(); ++k)
            {
                // The bundles, and the three stretches of each, take turns at going first.
                auto& run = result.runs[(k + std::size_t(round)) % bundles.size()][std::size_t(f)];
                long long ns[3] = {};
                for (int s = 0; s < 3; ++s)
                {
                    const int which = (s + round) % 3;
                    if (which == 0)
                        ns[0] = lsp.timeBlocks(stretch, true);
                    else if (which == 1)
                        ns[1] = run.playing->timeBlocks(stretch, true);
                    else
                    {
                        ns[2] = run.sleeping->timeBlocks(stretch, false);
                        run.stayedSilent = run.stayedSilent && run.sleeping->stretchWasSilent();
                    }
                }
                run.lspNs.push_back(double(ns[0]) / samples);
                run.playingNs.push_back(double(ns[1]) / samples);
                run.vsLsp.push_back(double(ns[1]) / double(ns[0]));
                run.asleepShare.push_back(double(ns[2]) / double(ns[1]));
            }
    for (auto& ofBundle : result.runs)
        for (auto& run : ofBundle)
            run.playing.reset(), run.sleeping.reset();
    return true;
}

void printTables(const std::vector<Bundle>& bundles, const std::vector<BlockResult>& results, double seconds,
                 int rounds)
{
    std::printf("Velmor's LV2 build against LSP's, both through lilv, 48 kHz stereo, music-like input (plucked\n"
                "notes and noise bursts), thread CPU per stretch of %.1f s, %d rounds in which LSP and each flavour\n"
                "take turns; vs LSP and asleep are medians of the per-round ratios.\n",
                seconds, rounds);
    std::printf("Velmor: every port at its default but the flavour (%s).\n", flavourPort);
    std::printf("Peer:   %s.\n", LspArtisticDelay::settingsText().c_str());
    std::printf("Asleep: the same flavour's cost per sample of silence once its output has stayed exactly zero for\n"
                "        %.0f s, over its playing cost at the same block length.\n",
                quietSeconds);

    for (std::size_t b = 0; b < bundles.size(); ++b)
    {
        std::printf("\n%s: %s\n", bundles[b].label.c_str(), bundles[b].path.c_str());
        std::printf("%-10s", "");
        for (const auto& result : results)
        {
            char heading[40];
            std::snprintf(heading, sizeof heading, "block %d", result.block);
            std::printf(" | %-25s", heading);
        }
        std::printf(" | %s\n%-10s", "silent", "flavour");
        for (std::size_t r = 0; r < results.size(); ++r)
            std::printf(" | %9s %7s %7s", "ns/sample", "vs LSP", "asleep");
        std::printf(" | %s\n", "after");
        std::vector<std::string> notes;
        for (int f = 0; f < numFlavours; ++f)
        {
            std::printf("%-10s", flavourNames[f]);
            std::vector<std::string> silentAfter;
            for (const auto& result : results)
            {
                const auto& run = result.runs[b][std::size_t(f)];
                const bool asleep = run.silenceBeforeQuiet >= 0 && run.stayedSilent;
                char text[160] = "-";
                if (asleep)
                    std::snprintf(text, sizeof text, "%.3f", median(run.asleepShare));
                std::printf(" | %9.2f %7.3f %7s", median(run.playingNs), median(run.vsLsp), text);

                std::snprintf(text, sizeof text, "%.1f", run.silenceBeforeQuiet);
                silentAfter.emplace_back(text);

                if (run.silenceBeforeQuiet < 0)
                    std::snprintf(text, sizeof text, "%s at %d: output not exactly silent within %.0f s of silence",
                                  flavourNames[f], result.block, maxSilenceSeconds);
                else if (!run.stayedSilent)
                    std::snprintf(text, sizeof text, "%s at %d: a timed stretch of silence was not exactly silent",
                                  flavourNames[f], result.block);
                if (!asleep)
                    notes.emplace_back(text);
            }
            // One figure when every block length took the same silence, else one for each.
            std::string after = silentAfter.front();
            if (std::count(silentAfter.begin(), silentAfter.end(), after) != std::ptrdiff_t(silentAfter.size()))
                for (std::size_t r = 1; r < silentAfter.size(); ++r)
                    after += "/" + silentAfter[r];
            std::printf(" | %s s\n", after.c_str());
        }
        std::printf("%-10s", "LSP");
        for (const auto& result : results)
        {
            std::vector<double> lspNs;
            for (const auto& run : result.runs[b])
                lspNs.insert(lspNs.end(), run.lspNs.begin(), run.lspNs.end());
            std::printf(" | %9.2f %7.3f %7s", median(lspNs), 1.0, "");
        }
        std::printf(" |\n(silent after: seconds of silence before the output stayed exactly zero, per block length "
                    "where they differ)\n");
        for (const auto& note : notes)
            std::printf("not asleep: %s\n", note.c_str());
    }
}

// One flavour playing alone, for a profiler; or, asleep, the same flavour's silence once its
// output has stayed exactly zero (as the table's sleeping instance plays it).
int profile(const Bundle& bundle, const std::string& flavourName, int block, double seconds, bool asleep)
{
    int flavour = -1;
    for (int f = 0; f < numFlavours; ++f)
        if (flavourName == flavourNames[f])
            flavour = f;
    if (flavour < 0)
    {
        std::fprintf(stderr, "velmor_lv2_peer_bench: no flavour \"%s\" (Clean, Wide, \"Long tail\", \"Psy delay\", "
                             "Dub)\n",
                     flavourName.c_str());
        return 2;
    }
    const LoopedInput input(block);
    VelmorPlayer player(input, bundle.path, block, flavour);
    if (!player.isReady())
    {
        std::fprintf(stderr, "velmor_lv2_peer_bench: %s\n", player.error().c_str());
        return 1;
    }
    player.timeBlocks(blocksFor(warmUpSeconds, block), true);
    if (asleep && playUntilAsleep(player, block) < 0)
    {
        std::fprintf(stderr, "velmor_lv2_peer_bench: %s never fell silent\n", flavourNames[flavour]);
        return 1;
    }
    const int blocks = blocksFor(seconds, block);
    const long long ns = player.timeBlocks(blocks, !asleep);
    if (asleep && !player.stretchWasSilent())
    {
        std::fprintf(stderr, "velmor_lv2_peer_bench: %s woke in silence\n", flavourNames[flavour]);
        return 1;
    }
    std::printf("%s, %s, blocks of %d: %.0f s of %s at %.2f ns per stereo sample\n", bundle.label.c_str(),
                flavourNames[flavour], block, double(blocks) * block / sampleRate, asleep ? "silence asleep" : "music",
                double(ns) / blocks / block);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    BlockRunOptions options(0.0);
    options.rounds = 25;
    std::vector<Bundle> bundles;
    std::string profileFlavour;
    bool profileAsleep = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (options.take(i, argc, argv))
            continue;
        const std::string value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--bundle" && value.find('=') != std::string::npos)
            bundles.push_back({value.substr(0, value.find('=')), value.substr(value.find('=') + 1)});
        else if (arg == "--profile" && !value.empty())
            profileFlavour = value;
        else if (arg == "--asleep")
        {
            profileAsleep = true;
            continue;
        }
        else
        {
            std::fprintf(stderr, "usage: velmor_lv2_peer_bench [--seconds S] [--rounds R] [--block N]... "
                                 "[--bundle LABEL=LV2_BUNDLE]...\n"
                                 "       velmor_lv2_peer_bench --profile FLAVOUR [--asleep] [--seconds S] [--block N] "
                                 "[--bundle LABEL=LV2_BUNDLE]\n");
            return 2;
        }
        ++i;
    }
    const bool profiling = !profileFlavour.empty();
    if (options.seconds == 0.0)
        options.seconds = profiling ? 600.0 : 4.0;
    if (profiling && options.blocks.empty())
        options.blocks = {256};
    if (!options.complete())
    {
        std::fprintf(stderr, "velmor_lv2_peer_bench: seconds, rounds and block lengths must be positive\n");
        return 2;
    }
    if (bundles.empty())
        bundles.push_back({"current", VELMOR_LV2_BUNDLE});

    // Flush-to-zero and denormals-are-zero, as a host's audio thread usually runs, so that neither
    // plug-in pays for denormals the other is spared (each also sets them itself).
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif

    if (profiling)
        return profile(bundles.front(), profileFlavour, options.blocks.front(), options.seconds, profileAsleep);

    const LoopedInput input(*std::max_element(options.blocks.begin(), options.blocks.end()));
    std::vector<BlockResult> results(options.blocks.size());
    for (std::size_t r = 0; r < options.blocks.size(); ++r)
        if (!measureBlock(bundles, input, options.blocks[r], options.seconds, options.rounds, results[r]))
            return 1;
    printTables(bundles, results, options.seconds, options.rounds);
    return 0;
}
