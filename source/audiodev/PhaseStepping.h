#pragma once

#include "audiodev/FastMath.h"

#include <algorithm>
#include <cstdint>

// The oscillators of the modulation run their phases as a chain of additions, one a period:
// phase += increment, then one period subtracted once the phase reaches (or passes) it. An idle
// engine still has to move them on exactly, bit for bit, and a chain of additions cannot be
// shortened by arithmetic on the real numbers. It can on the floating-point grid itself: while the
// phase stays within one binade [2^e, 2^(e+1)) every value is a whole multiple of the binade's unit
// u, and adding an increment that is not a tie rounds to adding the same whole number of units
// each time. Over such a stretch the k-th phase is the first plus k grid steps, each of those sums
// exact; only the steps that leave the binade or wrap are taken one by one. The results are the
// chain's own bits, whatever the phase, increment or period: anything this does not cover (zero,
// subnormal or negative values, an increment as large as the phase, a tie) goes through the
// ordinary step.
namespace AudioDev::PhaseStepping
{

// Whether a phase wraps once it reaches the period, or only once it passes it.
enum class Wrap
{
    atOrAbove,
    above
};

// One period of the chain.
template <Wrap rule> inline double step(double phase, double increment, double period)
{
    phase += increment;
    if (rule == Wrap::atOrAbove ? phase >= period : phase > period)
        phase -= period;
    return phase;
}

// From the current phase, `length` steps whose phases are phase + k gridStep exactly (k = 1 ..
// length), none of them wrapping; length 0 where the next step has to be taken as it is.
struct Stretch
{
    double gridStep = 0;
    long long length = 0;
};


template <Wrap rule> inline Stretch exactStretch(double phase, double increment, double period)
{
    using FastMath::Detail::bitsOf;
    constexpr std::uint64_t fractionBits = (std::uint64_t(1) << 52) - 1;
    constexpr std::uint64_t implicitBit = std::uint64_t(1) << 52;
    constexpr std::uint64_t binadeEnd = std::uint64_t(1) << 53;
    const std::uint64_t p = bitsOf(phase), i = bitsOf(increment), w = bitsOf(period);
    // Exponent fields; the sign bit makes a negative value's field exceed 0x7fe. Phases so small
    // that their binade's unit would be subnormal are left to the plain step as well.
    const std::uint64_t ep = p >> 52, ei = i >> 52, ew = w >> 52;
    if (ep < 64 || ep > 0x7fe || ei == 0 || ei > 0x7fe || ew > 0x7fe || ei > ep || ew < ep)
        return {};
    // The phase and the increment in units of the phase's binade.
    const std::uint64_t units = (p & fractionBits) | implicitBit;
    const std::uint64_t incrementBits = (i & fractionBits) | implicitBit;
    const std::uint64_t shift = ep - ei;
    std::uint64_t gridUnits = 0;
    if (shift == 0)
        gridUnits = incrementBits;
    else if (shift <= 53)
    {
        gridUnits = incrementBits >> shift;
        const std::uint64_t remainder = incrementBits & ((std::uint64_t(1) << shift) - 1);
        const std::uint64_t half = std::uint64_t(1) << (shift - 1);
        if (remainder == half)
            return {}; // a tie rounds to even, which alternates: left to the plain step
        if (remainder > half)
            ++gridUnits;
    }
    // (Further down the increment is under half a unit, and adding it changes nothing.)

    // The largest phase, in units, that a step may land on: inside the binade and not wrapping.
    std::uint64_t highest = binadeEnd - 1;
    if (ew == ep)
    {
        const std::uint64_t periodUnits = (w & fractionBits) | implicitBit;
        const std::uint64_t unwrapped = rule == Wrap::atOrAbove ? periodUnits - 1 : periodUnits;
        highest = std::min(highest, unwrapped);
    }
    if (units > highest)
        return {};
    Stretch s;
    // The unit of the binade is 2^(ep - 1075); gridUnits < 2^54 scales to it exactly.
    s.gridStep = double(gridUnits) * FastMath::Detail::fromBits((ep - 52) << 52);
    s.length = gridUnits == 0 ? (std::uint64_t(1) << 62) : static_cast<long long>((highest - units) / gridUnits);
    return s;
}

// Where the last call left off in its stretch. Finding a stretch takes a division; a chain stepped
// block after block stays in one stretch for thousands of periods, so each owner keeps its cursor
// and the next call goes on from it. It applies only while the phase, increment and period are the
// ones it was left with, which it checks; anything else finds its stretch afresh.
struct Cursor
{
    double phase = 0, increment = 0, period = 0;
    Stretch stretch;
};

template <Wrap rule> inline Stretch stretchAt(double phase, double increment, double period, const Cursor& cursor)
{
    if (phase == cursor.phase && increment == cursor.increment && period == cursor.period)
        return cursor.stretch;
    return exactStretch<rule>(phase, increment, period);
}

// The k grid steps of s from phase, leaving the cursor where they end.
inline double moveAlong(double phase, double increment, double period, const Stretch& s, long long k, Cursor& cursor)
{
    phase += double(k) * s.gridStep;
    cursor = {phase, increment, period, {s.gridStep, s.length - k}};
    return phase;
}

// n periods of the chain at once: the bits n calls of step would leave.
template <Wrap rule>
inline double advance(double phase, double increment, double period, long long n, Cursor& cursor)
{
    while (n > 0)
    {
        const Stretch s = stretchAt<rule>(phase, increment, period, cursor);
        const long long k = std::min(n, s.length);
        if (k > 0)
        {
            phase = moveAlong(phase, increment, period, s, k, cursor);
            n -= k;
            continue;
        }
        phase = step<rule>(phase, increment, period);
        --n;
    }
    return phase;
}

// n periods of the chain, with the phase each period starts from written to before[0 .. n - 1];
// returns the phase after them. The stretches are filled in without a dependency between periods.
// wrapped tells whether a period wrapped, or anything else made a phase smaller than the one
// before it; without that, before[] rises from its first value to its last.
template <Wrap rule>
inline double run(double phase, double increment, double period, double* before, int n, Cursor& cursor,
                  bool& wrapped)
{
    wrapped = false;
    int done = 0;
    while (done < n)
    {
        const Stretch s = stretchAt<rule>(phase, increment, period, cursor);
        const int k = static_cast<int>(std::min<long long>(n - done, s.length));
        for (int j = 0; j < k; ++j)
            before[done + j] = phase + double(j) * s.gridStep;
        if (k > 0)
            phase = moveAlong(phase, increment, period, s, k, cursor);
        done += k;
        if (done < n)
        {
            before[done++] = phase;
            const double next = step<rule>(phase, increment, period);
            wrapped = wrapped || !(next >= phase);
            phase = next;
        }
    }
    return phase;
}

} // namespace AudioDev::PhaseStepping
