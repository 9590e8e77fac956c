#pragma once

#include "audiodev/Delay.h"
#include "audiodev/HotPath.h"
#include "audiodev/FastMath.h"
#include "audiodev/PhaseStepping.h"

// A short delay whose time follows its own sine between 0 and spanMs * depth ms. Its oscillator
// runs in radians, unlike the chorus's, and keeps the angle it last read. The sine comes from
// FastMath: it only sets a delay time after the loop, where its last-place differences from the
// library's sine move the output by far less than anything audible or measurable.
template <int capacityMs, int spanMs> struct WobbleVoice
{
    double depth = 0;
    AudioDev::Delay::Delay<capacityMs> line;
    double oscillatorSampleRate = 44100;
    double frequency = 0;
    double phase = 0;
    double increment = 0;
    double phaseOffset = 0;
    double lastAngle = 0;
    AudioDev::PhaseStepping::Cursor cursor;

    static constexpr double twoPi = 6.28318530718;
    static constexpr double minimumDelayMs = 0;

    void setFrequency(double hz)
    {
        frequency = hz;
        increment = frequency / oscillatorSampleRate * twoPi;
    }

    // Reallocates the line; the oscillator's phase carries on.
    void setSampleRate(double fs)
    {
        line.setSampleRate(fs);
        oscillatorSampleRate = fs;
        increment = frequency / fs * twoPi;
    }

    void process(double& x) { delayBy(x, tick()); }

    // The two halves of process: step the oscillator and return its sine, then delay x by the time
    // that sine selects. A voice whose oscillator is identical to another's can skip its own tick.
    double tick() { return AudioDev::FastMath::sin(nextAngle()); }

    // The oscillator's phase and what stepping it needs, as a copy: callers that step several
    // voices side by side hold them in registers and hand them back with take.
    struct Sweep
    {
        double phase, increment, phaseOffset, lastAngle;

        VELMOR_INLINE_IN_HOT_PATH double nextAngle()
        {
            lastAngle = phase + phaseOffset;
            phase = AudioDev::PhaseStepping::step<AudioDev::PhaseStepping::Wrap::atOrAbove>(phase, increment, twoPi);
            return lastAngle;
        }
    };
    Sweep sweep() const { return {phase, increment, phaseOffset, lastAngle}; }
    void take(const Sweep& s)
    {
        phase = s.phase;
        lastAngle = s.lastAngle;
    }

    // The angle tick takes the sine of, stepping the phase as tick does; callers that take the
    // sines of several periods together step with this.
    double nextAngle()
    {
        Sweep s = sweep();
        const double angle = s.nextAngle();
        take(s);
        return angle;
    }

    // n calls of nextAngle (n at least 1) whose angles are not needed, in a few steps.
    void skipAngles(long long n)
    {
        using namespace AudioDev::PhaseStepping;
        const double lastPhase = advance<Wrap::atOrAbove>(phase, increment, twoPi, n - 1, cursor);
        lastAngle = lastPhase + phaseOffset;
        phase = step<Wrap::atOrAbove>(lastPhase, increment, twoPi);
    }

    void delayBy(double& x, double s)
    {
        line.setDelayMs(delayMsFor(s));
        line.process(x);
    }

    double delayMsFor(double s) const { return delayMsFor(s, depth); }
    static double delayMsFor(double s, double depth)
    {
        return (s + 1) * 0.5 * spanMs * depth + minimumDelayMs;
    }
};
