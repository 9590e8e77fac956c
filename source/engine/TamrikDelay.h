#pragma once

#include "audiodev/HotPath.h"
#include "audiodev/QuietState.h"
#include "audiodev/StereoBiquad.h"
#include "engine/DelayUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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
        writeFrame(inL, inR, dL, dR);
        l = dL;
        r = dR;
    }

    // processFrame over n periods (at most maxBlock), with each period's feedback and, when given,
    // each period's band designs (the left sections' coefficients, which serve both channels).
    // While the time stands still and spans the block, the taps of the whole block are read first
    // and the loop runs with only the band, the reduction and the writes left per period; each
    // period comes out as processFrame gives it.
    static constexpr int maxBlock = 64;
    VELMOR_INLINE_IN_HOT_PATH void processBlock(double* l, double* r, int n, const double* feedbacks,
                                                const AudioDev::Filters::BiquadCoefficients* highPassDesigns,
                                                const AudioDev::Filters::BiquadCoefficients* lowPassDesigns)
    {
        double tapL[maxBlock], tapR[maxBlock];
        if (!left.readAhead(tapL, n) || !right.readAhead(tapR, n))
        {
            // right.readAhead was not tried or changed nothing, and a successful left one only
            // set what the left read of the first period sets anyway.
            for (int i = 0; i < n; ++i)
            {
                left.feedback = right.feedback = feedbacks[i];
                if (highPassDesigns != nullptr)
                    loopHighPass.left.coefficients = highPassDesigns[i];
                if (lowPassDesigns != nullptr)
                    loopLowPass.left.coefficients = lowPassDesigns[i];
                processFrame(l[i], r[i]);
            }
            return;
        }
        using Section = AudioDev::Filters::BiquadSection;
        auto highPass = Section::PairState::load(loopHighPass.left, loopHighPass.right);
        auto lowPass = Section::PairState::load(loopLowPass.left, loopLowPass.right);
        using Coefficients = AudioDev::Filters::BiquadCoefficients;
        const Coefficients fixedHighPass = loopHighPass.left.coefficients;
        const Coefficients fixedLowPass = loopLowPass.left.coefficients;
        // The band through the block first: a fixed band's coefficients stay in registers.
        double bandL[maxBlock], bandR[maxBlock];
        auto fixedHigh = [&](int) -> const Coefficients& { return fixedHighPass; };
        auto fixedLow = [&](int) -> const Coefficients& { return fixedLowPass; };
        if (highPassDesigns == nullptr && lowPassDesigns == nullptr)
            runBand(highPass, lowPass, fixedHigh, fixedLow, tapL, tapR, bandL, bandR, n);
        else if (highPassDesigns != nullptr && lowPassDesigns != nullptr)
            runBand(
                highPass, lowPass, [&](int i) -> const Coefficients& { return highPassDesigns[i]; },
                [&](int i) -> const Coefficients& { return lowPassDesigns[i]; }, tapL, tapR, bandL, bandR, n);
        else
            runBand(
                highPass, lowPass,
                [&](int i) -> const Coefficients&
                { return highPassDesigns ? highPassDesigns[i] : fixedHighPass; },
                [&](int i) -> const Coefficients&
                { return lowPassDesigns ? lowPassDesigns[i] : fixedLowPass; },
                tapL, tapR, bandL, bandR, n);
        if (bitReduction)
            for (int i = 0; i < n; ++i)
            {
                bandL[i] = reduceBits(bandL[i]);
                bandR[i] = reduceBits(bandR[i]);
            }
        // What writeFrame hands each line's write, before its limiter; the repeats replace the
        // inputs in the same loop.
        double toLeft[maxBlock], toRight[maxBlock];
        if (pingPong)
            for (int i = 0; i < n; ++i)
            {
                toLeft[i] = bandR[i] * feedbacks[i] + (l[i] + r[i]);
                toRight[i] = bandL[i] * feedbacks[i] + 0.0;
                l[i] = bandL[i];
                r[i] = bandR[i];
            }
        else
            for (int i = 0; i < n; ++i)
            {
                toLeft[i] = bandL[i] * feedbacks[i] + l[i];
                toRight[i] = bandR[i] * feedbacks[i] + r[i];
                l[i] = bandL[i];
                r[i] = bandR[i];
            }
        // The taps were all read before, so the writes (and their limiters) can follow as a block.
        DelayUnit<maxMs>::writeBlockPair(left, right, toLeft, toRight, n);
        left.feedback = right.feedback = feedbacks[n - 1];
        highPass.store(loopHighPass.left, loopHighPass.right);
        lowPass.store(loopLowPass.left, loopLowPass.right);
        if (highPassDesigns != nullptr)
            loopHighPass.left.coefficients = highPassDesigns[n - 1];
        if (lowPassDesigns != nullptr)
            loopLowPass.left.coefficients = lowPassDesigns[n - 1];
    }

    // The two loop filters over n taps of both channels, with the designs period i's callables give.
    template <typename HighPassAt, typename LowPassAt>
    VELMOR_INLINE_IN_HOT_PATH static void
    runBand(AudioDev::Filters::BiquadSection::PairState& highPass,
            AudioDev::Filters::BiquadSection::PairState& lowPass, HighPassAt highPassAt, LowPassAt lowPassAt,
            const double* tapL, const double* tapR, double* outL, double* outR, int n)
    {
        using P = AudioDev::StereoPair;
        for (int i = 0; i < n; ++i)
        {
            const P band = lowPass.step(lowPassAt(i), highPass.step(highPassAt(i), P::of(tapL[i], tapR[i])));
            outL[i] = band.left();
            outR[i] = band.right();
        }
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

    // The engine's view of the loop while it winds down and sleeps: see DelayUnit.
    void setWindDownFloor(double floor)
    {
        left.setWindDownFloor(floor);
        right.setWindDownFloor(floor);
    }
    bool holdsOnlyZeros() const { return left.holdsOnlyZeros() && right.holdsOnlyZeros(); }
    bool limitersRest() const { return left.getLimiter().engageRests() && right.getLimiter().engageRests(); }
    bool snapFiltersIfQuiet(double floor)
    {
        return AudioDev::allQuiet(loopHighPass.snapIfQuiet(floor), loopLowPass.snapIfQuiet(floor));
    }
    void idle(int n)
    {
        left.idle(n);
        right.idle(n);
    }

    // Silences the pending repeats (at the start of host playback); everything else runs on.
    void clearBuffers()
    {
        left.clear();
        right.clear();
    }

    // Silences the loop altogether: the repeats, and what the band filters still ring with, which
    // would otherwise be written back as the first sound of an emptied line and circulate on.
    void silence()
    {
        clearBuffers();
        for (auto* section : {&loopHighPass.left, &loopHighPass.right, &loopLowPass.left, &loopLowPass.right})
            section->clear();
    }

    // Writes one period's inputs and repeats into the lines.
    VELMOR_INLINE_IN_HOT_PATH void writeFrame(double inL, double inR, double dL, double dR)
    {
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
    }

    // a if the condition holds, else b, through a bit mask rather than a branch.
    static float pick(bool condition, float a, float b)
    {
        std::uint32_t bitsA, bitsB;
        std::memcpy(&bitsA, &a, sizeof a);
        std::memcpy(&bitsB, &b, sizeof b);
        const std::uint32_t mask = 0u - static_cast<std::uint32_t>(condition);
        const std::uint32_t bits = (bitsA & mask) | (bitsB & ~mask);
        float result;
        std::memcpy(&result, &bits, sizeof result);
        return result;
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
        // Selections rather than branches, down to the case of large values: the remainder of a
        // signal is anybody's guess, a mispredicted branch costs more than the whole rounding, and
        // with nothing conditional a block of roundings runs in vector lanes. Large values and NaNs
        // go through the arithmetic as 0 and are then taken as they are.
        const bool small = std::abs(x) < 8388608.0f;
        const float y = pick(small, x, 0.0f);
        const float whole = static_cast<float>(static_cast<int>(y));
        const float remainder = y - whole;
        const float up = pick(remainder >= 0.5f, 1.0f, 0.0f);
        const float down = pick(remainder <= -0.5f, 1.0f, 0.0f);
        return pick(small, std::copysign(whole + up - down, y), x);
    }

    bool pingPong = false;
    bool bitReduction = false;
    DelayUnit<maxMs> left;
    DelayUnit<maxMs> right;
    AudioDev::Filters::StereoBiquad loopHighPass;
    AudioDev::Filters::StereoBiquad loopLowPass;
};
