#pragma once

#include "audiodev/HotPath.h"
#include "audiodev/PhaseStepping.h"
#include "audiodev/QuietState.h"
#include "audiodev/StereoPair.h"

#include <limits>

// Chain of first-order all-pass sections whose common corner sweeps exponentially between two
// frequencies; the all-pass output added to the input gives the moving notches.
struct Phaser
{
    static constexpr int maxStages = 6;

    struct Stage
    {
        double coefficient = 0;
        double previousInputLeft = 0;
        double previousOutputLeft = 0;
        double previousInputRight = 0;
        double previousOutputRight = 0;
    };

    double sampleRate = 44100;
    double minFrequency = 20;
    double maxFrequency = 20000;
    double lastLeft = 0;
    double lastRight = 0;
    double feedback = 0;
    double mix = 0;
    int stages = 3;
    Stage stage[maxStages];
    double lfoSampleRate = 44100;
    double lfoFrequency = 1.0;
    double lfoPhase = 0; // radians
    double lfoIncrement = 0;
    // The sweep's span and the bounds it was computed for (NaN: not yet computed).
    double span = 1.0;
    double spanMin = std::numeric_limits<double>::quiet_NaN();
    double spanMax = std::numeric_limits<double>::quiet_NaN();
    AudioDev::PhaseStepping::Cursor sweepCursor;

    // Sets the sweep rate and its per-sample increment; the phase carries on.
    void setLfoFrequency(double hz);
    void setSampleRate(double fs);
    void process(double& left, double& right);
    // n periods in place, the feedback gain of period i being feedbacks[i] (it is left at the
    // last one); the same result as setting feedback and calling process for each in turn.
    void processBlock(double* left, double* right, const double* feedbacks, int n);

    // n periods of an idle owner: the sweep moves on exactly as processing would move it.
    void sweepIdle(int n);
    bool snapIfQuiet(double floor)
    {
        bool quiet = AudioDev::snapIfQuiet({&lastLeft, &lastRight}, floor);
        for (Stage& s : stage)
            quiet &= AudioDev::snapIfQuiet(
                {&s.previousInputLeft, &s.previousOutputLeft, &s.previousInputRight, &s.previousOutputRight},
                floor);
        return quiet;
    }

    // processBlock with a stage in front that the phaser's own loop runs as well: period i is
    // first replaced by before(period i) (both channels as a pair), then phased. A stage whose
    // recursion is short then runs in the time the all-pass chain's long recursion leaves idle.
    template <typename Before>
    VELMOR_INLINE_IN_HOT_PATH void processBlockAfter(Before before, double* left, double* right,
                                                     const double* feedbacks, int n)
    {
        // The engine's six stages get a loop of their own, whose histories all stay in registers.
        if (stages == maxStages)
            runStages<maxStages>(before, left, right, feedbacks, n);
        else
            runStages<0>(before, left, right, feedbacks, n);
    }

private:
    // processBlockAfter with the number of active stages fixed at compile time (or, for 0, taken
    // from `stages`).
    template <int fixedStages, typename Before>
    VELMOR_INLINE_IN_HOT_PATH void runStages(Before before, double* left, double* right,
                                             const double* feedbacks, int n)
    {
        using P = AudioDev::StereoPair;
        constexpr int stretch = 64;
        const int active = fixedStages > 0 ? fixedStages : (stages < maxStages ? stages : maxStages);
        for (int start = 0; start < n; start += stretch)
        {
            const int count = n - start < stretch ? n - start : stretch;
            // The sweep does not depend on the signal: all of the stretch's coefficients first, so
            // their transcendental functions overlap rather than wait on the all-pass chain.
            double coefficients[stretch];
            nextCoefficients(coefficients, count);

            // Both channels share every coefficient and run as one pair; the histories stay in
            // registers for the stretch.
            P previousInput[maxStages], previousOutput[maxStages];
            for (int k = 0; k < active; ++k)
            {
                previousInput[k] = P::of(stage[k].previousInputLeft, stage[k].previousInputRight);
                previousOutput[k] = P::of(stage[k].previousOutputLeft, stage[k].previousOutputRight);
            }
            P last = P::of(lastLeft, lastRight);
            const P wet = P::both(mix);
            for (int i = start; i < start + count; ++i)
            {
                const P in = before(P::of(left[i], right[i]));
                P x = P::both(feedbacks[i]) * last + in;
                const P a = P::both(coefficients[i - start]);
                for (int k = 0; k < active; ++k)
                {
                    const P y = a * x + previousInput[k] - a * previousOutput[k];
                    previousInput[k] = x;
                    previousOutput[k] = y;
                    x = y;
                }
                // With no active stage the chain is a wire.
                last = x;
                const P out = in + x * wet;
                left[i] = out.left();
                right[i] = out.right();
            }
            for (int k = 0; k < active; ++k)
            {
                stage[k].coefficient = coefficients[count - 1];
                stage[k].previousInputLeft = previousInput[k].left();
                stage[k].previousInputRight = previousInput[k].right();
                stage[k].previousOutputLeft = previousOutput[k].left();
                stage[k].previousOutputRight = previousOutput[k].right();
            }
            lastLeft = last.left();
            lastRight = last.right();
        }
        if (n > 0)
            feedback = feedbacks[n - 1];
    }

    void refreshSpan();
    // Steps the sweep by one period and returns the phase that period reads.
    double nextPhase();
    // Steps the sweep by n periods and gives each period's all-pass coefficient.
    void nextCoefficients(double* coefficients, int n);
};
