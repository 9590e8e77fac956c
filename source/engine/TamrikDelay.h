#pragma once

#include "audiodev/HotPath.h"
#include "audiodev/StereoBiquad.h"
#include "engine/DelayUnit.h"

#include <cmath>

// The main stereo delay line: two DelayUnits whose repeats pass through a band-limiting pair of
// filters, an optional 11-bit reduction and the units' limiters on every trip round the loop.
// With ping-pong the repeats cross between the channels.
template <int maxMs> class TamrikDelay
{
public:
    TamrikDelay()
    {
        loopHighPass.type = AudioDev::Filters::BiquadType::HighPass;
        loopHighPass.frequency = 20;
        loopHighPass.q = 0.75;
        loopHighPass.gainDb = 0;
        loopLowPass.type = AudioDev::Filters::BiquadType::LowPass;
        loopLowPass.frequency = 20000;
        loopLowPass.q = 0.75;
        loopLowPass.gainDb = 0;
    }
    virtual ~TamrikDelay() = default;

    virtual void setSampleRate(double fs)
    {
        left.setSampleRate(fs);
        right.setSampleRate(fs);
        loopHighPass.setSampleRate(fs);
        loopLowPass.setSampleRate(fs);
    }

    // On entry the two input samples, on return the two repeats (no dry signal).
    virtual void process(double& l, double& r) { processFrame(l, r); }

    // process without the virtual call, for the engine's loop, which inlines it.
    VELMOR_INLINE_IN_HOT_PATH void processFrame(double& l, double& r)
    {
        const double inL = l;
        const double inR = r;
        double dL = inL;
        left.read(dL);
        double dR = inR;
        right.read(dR);
        loopHighPass.process(dL, dR);
        loopLowPass.process(dL, dR);
        if (bitReduction)
        {
            dL = reduceBits(dL);
            dR = reduceBits(dR);
        }
        if (pingPong)
        {
            // Both inputs enter the left line only; each line's repeat feeds the other, so the
            // repeats alternate left, right, left ...
            left.write(inL + inR, dR);
            right.write(0, dL);
        }
        else
        {
            left.write(inL, dL);
            right.write(inR, dR);
        }
        l = dL;
        r = dR;
    }

    // A tempo that is negative or not a number gives no meaningful delay: it is ignored and the
    // last good tempo (120 until one arrives) stays in use, so the target stays where it was
    // unless a time setting changed. A tempo of 0 gives an endless beat, clamped to the capacity;
    // -0 is taken as 0 so that it does not become a negative infinity. +infinity gives 0 ms.
    void setTempo(double bpm)
    {
        const bool usable = bpm >= 0.0;
        for (auto* unit : {&left, &right})
        {
            if (usable)
                unit->tempo = bpm == 0.0 ? 0.0 : bpm;
            unit->updateTargetTime();
        }
    }

    // Silences the pending repeats (at the start of host playback); everything else runs on.
    void clearBuffers()
    {
        left.clear();
        right.clear();
    }

    // Quantises to steps of 1/2048. The product is rounded in single precision, halves away from
    // zero, which is part of the reduction's character and must not be done in double.
    static double reduceBits(double x)
    {
        constexpr double q = 2048;
        const float scaled = static_cast<float>(x * q);
        return static_cast<double>(roundHalfAway(scaled)) / q;
    }

    // std::round for a float, bit for bit (signed zeros and infinities included; a NaN stays a NaN),
    // without the library call every repeat of every channel would otherwise pay. Below 2^23 the whole
    // part fits an int and the remainder x - whole is exact; from 2^23 on every float is whole.
    static float roundHalfAway(float x)
    {
        if (!(std::abs(x) < 8388608.0f))
            return x;
        // Selections rather than branches: the remainder of a signal is anybody's guess, and a
        // mispredicted branch costs more than the whole rounding.
        const float whole = static_cast<float>(static_cast<int>(x));
        const float remainder = x - whole;
        const float up = remainder >= 0.5f ? 1.0f : 0.0f;
        const float down = remainder <= -0.5f ? 1.0f : 0.0f;
        return std::copysign(whole + up - down, x);
    }

    bool pingPong = false;
    bool bitReduction = false;
    DelayUnit<maxMs> left;
    DelayUnit<maxMs> right;
    AudioDev::Filters::StereoBiquad loopHighPass;
    AudioDev::Filters::StereoBiquad loopLowPass;
};
