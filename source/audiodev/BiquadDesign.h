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

} // namespace AudioDev::Filters
