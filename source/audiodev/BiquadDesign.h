#pragma once

namespace AudioDev::Filters
{

// Filter shapes understood by designBiquad. The values are stored in presets and engine tables,
// so they must not be renumbered.
enum class BiquadType : int
{
    Peak = 0,
    LowShelf = 1,
    HighShelf = 2,
    LowPass = 3,
    HighPass = 4
};

// The six numbers of one second-order design, in the order other code copies them. Everything but
// a0 is already divided by a0; a0 is kept raw because processing never needs it.
struct BiquadCoefficients
{
    double a0 = 0;
    double a1 = 0;
    double a2 = 0;
    double b0 = 0;
    double b1 = 0;
    double b2 = 0;
};

// RBJ cookbook shapes with this product's own width mapping: for Peak, LowPass and HighPass `q` is
// the reciprocal of the bandwidth in octaves; for the shelves the range 0.2..12 is squeezed into a
// bandwidth of 1/0.3..1/1.5 octaves first. Frequencies at or above Nyquist are not clamped.
BiquadCoefficients designBiquad(BiquadType type, double frequencyHz, double q, double gainDb,
                                double sampleRate);

// The two halves of designBiquad, for owners that redesign often but rarely change the width: the
// hyperbolic sine that depends on the shape and q alone, and the rest of the design given it.
// designBiquad(t, f, q, g, fs) == designBiquadWithWidth(t, f, biquadWidthTerm(t, q), g, fs), bit
// for bit.
double biquadWidthTerm(BiquadType type, double q);
BiquadCoefficients designBiquadWithWidth(BiquadType type, double frequencyHz, double widthTerm, double gainDb,
                                         double sampleRate);

// The same design split once more, for owners that take the sine and cosine of the angle
// themselves: designBiquadWithWidth(t, f, w, g, fs) is designBiquadFromAngle(t, sin a, cos a, w, g)
// with a = biquadAngle(f, fs).
double biquadAngle(double frequencyHz, double sampleRate);

BiquadCoefficients designBiquadFromAngle(BiquadType type, double sinOmega, double cosOmega, double widthTerm,
                                         double gainDb);

} // namespace AudioDev::Filters
