#include "engine/AudioDevEffect.h"

#include "audiodev/HotPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The engine's sleep. Kept in a file of its own: built beside the block functions, these would
// use up the compiler's inlining allowance for the file, and processChunk would lose inlining it
// depends on.

// After a computed chunk, kept apart from processChunk so as not to crowd its inlining. A silence
// long enough winds the loop down (see DelayUnit); the engine then falls asleep once it is quiet.
void AudioDevEffect::followSilence(bool silentInput, int n)
{
    silentInputRun = silentInput ? silentInputRun + n : 0;
    const bool windDown = sleepEnabled && silentInputRun >= windDownSamples();
    if (windDown != windingDown)
    {
        windingDown = windDown;
        delayLine.setWindDownFloor(windingDown ? quietFloor : 0.0);
    }
    if (windingDown)
        fallAsleepIfQuiet(n);
}

void AudioDevEffect::setSleepEnabled(bool enabled)
{
    sleepEnabled = enabled;
    wake();
    windingDown = false;
    silentInputRun = 0;
    delayLine.setWindDownFloor(0.0);
}

int AudioDevEffect::firstAudibleSample(const double* left, const double* right, int n, int numChannels)
{
    // Infinities and NaNs count as the silence processChunk turns them into: a sample is heard when
    // its magnitude lies strictly between 0 and infinity. Silence is the usual answer, so the
    // samples are looked at eight at a time, without a branch for each; the first group that holds
    // a heard sample is then searched.
    const bool stereo = numChannels != 1;
    auto heard = [](double x)
    {
        const double magnitude = std::abs(x);
        return magnitude > 0.0 && magnitude < std::numeric_limits<double>::infinity();
    };
    constexpr int group = 8;
    int start = 0;
    for (; start + group <= n; start += group)
    {
        int any = 0;
        for (int i = start; i < start + group; ++i)
            any |= heard(left[i]) | (stereo & heard(right[i]));
        if (any != 0)
            break;
    }
    for (int i = start; i < n; ++i)
        if (heard(left[i]) || (stereo && heard(right[i])))
            return i;
    return n;
}

namespace
{
// Whether the channels hold exact zeros (of either sign) only; if so they become +0. Every sleeping
// block goes through this, so it is built for the wider vector units too.
VELMOR_HOT_PATH bool clearIfSilent(float* left, float* right, int numSamples)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t b;
        std::memcpy(&b, left + i, sizeof b);
        bits |= b;
    }
    if (right != nullptr)
        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t b;
            std::memcpy(&b, right + i, sizeof b);
            bits |= b;
        }
    if ((bits & 0x7fffffffu) != 0)
        return false;
    std::fill(left, left + numSamples, 0.0f);
    if (right != nullptr)
        std::fill(right, right + numSamples, 0.0f);
    return true;
}
} // namespace

// Asleep, a block whose input is exact zeros (of either sign) on every channel the engine reads
// comes out as zeros: its stretches are stepped as processSamples would step them, in its chunks,
// without converting the block there and back.
bool AudioDevEffect::takeBlockAsIs(float* left, float* right, int numSamples, int numChannels)
{
    if (!asleep || numSamples <= 0 || !clearIfSilent(left, numChannels == 2 ? right : nullptr, numSamples))
        return false;
    for (int start = 0; start < numSamples; start += chunkSize)
        stepAsleep(std::min(chunkSize, numSamples - start));
    return true;
}

void AudioDevEffect::sleepThroughSilence(int numSamples)
{
    for (int start = 0; start < numSamples; start += chunkSize)
        stepAsleep(std::min(chunkSize, numSamples - start));
}

// The followers that release towards zero keep a share of their value each stretch, no less than
// 1e-27 of it for any release of a few periods or more; a value this far from zero leaves a normal
// number after one stretch, and zero itself stays. Everything else a sleep steps (phases, the
// modulation, followers of other targets, the meters) keeps to normal numbers or zero throughout.
bool AudioDevEffect::sleepsWithoutSubnormals(int numSamples) const
{
    if (!asleep || numSamples > chunkSize)
        return false;
    const auto followers = getReleasingFollowers();
    // The Psy stage's two come last; outside Psy delay they are not stepped.
    const int stepped = psyEnabled ? numReleasingFollowers : numReleasingFollowers - 2;
    for (int i = 0; i < stepped; ++i)
        if (followers[static_cast<std::size_t>(i)] != 0.0 && std::abs(followers[static_cast<std::size_t>(i)]) < 1e-280)
            return false;
    return true;
}

std::array<double, AudioDevEffect::numReleasingFollowers> AudioDevEffect::getReleasingFollowers() const
{
    const auto& duck = ducker.getEnvelope();
    return {delayLine.left.getLimiter().getEnvelopeDb(), delayLine.right.getLimiter().getEnvelopeDb(),
            transientShaper1.envelopeA.envelope, transientShaper1.envelopeB.envelope,
            transientShaper2.envelopeA.envelope, transientShaper2.envelopeB.envelope,
            duck.envelope, duck.heldValue, psyEnvelopeLeft.envelope, psyEnvelopeRight.envelope};
}

// The lines in front of the loop (pre-delay, then chorus) carry the input and nothing else: after
// this many silent periods every slot of theirs holds zero, and so does what they feed the loop.
long long AudioDevEffect::windDownSamples() const
{
    return static_cast<long long>(std::max(preDelayLeft.getLength(), preDelayRight.getLength())) +
           std::max(chorusLeft.line.getLength(), chorusRight.line.getLength());
}

// Whether every smoother of the path has landed, so that idle periods would not move it: the
// exception is what the modulation drives, which sleepThrough steps.
bool AudioDevEffect::settingsRest() const
{
    const double preDelayTarget = 0.25 * preDelayAmount;
    return preDelaySmoother.restsAt(preDelayTarget) && preDelayTarget == preDelayRight.getDelayMs() &&
           (modulationEnabled || chorusSmoother.restsAt(chorusAmount)) && monoBlendSmoother.restsAt(monoBlend) &&
           delayLine.limitersRest() && (!psyEnabled || (downSampler.engageRests() && wobble.depthRests())) &&
           tape.driveRests() && (!reverbEnabled || reverb.isSettled()) && ducker.restsForSilentKey() &&
           (modulationEnabled || wetCompensationSmoother.restsAt(wetCompensation)) && drySmoother.restsAt(dryGain) &&
           wetSmoother.restsAt(wetGain);
}

// Zeroes the signal states of the stages that run, each group once all of it is under the floor.
// Stages the flavour leaves out keep what they hold; they are not computed either way.
bool AudioDevEffect::snapSignalStatesIfQuiet()
{
    using AudioDev::allQuiet;
    bool quiet = delayLine.snapFiltersIfQuiet(quietFloor);
    if (psyEnabled)
        quiet &= allQuiet(psyShelf.snapIfQuiet(quietFloor), downSampler.snapIfQuiet(quietFloor),
                          wobble.snapIfQuiet(quietFloor));
    quiet &= allQuiet(tape.snapIfQuiet(quietFloor), eqLow.snapIfQuiet(quietFloor), eqMid.snapIfQuiet(quietFloor),
                      eqHigh.snapIfQuiet(quietFloor));
    if (phaserEnabled)
        quiet &= phaser.snapIfQuiet(quietFloor);
    if (reverbEnabled)
        quiet &= reverb.snapIfQuiet(quietFloor);
    return quiet;
}

// Called after each computed chunk. The cheap tests come first; the scan of the states follows
// only when they pass, and then at most every quietScanInterval periods.
void AudioDevEffect::fallAsleepIfQuiet(int n)
{
    if (!windingDown || !delayLine.holdsOnlyZeros() || !settingsRest())
        return;
    samplesUntilQuietScan -= n;
    if (samplesUntilQuietScan > 0)
        return;
    samplesUntilQuietScan = quietScanInterval;
    asleep = snapSignalStatesIfQuiet();
}

// n periods asleep: silence out, and every state that runs free stepped exactly as processChunk
// steps it for silent input and silent states. The signal path itself holds only zeros and would
// compute only zeros.
void AudioDevEffect::sleepThrough(double* left, double* right, int n)
{
    if (n <= 0)
        return;
    std::fill(left, left + n, 0.0);
    std::fill(right, right + n, 0.0);
    stepAsleep(n);
}

// What runs free, over n periods (at most chunkSize) asleep. The oscillators whose values nothing
// needs move on in a few steps however long the stretch (see PhaseStepping), the followers in one
// multiplication; the modulation, whose smoothers follow its every value, takes its periods from
// the batches ModulationAhead computes.
void AudioDevEffect::stepAsleep(int n)
{
    silentInputRun += n;
    if (modulationEnabled)
        modulationAhead.take(modulationFollowers(), n);
    else
    {
        chorusLeft.depth = chorusRight.depth = chorusAmount / 100;
        phaser.feedback = 1.0 * phaserFeedbackPercent / 100;
    }
    chorusLeft.oscillator.advanceBy(n);
    chorusRight.oscillator.advanceBy(n);
    if (phaserEnabled)
        phaser.sweepIdle(n);
    delayLine.idle(n);
    transientShaper1.followSilence(n);
    transientShaper2.followSilence(n);
    if (psyEnabled)
    {
        psyEnvelopeLeft.stepConstant(0.0, n);
        psyEnvelopeRight.stepConstant(0.0, n);
        noise.skip(2 * static_cast<std::uint64_t>(n));
        downSampler.holdIdle(n);
        wobble.sweepIdle(n);
    }
    tape.followSilence(n);
    ducker.followSilentKey(n);
    dryMeter.trackSilence(n);
    wetMeter.trackSilence(n);
}

// The modulation as the sleep leaves it, and what the engine keeps of its last period.
void AudioDevEffect::catchUpModulation()
{
    const auto last = modulationAhead.catchUp(modulationFollowers());
    if (!last)
        return;
    trimInput = last->lfoValue;
    wetCompensation = last->trimTarget;
    chorusLeft.depth = chorusRight.depth = chorusSmoother.getCurrent() / 100;
    phaser.feedback = (0.5 + 0.5 * last->lfoValue) * phaserFeedbackPercent / 100;
}
