#include "engine/AudioDevEffect.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace
{
long long totalBytes(const AudioDevEffect& engine)
{
    long long total = 0;
    for (const auto& use : engine.getBufferUse())
        total += use.bytes;
    return total;
}
} // namespace

// One instance at 48 kHz keeps at most 8 MB of audio history, the 5 s main line included; the
// breakdown is printed at 48 and 192 kHz so a change in any group shows in the log.
TEST(EngineMemory, AudioBuffersStayWithinEightMegabytesAt48k)
{
    auto engine = std::make_unique<AudioDevEffect>();
    for (double rate : {48000.0, 192000.0})
    {
        engine->setSampleRate(rate);
        std::printf("audio buffers at %.0f Hz:\n", rate);
        for (const auto& use : engine->getBufferUse())
            std::printf("  %-16s %10lld bytes\n", use.name, use.bytes);
        std::printf("  %-16s %10lld bytes\n", "total", totalBytes(*engine));
    }
    engine->setSampleRate(48000);
    EXPECT_LE(totalBytes(*engine), 8LL * 1024 * 1024);
}

// The reverb's lines follow its delays rather than a fixed second, so they grow with the rate
// like every other line: four times the samples at four times the rate, give or take the two
// spare samples per line.
TEST(EngineMemory, ReverbLinesScaleWithTheRate)
{
    auto engine = std::make_unique<AudioDevEffect>();
    engine->setSampleRate(48000);
    const long long at48k = engine->getBufferUse()[4].bytes;
    engine->setSampleRate(192000);
    const long long at192k = engine->getBufferUse()[4].bytes;
    EXPECT_LT(at48k, 512 * 1024);
    EXPECT_NEAR(static_cast<double>(at192k) / at48k, 4.0, 0.05);
}
