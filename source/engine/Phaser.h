#pragma once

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

    // Sets the sweep rate and its per-sample increment; the phase carries on.
    void setLfoFrequency(double hz);
    void setSampleRate(double fs);
    void process(double& left, double& right);
    // n periods in place, the feedback gain of period i being feedbacks[i] (it is left at the
    // last one); the same result as setting feedback and calling process for each in turn.
    void processBlock(double* left, double* right, const double* feedbacks, int n);

private:
    void refreshSpan();
    // Steps the sweep by one period and returns the phase that period reads.
    double nextPhase();
    // Steps the sweep by n periods and gives each period's all-pass coefficient.
    void nextCoefficients(double* coefficients, int n);
};
