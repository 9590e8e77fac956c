#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A coarse picture of a signal kept while it is rendered: for every bin of a fixed number of
// frames, the lowest and highest sample over all channels. Enough to draw a waveform and a level
// curve of a render of any length without keeping the audio.
class SignalOverview
{
public:
    explicit SignalOverview(int framesPerBin = 128);

    void add(const juce::AudioBuffer<float>& buffer, int numFrames);

    int getNumBins() const { return int(bins.size()); }
    int getFramesPerBin() const { return framesPerBin; }
    juce::int64 getNumFrames() const { return numFrames; }
    float getMin(int bin) const { return bins[size_t(bin)].low; }
    float getMax(int bin) const { return bins[size_t(bin)].high; }
    float getPeak(int bin) const { return std::max(-bins[size_t(bin)].low, bins[size_t(bin)].high); }

private:
    struct Bin
    {
        float low = 0.0f;
        float high = 0.0f;
    };

    int framesPerBin;
    int framesInLastBin = 0;
    juce::int64 numFrames = 0;
    std::vector<Bin> bins;
};
