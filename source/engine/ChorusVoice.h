#pragma once

#include "audiodev/HotPath.h"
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

    // process over n periods (at most maxBlock), the depth of each period given: the sweep and the
    // delay times of the whole block first, then the line.
    static constexpr int maxBlock = 64;
    VELMOR_INLINE_IN_HOT_PATH void processBlock(const double* depths, double* x, int n)
    {
        if (n <= 0)
            return;
        double ms[maxBlock];
        bool swept = false;
        for (int i = 0; i < n; ++i)
            swept = swept || depths[i] != 0;
        if (swept)
        {
            // At depth 0 the sweep term is +-0 as well, so such periods need no case of their own.
            double sweep[maxBlock];
            oscillator.tickBlock(sweep, n);
            for (int i = 0; i < n; ++i)
                ms[i] = (sweep[i] + 1) * 0.5 * sweepMs * depths[i] + minimumDelayMs;
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                oscillator.advance();
                ms[i] = minimumDelayMs;
            }
            if (line.getDelayMs() == minimumDelayMs)
            {
                // Already there: the line runs without repositioning.
                line.processBlock(x, n);
                depth = depths[n - 1];
                return;
            }
        }
        line.processBlockAt(ms, x, n);
        depth = depths[n - 1];
    }
};
