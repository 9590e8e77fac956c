#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A short built-in phrase for demonstrations: a few plucked notes and a snare hit, synthesised
// deterministically so every demo run renders the same audio.
juce::AudioBuffer<float> makeDemoPhrase(double sampleRate);
