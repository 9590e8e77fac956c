#pragma once

#include "audiodev/FastMath.h"
#include "audiodev/FastMathSteady.h"
#include "audiodev/PhaseStepping.h"

#include <algorithm>

// Slow, irregular modulation source: three sines at unrelated rates averaged into 0..1.
struct ModulationLfo
{
    struct Oscillator
    {
        static constexpr double period = 6.28318530718;

        double sampleRate = 44100;
        double frequency = 0;
        double phase = 0; // radians
        double increment = 0;
        double phaseOffset = 0;
        double lastAngle = 0;
        AudioDev::PhaseStepping::Cursor cursor;

        void setSampleRate(double fs)
        {
            sampleRate = fs;
            increment = frequency / sampleRate * period;
        }

        double tick() { return AudioDev::FastMath::sin(nextAngle()); }

        // The angle tick takes the sine of, stepping the phase as tick does.
        double nextAngle()
        {
            lastAngle = phase + phaseOffset;
            phase = AudioDev::PhaseStepping::step<AudioDev::PhaseStepping::Wrap::atOrAbove>(phase, increment, period);
            return lastAngle;
        }

        // n calls of nextAngle whose angles are not needed, in a few steps however large n is.
        void skip(long long n)
        {
            using namespace AudioDev::PhaseStepping;
            if (n <= 0)
                return;
            const double lastPhase = advance<Wrap::atOrAbove>(phase, increment, period, n - 1, cursor);
            lastAngle = lastPhase + phaseOffset;
            phase = step<Wrap::atOrAbove>(lastPhase, increment, period);
        }

        // Whether the next n calls of nextAngle (n at least 1) stay in one of PhaseStepping's
        // stretches. Their angles are then (first + i step) + phaseOffset for i = 0 .. n - 1, the
        // inner sums exact, and skipStretch takes them. Changes nothing.
        bool peekStretch(int n, double& first, double& step) const { return stretchAhead(first, step) >= n; }

        // How many of the next calls of nextAngle stay in the stretch the phase is in (0 when it
        // is in none), and that stretch's first phase and grid step. Changes nothing.
        long long stretchAhead(double& first, double& step) const
        {
            using namespace AudioDev::PhaseStepping;
            const Stretch s = stretchAt<Wrap::atOrAbove>(phase, increment, period, cursor);
            first = phase;
            step = s.gridStep;
            return s.length;
        }

        // The n calls of nextAngle peekStretch found in one stretch, their angles not taken.
        void skipStretch(int n)
        {
            using namespace AudioDev::PhaseStepping;
            const Stretch s = stretchAt<Wrap::atOrAbove>(phase, increment, period, cursor);
            lastAngle = (phase + double(n - 1) * s.gridStep) + phaseOffset;
            phase = moveAlong(phase, increment, period, s, n, cursor);
        }

        // What n calls of nextAngle return (n at least 1), and the state they leave; true when
        // the angles rise from the first to the last, with no wrap between. The phases come from
        // PhaseStepping rather than from the chain of additions itself: the same bits, without a
        // dependency from one period to the next.
        bool nextAngles(double* angles, int n)
        {
            using namespace AudioDev::PhaseStepping;
            bool wrapped;
            phase = run<Wrap::atOrAbove>(phase, increment, period, angles, n, cursor, wrapped);
            for (int i = 0; i < n; ++i)
                angles[i] = angles[i] + phaseOffset;
            lastAngle = angles[n - 1];
            return !wrapped;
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

    // n outputs of process: each oscillator's angles for the block, their sines, then the averages;
    // bit for bit what n calls of process return.
    static constexpr int maxBlock = 64;
    void processBlock(double* out, int n);

    // Each oscillator spends thousands of periods in one of PhaseStepping's stretches and in one
    // quarter turn of its sine: nearly every block is steady, and its sweeps need no array of angles
    // and only one of FastMath's two polynomials each. processBlock takes such a block in two
    // halves: beginSteady moves the oscillators through its n periods (at most maxSteadyBlock) and
    // describes them (false, with nothing changed, when the block is not steady); steadyValues
    // gives what process would return for its periods from .. to - 1.
    struct Sweep
    {
        double first = 0, step = 0, offset = 0; // period i reads the angle (first + i step) + offset
        AudioDev::FastMath::SteadyQuarter quarter;
    };
    struct SteadyBlock
    {
        Sweep sweeps[3];
        int length = 0;
    };
    static constexpr int maxSteadyBlock = 256;
    bool beginSteady(int n, SteadyBlock& block);
    // The longest block, of at most most periods, that beginSteady would take from here: where
    // the first oscillator to leave its stretch or its quarter turn does so. Changes nothing.
    int steadyLength(int most) const;
    static void steadyValues(const SteadyBlock& block, double* out, int from, int to);

    // The three sines averaged into 0..1 (Real: double, or a vector of doubles taken lane by lane).
    template <typename Real> static Real combine(const Real& s1, const Real& s2, const Real& s3)
    {
        return (s1 + s2 + s3) / 3.0 * 0.5 + 0.5;
    }
};
