#pragma once

namespace juce
{
template <typename Type>
class AudioBuffer;
}

// The engine's base: a per-sample stereo processor in double precision, with the block loop that
// adapts a host buffer of single-precision samples to it.
class Effect
{
public:
    virtual ~Effect() = default;

    virtual void setSampleRate(double sampleRate) = 0;

    // One sample period. numChannels is the host block's channel count: with 1 the right input is
    // ignored and the left one feeds both halves of the chain.
    virtual void processSample(double& left, double& right, int numChannels) = 0;

    // numSamples periods in place, with exactly the result of calling processSample on each in
    // turn. Engines override it to run each stage over many samples at once.
    virtual void processSamples(double* left, double* right, int numSamples, int numChannels)
    {
        for (int i = 0; i < numSamples; ++i)
            processSample(left[i], right[i], numChannels);
    }

    // Channel 0 is the left signal; channel 1 is the right one only when the block has exactly two
    // channels. Every other channel is left as it came in. Defined beside the JUCE-facing code.
    void processBlock(juce::AudioBuffer<float>& buffer);

    // The block loop on plain channel pointers: right is read and written only when numChannels is
    // 2 (it may be null otherwise) and is silent for the engine then; nothing happens without
    // channels. Converts to double in short stretches, so it needs no buffer of the host's size.
    void processFloatBlock(float* left, float* right, int numSamples, int numChannels);

protected:
    // A block the engine can take as it stands, with the channels as processFloatBlock has them:
    // true when it has, leaving them exactly as processing them would have. An engine that sleeps
    // through silence takes such blocks without converting a sample.
    virtual bool takeBlockAsIs(float* left, float* right, int numSamples, int numChannels)
    {
        (void)left, (void)right, (void)numSamples, (void)numChannels;
        return false;
    }
};
