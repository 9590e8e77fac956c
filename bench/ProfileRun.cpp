/*
 * Turns a spec into a flavour and a rate, sets up one engine, warms it up, then sends a fixed
 * number of blocks through a separate function whose cost can be read alone. One Blocks object
 * serves both phases, so the measured blocks continue the music where the warm-up stopped. The
 * printed checksum is summed from processed samples and so ties the measured work to a visible
 * result.
 */
#include "ProfileRun.h"

#include "BenchSupport.h"
#include "EngineSetup.h"
#include "MusicLikeSignal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int measuredBlocks = 200;

struct Blocks
{
    const MusicLikeSignal& input;
    std::vector<double> left = std::vector<double>(blockSize), right = std::vector<double>(blockSize);
    std::size_t position = 0;

    void process(AudioDevEffect& engine)
    {
        input.copyLooped(position, left.data(), right.data(), blockSize);
        const ScopedFlushToZero flush;
        engine.setTempo(120);
        engine.processSamples(left.data(), right.data(), blockSize, 2);
    }
};

// Kept out of line so that callgrind can count it alone.
__attribute__((noinline)) double processMeasuredBlocks(AudioDevEffect& engine, Blocks& blocks)
{
    double sum = 0;
    for (int i = 0; i < measuredBlocks; ++i)
    {
        blocks.process(engine);
        sum += blocks.left[0] + blocks.right[blockSize - 1];
    }
    return sum;
}
} // namespace

int runProfile(const char* spec)
{
    // Indexed by flavour number, so the order must match the engine's and each flavour needs an
    // entry.
    static const char* const names[] = {"Clean", "Wide", "LongTail", "PsyDelay", "Dub"};
    const char* comma = std::strchr(spec, ',');
    const std::string name = comma ? std::string(spec, comma) : std::string(spec);
    // Text that is not a number gives 0 here, which the check below rejects.
    const double sampleRate = comma ? std::atof(comma + 1) : 48000.0;
    int flavour = -1;
    for (int f = 0; f < AudioDevEffect::numFlavours; ++f)
        if (name == names[f])
            flavour = f;
    if (flavour < 0 || !(sampleRate > 0))
    {
        std::fprintf(stderr, "unknown flavour or rate: %s\n", spec);
        return 2;
    }

    AudioDevEffect engine;
    configureEngine(engine, sampleRate, flavour, 50);
    Blocks blocks{MusicLikeSignal::at(sampleRate)};
    // At 48 kHz this is int(187.5) + 1 = 188 blocks, just over two seconds.
    for (int i = static_cast<int>(2.0 * sampleRate / blockSize) + 1; i > 0; --i)
        blocks.process(engine);
    const double sum = processMeasuredBlocks(engine, blocks);
    std::printf("%s at %.0f Hz: %d blocks of %d measured (checksum %.17g)\n", names[flavour], sampleRate,
                measuredBlocks, blockSize, sum);
    return 0;
}
