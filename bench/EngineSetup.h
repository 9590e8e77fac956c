#pragma once

#include "engine/AudioDevEffect.h"

// The plug-in's first-dispatch settings (1/8 dotted, free time 250 ms, ducker off, unity gains)
// with the given feedback; the flavour decides everything else, modulation included. The noise is
// seeded so that every run processes the same numbers.
inline void configureEngine(AudioDevEffect& engine, double sampleRate, int flavour, double feedbackPercent)
{
    engine.setSampleRate(sampleRate);
    engine.seedNoise(12345);
    engine.setSyncNote(3);
    engine.setDelayTimeMs(250);
    engine.setDelayFeel(1);
    engine.setFeedback(feedbackPercent);
    engine.setPingPong(false);
    engine.setDucking(0);
    engine.setDryGain(1);
    engine.setWetGain(1);
    engine.setFlavour(flavour);
}
