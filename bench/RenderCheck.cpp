// Whole-engine renders kept at full double precision, for optimisations that promise the same
// output bit for bit: the first run writes every case to a file, later runs (of a changed engine)
// compare against it and report, per case, how many samples differ at all and by how much at most.
// The regression renders in the tests only hold float32 and a tolerance, which cannot tell an
// exact rewrite from a close one.

#include "RenderCheck.h"

#include "BenchSupport.h"
#include "EngineSetup.h"
#include "MusicLikeSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 512;

enum class Scenario
{
    plain,       // the plug-in's first settings with 50 % feedback
    pushed,      // ping-pong at the top feedback, full ducking, unequal gains
    mono,        // a mono bus with some ducking
    automated,   // free time moving, flavours switching, transport starting, a NaN in the input
    numScenarios
};

const char* scenarioName(Scenario s)
{
    switch (s)
    {
    case Scenario::plain:
        return "plain";
    case Scenario::pushed:
        return "pushed";
    case Scenario::mono:
        return "mono";
    default:
        return "automated";
    }
}

struct Case
{
    int flavour;
    double sampleRate;
    Scenario scenario;

    std::string name() const
    {
        return std::to_string(flavour) + "_" + std::to_string(static_cast<int>(sampleRate)) + "_" +
               scenarioName(scenario);
    }
};

// Music, then a burst loud enough to drive the limiter and the tape hard, then silence so that
// every tail decays into the flushed range.
double inputSample(const MusicLikeSignal& music, std::size_t n, int channel, double sampleRate,
                   std::uint32_t& noise)
{
    const auto musicEnd = static_cast<std::size_t>(2.0 * sampleRate);
    const auto burstEnd = static_cast<std::size_t>(2.3 * sampleRate);
    if (n < musicEnd)
        return channel == 0 ? music.left[n] : music.right[n];
    if (n < burstEnd)
    {
        noise = noise * 1664525u + 1013904223u;
        return 2.5 * (noise / 2147483648.0 - 1.0);
    }
    return 0.0;
}

std::vector<double> render(const Case& c)
{
    AudioDevEffect engine;
    // The processor's default feedback, 50 % * 0.995 rounded in single precision.
    configureEngine(engine, c.sampleRate, c.flavour, 49.75);
    if (c.scenario == Scenario::pushed)
    {
        engine.setPingPong(true);
        engine.setFeedback(99.5);
        engine.setDucking(100);
        engine.setDryGain(0.5);
        engine.setWetGain(2);
    }
    else if (c.scenario == Scenario::mono)
        engine.setDucking(60);

    const int numChannels = c.scenario == Scenario::mono ? 1 : 2;
    const MusicLikeSignal& music = MusicLikeSignal::at(c.sampleRate);
    const auto frames = static_cast<std::size_t>(3.0 * c.sampleRate);
    std::vector<double> out;
    out.reserve(frames * 2);
    std::uint32_t noise = 7;
    const ScopedFlushToZero flush;
    // Host blocks of varying length, so that the engine's own stretches start at every offset.
    const int blockSizes[] = {512, 1, 77, 256, 33};
    double l[512], r[512];
    for (std::size_t n = 0, block = 0; n < frames; ++block)
    {
        if (c.scenario == Scenario::automated)
        {
            if (block % 40 == 20)
            {
                engine.setDelayFeel(3);
                engine.setDelayTimeMs(block % 80 == 20 ? 120 : 333);
            }
            if (block % 97 == 50)
                engine.setFlavour((c.flavour + static_cast<int>(block) / 97 + 1) % AudioDevEffect::numFlavours);
            if (block == 30)
                engine.notifyTransport(true);
        }
        engine.setTempo(120);
        const int count = static_cast<int>(std::min<std::size_t>(blockSizes[block % 5], frames - n));
        for (int i = 0; i < count; ++i, ++n)
        {
            l[i] = inputSample(music, n, 0, c.sampleRate, noise);
            r[i] = numChannels == 2 ? inputSample(music, n, 1, c.sampleRate, noise) : 0.0;
            if (c.scenario == Scenario::automated && n == frames / 7)
                l[i] = std::numeric_limits<double>::quiet_NaN();
        }
        engine.processSamples(l, r, count, numChannels);
        for (int i = 0; i < count; ++i)
        {
            out.push_back(l[i]);
            out.push_back(r[i]);
        }
    }
    return out;
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (int flavour = 0; flavour < AudioDevEffect::numFlavours; ++flavour)
        for (double rate : {44100.0, 48000.0, 192000.0})
            for (int s = 0; s < static_cast<int>(Scenario::numScenarios); ++s)
                cases.push_back({flavour, rate, static_cast<Scenario>(s)});
    return cases;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

int runRenderCheck(const char* path)
{
    std::ifstream existing(path, std::ios::binary);
    const bool writing = !existing;
    std::ofstream file;
    if (writing)
        file.open(path, std::ios::binary | std::ios::trunc);

    std::size_t totalSamples = 0, totalDiffering = 0;
    double worstDifference = 0;
    for (const Case& c : allCases())
    {
        const std::vector<double> out = render(c);
        totalSamples += out.size();
        if (writing)
        {
            const std::uint64_t count = out.size();
            file.write(reinterpret_cast<const char*>(&count), sizeof count);
            file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(count * sizeof(double)));
            continue;
        }
        std::uint64_t count = 0;
        existing.read(reinterpret_cast<char*>(&count), sizeof count);
        std::vector<double> reference(count);
        existing.read(reinterpret_cast<char*>(reference.data()), static_cast<std::streamsize>(count * sizeof(double)));
        if (!existing || count != out.size())
        {
            std::printf("%s: the stored file does not hold this case\n", c.name().c_str());
            return 2;
        }
        std::size_t differing = 0;
        double maxDifference = 0;
        for (std::size_t i = 0; i < count; ++i)
        {
            if (sameBits(out[i], reference[i]))
                continue;
            ++differing;
            const double d = std::abs(out[i] - reference[i]);
            maxDifference = std::isnan(d) ? std::numeric_limits<double>::infinity() : std::max(maxDifference, d);
        }
        totalDiffering += differing;
        worstDifference = std::max(worstDifference, maxDifference);
        std::printf("%-22s %10zu samples %10zu differ, max difference %.3g\n", c.name().c_str(), out.size(),
                    differing, maxDifference);
    }
    if (writing)
    {
        std::printf("wrote %zu samples to %s\n", totalSamples, path);
        return file.good() ? 0 : 2;
    }
    std::printf("total: %zu samples, %zu differ, max difference %.3g\n", totalSamples, totalDiffering,
                worstDifference);
    return totalDiffering == 0 ? 0 : 1;
}
