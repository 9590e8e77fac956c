/*
 * Turns type, frequency, q, gain and sample rate into one coefficient set shared by the left and
 * right channels. update() suits settings that stand still and returns early when its last design
 * still fits; the swept routes suit a moving frequency and redo the design each time, keeping only
 * the width term and the angle scale. Both record their inputs in designed, which tells the next
 * call whether the width term can be kept, but only update() leaves hasDesign set.
 */
#include "StereoBiquad.h"
#include "audiodev/DesignAngle.h"
#include "audiodev/HotPath.h"

#include "audiodev/FastMathPair.h"
#include "audiodev/FastMathBlock.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

namespace AudioDev::Filters
{

namespace
{
// Bitwise, so that -0 and +0 count as different inputs and NaNs never match.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 && a == a;
}

// The two shapes designPassPair can compute; other types go through designBiquadFromAngle when
// swept.
bool isPassType(BiquadType type)
{
    return type == BiquadType::LowPass || type == BiquadType::HighPass;
}

constexpr double twoPi = 6.28318530718;
} // namespace

// Takes the width's sinh again only when the shape or q changed since the last design; tells
// whether it was kept.
bool StereoBiquad::refreshWidth()
{
    // A NaN width term fails the comparison with itself and is computed again.
    const bool sameWidth = designed.type == type && sameBits(designed.q, q) && widthTerm == widthTerm;
    if (!sameWidth)
    {
        widthTerm = biquadWidthTerm(type, q);
        const double Q = 1.0 / (2.0 * widthTerm);
        // This is 1 / (2Q), the factor that turns the angle's sine into alpha: a width term of 0.5
        // gives Q = 1 and a scale of 0.5.
        alphaScale = 1.0 / (Q + Q);
    }
    return sameWidth;
}

// Radians per Hz, divided out again only when the rate changes. At 48000 the scale is about
// 0.0001309, so 1000 Hz gives an angle of about 0.1309.
double StereoBiquad::refreshAngleScale()
{
    if (!sameBits(angleScaleRate, sampleRate))
    {
        angleScaleRate = sampleRate;
        angleScale = twoPi / sampleRate;
    }
    return angleScale;
}

void StereoBiquad::update()
{
    // hasDesign is checked as well as the inputs because a swept design records the same inputs
    // but reaches its coefficients by other arithmetic.
    if (hasDesign && designed.type == type && sameBits(designed.q, q) &&
        sameBits(designed.frequency, frequency) && sameBits(designed.gainDb, gainDb) &&
        sameBits(designed.sampleRate, sampleRate))
        return;
    // Has to run before designed is overwritten below: it compares type and q with the recorded
    // ones, and afterwards a change would go unnoticed.
    refreshWidth();
    const BiquadCoefficients coefficients =
        designBiquadWithWidth(type, frequency, widthTerm, gainDb, sampleRate);
    left.coefficients = coefficients;
    right.coefficients = coefficients;
    designed = {type, frequency, q, gainDb, sampleRate};
    hasDesign = true;
}

namespace
{
// The swept pass-shape design from the angle's sine and cosine, for two filters as one pair.
VELMOR_INLINE_IN_HOT_PATH void designPassPair(StereoPair sinOmega, StereoPair c, StereoPair alphaScale,
                                              bool firstLow, bool secondLow, BiquadCoefficients& first,
                                              BiquadCoefficients& second)
{
    using P = StereoPair;
    const P alpha = sinOmega * alphaScale;
    const P a0 = P::both(1.0) + alpha;
    // The other coefficients are scaled by this inverse, while a0 itself is stored undivided.
    const P inverseA0 = P::both(1.0) / a0;
    // Low-pass: b = ((1 - c) / 2, 1 - c, (1 - c) / 2); high-pass: ((1 + c) / 2, -(1 + c), (1 + c) / 2).
    // 1 - c is exactly 1 + (-c), so one sum serves both shapes.
    const P onePlusMinusC = P::both(1.0) + c.negatedWhere(firstLow, secondLow);
    // Low-pass example with sine 1, cosine 0 and alphaScale 0.5: a0 is 1.5, b comes to 1/3, 2/3,
    // 1/3, a1 to 0 and a2 to 1/3, so the gain at zero frequency is (4/3) / (4/3) = 1.
    const P b0n = onePlusMinusC * P::both(0.5) * inverseA0;
    const P b1n = onePlusMinusC.negatedWhere(!firstLow, !secondLow) * inverseA0;
    const P a1n = P::both(-2.0) * c * inverseA0;
    const P a2n = (P::both(1.0) - alpha) * inverseA0;
    // b2 equals b0.
    first = {a0.left(), a1n.left(), a2n.left(), b0n.left(), b1n.left(), b0n.left()};
    second = {a0.right(), a1n.right(), a2n.right(), b0n.right(), b1n.right(), b0n.right()};
}
} // namespace

void StereoBiquad::updateSwept()
{
    refreshWidth();
    BiquadCoefficients coefficients;
    if (isPassType(type))
    {
        // designSweptPairs' arithmetic with both lanes alike, so alone or paired a filter gets
        // the same design.
        StereoPair s, c;
        FastMath::sinCos(StereoPair::both(limitedDesignAngle(frequency * refreshAngleScale())), s, c);
        const bool low = type == BiquadType::LowPass;
        BiquadCoefficients same;
        designPassPair(s, c, StereoPair::both(alphaScale), low, low, coefficients, same);
    }
    else
    {
        double s, c;
        FastMath::sinCos(biquadAngle(frequency, sampleRate), s, c);
        coefficients = designBiquadFromAngle(type, s, c, widthTerm, gainDb);
    }
    left.coefficients = coefficients;
    right.coefficients = coefficients;
    // Recorded even though hasDesign is cleared, so the next refreshWidth can keep the width term
    // while the next update() still designs afresh.
    designed = {type, frequency, q, gainDb, sampleRate};
    hasDesign = false;
}

// A run of length one that reads each frequency from the filter itself; the pointers refer to
// single values, so the count has to stay 1.
void StereoBiquad::updateSweptPair(StereoBiquad& first, StereoBiquad& second)
{
    BiquadCoefficients firstDesign, secondDesign;
    designSweptPairs(first, second, &first.frequency, &second.frequency, &firstDesign, &secondDesign, 1);
}

// Writes one design per period into each output array, which must hold n entries, and leaves both
// filters set to the last one. Type, q and sample rate are read once for the pass shapes, so they
// must stand still over the run.
VELMOR_HOT_PATH void StereoBiquad::designSweptPairs(StereoBiquad& first, StereoBiquad& second,
                                                    const double* firstFrequencies,
                                                    const double* secondFrequencies,
                                                    BiquadCoefficients* firstDesigns,
                                                    BiquadCoefficients* secondDesigns, int n)
{
    if (n <= 0)
        return;
    // One filter of another shape sends both through the period-by-period route.
    if (!isPassType(first.type) || !isPassType(second.type))
    {
        for (int i = 0; i < n; ++i)
        {
            first.frequency = firstFrequencies[i];
            second.frequency = secondFrequencies[i];
            first.updateSwept();
            second.updateSwept();
            // updateSwept gives both channels the same coefficients, so the left one's stand for
            // the filter.
            firstDesigns[i] = first.left.coefficients;
            secondDesigns[i] = second.left.coefficients;
        }
        return;
    }
    using P = StereoPair;
    first.refreshWidth();
    second.refreshWidth();
    const P angleScale = P::of(first.refreshAngleScale(), second.refreshAngleScale());
    const P alphaScale = P::of(first.alphaScale, second.alphaScale);
    const bool firstLow = first.type == BiquadType::LowPass;
    const bool secondLow = second.type == BiquadType::LowPass;
    // The angles' sines and cosines for every period first, then the rest of each design: the
    // periods of one step are independent, so they overlap instead of waiting on each other.
    constexpr int maxStretch = 64;
    // The local arrays hold 64 periods, so a run of 150 is taken as 64, 64 and 22.
    for (int start = 0; start < n; start += maxStretch)
    {
        const int count = std::min(maxStretch, n - start);
        double angles[2][maxStretch], sines[2][maxStretch], cosines[2][maxStretch];
        for (int j = 0; j < count; ++j)
        {
            angles[0][j] = limitedDesignAngle(firstFrequencies[start + j] * angleScale.left());
            angles[1][j] = limitedDesignAngle(secondFrequencies[start + j] * angleScale.right());
        }
        for (int k = 0; k < 2; ++k)
            FastMath::sinCosBlock(angles[k], sines[k], cosines[k], count);
        for (int j = 0; j < count; ++j)
            designPassPair(P::of(sines[0][j], sines[1][j]), P::of(cosines[0][j], cosines[1][j]), alphaScale,
                           firstLow, secondLow, firstDesigns[start + j], secondDesigns[start + j]);
    }
    // Brings each filter to the state updateSwept would leave after the last period, including the
    // cleared hasDesign.
    for (auto [filter, frequency, coefficients] :
         {std::tuple{&first, firstFrequencies[n - 1], &firstDesigns[n - 1]},
          std::tuple{&second, secondFrequencies[n - 1], &secondDesigns[n - 1]}})
    {
        filter->frequency = frequency;
        filter->left.coefficients = *coefficients;
        filter->right.coefficients = *coefficients;
        filter->designed = {filter->type, filter->frequency, filter->q, filter->gainDb, filter->sampleRate};
        filter->hasDesign = false;
    }
}

void StereoBiquad::setSampleRate(double fs)
{
    sampleRate = fs;
    left.clear();
    right.clear();
    // Forces a new design even at an unchanged rate. The width term may survive, since it is
    // computed from type and q alone.
    hasDesign = false;
    update();
}

} // namespace AudioDev::Filters
