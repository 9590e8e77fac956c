/*
 * Widens a host block stretch by stretch into two stack arrays, lets processSamples change them in
 * place, then narrows them back over the input.
 */
#include "engine/Effect.h"

#include <algorithm>

void Effect::processFloatBlock(float* left, float* right, int numSamples, int numChannels)
{
    if (numChannels == 0 || takeBlockAsIs(left, right, numSamples, numChannels))
        return;
    const bool stereo = numChannels == 2;
    constexpr int stretch = 256;
    double l[stretch];
    double r[stretch];
    for (int start = 0; start < numSamples; start += stretch)
    {
        // The last stretch may be shorter: 600 samples go as 256, 256 and 88.
        const int count = std::min(stretch, numSamples - start);
        for (int i = 0; i < count; ++i)
        {
            l[i] = left[start + i];
            // The zeros are written again for each stretch, since processSamples may have changed
            // r.
            r[i] = stereo ? double(right[start + i]) : 0.0;
        }
        processSamples(l, r, count, numChannels);
        for (int i = 0; i < count; ++i)
        {
            left[start + i] = float(l[i]);
            if (stereo)
                right[start + i] = float(r[i]);
        }
    }
}
