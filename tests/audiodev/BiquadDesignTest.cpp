#include "audiodev/BiquadDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using AudioDev::Filters::BiquadCoefficients;
using AudioDev::Filters::BiquadType;
using AudioDev::Filters::designBiquad;

namespace
{

// Magnitude of the normalised transfer function at a normalised angular frequency.
double magnitudeAt(const BiquadCoefficients& c, double omega)
{
    const std::complex<double> z1 = std::polar(1.0, -omega);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

double dbToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

constexpr double pi = 3.141592653589793;

} // namespace

TEST(BiquadDesign, LowPassRecordMatchesReferenceToTwelveDigits)
{
    const BiquadCoefficients c = designBiquad(BiquadType::LowPass, 1000, 0.5, 0, 44100);
    const double expected[] = {1.10649573881,    -1.78919346558,   0.807508090503,
                               0.00457865623188, 0.00915731246375, 0.00457865623188};
    const double actual[] = {c.a0, c.a1, c.a2, c.b0, c.b1, c.b2};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(actual[i], expected[i], std::abs(expected[i]) * 1e-11) << "slot " << i;
    EXPECT_NEAR(magnitudeAt(c, 0), 1.0, 1e-12);
}

struct EdgeGainCase
{
    BiquadType type;
    double frequency;
    double q;
    double gainDb;
    double gainAtZero;
    double gainAtNyquist;
};

class BiquadEdgeGains : public ::testing::TestWithParam<EdgeGainCase>
{
};

TEST_P(BiquadEdgeGains, MatchTheShapeAtZeroAndNyquist)
{
    const EdgeGainCase& p = GetParam();
    const BiquadCoefficients c = designBiquad(p.type, p.frequency, p.q, p.gainDb, 44100);
    EXPECT_NEAR(magnitudeAt(c, 0), p.gainAtZero, 1e-9);
    EXPECT_NEAR(magnitudeAt(c, pi), p.gainAtNyquist, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BiquadEdgeGains,
    ::testing::Values(EdgeGainCase{BiquadType::HighShelf, 7500, 1.0, -5, 1.0, dbToGain(-5)},
                      EdgeGainCase{BiquadType::LowShelf, 250, 1.0, -6, dbToGain(-6), 1.0},
                      EdgeGainCase{BiquadType::LowShelf, 250, 12.0, 9, dbToGain(9), 1.0},
                      EdgeGainCase{BiquadType::HighShelf, 3000, 0.2, 4, 1.0, dbToGain(4)},
                      EdgeGainCase{BiquadType::LowPass, 5000, 0.71, 0, 1.0, 0.0},
                      EdgeGainCase{BiquadType::HighPass, 20, 0.75, 0, 0.0, 1.0},
                      EdgeGainCase{BiquadType::Peak, 3000, 1.0, 6, 1.0, 1.0}));

TEST(BiquadDesign, PeakGainAtCentreFrequency)
{
    const BiquadCoefficients c = designBiquad(BiquadType::Peak, 3000, 1.0, 2, 44100);
    EXPECT_NEAR(magnitudeAt(c, 3000 * 6.28318530718 / 44100), dbToGain(2), 1e-9);
}

TEST(BiquadDesign, PeakWithZeroGainIsTheIdentity)
{
    const BiquadCoefficients c = designBiquad(BiquadType::Peak, 200, 1.0, 0, 44100);
    EXPECT_EQ(c.b0, 1.0);
    EXPECT_EQ(c.b1, c.a1);
    EXPECT_EQ(c.b2, c.a2);
}

// The shelves squeeze the width range 0.2..12 into 0.3..1.5 before the cookbook's bandwidth-to-Q
// conversion. The reference below is the textbook shelf with Q taken straight from that mapped
// width, so a wrong mapping or a wrong shelf term shows up as a mismatch.
struct ShelfWidthCase
{
    double q;
    double mappedQ;
};

class BiquadShelfWidth : public ::testing::TestWithParam<ShelfWidthCase>
{
};

TEST_P(BiquadShelfWidth, UsesTheMappedWidth)
{
    const double fs = 48000;
    const double f = 1200;
    const double gainDb = -7.5;
    const double A = std::pow(10.0, gainDb / 40);
    const double w = 2 * pi * f / fs;
    const double bandwidthOctaves = 1.0 / GetParam().mappedQ;
    const double Q = 1.0 / (2 * std::sinh(std::log(2.0) / 2 * bandwidthOctaves));
    const double beta = 2 * std::sqrt(A) * std::sin(w) / (2 * Q);
    const double c = std::cos(w);

    {
        const double a0 = (A + 1) + (A - 1) * c + beta;
        const BiquadCoefficients d = designBiquad(BiquadType::LowShelf, f, GetParam().q, gainDb, fs);
        EXPECT_NEAR(d.a0, a0, 1e-6);
        EXPECT_NEAR(d.a1, -2 * ((A - 1) + (A + 1) * c) / a0, 1e-6);
        EXPECT_NEAR(d.a2, ((A + 1) + (A - 1) * c - beta) / a0, 1e-6);
        EXPECT_NEAR(d.b0, A * ((A + 1) - (A - 1) * c + beta) / a0, 1e-6);
        EXPECT_NEAR(d.b1, 2 * A * ((A - 1) - (A + 1) * c) / a0, 1e-6);
        EXPECT_NEAR(d.b2, A * ((A + 1) - (A - 1) * c - beta) / a0, 1e-6);
    }
    {
        const double a0 = (A + 1) - (A - 1) * c + beta;
        const BiquadCoefficients d = designBiquad(BiquadType::HighShelf, f, GetParam().q, gainDb, fs);
        EXPECT_NEAR(d.a0, a0, 1e-6);
        EXPECT_NEAR(d.a1, 2 * ((A - 1) - (A + 1) * c) / a0, 1e-6);
        EXPECT_NEAR(d.a2, ((A + 1) - (A - 1) * c - beta) / a0, 1e-6);
        EXPECT_NEAR(d.b0, A * ((A + 1) + (A - 1) * c + beta) / a0, 1e-6);
        EXPECT_NEAR(d.b1, -2 * A * ((A - 1) + (A + 1) * c) / a0, 1e-6);
        EXPECT_NEAR(d.b2, A * ((A + 1) + (A - 1) * c - beta) / a0, 1e-6);
    }
}

// The tolerance above is loose because the design takes ln 2 in single precision (about 1e-9
// relative); the widths themselves differ by far more between neighbouring cases.
INSTANTIATE_TEST_SUITE_P(Widths, BiquadShelfWidth,
                         ::testing::Values(ShelfWidthCase{0.2, 0.3}, ShelfWidthCase{12.0, 1.5},
                                           ShelfWidthCase{1.0, 0.3 + 0.8 / 11.8 * 1.2}));

// Q for the other shapes comes from the width in octaves without remapping.
TEST(BiquadDesign, WidthToQForBellAndPassShapes)
{
    const struct
    {
        double q;
        double expectedQ;
    } cases[] = {{0.5, 0.6667}, {1.0, 1.4142}, {0.71, 0.9847}};
    const double fs = 44100;
    const double f = 2000;
    const double w = f * 6.28318530718 / fs;
    for (const auto& k : cases)
    {
        // For a low-pass a0 = 1 + alpha and alpha = sin(w) / (2 Q).
        const BiquadCoefficients d = designBiquad(BiquadType::LowPass, f, k.q, 0, fs);
        const double q = std::sin(w) / (2 * (d.a0 - 1));
        EXPECT_NEAR(q, k.expectedQ, 5e-5) << "q " << k.q;
    }
}

// A frequency at or beyond half the sample rate (a band edge chosen for 44.1 kHz, played at
// 22.05 kHz) is designed at 0.45 of the rate: the poles stay inside the unit circle, and the
// design is the one made at that limit. Below the limit nothing changes.
TEST(BiquadDesign, FrequenciesBeyondTheLimitAreDesignedAtItAndStayStable)
{
    const double fs = 22050;
    for (const auto type : {BiquadType::LowPass, BiquadType::HighPass, BiquadType::Peak, BiquadType::LowShelf,
                            BiquadType::HighShelf})
        for (const double ratio : {0.45, 0.5, 0.67, 0.9, 1.3})
        {
            SCOPED_TRACE(::testing::Message() << "type " << int(type) << ", frequency " << ratio << " fs");
            const BiquadCoefficients c = designBiquad(type, ratio * fs, 0.71, 3, fs);
            // Both poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
            EXPECT_LT(std::abs(c.a2), 1.0);
            EXPECT_LT(std::abs(c.a1), 1.0 + c.a2);
            const BiquadCoefficients atLimit = designBiquad(type, 0.45 * fs, 0.71, 3, fs);
            EXPECT_NEAR(c.a1, atLimit.a1, 1e-12);
            EXPECT_NEAR(c.b0, atLimit.b0, 1e-12);
        }
    const BiquadCoefficients below = designBiquad(BiquadType::LowPass, 19698, 0.71, 0, 44100);
    const double omega = 19698 * 6.28318530718 / 44100;
    EXPECT_EQ(below.a1, -2 * std::cos(omega) / below.a0);
}
