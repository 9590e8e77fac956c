#pragma once

#include "PhaseStepping.h"

#include <cmath>

namespace AudioDev::Osc
{

// Phase-driven oscillator: the base runs the phase in cycles (0..1) and bends it; a subclass maps
// the bent phase to a waveform. The phase runs freely and survives sample-rate changes, so a
// modulation does not jump when the host changes rate.
class OscDigital
{
public:
    virtual ~OscDigital() = default;
    virtual double waveform(double phase) = 0;

    void setFrequency(double hz)
    {
        frequency = hz;
        phaseIncrement = hz / sampleRate;
    }

    void setSampleRate(double fs)
    {
        sampleRate = fs;
        phaseIncrement = frequency / fs;
    }

    void setPhaseOffset(double cycles) { phaseOffset = cycles; }
    void setInvert(bool shouldInvert) { invert = shouldInvert; }
    // 0: bipolar output -1..1; 1: unipolar output 0..1.
    void setPolarity(int newPolarity) { polarity = newPolarity; }
    // -100..100: positive values rush the first part of the cycle, negative ones stretch it.
    void setSkew(double newSkew) { skew = newSkew; }
    void setAmplitude(double newAmplitude) { amplitude = newAmplitude; }

    double getPhase() const { return phase; }
    double getPhaseIncrement() const { return phaseIncrement; }

    // Returns the waveform at the phase before the advance, so the first call after construction
    // reads the cycle at the phase offset. Inline, so that an owner holding a concrete oscillator
    // gets its waveform without a virtual call.
    double tick()
    {
        double v = waveform(shapedPhase());
        advance();
        return shapeOutput(v);
    }

    // The phase tick reads the waveform at: offset, wrapped, inverted and bent by the skew.
    double shapedPhase() const
    {
        double p = phase + phaseOffset;
        if (p > 1)
            p -= 1;
        if (invert)
            p = 1 - p;
        // With no skew the blend below reduces to p exactly, so the three square roots are skipped.
        if (skew != 0)
        {
            const double b = std::sqrt(std::abs(skew / 100));
            const double a = (skew + 100) / 200;
            p = ((1 - std::sqrt(1 - p)) * (1 - a) + std::sqrt(p) * a) * b + (1 - b) * p;
        }
        return p;
    }

    // What tick makes of the waveform's value: polarity, then amplitude.
    double shapeOutput(double v) const
    {
        if (polarity == 1)
            v = (v + 1) * 0.5;
        return v * amplitude;
    }

    // What tick does to the phase, for owners that have no use for this period's value.
    // Wrapped only once it passes 1: a phase landing on exactly 1 is read once more as 1, and
    // rendered modulation depends on that.
    void advance() { phase = PhaseStepping::step<PhaseStepping::Wrap::above>(phase, phaseIncrement, 1.0); }

    // n calls of advance, in a few steps however large n is.
    void advanceBy(long long n)
    {
        phase = PhaseStepping::advance<PhaseStepping::Wrap::above>(phase, phaseIncrement, 1.0, n, cursor);
    }

private:
    double sampleRate = 44100;
    double frequency = 1000;
    bool invert = false;
    int polarity = 0;
    double phaseOffset = 0;
    double phase = 0;
    double phaseIncrement = 0;
    double skew = 0;
    double amplitude = 1;
    PhaseStepping::Cursor cursor;
};

} // namespace AudioDev::Osc
