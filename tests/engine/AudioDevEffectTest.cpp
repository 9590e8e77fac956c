#include "engine/AudioDevEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double fs = 48000;

// An engine set up the way the processor leaves it after the first dispatch, then adjusted.
std::unique_ptr<AudioDevEffect> makeEngine(int flavour, double dryGain, double wetGain, double feedback,
                                           double sampleRate = fs)
{
    auto engine = std::make_unique<AudioDevEffect>();
    // A fixed seed makes the engine's noise repeatable, which lets two engines be compared for
    // exact equality.
    engine->seedNoise(1);
    engine->setSampleRate(sampleRate);
    engine->setSyncNote(4);
    engine->setDelayTimeMs(250);
    engine->setDelayFeel(0);
    engine->setFeedback(feedback);
    engine->setPingPong(false);
    engine->setFlavour(flavour);
    engine->setDucking(0);
    engine->setDryGain(dryGain);
    engine->setWetGain(wetGain);
    // Comes last so that the note, feel and free time set above take effect. Note 4 at 120 BPM is
    // a quarter note: 500 ms, or 24000 samples at 48 kHz.
    engine->setTempo(120);
    return engine;
}

struct Stereo
{
    std::vector<double> left, right;
};

// Runs n samples of input through the engine, setting the tempo every 512 samples as a host would.
Stereo run(AudioDevEffect& engine, int n, double (*inputAt)(int), int numChannels = 2)
{
    Stereo out;
    for (int i = 0; i < n; ++i)
    {
        // True at sample 0 as well, so settings changed between two runs apply from the first
        // sample of the next one.
        if (i % 512 == 0)
            engine.setTempo(120);
        double l = inputAt(i);
        // With one channel the right input is silent, so whatever appears on the right output was
        // derived from the left.
        double r = numChannels == 2 ? inputAt(i) : 0.0;
        // Works in place: l and r go in as input and come back as output.
        engine.processSample(l, r, numChannels);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

// The index restarts at 0 with every run() call, so a second run with this input would send a
// second impulse. Tests that listen to the tail switch to silence().
double impulse(int i)
{
    return i == 0 ? 1.0 : 0.0;
}

double silence(int)
{
    return 0.0;
}

// The comparison is strict, so a threshold of 0 finds the first sample that is not exactly zero.
// Returns -1 if there is none.
int firstAbove(const std::vector<double>& x, double threshold, int from = 0)
{
    for (size_t i = size_t(from); i < x.size(); ++i)
        if (std::abs(x[i]) > threshold)
            return int(i);
    return -1;
}

// Covers from up to but not including to. The caller must keep to within the vector's size, as the
// index is not checked.
double peak(const std::vector<double>& x, int from, int to)
{
    double p = 0;
    for (int i = from; i < to; ++i)
        p = std::max(p, std::abs(x[size_t(i)]));
    return p;
}
} // namespace

TEST(AudioDevEffect, DryOnlyCleanPassesTheInputOnceTheFadeInHasLanded)
{
    auto engine = makeEngine(AudioDevEffect::clean, 1.0, 0.0, 0.0);
    auto sine = [](int i) { return 0.5 * std::sin(i * 0.01); };
    // The unary plus turns the captureless lambda into the plain function pointer that run()
    // takes.
    const auto out = run(*engine, 96000, +sine);

    // 20 ms in, the dry gain is within 1 % of unity; it lands exactly later and stays there.
    EXPECT_NEAR(out.left[959] / sine(959), 1.0, 0.0101);
    for (int i = 48000; i < 96000; ++i)
    {
        // Exact equality from one second on: the gain has to reach 1.0 itself, since a fade that
        // only came close would leave a small error in the samples.
        ASSERT_EQ(out.left[size_t(i)], sine(i)) << i;
        ASSERT_EQ(out.right[size_t(i)], sine(i)) << i;
    }
}

TEST(AudioDevEffect, CleanQuarterNoteRepeatArrivesExactlyHalfASecondLater)
{
    auto engine = makeEngine(AudioDevEffect::clean, 0.0, 1.0, 0.0);
    const auto out = run(*engine, 30000, impulse);
    EXPECT_EQ(firstAbove(out.left, 0.0), 24000);
    EXPECT_EQ(firstAbove(out.right, 0.0), 24000);
    // Even the faintest sound ahead of the repeat fails this, which pins the delay to the exact
    // sample.
    EXPECT_EQ(peak(out.left, 0, 24000), 0.0);
    EXPECT_GT(peak(out.left, 24000, 24100), 0.1);
}

TEST(AudioDevEffect, TargetTimesFollowTempoNoteFeelAndStretch)
{
    struct Case
    {
        int flavour, note, feel;
        double freeMs, bpm, expected;
    };
    // A quarter note lasts 60000 / BPM ms. A dotted whole note at 60 BPM is 4000 * 1.5 = 6000,
    // held to 5000, while a plain whole note at 48 BPM is 4 * 1250 = 5000 and just reaches the
    // limit. With feel 3 the free time counts and the tempo drops out: 250 * 1.01 = 252.5 for
    // longTail, and 2500 for psyDelay, which has no stretch.
    const Case cases[] = {
        {AudioDevEffect::clean, 4, 0, 250, 120, 500},
        {AudioDevEffect::wide, 4, 0, 250, 120, 505}, // Wide stretches by 1 %
        {AudioDevEffect::longTail, 3, 3, 250, 120, 252.5},
        {AudioDevEffect::dub, 6, 1, 250, 60, 5000}, // 6000 ms clamped
        {AudioDevEffect::clean, 6, 0, 250, 48, 5000},
        {AudioDevEffect::psyDelay, 3, 3, 2500, 90, 2500},
    };
    for (const auto& c : cases)
    {
        auto engine = makeEngine(c.flavour, 1, 1, 0);
        engine->setSyncNote(c.note);
        engine->setDelayFeel(c.feel);
        engine->setDelayTimeMs(c.freeMs);
        engine->setTempo(c.bpm);
        EXPECT_DOUBLE_EQ(engine->getTargetTimeMs(), c.expected) << c.flavour << " " << c.note << " " << c.feel;
    }
}

TEST(AudioDevEffect, TimeSettingsWaitForTheNextTempoCall)
{
    auto engine = makeEngine(AudioDevEffect::clean, 1, 1, 0);
    ASSERT_DOUBLE_EQ(engine->getTargetTimeMs(), 500);
    engine->setSyncNote(2);
    engine->setDelayFeel(2);
    EXPECT_DOUBLE_EQ(engine->getTargetTimeMs(), 500);
    engine->setTempo(120);
    EXPECT_DOUBLE_EQ(engine->getTargetTimeMs(), 125 * 0.6666666666666666);
    // The same tempo again derives nothing new, but a setting changed since it last did counts.
    engine->setDelayFeel(3);
    engine->setDelayTimeMs(333);
    engine->setTempo(120);
    EXPECT_DOUBLE_EQ(engine->getTargetTimeMs(), 333);
    engine->setFlavour(AudioDevEffect::wide);
    engine->setTempo(120);
    EXPECT_DOUBLE_EQ(engine->getTargetTimeMs(), 333 * 1.01);
}

TEST(AudioDevEffect, MonoBlocksFeedTheLeftInputToBothHalves)
{
    for (int flavour = 0; flavour < AudioDevEffect::numFlavours; ++flavour)
    {
        // Both engines get the same seed and settings, so the channel count is the only difference
        // between the two runs.
        auto mono = makeEngine(flavour, 1, 1, 60);
        auto stereo = makeEngine(flavour, 1, 1, 60);
        auto input = [](int i) { return 0.3 * std::sin(i * 0.003) * std::exp(-i / 20000.0); };
        const auto m = run(*mono, 40000, +input, 1);
        const auto s = run(*stereo, 40000, +input, 2);
        // The ducker's key differs (half the left input for mono), but at 0 % ducking the key only
        // matters above full scale, so both outputs must match the stereo run exactly.
        for (int i = 0; i < 40000; i += 7)
        {
            ASSERT_EQ(m.left[size_t(i)], s.left[size_t(i)]) << flavour << " " << i;
            ASSERT_EQ(m.right[size_t(i)], s.right[size_t(i)]) << flavour << " " << i;
        }
    }
}

TEST(AudioDevEffect, TransportStartClearsTheRepeatsAndStopDoesNot)
{
    auto engine = makeEngine(AudioDevEffect::clean, 0.0, 1.0, 90);
    engine->notifyTransport(true);
    // The repeat falls at sample 24000, so this run ends 100 samples into it.
    run(*engine, 24100, impulse); // the first repeat has been written back

    engine->notifyTransport(false); // stop: repeats keep ringing
    // The second repeat is due at sample 48000 overall, which is index 23900 of this run and so
    // inside the measured range.
    const auto afterStop = run(*engine, 24100, silence);
    EXPECT_GT(peak(afterStop.left, 0, 24100), 0.05);

    engine->notifyTransport(true); // start: the line starts from silence
    // 60000 samples span more than two delay times, so a repeat left in the line would have come
    // out by the end.
    const auto afterStart = run(*engine, 60000, silence);
    // What remains is the loop filters' own decay, written back once more at the clearing; it is
    // far below the repeats that were ringing.
    const double ringing = peak(afterStop.left, 0, 24100);
    EXPECT_LT(peak(afterStart.left, 0, 60000), ringing * 0.05);
}

TEST(AudioDevEffect, FlavourSwitchKeepsTheRepeatsRinging)
{
    auto engine = makeEngine(AudioDevEffect::wide, 0.0, 1.0, 80);
    // Ends long before the first repeat, so the impulse is still inside the delay line when the
    // flavour changes.
    run(*engine, 1000, impulse);
    engine->setFlavour(AudioDevEffect::clean);
    const auto out = run(*engine, 60000, silence);
    // At 500 ms the repeat is due about 23000 samples into this run, and the window leaves room
    // for the longer Wide time.
    EXPECT_GT(peak(out.left, 20000, 60000), 0.01);
}

TEST(AudioDevEffect, MetersReadLevelsInDecibelsMappedToTheStrip)
{
    auto engine = makeEngine(AudioDevEffect::clean, 1.0, 0.0, 0.0);
    // This is about 0.063 as a linear value. The meter should still read 0.5, which shows that its
    // scale follows decibels, not amplitude.
    const double amplitude = std::pow(10.0, -24.0 / 20.0);
    for (int i = 0; i < 96000; ++i)
    {
        double l = amplitude, r = amplitude;
        engine->processSample(l, r, 2);
    }
    EXPECT_NEAR(engine->getMeterLevel(0), 0.5f, 1e-5f);
    EXPECT_EQ(engine->getMeterLevel(1), 0.0f); // wet at 0: the meter rests at the floor
    // Indices other than 0 and 1 read as 0.
    EXPECT_EQ(engine->getMeterLevel(2), 0.0f);
    EXPECT_EQ(engine->getMeterLevel(-1), 0.0f);
}

TEST(AudioDevEffect, DuckingPushesTheRepeatsDownOnlyUnderALoudInput)
{
    // Each call builds a fresh engine, so no envelope or repeat carries over between measurements.
    // The dry gain is 0, so the peak comes from the repeats alone.
    auto wetPeak = [](double ducking, double inputDb)
    {
        auto engine = makeEngine(AudioDevEffect::clean, 0.0, 1.0, 0.0);
        engine->setDucking(ducking);
        const double amplitude = std::pow(10.0, inputDb / 20.0);
        double p = 0;
        for (int i = 0; i < 40000; ++i)
        {
            if (i % 512 == 0)
                engine->setTempo(120);
            double l = amplitude * std::sin(i * 0.05), r = l;
            engine->processSample(l, r, 2);
            // Measures after sample 30000, well past the 24000 sample delay, when the first repeat
            // is sounding while the input still plays and drives the ducker.
            if (i > 30000)
                p = std::max(p, std::abs(l));
        }
        return p;
    };
    const double loudFree = wetPeak(0, -20), loudDucked = wetPeak(100, -20);
    EXPECT_LT(loudDucked, loudFree * 0.5);
    const double quietFree = wetPeak(0, -50), quietDucked = wetPeak(100, -50);
    // Shows that the repeats are audible to the measurement, so the equality below is not just two
    // silent outputs agreeing.
    EXPECT_GT(quietFree, 0.0);
    // At -50 dB the input is too quiet to trigger ducking, so full ducking must give the same peak
    // as none.
    EXPECT_DOUBLE_EQ(quietDucked, quietFree);
}

TEST(AudioDevEffect, UnknownFlavourIndicesChangeNothing)
{
    auto engine = makeEngine(AudioDevEffect::dub, 1, 1, 0);
    // Both indices are ignored, so the flavour given to makeEngine() stays selected.
    engine->setFlavour(5);
    engine->setFlavour(-1);
    EXPECT_EQ(engine->getFlavour(), AudioDevEffect::dub);
}

// Warming the code up for a new instance runs an engine of its own: an instance processing around it
// comes out as one that never saw it.
TEST(AudioDevEffect, WarmingUpTheCodeChangesNoInstance)
{
    for (int flavour : {AudioDevEffect::wide, AudioDevEffect::psyDelay})
    {
        auto warmed = makeEngine(flavour, 1, 1, 60);
        auto untouched = makeEngine(flavour, 1, 1, 60);
        const Stereo first = run(*warmed, 3000, impulse);
        AudioDevEffect::warmUpCode();
        const Stereo second = run(*warmed, 3000, impulse);
        const Stereo expectedFirst = run(*untouched, 3000, impulse);
        const Stereo expectedSecond = run(*untouched, 3000, impulse);
        EXPECT_EQ(first.left, expectedFirst.left);
        EXPECT_EQ(second.left, expectedSecond.left);
        EXPECT_EQ(second.right, expectedSecond.right);
    }
}
