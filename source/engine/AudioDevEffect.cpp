#include "engine/AudioDevEffect.h"

AudioDevEffect::AudioDevEffect() = default;

void AudioDevEffect::setSampleRate(double fs)
{
    sampleRate = fs;
}

void AudioDevEffect::processSample(double&, double&, int)
{
}

void AudioDevEffect::setTempo(double bpm)
{
    tempo = bpm;
}

void AudioDevEffect::notifyTransport(bool isPlaying)
{
    wasPlaying = isPlaying;
}

void AudioDevEffect::setSyncNote(int noteIndex)
{
    syncNote = noteIndex;
}

void AudioDevEffect::setDelayFeel(int feelIndex)
{
    feel = feelIndex;
}

void AudioDevEffect::setDelayTimeMs(double ms)
{
    freeTimeMs = ms;
}

void AudioDevEffect::setFeedback(double percent)
{
    feedbackPercent = percent;
}

void AudioDevEffect::setPingPong(bool on)
{
    pingPong = on;
}

void AudioDevEffect::setFlavour(int flavourIndex)
{
    if (flavourIndex < 0 || flavourIndex > 4)
        return;
    flavour = flavourIndex;
}

void AudioDevEffect::setDucking(double percent)
{
    duckingPercent = percent;
}

void AudioDevEffect::setDryGain(double gain)
{
    dryGain = gain;
}

void AudioDevEffect::setWetGain(double gain)
{
    wetGain = gain;
}

float AudioDevEffect::getMeterLevel(int) const
{
    return 0.0f;
}
