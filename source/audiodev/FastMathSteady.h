#pragma once

#include "audiodev/FastMath.h"

#include <cstdint>

// FastMath's sine and power for inputs that move slowly, as a modulation's phases and the gains it
// drives do. FastMath's functions pick a branch or a table entry by where each input lies: the
// sine one of two polynomials by the quarter turn, the power one of 64 fractions by the 64th of an
// octave. When every input of a block lies in the same quarter turn or the same 64th, these pick
// once for the block, and each element goes only through the operations of what was picked. Either
// way every element is bit for bit what the scalar function returns.
namespace AudioDev::FastMath
{

// exp2Block, bit for bit. A block whose inputs run one way (rising or falling) and all take one
// table entry goes through that entry's operations alone; any other block is handed to exp2Block.
// Inputs and outputs must not overlap; n may be 0.
void exp2BlockSteady(const double* x, double* out, int n);

// The table entry an input of exp2 takes (the 64th of an octave it rounds to), for owners that take
// exp2 of several inputs per element in one loop of their own, and what exp2 then does to an input
// of that entry. entryBitsOf names the entry of an input (equal bits, equal entries); an input
// whose entry is e's and whose entry lies within exp2's clamp of +-1020 gets exp2's own bits
// from exp2InEntry.
struct Exp2Entry
{
    std::uint64_t bits = 0;
    double offset = 0, fraction = 0;
    std::uint64_t exponentBits = 0;
};

inline std::uint64_t entryBitsOf(double x)
{
    return Detail::bitsOf(x * 64.0 + Detail::roundingShifter);
}

inline Exp2Entry exp2EntryOf(double x)
{
    using namespace Detail;
    double rounded;
    const auto k = static_cast<std::uint64_t>(roundToInteger(x * 64.0, rounded));
    return {entryBitsOf(x), rounded * (1.0 / 64), Tables::exp2Fraction[k & 63], (k << 46) & 0xfff0000000000000ull};
}

inline double exp2InEntry(double x, const Exp2Entry& e)
{
    using namespace Detail;
    const double t = (x - e.offset) * ln2;
    const double p = exp2Series(t);
    return fromBits(bitsOf(e.fraction * p) + e.exponentBits);
}

// The quarter turn a block of angles shares, for owners that take several sines per element in one
// loop of their own: whether there is one, and what FastMath::sin then does to each angle.
struct SteadyQuarter
{
    bool shared = false;
    bool odd = false;          // the cosine polynomial rather than the sine one
    std::uint64_t sign = 0;    // the sign bit the second half turn flips
    double high = 0, low = 0;  // the quarter's multiples of the two parts of pi/2
};

// For angles that all lie between lowest and highest.
inline SteadyQuarter steadyQuarterOf(double lowest, double highest)
{
    using namespace Detail;
    SteadyQuarter q;
    // Within +-1e5, where FastMath::sin holds, a quarter's number and its multiple go together.
    if (!(lowest > -1e5 && highest < 1e5))
        return q;
    double r;
    const std::int64_t first = reduceQuarterTurns(lowest, r);
    if (reduceQuarterTurns(highest, r) != first)
        return q;
    // reduceQuarterTurns with the quarter known: its constants, and the same products taken once.
    constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
    constexpr double halfPiHigh = 0x1.921fb544p+0;
    constexpr double halfPiLow = 0x1.0b4611a626331p-34;
    double quarters;
    roundToInteger(lowest * twoOverPi, quarters);
    q.shared = true;
    q.odd = (first & 1) != 0;
    q.sign = static_cast<std::uint64_t>((first >> 1) & 1) << 63;
    q.high = quarters * halfPiHigh;
    q.low = quarters * halfPiLow;
    return q;
}

// FastMath::sin x for an x in the quarter q describes, with q.odd given as Odd.
template <bool Odd> inline double steadySin(double x, const SteadyQuarter& q)
{
    using namespace Detail;
    const double r = (x - q.high) - q.low;
    return fromBits(bitsOf(Odd ? cosPolynomial(r) : sinPolynomial(r)) ^ q.sign);
}

} // namespace AudioDev::FastMath
