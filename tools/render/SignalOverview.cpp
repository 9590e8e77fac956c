/*
 * Folds rendered blocks into fixed-size bins of lowest and highest sample, carrying a part-filled
 * bin over from one add() to the next.
 */
#include "tools/render/SignalOverview.h"

// Starting with the last bin marked full makes the first frame open one.
SignalOverview::SignalOverview(int frames) : framesPerBin(std::max(1, frames)), framesInLastBin(framesPerBin)
{
}

void SignalOverview::add(const juce::AudioBuffer<float>& buffer, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        if (framesInLastBin == framesPerBin)
        {
            bins.emplace_back();
            framesInLastBin = 0;
        }
        Bin& bin = bins.back();
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const float x = buffer.getSample(ch, i);
            bin.low = std::min(bin.low, x);
            bin.high = std::max(bin.high, x);
        }
        ++framesInLastBin;
    }
    numFrames += frames;
}
