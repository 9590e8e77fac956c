#include "engine/AudioDevEffect.h"
#include "audiodev/HotPath.h"

#include "audiodev/FastMath.h"
#include "audiodev/FastMathBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
using AudioDev::Filters::BiquadType;

void designStereo(AudioDev::Filters::StereoBiquad& filter, BiquadType type, double frequency, double q,
                  double gainDb)
{
    filter.type = type;
    filter.frequency = frequency;
    filter.q = q;
    filter.gainDb = gainDb;
    filter.update();
}

// What each flavour sets, in the engine's own terms.
struct FlavourPreset
{
    double preDelayAmount;
    double chorusAmount;
    double monoBlend;
    double highCutHz;
    double lowCutHz;
    double transientShaper1Amount;
    double transientShaper2Amount;
    bool psyEnabled;
    bool bitReduction;
    double saturation;
    double reverbWidth;
    double reverbLevel; // the reverb mix is this squared, scaled into the reverb's own range
    bool reverbAndPhaser;
    double phaserMix;
    double phaserFeedbackPercent;
    bool modulationAndStretch;
};

constexpr FlavourPreset flavourPresets[AudioDevEffect::numFlavours] = {
    // pre   chorus mono high   low  ts1    ts2   psy    bits   sat  width rev   r+p    mix     fb     mod
    {0, 0, 0, 14870, 25, 0, 0, false, false, 10, 0.01, 0, false, 0, 25, false},                 // Clean
    {63, 62, 1, 19698, 20, -1, 0.83, false, false, 14, 0, 0.3, true, 0.24, 33, true},           // Wide
    {17, 78, 1, 1363, 443, -1, 0.54, false, false, 38, 0, 0.36, true, 0.3525, 36.75, true},     // Long tail
    {25, 22, 0, 4106, 115, 0, 0, true, true, 69, 0.01, 0.02, true, 0.57, 44, false},            // Psy delay
    {29, 76, 0, 832, 241, -0.81, 0.5, false, false, 0, 0.01, 0.16, true, 0.3975, 38.25, false}, // Dub
};

// The furthest back the pre-delay ever reads: its right channel's time (a quarter of the amount, in
// ms) at the largest amount a flavour sets. Its glide only moves between such times.
constexpr double longestPreDelayMs = []
{
    double amount = 0;
    for (const auto& preset : flavourPresets)
        amount = std::max(amount, preset.preDelayAmount);
    return 0.25 * amount;
}();
} // namespace

AudioDevEffect::AudioDevEffect()
{
    updatePanGains();
    wetCompensationSmoother.configure(20, 1.0);
    preDelaySmoother.configure(50, 0.0);

    // The two chorus sweeps run a quarter cycle apart.
    // The sweeps take FastMath's sine: within a few last places of the library's, which even the
    // Psy flavour's bit reduction absorbs (its renders stay within 1.3e-11 of the library sine's).
    for (ChorusVoice* voice : {&chorusLeft, &chorusRight})
    {
        voice->oscillator.setFrequency(0.5);
        voice->oscillator.setFastSine(true);
    }
    chorusLeft.oscillator.setPhaseOffset(0.25);
    chorusRight.oscillator.setPhaseOffset(0.0);
    chorusSmoother.configure(50, 0.0);

    // The ducker's times are time constants; threshold and release follow the ducking amount.
    ducker.setTimeConstantFactor(AudioDev::Smoothing::oneTimeConstant);
    ducker.setRatio(10);
    ducker.setKnee(0);
    ducker.setAttack(0);
    ducker.setHold(10);

    designStereo(psyShelf, BiquadType::HighShelf, 7500, 1, -5);

    // The reverb's times are fixed from here on, so its lines need hold only those delays rather
    // than a second each: the same output from a fraction of the memory, and lines that stay in
    // cache.
    reverb.setBufferSizing(AudioDev::ReverbAlgo::BufferSizing::fitDelays);

    transientShaper1.envelopeA.setAttack(0);
    transientShaper1.envelopeA.setRelease(100);
    transientShaper1.envelopeB.setAttack(10);
    transientShaper1.envelopeB.setRelease(100);
    transientShaper2.envelopeA.setAttack(0);
    transientShaper2.envelopeA.setRelease(2625);
    transientShaper2.envelopeB.setAttack(0);
    transientShaper2.envelopeB.setRelease(131.25);

    phaser.stages = 6;
    phaser.minFrequency = 250;
    phaser.maxFrequency = 2500;
    phaser.setLfoFrequency(0.2);

    downSampler.enabled = true;
    downSampler.setHoldMs(0.00306);
    wobble.depthTarget = 14;

    drySmoother.configure(20, 0.0);
    wetSmoother.configure(20, 0.0);

    for (auto* envelope : {&psyEnvelopeLeft, &psyEnvelopeRight})
    {
        envelope->setAttack(1);
        envelope->setRelease(500);
    }

    designStereo(eqLow, BiquadType::Peak, 200, 1, 0);
    designStereo(eqMid, BiquadType::Peak, 3000, 1, 0);
    designStereo(eqHigh, BiquadType::HighShelf, 7500, 1, 0);
}

void AudioDevEffect::setSampleRate(double fs)
{
    // The sleep, if any, ends here: the modulation is first put where it stands.
    wake();
    delayLine.setSampleRate(fs);
    preDelayLeft.setSampleRate(fs);
    preDelayRight.setSampleRate(fs);
    preDelaySmoother.setSampleRate(fs);
    chorusLeft.setSampleRate(fs);
    chorusRight.setSampleRate(fs);
    chorusSmoother.setSampleRate(fs);
    ducker.setSampleRate(fs);
    psyShelf.setSampleRate(fs);
    downSampler.setSampleRate(fs);
    wobble.setSampleRate(fs);
    tape.setSampleRate(fs);
    reverb.setSampleRate(fs);
    for (TransientShaper* shaper : {&transientShaper1, &transientShaper2})
    {
        shaper->envelopeA.setSampleRate(fs);
        shaper->envelopeB.setSampleRate(fs);
    }
    phaser.setSampleRate(fs);
    drySmoother.setSampleRate(fs);
    wetSmoother.setSampleRate(fs);
    psyEnvelopeLeft.setSampleRate(fs);
    psyEnvelopeRight.setSampleRate(fs);
    modulationLfo.setSampleRate(fs);
    wetCompensationSmoother.setSampleRate(fs);
    eqLow.setSampleRate(fs);
    eqMid.setSampleRate(fs);
    eqHigh.setSampleRate(fs);
    monoBlendSmoother.setSampleRate(fs);
    dryMeter.setSampleRate(fs);
    wetMeter.setSampleRate(fs);

    // The mono fold fades in again after every rate change.
    monoBlendSmoother.configure(20, 0.0);

    // The lines were cleared, but the rest starts over: silence counted afresh.
    silentInputRun = 0;
    windingDown = false;
    delayLine.setWindDownFloor(0.0);
    samplesUntilQuietScan = 0;
}

void AudioDevEffect::processSample(double& left, double& right, int numChannels)
{
    processSamples(&left, &right, 1, numChannels);
}

void AudioDevEffect::processSamples(double* left, double* right, int numSamples, int numChannels)
{
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        double* l = left + start;
        double* r = right + start;
        int n = std::min(chunkSize, numSamples - start);
        if (asleep)
        {
            // Asleep up to the first sample that is heard; from that one on, computed in full.
            const int silent = firstAudibleSample(l, r, n, numChannels);
            sleepThrough(l, r, silent);
            if (silent == n)
                continue;
            wake();
            l += silent;
            r += silent;
            n -= silent;
        }
        // Music stops the search at its first sample; only silence is read through.
        const bool silentInput = firstAudibleSample(l, r, n, numChannels) == n;
        processChunk(l, r, n, numChannels);
        followSilence(silentInput, n);
    }
}

// Only the main delay line feeds back on itself; every other stage just feeds forward, and the
// modulation depends on nothing but time. So each stage runs over the whole chunk before the next
// one starts: every stage still sees its samples in order, so the result is the one of a sample at
// a time, but the independent per-sample work of a stage (the modulation's sines and powers, the
// loop filters' designs, the shapers' logarithms, the reverb's lines) overlaps from one sample to
// the next instead of waiting on the stage before, and the loop itself runs with little else.
VELMOR_HOT_PATH void AudioDevEffect::processChunk(double* left, double* right, int n, int numChannels)
{
    using P = AudioDev::StereoPair;
    using AudioDev::Filters::BiquadCoefficients;
    double inL[chunkSize], inR[chunkSize], L[chunkSize], R[chunkSize];
    // Per-sample values of the modulation: the LFO (v), the band factor (b), and what later stages
    // pick up.
    double lfo[chunkSize], bandFactor[chunkSize], phaserFeedback[chunkSize], trimTarget[chunkSize];

    for (int i = 0; i < n; ++i)
    {
        // A host that hands over NaN or an infinity would otherwise poison the repeats, filters and
        // reverb for good; such samples count as silence from the input on. Finite samples far
        // beyond any audio (a corrupt block passed on from upstream) are held at loudestInput:
        // the followers of the colouring stages take seconds to forget a level, and one of 1e30
        // would leave their gains raising the quietest remnants to far over full scale for as long.
        if (!std::isfinite(left[i]))
            left[i] = 0.0;
        if (!std::isfinite(right[i]))
            right[i] = 0.0;
        left[i] = std::clamp(left[i], -loudestInput, loudestInput);
        right[i] = std::clamp(right[i], -loudestInput, loudestInput);
        inL[i] = L[i] = left[i];
        inR[i] = R[i] = numChannels == 1 ? inL[i] : right[i];
    }

    // Modulation: the LFO narrows and widens the repeat band, breathes the feedback, the phaser
    // feedback, the chorus depth and the wet trim together. Standing still, v is 0.5 and b, c and d
    // are 1.
    // The wet trim 10^((3v - 2) / 20) is taken through the base-2 power.
    constexpr double log2Of10 = 3.321928094887362;
    if (modulationEnabled)
    {
        modulationLfo.processBlock(lfo, n);
        // b = (2^(1/4))^v.
        double bandExponent[chunkSize], trimExponent[chunkSize];
        for (int i = 0; i < n; ++i)
        {
            bandExponent[i] = 0.25 * lfo[i];
            trimExponent[i] = (3 * lfo[i] - 2) / 20 * log2Of10;
        }
        AudioDev::FastMath::exp2Block(bandExponent, bandFactor, n);
        AudioDev::FastMath::exp2Block(trimExponent, trimTarget, n);
        if (n > 0)
        {
            trimInput = lfo[n - 1];
            wetCompensation = trimTarget[n - 1];
        }
    }
    else
    {
        // The trim is a pure function of v, so it is taken again only when v has moved.
        const double v = 0.5;
        if (v != trimInput)
        {
            trimInput = v;
            wetCompensation = AudioDev::FastMath::exp2((3 * v - 2) / 20 * log2Of10);
        }
        std::fill(trimTarget, trimTarget + n, wetCompensation);
    }
    auto depthFactor = [&](int i) { return modulationEnabled ? 0.5 + 0.5 * lfo[i] : 1.0; }; // c
    auto feedbackFactor = [&](int i) { return modulationEnabled ? 0.75 + 0.25 * lfo[i] : 1.0; }; // d

    for (int i = 0; i < n; ++i)
        phaser.feedback = phaserFeedback[i] = depthFactor(i) * phaserFeedbackPercent / 100;

    // The repeat band. Swept by the modulation, the edges move every sample: both filters are
    // designed for each period here, as one pair and with the cheaper trig. Standing still they keep
    // the exact design, which the Psy flavour's bit reduction needs, and it is taken only when the
    // edges have moved.
    auto& highPass = delayLine.loopHighPass;
    auto& lowPass = delayLine.loopLowPass;
    if (modulationEnabled)
    {
        double highPassFrequency[chunkSize], lowPassFrequency[chunkSize];
        for (int i = 0; i < n; ++i)
        {
            highPassFrequency[i] = std::min(bandFactor[i] * lowCutHz, 20000.0);
            lowPassFrequency[i] = std::max(highCutHz / bandFactor[i], 20.0);
        }
        AudioDev::Filters::StereoBiquad::designSweptPairs(highPass, lowPass, highPassFrequency,
                                                          lowPassFrequency, highPassDesign, lowPassDesign, n);
    }
    else
    {
        const double b = 1;
        highPass.frequency = std::min(b * lowCutHz, 20000.0);
        lowPass.frequency = std::max(highCutHz / b, 20.0);
        highPass.update();
        lowPass.update();
    }

    // Stereo pre-delay: the right channel twice as late as the left. Read and write positions
    // advance together, so a line whose time has not changed already reads where setting it again
    // would put it: the positions are recomputed only while the smoother moves.
    // Once the time rests, the lines run block-wise.
    const double preDelayTarget = 0.25 * preDelayAmount;
    if (preDelaySmoother.restsAt(preDelayTarget) && preDelayTarget == preDelayRight.getDelayMs())
    {
        preDelayLeft.processBlock(L, n);
        preDelayRight.processBlock(R, n);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const double e = preDelaySmoother.process(preDelayTarget);
            if (!(e == preDelayRight.getDelayMs()))
            {
                preDelayLeft.setDelayMs(e / 2);
                preDelayRight.setDelayMs(e);
            }
            preDelayLeft.process(L[i]);
            preDelayRight.process(R[i]);
        }
    }

    // The chunk's smoothed settings: the chorus depth, the wet trim and the two gains depend on
    // nothing but the settings and the modulation, so their recursions run side by side in one
    // loop, each on a copy held in a register. A smoother resting on its target returns the target
    // unchanged: it is not stepped then.
    double chorusDepth[chunkSize], trim[chunkSize], dryGains[chunkSize], wetGains[chunkSize];
    {
        const bool chorusRests = !modulationEnabled && chorusSmoother.restsAt(chorusAmount);
        // Standing still, the trim target is the same every period.
        const bool trimRests = !modulationEnabled && wetCompensationSmoother.restsAt(wetCompensation);
        const bool dryRests = drySmoother.restsAt(dryGain);
        const bool wetRests = wetSmoother.restsAt(wetGain);
        auto chorus = chorusSmoother;
        auto trimSmoother = wetCompensationSmoother;
        auto dry = drySmoother;
        auto wet = wetSmoother;
        for (int i = 0; i < n; ++i)
        {
            chorusDepth[i] =
                chorusRests ? chorusAmount / 100 : chorus.process(depthFactor(i) * chorusAmount) / 100;
            trim[i] = trimRests ? wetCompensation : trimSmoother.process(trimTarget[i]);
            dryGains[i] = dryRests ? dryGain : dry.process(dryGain);
            wetGains[i] = wetRests ? wetGain : wet.process(wetGain);
        }
        chorusSmoother = chorus;
        wetCompensationSmoother = trimSmoother;
        drySmoother = dry;
        wetSmoother = wet;
    }

    chorusLeft.processBlock(chorusDepth, L, n);
    chorusRight.processBlock(chorusDepth, R, n);

    // A smoother resting on its target returns the target unchanged: it is not stepped then.
    const bool monoBlendRests = monoBlendSmoother.restsAt(monoBlend);
    for (int i = 0; i < n; ++i)
    {
        const double m = monoBlendRests ? monoBlend : monoBlendSmoother.process(monoBlend);
        const double a = (L[i] + R[i]) * 0.5 * m;
        L[i] = (1 - m) * L[i] + a;
        R[i] = (1 - m) * R[i] + a;
    }

    {
        double loopFeedback[chunkSize];
        for (int i = 0; i < n; ++i)
            loopFeedback[i] = feedbackFactor(i) * feedbackPercent / 100;
        // Both channels run on the left sections' designs; the right ones hold the chunk's last
        // design, which the band's design left there.
        delayLine.processBlock(L, R, n, loopFeedback, modulationEnabled ? highPassDesign : nullptr,
                               modulationEnabled ? lowPassDesign : nullptr);
        for (int i = 0; i < n; ++i)
        {
            L[i] = L[i] * panLeftGain * panNorm;
            R[i] = R[i] * panRightGain * panNorm;
        }
    }

    TransientShaper::processBlockPair(transientShaper1, transientShaper2, L, R, n);

    if (psyEnabled)
    {
        // The shelf's histories, the followers and the noise generator on copies, which stay in
        // registers through the loop.
        using Section = AudioDev::Filters::BiquadSection;
        auto shelf = Section::PairState::load(psyShelf.left, psyShelf.right);
        const BiquadCoefficients shelfDesign = psyShelf.left.coefficients;
        AudioDev::Smoothing::AttackReleaseEnvelope followerLeft = psyEnvelopeLeft,
                                                   followerRight = psyEnvelopeRight;
        AudioDev::Noise::White hiss = noise;
        for (int i = 0; i < n; ++i)
        {
            const P f = shelf.step(shelfDesign, P::of(L[i], R[i]));
            const double fL = f.left();
            const double fR = f.right();
            followerLeft.step(std::abs(fL));
            followerRight.step(std::abs(fR));
            L[i] = fL + hiss.nextSample() * noiseLevel * followerLeft.envelope;
            R[i] = fR + hiss.nextSample() * noiseLevel * followerRight.envelope;
        }
        shelf.store(psyShelf.left, psyShelf.right);
        psyEnvelopeLeft = followerLeft;
        psyEnvelopeRight = followerRight;
        noise = hiss;
        downSampler.processBlock(L, R, n);
        wobble.processBlock(L, R, n);
    }

    tape.processBlock(L, R, n);

    {
        // The three bands share their designs across the channels: both channels run as one pair.
        using Section = AudioDev::Filters::BiquadSection;
        auto low = Section::PairState::load(eqLow.left, eqLow.right);
        auto mid = Section::PairState::load(eqMid.left, eqMid.right);
        auto high = Section::PairState::load(eqHigh.left, eqHigh.right);
        const BiquadCoefficients lowDesign = eqLow.left.coefficients;
        const BiquadCoefficients midDesign = eqMid.left.coefficients;
        const BiquadCoefficients highDesign = eqHigh.left.coefficients;
        auto equalise = [&](P x) VELMOR_INLINE_LAMBDA_IN_HOT_PATH
        { return high.step(highDesign, mid.step(midDesign, low.step(lowDesign, x))); };
        // The phaser feeds on the bands period by period, in its own loop, where the bands' short
        // recursions fit into the time its long one leaves idle.
        if (phaserEnabled)
            phaser.processBlockAfter(equalise, L, R, phaserFeedback, n);
        else
            for (int i = 0; i < n; ++i)
            {
                const P y = equalise(P::of(L[i], R[i]));
                L[i] = y.left();
                R[i] = y.right();
            }
        low.store(eqLow.left, eqLow.right);
        mid.store(eqMid.left, eqMid.right);
        high.store(eqHigh.left, eqHigh.right);
    }

    if (reverbEnabled)
        reverb.processBlock(L, R, n);

    double duckingKey[chunkSize];
    for (int i = 0; i < n; ++i)
        duckingKey[i] = (left[i] + right[i]) * 0.5;
    ducker.processBlock(L, R, duckingKey, n);

    // The mix, with the gains worked out above, in vector lanes.
    double dryLevel[chunkSize], wetLevel[chunkSize];
    for (int i = 0; i < n; ++i)
    {
        const double k = trim[i];
        const double gd = dryGains[i];
        const double gw = wetGains[i];
        const double wL = L[i] * k * gw;
        const double wR = R[i] * k * gw;
        left[i] = wL + inL[i] * gd;
        right[i] = wR + inR[i] * gd;
        dryLevel[i] = (std::abs(inR[i] * gd) + std::abs(inL[i] * gd)) * 0.5;
        wetLevel[i] = (std::abs(wR) + std::abs(wL)) * 0.5;
    }
    LevelFollower::trackBlockPair(dryMeter, wetMeter, dryLevel, wetLevel, n);
}

void AudioDevEffect::warmUpCode()
{
    // At 2 kHz the lines hold a few hundred kilobytes; the code they run is the same at any rate.
    const auto scratch = std::make_unique<AudioDevEffect>();
    scratch->setSampleRate(2000);
    scratch->seedNoise(1);
    for (int flavourIndex = 0; flavourIndex < numFlavours; ++flavourIndex)
    {
        // Every setter a host's automation reaches, as the first block may bring them.
        scratch->setFlavour(flavourIndex);
        scratch->setSyncNote(flavourIndex);
        scratch->setDelayFeel(flavourIndex % 4);
        scratch->setDelayTimeMs(100.0 * (flavourIndex + 1));
        scratch->setFeedback(20.0 * flavourIndex);
        scratch->setPingPong(flavourIndex % 2 == 1);
        scratch->setDucking(25.0 * flavourIndex);
        scratch->setDryGain(0.5 + 0.25 * flavourIndex);
        scratch->setWetGain(1.5 - 0.25 * flavourIndex);
        scratch->setTempo(90.0 + 10 * flavourIndex);
        scratch->notifyTransport(flavourIndex % 2 == 0);
        double left[chunkSize] = {0.5}, right[chunkSize] = {0.25};
        scratch->processSamples(left, right, chunkSize, 2);
    }
}

void AudioDevEffect::updatePanGains()
{
    panLeftGain = std::cos(panAngle) - std::sin(panAngle);
    panRightGain = std::cos(panAngle) + std::sin(panAngle);
}

bool AudioDevEffect::tempoIsApplied(double bpm) const
{
    return !timingChanged && std::memcmp(&bpm, &appliedTempo, sizeof bpm) == 0;
}

void AudioDevEffect::setTempo(double bpm)
{
    // Hosts report the tempo every block, mostly the one they reported before: the target is
    // derived again only when the tempo or a time setting has moved since it last was, and only a
    // target that moves needs the engine.
    if (tempoIsApplied(bpm))
        return;
    timingChanged = false;
    appliedTempo = bpm;
    const double before = delayLine.left.getTargetTimeMs();
    delayLine.setTempo(bpm);
    if (!(delayLine.left.getTargetTimeMs() == before))
        wake();
}

void AudioDevEffect::notifyTransport(bool isPlaying)
{
    if (!wasPlaying && isPlaying)
    {
        delayLine.clearBuffers();
        wake();
    }
    wasPlaying = isPlaying;
}

void AudioDevEffect::silenceLoop()
{
    delayLine.silence();
    // The pre-delay and the chorus lie in front of the loop: what they still hold of the input
    // would reach the emptied line within milliseconds and circulate there as the old repeats. Both
    // are short in what they can read, so only that much is zeroed.
    preDelayLeft.silenceRecent(longestPreDelayMs);
    preDelayRight.silenceRecent(longestPreDelayMs);
    chorusLeft.line.silenceRecent(ChorusVoice::sweepMs + ChorusVoice::minimumDelayMs);
    chorusRight.line.silenceRecent(ChorusVoice::sweepMs + ChorusVoice::minimumDelayMs);
    wake();
}

void AudioDevEffect::processSilence(int numSamples, int numChannels)
{
    double left[chunkSize], right[chunkSize];
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min(chunkSize, numSamples - start);
        std::fill(left, left + n, 0.0);
        std::fill(right, right + n, 0.0);
        processSamples(left, right, n, numChannels);
    }
}

void AudioDevEffect::setSyncNote(int noteIndex)
{
    wake();
    timingChanged = true;
    delayLine.left.syncNote = noteIndex;
    delayLine.right.syncNote = noteIndex;
}

void AudioDevEffect::setDelayFeel(int feelIndex)
{
    wake();
    timingChanged = true;
    delayLine.left.feel = feelIndex;
    delayLine.right.feel = feelIndex;
}

void AudioDevEffect::setDelayTimeMs(double ms)
{
    wake();
    timingChanged = true;
    delayLine.left.freeTimeMs = ms;
    delayLine.right.freeTimeMs = ms;
}

void AudioDevEffect::setFeedback(double percent)
{
    wake();
    feedbackPercent = percent;
}

void AudioDevEffect::setPingPong(bool on)
{
    wake();
    delayLine.pingPong = on;
}

void AudioDevEffect::setFlavour(int flavourIndex)
{
    if (flavourIndex < 0 || flavourIndex >= numFlavours)
        return;
    wake();
    flavour = flavourIndex;
    const FlavourPreset& preset = flavourPresets[flavourIndex];

    preDelayAmount = preset.preDelayAmount;
    chorusAmount = preset.chorusAmount;
    panAngle = quarterPi * 0;
    updatePanGains();
    monoBlend = preset.monoBlend;
    highCutHz = preset.highCutHz;
    lowCutHz = preset.lowCutHz;
    transientShaper1.amount = preset.transientShaper1Amount;
    transientShaper2.amount = preset.transientShaper2Amount;
    psyEnabled = preset.psyEnabled;
    delayLine.bitReduction = preset.bitReduction;
    setSaturation(preset.saturation);
    reverb.setWidth(preset.reverbWidth);
    reverb.setMix(preset.reverbLevel * preset.reverbLevel * 100 / 2.85 / 100);
    reverbEnabled = preset.reverbAndPhaser;
    phaserEnabled = preset.reverbAndPhaser;
    phaser.mix = preset.phaserMix;
    phaserFeedbackPercent = preset.phaserFeedbackPercent;
    modulationEnabled = preset.modulationAndStretch;
    timingChanged = true;
    delayLine.left.stretchEnabled = preset.modulationAndStretch;
    delayLine.right.stretchEnabled = preset.modulationAndStretch;
}

void AudioDevEffect::setDucking(double percent)
{
    wake();
    duckingPercent = percent;
    const double fraction = percent / 100;
    ducker.setThreshold(-48 * fraction);
    ducker.setRelease(80 + 5 * fraction * fraction);
}

void AudioDevEffect::setDryGain(double gain)
{
    wake();
    dryGain = gain;
}

void AudioDevEffect::setWetGain(double gain)
{
    wake();
    wetGain = gain;
}

void AudioDevEffect::setSaturation(double amount)
{
    wake();
    tape.setDrive(amount);
    eqLow.gainDb = amount / 100 * -2;
    eqLow.update();
    eqMid.gainDb = amount / 100 * 2;
    eqMid.update();
    eqHigh.gainDb = amount / 100 * -3;
    eqHigh.update();
}

std::array<AudioDevEffect::BufferUse, AudioDevEffect::numBufferGroups> AudioDevEffect::getBufferUse() const
{
    constexpr long long bytes = sizeof(double);
    return {{
        {"main delay line", bytes * (delayLine.left.getLength() + delayLine.right.getLength())},
        {"pre-delay", bytes * (preDelayLeft.getLength() + preDelayRight.getLength())},
        {"chorus", bytes * (chorusLeft.line.getLength() + chorusRight.line.getLength())},
        {"wobble", bytes * wobble.bufferSamples()},
        {"reverb", bytes * reverb.bufferSamples()},
    }};
}

double AudioDevEffect::getMeterLevelDb(int meterIndex) const
{
    if (meterIndex == 0)
        return dryMeter.getLevelDb();
    if (meterIndex == 1)
        return wetMeter.getLevelDb();
    return LevelFollower::floorDb;
}

float AudioDevEffect::getMeterLevel(int meterIndex) const
{
    if (meterIndex != 0 && meterIndex != 1)
        return 0.0f;
    return float(1.0 - std::min(getMeterLevelDb(meterIndex), 0.0) / LevelFollower::floorDb);
}
