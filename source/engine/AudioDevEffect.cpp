#include "engine/AudioDevEffect.h"

#include "audiodev/FastMath.h"

#include <algorithm>
#include <cmath>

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
} // namespace

AudioDevEffect::AudioDevEffect()
{
    updatePanGains();
    wetCompensationSmoother.configure(20, 1.0);
    preDelaySmoother.configure(50, 0.0);

    // The two chorus sweeps run a quarter cycle apart.
    for (ChorusVoice* voice : {&chorusLeft, &chorusRight})
        voice->oscillator.setFrequency(0.5);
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
}

void AudioDevEffect::processSample(double& left, double& right, int numChannels)
{
    // A host that hands over NaN or an infinity would otherwise poison the repeats, filters and
    // reverb for good; such samples count as silence from the input on.
    if (!std::isfinite(left))
        left = 0.0;
    if (!std::isfinite(right))
        right = 0.0;

    const double inL = left;
    const double inR = numChannels == 1 ? inL : right;
    double L = inL;
    double R = inR;

    // Modulation: the LFO narrows and widens the repeat band, breathes the feedback, the phaser
    // feedback, the chorus depth and the wet trim together.
    double v = 0.5, b = 1, c = 1, d = 1;
    if (modulationEnabled)
    {
        v = modulationLfo.process();
        b = AudioDev::FastMath::exp2(0.25 * v); // (2^(1/4))^v
        d = 0.75 + 0.25 * v;
        c = 0.5 + 0.5 * v;
    }

    delayLine.left.feedback = d * feedbackPercent / 100;
    delayLine.right.feedback = d * feedbackPercent / 100;

    delayLine.loopHighPass.frequency = std::min(b * lowCutHz, 20000.0);
    delayLine.loopHighPass.update();
    delayLine.loopLowPass.frequency = std::max(highCutHz / b, 20.0);
    delayLine.loopLowPass.update();

    phaser.feedback = c * phaserFeedbackPercent / 100;

    // The trim is a pure function of v, which stands still without modulation: the power is
    // taken only when v differs from the last one.
    if (v != trimInput || !(v == v))
    {
        trimInput = v;
        // 10^((3v - 2) / 20), through the base-2 power.
        constexpr double log2Of10 = 3.321928094887362;
        wetCompensation = AudioDev::FastMath::exp2((3 * v - 2) / 20 * log2Of10);
    }

    // Stereo pre-delay: the right channel twice as late as the left.
    const double e = preDelaySmoother.process(0.25 * preDelayAmount);
    preDelayLeft.setDelayMs(e / 2);
    preDelayLeft.process(L);
    preDelayRight.setDelayMs(e);
    preDelayRight.process(R);

    const double depth = chorusSmoother.process(c * chorusAmount) / 100;
    chorusLeft.depth = depth;
    chorusRight.depth = depth;
    chorusLeft.process(L);
    chorusRight.process(R);

    const double m = monoBlendSmoother.process(monoBlend);
    const double a = (L + R) * 0.5 * m;
    L = (1 - m) * L + a;
    R = (1 - m) * R + a;

    delayLine.process(L, R);

    L = L * panLeftGain * panNorm;
    R = R * panRightGain * panNorm;

    transientShaper1.process(L, R);
    transientShaper2.process(L, R);

    if (psyEnabled)
    {
        const double fL = psyShelf.left.process(L);
        const double fR = psyShelf.right.process(R);
        psyEnvelopeLeft.step(std::abs(fL));
        psyEnvelopeRight.step(std::abs(fR));
        L = fL + noise.nextSample() * noiseLevel * psyEnvelopeLeft.envelope;
        R = fR + noise.nextSample() * noiseLevel * psyEnvelopeRight.envelope;
        downSampler.process(L, R);
        wobble.process(L, R);
    }

    tape.process(L, R);

    L = eqLow.left.process(L);
    L = eqMid.left.process(L);
    L = eqHigh.left.process(L);
    R = eqLow.right.process(R);
    R = eqMid.right.process(R);
    R = eqHigh.right.process(R);

    if (phaserEnabled)
        phaser.process(L, R);
    if (reverbEnabled)
        reverb.process(L, R);

    ducker.process(L, R, (left + right) * 0.5);

    const double k = wetCompensationSmoother.process(wetCompensation);
    const double gd = drySmoother.process(dryGain);
    const double gw = wetSmoother.process(wetGain);
    const double wL = L * k * gw;
    const double wR = R * k * gw;
    left = wL + inL * gd;
    right = wR + inR * gd;

    dryMeter.track((std::abs(inR * gd) + std::abs(inL * gd)) * 0.5);
    wetMeter.track((std::abs(wR) + std::abs(wL)) * 0.5);
}

void AudioDevEffect::updatePanGains()
{
    panLeftGain = std::cos(panAngle) - std::sin(panAngle);
    panRightGain = std::cos(panAngle) + std::sin(panAngle);
}

void AudioDevEffect::setTempo(double bpm)
{
    delayLine.setTempo(bpm);
}

void AudioDevEffect::notifyTransport(bool isPlaying)
{
    if (!wasPlaying && isPlaying)
        delayLine.clearBuffers();
    wasPlaying = isPlaying;
}

void AudioDevEffect::setSyncNote(int noteIndex)
{
    delayLine.left.syncNote = noteIndex;
    delayLine.right.syncNote = noteIndex;
}

void AudioDevEffect::setDelayFeel(int feelIndex)
{
    delayLine.left.feel = feelIndex;
    delayLine.right.feel = feelIndex;
}

void AudioDevEffect::setDelayTimeMs(double ms)
{
    delayLine.left.freeTimeMs = ms;
    delayLine.right.freeTimeMs = ms;
}

void AudioDevEffect::setFeedback(double percent)
{
    feedbackPercent = percent;
}

void AudioDevEffect::setPingPong(bool on)
{
    delayLine.pingPong = on;
}

void AudioDevEffect::setFlavour(int flavourIndex)
{
    if (flavourIndex < 0 || flavourIndex >= numFlavours)
        return;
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
    delayLine.left.stretchEnabled = preset.modulationAndStretch;
    delayLine.right.stretchEnabled = preset.modulationAndStretch;
}

void AudioDevEffect::setDucking(double percent)
{
    duckingPercent = percent;
    const double fraction = percent / 100;
    ducker.setThreshold(-48 * fraction);
    ducker.setRelease(80 + 5 * fraction * fraction);
}

void AudioDevEffect::setDryGain(double gain)
{
    dryGain = gain;
}

void AudioDevEffect::setWetGain(double gain)
{
    wetGain = gain;
}

void AudioDevEffect::setSaturation(double amount)
{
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
