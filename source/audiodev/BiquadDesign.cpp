#include "BiquadDesign.h"
#include "DesignAngle.h"

#include <cmath>

namespace AudioDev::Filters
{

namespace
{

// ln 2 rounded to single precision and widened again: the bandwidth-to-Q mapping was tuned with
// this value, and renders only match bit for bit with it.
constexpr double ln2Single = static_cast<double>(static_cast<float>(0.6931471805599453));
static_assert(ln2Single == 0.6931471824645996);

// 2 pi as the filters were tuned with it (not to full precision).
constexpr double twoPi = 6.28318530718;

BiquadCoefficients normalise(double a0, double a1, double a2, double b0, double b1, double b2)
{
    return {a0, a1 / a0, a2 / a0, b0 / a0, b1 / a0, b2 / a0};
}

} // namespace

BiquadCoefficients designBiquad(BiquadType type, double frequencyHz, double q, double gainDb,
                                double sampleRate)
{
    return designBiquadWithWidth(type, frequencyHz, biquadWidthTerm(type, q), gainDb, sampleRate);
}

double biquadWidthTerm(BiquadType type, double q)
{
    switch (type)
    {
    case BiquadType::Peak:
    case BiquadType::LowPass:
    case BiquadType::HighPass:
        return std::sinh(ln2Single * 0.5 * (1.0 / q));
    case BiquadType::LowShelf:
    case BiquadType::HighShelf:
    {
        // Shelf widths arrive on the 0.2..12 scale of the other types and are mapped onto 0.3..1.5.
        const double qShelf = (q - 0.2) / 11.8 * 1.2 + 0.3;
        return std::sinh(ln2Single * 0.5 * (1.0 / qShelf));
    }
    default:
        return 0.0;
    }
}

double biquadAngle(double frequencyHz, double sampleRate)
{
    return limitedDesignAngle(frequencyHz * twoPi / sampleRate);
}

BiquadCoefficients designBiquadWithWidth(BiquadType type, double frequencyHz, double widthTerm, double gainDb,
                                         double sampleRate)
{
    const double omega = biquadAngle(frequencyHz, sampleRate);
    return designBiquadFromAngle(type, std::sin(omega), std::cos(omega), widthTerm, gainDb);
}

BiquadCoefficients designBiquadFromAngle(BiquadType type, double sinOmega, double c, double widthTerm,
                                         double gainDb)
{
    // The pass filters have no gain, and 10^(0/40) is exactly 1: the power is only taken where a
    // gain other than 0 dB shapes the response.
    const bool usesGain = type != BiquadType::LowPass && type != BiquadType::HighPass;
    const double A = usesGain && gainDb != 0.0 ? std::pow(10.0, gainDb / 40.0) : 1.0;
    const double s = widthTerm;

    switch (type)
    {
    case BiquadType::Peak:
    case BiquadType::LowPass:
    case BiquadType::HighPass:
    {
        const double Q = 1.0 / (2.0 * s);
        const double alpha = sinOmega / (Q + Q);
        if (type == BiquadType::Peak)
            return normalise(1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A, 1.0 + alpha * A, -2.0 * c,
                             1.0 - alpha * A);
        if (type == BiquadType::LowPass)
            return normalise(1.0 + alpha, -2.0 * c, 1.0 - alpha, (1.0 - c) * 0.5, 1.0 - c, (1.0 - c) * 0.5);
        return normalise(1.0 + alpha, -2.0 * c, 1.0 - alpha, (1.0 + c) * 0.5, -(1.0 + c), (1.0 + c) * 0.5);
    }
    case BiquadType::LowShelf:
    case BiquadType::HighShelf:
    {
        const double u = 1.0 / (1.0 / (2.0 * s));
        const double h = 1.0 / A + A;
        // The detour through the shelf slope returns |u| up to rounding; it is kept because that
        // rounding is part of the reference response.
        const double slope = 1.0 / (((u * u - 2.0) / h) + 1.0);
        const double r = std::sqrt((1.0 / slope - 1.0) * h + 2.0);
        const double beta = r * (sinOmega * 0.5) * (2.0 * std::sqrt(A));
        const double ap1 = A + 1.0;
        const double am1 = A - 1.0;
        if (type == BiquadType::LowShelf)
            return normalise(ap1 + am1 * c + beta, -2.0 * (am1 + ap1 * c), ap1 + am1 * c - beta,
                             A * (ap1 - am1 * c + beta), 2.0 * A * (am1 - ap1 * c),
                             A * (ap1 - am1 * c - beta));
        return normalise(ap1 - am1 * c + beta, 2.0 * (am1 - ap1 * c), ap1 - am1 * c - beta,
                         A * (ap1 + am1 * c + beta), -2.0 * A * (am1 + ap1 * c), A * (ap1 + am1 * c - beta));
    }
    default:
        return {};
    }
}

} // namespace AudioDev::Filters
