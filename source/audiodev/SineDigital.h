#pragma once

#include "audiodev/HotPath.h"
#include "FastMath.h"
#include "FastMathBlock.h"
#include "OscDigital.h"

#include <cmath>

namespace AudioDev::Osc
{

class SineDigital final : public OscDigital
{
public:
    // 2 pi to the precision the modulation was tuned with.
    static constexpr double twoPi = 6.28318530718;

    double waveform(double phase) override
    {
        const double angle = phase * twoPi;
        return fastSine ? FastMath::sin(angle) : std::sin(angle);
    }

    // n calls of tick. The phases run ahead first and the sines are then taken over the block.
    static constexpr int maxBlock = 64;
    VELMOR_INLINE_IN_HOT_PATH void tickBlock(double* out, int n)
    {
        double angles[maxBlock];
        for (int i = 0; i < n; ++i)
        {
            angles[i] = shapedPhase() * twoPi;
            advance();
        }
        if (fastSine)
            FastMath::sinBlock(angles, out, n);
        else
            for (int i = 0; i < n; ++i)
                out[i] = std::sin(angles[i]);
        for (int i = 0; i < n; ++i)
            out[i] = shapeOutput(out[i]);
    }

    // Takes the sine from FastMath (within 2.5e-16 of the library's) instead of the library.
    void setFastSine(bool on) { fastSine = on; }

private:
    bool fastSine = false;
};

} // namespace AudioDev::Osc
