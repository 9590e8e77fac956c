#include "DownSampler.h"

#include "audiodev/HotPath.h"

#include <algorithm>
#include <initializer_list>

namespace
{
int holdSamplesFor(double sampleRate, double holdMs)
{
    return static_cast<int>(sampleRate * holdMs * 0.001);
}
} // namespace

DownSampler::DownSampler()
{
    smoothing.type = AudioDev::Filters::BiquadType::LowPass;
    smoothing.frequency = 7000;
    smoothing.q = 0.71;
    smoothing.gainDb = 0;
    engage.configure(20, 0.0);
}

void DownSampler::setHoldMs(double ms)
{
    for (Channel* c : {&left, &right})
    {
        c->holdMs = ms;
        c->holdSamples = holdSamplesFor(c->sampleRate, ms);
    }
}

void DownSampler::setSampleRate(double fs)
{
    for (Channel* c : {&left, &right})
    {
        c->sampleRate = fs;
        c->holdSamples = holdSamplesFor(fs, c->holdMs);
        // Two extra periods at 44.1 kHz, scaled with the rate (truncated): 3-sample holds at 44.1
        // and 48 kHz, 5 at 88.2 and 96 kHz, 9 at 192 kHz.
        c->baseHold = static_cast<int>(fs / 44100 + fs / 44100);
    }
    smoothing.setSampleRate(fs);
    engage.setSampleRate(fs);
}

void DownSampler::process(double& l, double& r)
{
    processBlock(&l, &r, 1);
}

template <int fixedStages> VELMOR_INLINE_IN_HOT_PATH void DownSampler::runStages(double* l, double* r, int n)
{
    // The smoothing's histories stay in registers, both channels as one pair, for the block. With
    // the sections' number fixed, each one's history is a variable of its own: GCC keeps an array
    // of them on the stack even where every index is known.
    using Section = AudioDev::Filters::BiquadSection;
    constexpr int maxStages = AudioDev::Filters::StereoBiquadCascade::maxStages;
    static_assert(maxStages == 2, "one history variable per section");
    const int stages = fixedStages > 0 ? fixedStages : std::min(smoothing.activeStages, maxStages);
    Section::PairState first{}, second{};
    // Copies, so that the writes to the block cannot be taken for writes to the designs.
    AudioDev::Filters::BiquadCoefficients firstDesign{}, secondDesign{};
    if (stages > 0)
    {
        first = Section::PairState::load(smoothing.left[0], smoothing.right[0]);
        firstDesign = smoothing.left[0].coefficients;
    }
    if (stages > 1)
    {
        second = Section::PairState::load(smoothing.left[1], smoothing.right[1]);
        secondDesign = smoothing.left[1].coefficients;
    }
    // The holds' counters and held samples, and the crossfade, as copies too, for the same reason.
    Channel holdLeft = left, holdRight = right;
    // A crossfade resting on its target gives the target unchanged: it is not stepped then.
    const double target = enabled ? 1.0 : 0.0;
    const bool engageRests = engage.restsAt(target);
    auto fade = engage;
    for (int i = 0; i < n; ++i)
    {
        AudioDev::StereoPair y = AudioDev::StereoPair::of(holdLeft.process(l[i]), holdRight.process(r[i]));
        if (stages > 0)
            y = first.step(firstDesign, y);
        if (stages > 1)
            y = second.step(secondDesign, y);
        const double e = engageRests ? target : fade.process(target);
        l[i] = (1 - e) * l[i] + e * y.left();
        r[i] = (1 - e) * r[i] + e * y.right();
    }
    engage = fade;
    left = holdLeft;
    right = holdRight;
    if (stages > 0)
        first.store(smoothing.left[0], smoothing.right[0]);
    if (stages > 1)
        second.store(smoothing.left[1], smoothing.right[1]);
}

VELMOR_HOT_PATH void DownSampler::processBlock(double* l, double* r, int n)
{
    // The engine's two sections get a loop of their own, whose histories all stay in registers.
    if (smoothing.activeStages == AudioDev::Filters::StereoBiquadCascade::maxStages)
        runStages<AudioDev::Filters::StereoBiquadCascade::maxStages>(l, r, n);
    else
        runStages<0>(l, r, n);
}
