#include "Phaser.h"

#include "audiodev/FastMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.28318530718;
} // namespace

void Phaser::setLfoFrequency(double hz)
{
    lfoFrequency = hz;
    lfoIncrement = lfoFrequency / lfoSampleRate * twoPi;
}

void Phaser::setSampleRate(double fs)
{
    sampleRate = fs;
    for (Stage& s : stage)
        s = Stage{s.coefficient};
    lastLeft = 0;
    lastRight = 0;
    lfoSampleRate = fs;
    lfoIncrement = lfoFrequency / fs * twoPi;
}

void Phaser::process(double& left, double& right)
{
    double xL = feedback * lastLeft + left;
    double xR = feedback * lastRight + right;

    // The sweep's span in octaves changes only with its bounds.
    if (!(minFrequency == spanMin && maxFrequency == spanMax))
    {
        spanMin = minFrequency;
        spanMax = maxFrequency;
        span = minFrequency > 0 ? std::log2(maxFrequency / minFrequency) : 1.0;
    }
    const double s = AudioDev::FastMath::sin(lfoPhase);
    lfoPhase += lfoIncrement;
    if (lfoPhase >= twoPi)
        lfoPhase -= twoPi;
    const double f = minFrequency * AudioDev::FastMath::exp2((s * 0.5 + 0.5) * span);

    // Bilinear-transform corner: each section turns the phase by 90 degrees at f. With
    // t = tan w = sin w / cos w, (t - 1) / (t + 1) is (sin w - cos w) / (sin w + cos w).
    double sinW, cosW;
    AudioDev::FastMath::sinCos(f * 3.141592653589793 / sampleRate, sinW, cosW);
    const double a = (sinW - cosW) / (sinW + cosW);

    const int active = std::min(stages, maxStages);
    for (int i = 0; i < active; ++i)
    {
        Stage& st = stage[i];
        st.coefficient = a;
        const double yL = a * xL + st.previousInputLeft - a * st.previousOutputLeft;
        st.previousInputLeft = xL;
        st.previousOutputLeft = yL;
        const double yR = a * xR + st.previousInputRight - a * st.previousOutputRight;
        st.previousInputRight = xR;
        st.previousOutputRight = yR;
        xL = yL;
        xR = yR;
    }

    // With no active stage the chain is a wire.
    lastLeft = xL;
    lastRight = xR;
    left = left + xL * mix;
    right = right + xR * mix;
}
