#pragma once

#include <algorithm>
#include <cmath>

// The switch between the processed signal and the dry input when the host bypasses the plug-in: a
// straight-line crossfade over fadeMs in either direction, which turns back from wherever it
// stands when the switch is flipped again mid-way. At rest on either side it changes nothing, so
// a bypassed block is the input exactly.
class BypassCrossfade
{
public:
    // Short enough to feel immediate, long enough that the fade's own steps (the gap between the
    // two signals over some 240 samples) stay far below those of the music.
    static constexpr double fadeMs = 5.0;

    // A rate change keeps how far a fade has come.
    void setSampleRate(double sampleRate)
    {
        const int newLength = std::max(1, static_cast<int>(std::lround(sampleRate * fadeMs * 0.001)));
        position = static_cast<int>(std::lround(double(position) * newLength / length));
        length = newLength;
    }

    void setBypassed(bool shouldBeBypassed) { bypassed = shouldBeBypassed; }
    bool isBypassed() const { return bypassed; }

    // At rest on the dry input (bypassed) or on the processed signal (not bypassed).
    bool restsOnDry() const { return bypassed && position == length; }
    bool restsOnProcessed() const { return !bypassed && position == 0; }

    // n periods of the fade, in place on the processed channels, from the dry ones beside them;
    // every channel takes the same share at the same period.
    void apply(float* const* processed, const float* const* dry, int numChannels, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            position = bypassed ? std::min(length, position + 1) : std::max(0, position - 1);
            const double dryShare = double(position) / length;
            for (int ch = 0; ch < numChannels; ++ch)
                processed[ch][i] = float(processed[ch][i] * (1.0 - dryShare) + dry[ch][i] * dryShare);
        }
    }

private:
    bool bypassed = false;
    // Periods of the fade towards the dry input so far, out of length; counted whole, so that the
    // fade lands exactly on either side.
    int position = 0;
    int length = 1;
};
