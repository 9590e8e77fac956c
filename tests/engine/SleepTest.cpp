#include "engine/AudioDevEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// An idle engine sleeps. Asleep, it may differ from the full computation only by the states it
// zeroed under the floor: every render here runs twice, with sleep and without, and the two must
// stay within 1e-9 of full scale, through automation, tempo changes and transport starts while
// asleep, and wakes at the first sample of a block and in the middle of one.

namespace
{
constexpr double fs = 48000;
constexpr double tolerance = 1e-9;

int at(double seconds)
{
    return static_cast<int>(seconds * fs);
}

std::unique_ptr<AudioDevEffect> makeEngine(int flavour, bool sleep)
{
    auto engine = std::make_unique<AudioDevEffect>();
    engine->setSampleRate(fs);
    engine->setSleepEnabled(sleep);
    engine->seedNoise(7);
    engine->setSyncNote(3);
    engine->setDelayFeel(0);
    engine->setFeedback(60);
    engine->setDucking(40);
    engine->setDryGain(0.9);
    engine->setWetGain(1.2);
    engine->setFlavour(flavour);
    engine->setTempo(120);
    return engine;
}

// Plucked material, different per channel.
double pluck(int n, int channel)
{
    const double t = (n % 9000) / fs;
    return 0.8 * std::exp(-t * 7) * std::sin(n * (0.029 + 0.006 * channel)) + 0.03 * std::sin(n * 1.3);
}

// A change the host makes at a block's start.
using Change = std::function<void(AudioDevEffect&)>;

// The phrase: material, then a silence long enough to fall asleep, then a change; again for each
// change; then material that begins inside one of the engine's stretches, another sleep, and
// material on a block's first sample.
struct Phrase
{
    std::vector<Change> changesWhileAsleep;
    int flavour;
};

struct Rendering
{
    std::vector<double> left, right;
    int sleeps = 0;
    double dryMeterDb = 0, wetMeterDb = 0;
};

// Where things happen, as the sleeping run found them, so the full computation repeats them at the
// same frames.
struct Timeline
{
    std::vector<std::pair<int, int>> material; // [first, end)
    std::vector<std::pair<int, size_t>> changes; // frame, index into the phrase's changes
    int frames = 0;
};

bool inMaterial(const Timeline& t, int n)
{
    return std::any_of(t.material.begin(), t.material.end(),
                       [n](const auto& span) { return n >= span.first && n < span.second; });
}

// Host blocks of changing size. The planning run makes the timeline: each change comes at the
// first block start after the engine has fallen asleep; the full computation follows it, its
// changes at the same frames.
Rendering render(const Phrase& phrase, bool sleep, Timeline& timeline, bool planning)
{
    auto engine = makeEngine(phrase.flavour, sleep);
    const int blockSizes[] = {512, 77, 256, 1000, 33};
    Rendering run;
    const int longestWait = at(60);
    if (planning)
    {
        timeline = {};
        timeline.material.push_back({0, at(1)});
    }
    size_t nextChange = 0;
    int stage = 0; // 0: changes, 1: material mid-stretch and its sleep, 2: last material, 3: done
    int waitedSince = at(1);
    std::vector<double> l, r;
    for (int n = 0, block = 0; planning ? stage < 3 : n < timeline.frames; ++block)
    {
        int count = blockSizes[block % 5];
        if (!planning)
        {
            for (const auto& c : timeline.changes)
                if (c.first > n)
                    count = std::min(count, c.first - n);
            count = std::min(count, timeline.frames - n);
            while (nextChange < timeline.changes.size() && timeline.changes[nextChange].first <= n)
                phrase.changesWhileAsleep[timeline.changes[nextChange++].second](*engine);
        }
        else if (n >= timeline.material.back().second && engine->isAsleep())
        {
            if (stage == 0 && nextChange < phrase.changesWhileAsleep.size())
            {
                timeline.changes.push_back({n, nextChange});
                phrase.changesWhileAsleep[nextChange++](*engine);
            }
            else if (stage == 0)
            {
                // Material from inside the block, then silence until asleep again.
                timeline.material.push_back({n + 37, n + 37 + at(0.5)});
                stage = 1;
            }
            else if (stage == 1)
            {
                timeline.material.push_back({n, n + at(1)});
                stage = 2;
            }
            waitedSince = n;
        }
        if (planning && stage == 2 && n >= timeline.material.back().second + at(2))
            stage = 3;
        if (planning && n - waitedSince > longestWait)
        {
            ADD_FAILURE() << "not asleep " << longestWait / fs << " s after frame " << waitedSince;
            break;
        }
        engine->setTempo(engine->getTempo());
        l.resize(static_cast<size_t>(count));
        r.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            const bool heard = inMaterial(timeline, n + i);
            l[static_cast<size_t>(i)] = heard ? pluck(n + i, 0) : 0.0;
            r[static_cast<size_t>(i)] = heard ? pluck(n + i, 1) : 0.0;
        }
        const bool wasAsleep = engine->isAsleep();
        engine->processSamples(l.data(), r.data(), count, 2);
        run.sleeps += !wasAsleep && engine->isAsleep();
        run.left.insert(run.left.end(), l.begin(), l.end());
        run.right.insert(run.right.end(), r.begin(), r.end());
        n += count;
        if (planning)
            timeline.frames = n;
    }
    run.dryMeterDb = engine->getMeterLevelDb(0);
    run.wetMeterDb = engine->getMeterLevelDb(1);
    return run;
}

double largestDifference(const Rendering& a, const Rendering& b)
{
    double largest = 0;
    for (size_t i = 0; i < a.left.size() && i < b.left.size(); ++i)
        largest = std::max({largest, std::abs(a.left[i] - b.left[i]), std::abs(a.right[i] - b.right[i])});
    return largest;
}

std::vector<Change> changesFor(int otherFlavour)
{
    return {
        [](AudioDevEffect& e) { e.setWetGain(0.7); },
        [](AudioDevEffect& e) { e.setTempo(97); },
        [](AudioDevEffect& e) { e.notifyTransport(true); },
        [](AudioDevEffect& e) { e.setSyncNote(4); },
        [](AudioDevEffect& e) { e.setDelayFeel(3); },
        [](AudioDevEffect& e) { e.setDelayTimeMs(410); },
        [](AudioDevEffect& e) { e.setDucking(80); },
        [](AudioDevEffect& e) { e.setFeedback(30); },
        [](AudioDevEffect& e) { e.notifyTransport(false); },
        [otherFlavour](AudioDevEffect& e) { e.setFlavour(otherFlavour); },
    };
}

const char* const flavourNames[] = {"Clean", "Wide", "LongTail", "PsyDelay", "Dub"};

class SleepAgainstFullComputation : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P(SleepAgainstFullComputation, StaysWithinAPartInABillionThroughChangesAndWakes)
{
    const int flavour = GetParam();
    const Phrase phrase{changesFor((flavour + 2) % AudioDevEffect::numFlavours), flavour};
    Timeline timeline;
    const Rendering asleep = render(phrase, true, timeline, true);
    const Rendering full = render(phrase, false, timeline, false);
    ASSERT_EQ(asleep.left.size(), full.left.size());
    // The planning run found the engine asleep before each change and after the material that
    // began inside a stretch.
    EXPECT_EQ(timeline.changes.size(), phrase.changesWhileAsleep.size());
    EXPECT_EQ(timeline.material.size(), 3u);
    EXPECT_EQ(full.sleeps, 0);

    const double difference = largestDifference(asleep, full);
    EXPECT_LE(difference, tolerance);
    std::printf("%s: largest difference %.3g over %.0f s, %d sleeps\n", flavourNames[flavour], difference,
                timeline.frames / fs, asleep.sleeps);
    // The meters kept falling while asleep.
    EXPECT_NEAR(asleep.dryMeterDb, full.dryMeterDb, 1e-9);
    EXPECT_NEAR(asleep.wetMeterDb, full.wetMeterDb, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Flavours, SleepAgainstFullComputation,
                         ::testing::Range(0, static_cast<int>(AudioDevEffect::numFlavours)),
                         [](const auto& info) { return std::string(flavourNames[info.param]); });

// At the top feedback the limiter keeps the repeats ringing: that is heard, so nothing sleeps.
TEST(Sleep, NeverWhileTheRepeatsRingOn)
{
    auto engine = makeEngine(AudioDevEffect::clean, true);
    engine->setFeedback(99.5);
    engine->setDucking(0);
    std::vector<double> l(512), r(512);
    double loudest = 0;
    for (int block = 0; block < at(20) / 512; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const int n = block * 512 + i;
            l[i] = n < at(0.2) ? 1.5 * std::sin(n * 0.05) : 0.0;
            r[i] = l[i];
        }
        engine->setTempo(120);
        engine->processSamples(l.data(), r.data(), 512, 2);
        ASSERT_FALSE(engine->isAsleep()) << "block " << block;
        if (block * 512 > at(19))
            for (double x : l)
                loudest = std::max(loudest, std::abs(x));
    }
    EXPECT_GT(loudest, 0.1);
}

// Once asleep, every sample comes out as exact silence until one goes in; the one that does is
// processed in the same block, at its own place.
TEST(Sleep, TheFirstAudibleSampleWakesTheEngineWhereItIs)
{
    for (const int offset : {0, 1, 63, 64, 200})
    {
        auto asleep = makeEngine(AudioDevEffect::dub, true);
        auto full = makeEngine(AudioDevEffect::dub, false);
        std::vector<double> l(512), r(512), fl(512), fr(512);
        auto runBlock = [&](bool impulse)
        {
            std::fill(l.begin(), l.end(), 0.0);
            std::fill(r.begin(), r.end(), 0.0);
            if (impulse)
                l[static_cast<size_t>(offset)] = 1.0;
            fl = l;
            fr = r;
            asleep->processSamples(l.data(), r.data(), 512, 2);
            full->processSamples(fl.data(), fr.data(), 512, 2);
        };
        for (int block = 0; block < at(40) / 512 && !asleep->isAsleep(); ++block)
            runBlock(block == 0);
        ASSERT_TRUE(asleep->isAsleep());
        runBlock(false);
        EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](double x) { return x == 0.0; }));
        runBlock(true);
        EXPECT_FALSE(asleep->isAsleep());
        EXPECT_NE(l[static_cast<size_t>(offset)], 0.0) << "offset " << offset;
        for (int i = 0; i < 512; ++i)
            EXPECT_NEAR(l[static_cast<size_t>(i)], fl[static_cast<size_t>(i)], tolerance) << offset << " " << i;
    }
}
