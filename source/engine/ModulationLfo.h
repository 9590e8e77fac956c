#pragma once

#include "audiodev/FastMath.h"
#include "audiodev/FastMathBlock.h"

#include <algorithm>

// Slow, irregular modulation source: three sines at unrelated rates averaged into 0..1.
struct ModulationLfo
{
    struct Oscillator
    {
        double sampleRate = 44100;
        double frequency = 0;
        double phase = 0; // radians
        double increment = 0;
        double phaseOffset = 0;
        double lastAngle = 0;

        void setSampleRate(double fs)
        {
            sampleRate = fs;
            increment = frequency / sampleRate * 6.28318530718;
        }

        double tick() { return AudioDev::FastMath::sin(nextAngle()); }

        // The angle tick takes the sine of, stepping the phase as tick does.
        double nextAngle()
        {
            lastAngle = phase + phaseOffset;
            phase += increment;
            if (phase >= 6.28318530718)
                phase -= 6.28318530718;
            return lastAngle;
        }
    };

    Oscillator oscillators[3];

    ModulationLfo()
    {
        const double frequencies[3] = {0.5, 0.6, 1.3};
        for (int i = 0; i < 3; ++i)
        {
            oscillators[i].frequency = frequencies[i];
            oscillators[i].setSampleRate(oscillators[i].sampleRate);
        }
    }

    void setSampleRate(double fs)
    {
        for (auto& o : oscillators)
            o.setSampleRate(fs);
    }

    double process()
    {
        const double s1 = oscillators[0].tick();
        const double s2 = oscillators[1].tick();
        const double s3 = oscillators[2].tick();
        return combine(s1, s2, s3);
    }

    // n outputs of process, at most maxBlock. The phases run ahead on their own; the sines are
    // then taken over the whole block.
    static constexpr int maxBlock = 64;
    void processBlock(double* out, int n)
    {
        // The three phases step side by side: each is a chain of dependent additions, and one loop
        // lets the three chains overlap.
        double angles[3][maxBlock], sines[3][maxBlock];
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                angles[k][i] = oscillators[k].nextAngle();
        for (int k = 0; k < 3; ++k)
            AudioDev::FastMath::sinBlock(angles[k], sines[k], n);
        for (int i = 0; i < n; ++i)
            out[i] = combine(sines[0][i], sines[1][i], sines[2][i]);
    }

    // The three sines averaged into 0..1.
    static double combine(double s1, double s2, double s3) { return (s1 + s2 + s3) / 3.0 * 0.5 + 0.5; }
};
