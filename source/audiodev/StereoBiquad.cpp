#include "StereoBiquad.h"

#include "audiodev/FastMathPair.h"

#include <cstring>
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
} // namespace

// Takes the width's sinh again only when the shape or q changed since the last design; tells
// whether it was kept.
bool StereoBiquad::refreshWidth()
{
    const bool sameWidth = designed.type == type && sameBits(designed.q, q) && widthTerm == widthTerm;
    if (!sameWidth)
        widthTerm = biquadWidthTerm(type, q);
    return sameWidth;
}

void StereoBiquad::update()
{
    if (hasDesign && designed.type == type && sameBits(designed.q, q) &&
        sameBits(designed.frequency, frequency) && sameBits(designed.gainDb, gainDb) &&
        sameBits(designed.sampleRate, sampleRate))
        return;
    refreshWidth();
    const BiquadCoefficients coefficients =
        designBiquadWithWidth(type, frequency, widthTerm, gainDb, sampleRate);
    left.coefficients = coefficients;
    right.coefficients = coefficients;
    designed = {type, frequency, q, gainDb, sampleRate};
    hasDesign = true;
}

void StereoBiquad::updateSwept()
{
    refreshWidth();
    double s, c;
    FastMath::sinCos(biquadAngle(frequency, sampleRate), s, c);
    const BiquadCoefficients coefficients = designBiquadFromAngle(type, s, c, widthTerm, gainDb);
    left.coefficients = coefficients;
    right.coefficients = coefficients;
    designed = {type, frequency, q, gainDb, sampleRate};
    hasDesign = false;
}

namespace
{
bool isPassType(BiquadType type)
{
    return type == BiquadType::LowPass || type == BiquadType::HighPass;
}
} // namespace

void StereoBiquad::updateSweptPair(StereoBiquad& first, StereoBiquad& second)
{
    if (!isPassType(first.type) || !isPassType(second.type))
    {
        first.updateSwept();
        second.updateSwept();
        return;
    }
    using P = StereoPair;
    first.refreshWidth();
    second.refreshWidth();
    // biquadAngle and designBiquadFromAngle for the pass shapes, written once for both lanes.
    constexpr double twoPi = 6.28318530718;
    const P omega = P::of(first.frequency, second.frequency) * P::both(twoPi) /
                    P::of(first.sampleRate, second.sampleRate);
    P sinOmega, c;
    FastMath::sinCos(omega, sinOmega, c);
    const P width = P::of(first.widthTerm, second.widthTerm);
    const P Q = P::both(1.0) / (P::both(2.0) * width);
    const P alpha = sinOmega / (Q + Q);
    const P a0 = P::both(1.0) + alpha;
    const P a1 = P::both(-2.0) * c;
    const P a2 = P::both(1.0) - alpha;
    // Low-pass: b = ((1 - c) / 2, 1 - c, (1 - c) / 2); high-pass: ((1 + c) / 2, -(1 + c), (1 + c) / 2).
    // 1 - c is exactly 1 + (-c), so one sum serves both shapes.
    const bool firstLow = first.type == BiquadType::LowPass;
    const bool secondLow = second.type == BiquadType::LowPass;
    const P onePlusMinusC = P::both(1.0) + c.negatedWhere(firstLow, secondLow);
    const P b0 = onePlusMinusC * P::both(0.5);
    const P b1 = onePlusMinusC.negatedWhere(!firstLow, !secondLow);
    const P a1n = a1 / a0, a2n = a2 / a0, b0n = b0 / a0, b1n = b1 / a0;
    // b2 equals b0, so its quotient is b0's.
    const BiquadCoefficients firstCoefficients{a0.left(),  a1n.left(), a2n.left(),
                                               b0n.left(), b1n.left(), b0n.left()};
    const BiquadCoefficients secondCoefficients{a0.right(),  a1n.right(), a2n.right(),
                                                b0n.right(), b1n.right(), b0n.right()};
    for (auto [filter, coefficients] :
         {std::pair{&first, &firstCoefficients}, std::pair{&second, &secondCoefficients}})
    {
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
    hasDesign = false;
    update();
}

} // namespace AudioDev::Filters
