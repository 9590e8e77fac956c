#pragma once

#include "audiodev/FastMath.h"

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

        double tick()
        {
            lastAngle = phase + phaseOffset;
            const double s = AudioDev::FastMath::sin(lastAngle);
            phase += increment;
            if (phase >= 6.28318530718)
                phase -= 6.28318530718;
            return s;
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
        return (s1 + s2 + s3) / 3.0 * 0.5 + 0.5;
    }
};
