#pragma once

#include "audiodev/Delay.h"
#include "audiodev/SineDigital.h"

// One chorus line: an 18 ms delay whose time follows a slow sine between 0 and 9 * depth ms.
struct ChorusVoice
{
    double depth = 0;
    AudioDev::Delay::Delay<18> line;
    AudioDev::Osc::SineDigital oscillator;

    static constexpr double sweepMs = 9;
    static constexpr double minimumDelayMs = 0;

    void setSampleRate(double fs)
    {
        line.setSampleRate(fs);
        oscillator.setSampleRate(fs);
    }

    void process(double& x)
    {
        if (depth == 0)
        {
            // The sine is finite, so at depth 0 the sweep term is +-0 and the delay exactly the
            // minimum: the sine itself is not needed, only the phase moves on.
            oscillator.advance();
            line.setDelayMs(minimumDelayMs);
        }
        else
        {
            const double o = oscillator.tick();
            line.setDelayMs((o + 1) * 0.5 * sweepMs * depth + minimumDelayMs);
        }
        line.process(x);
    }
};
