#include "tools/render/DemoPhrase.h"

#include <cmath>
#include <vector>

namespace
{
// A fixed-seed generator, so the phrase is the same on every machine.
struct Lcg
{
    uint32_t state = 0x2545f491u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 23) - 1.0f;
    }
};

// Karplus-Strong: a burst of noise circulating through a delay of one period with a gentle
// averaging low-pass, which is what makes a plucked string's bright attack and mellow decay.
void addPluck(juce::AudioBuffer<float>& out, double sampleRate, double startSeconds, double hz, float gain,
              float pan, Lcg& random)
{
    const int period = std::max(2, int(std::round(sampleRate / hz)));
    std::vector<float> line(static_cast<size_t>(period));
    for (auto& s : line)
        s = random.next();
    const int start = int(startSeconds * sampleRate);
    const int length = std::min(out.getNumSamples() - start, int(sampleRate * 1.6));
    float previous = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const size_t k = size_t(i % period);
        const float current = line[k];
        line[k] = 0.996f * 0.5f * (current + previous);
        previous = current;
        out.addSample(0, start + i, current * gain * (1.0f - pan));
        out.addSample(1, start + i, current * gain * (1.0f + pan));
    }
}

// A snare: a short pitched thump under a brighter noise burst, both decaying fast.
void addSnare(juce::AudioBuffer<float>& out, double sampleRate, double startSeconds, float gain, Lcg& random)
{
    const int start = int(startSeconds * sampleRate);
    const int length = std::min(out.getNumSamples() - start, int(sampleRate * 0.35));
    float highPassed = 0.0f, previousNoise = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const float noise = random.next();
        highPassed = 0.7f * (highPassed + noise - previousNoise);
        previousNoise = noise;
        const float body =
            float(std::sin(juce::MathConstants<double>::twoPi * 185.0 * t) * std::exp(-t * 30.0));
        const float rattle = highPassed * float(std::exp(-t * 14.0));
        const float s = gain * (0.6f * body + 0.8f * rattle);
        out.addSample(0, start + i, s);
        out.addSample(1, start + i, s);
    }
}
} // namespace

juce::AudioBuffer<float> makeDemoPhrase(double sampleRate)
{
    juce::AudioBuffer<float> phrase(2, int(sampleRate * 2.5));
    phrase.clear();
    Lcg random;
    const double notes[] = {164.81, 196.00, 246.94, 293.66, 246.94}; // E3 G3 B3 D4 B3
    for (int i = 0; i < 5; ++i)
        addPluck(phrase, sampleRate, 0.05 + 0.3 * i, notes[i], 0.3f, i % 2 == 0 ? -0.3f : 0.3f, random);
    addSnare(phrase, sampleRate, 1.6, 0.5f, random);
    return phrase;
}
