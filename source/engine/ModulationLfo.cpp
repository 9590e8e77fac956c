/*
 * Computes blocks of the three-sine average by one of two routes that give the same values. A
 * block whose oscillators each stay in one stretch and one quarter turn is reduced to three linear
 * sweeps, evaluated without stored phases. Other blocks get their angles and sines oscillator by
 * oscillator. The oscillators are moved before any steady value is computed, so evaluation needs
 * only the sweeps.
 */
#include "engine/ModulationLfo.h"

#include "audiodev/FastMathBlock.h"
#include "audiodev/HotPath.h"

#include <algorithm>

namespace
{
using AudioDev::FastMath::steadySin;

// The averages of periods from .. to - 1 of a steady block, all three sines of a period in one
// loop: Odd0..Odd2 say which polynomial each oscillator's quarter takes.
template <bool Odd0, bool Odd1, bool Odd2>
VELMOR_INLINE_IN_HOT_PATH void combineSweeps(const ModulationLfo::Sweep* s, double* out, int from, int to)
{
    constexpr int most = ModulationLfo::maxSteadyBlock;
    double a0[most], a1[most], a2[most];
    const int n = to - from;
    for (int i = 0; i < n; ++i)
    {
        // Counted from the block's start, not from this call's, so a block evaluated in pieces
        // gives the same bits as in one go.
        const double period = double(from + i);
        a0[i] = (s[0].first + period * s[0].step) + s[0].offset;
        a1[i] = (s[1].first + period * s[1].step) + s[1].offset;
        a2[i] = (s[2].first + period * s[2].step) + s[2].offset;
    }
    for (int i = 0; i < n; ++i)
        out[from + i] = ModulationLfo::combine(steadySin<Odd0>(a0[i], s[0].quarter), steadySin<Odd1>(a1[i], s[1].quarter),
                                               steadySin<Odd2>(a2[i], s[2].quarter));
}
} // namespace

VELMOR_HOT_PATH void ModulationLfo::processBlock(double* out, int n)
{
    if (n <= 0)
        return;
    SteadyBlock steady;
    if (n <= maxSteadyBlock && beginSteady(n, steady))
    {
        steadyValues(steady, out, 0, n);
        return;
    }
    // Each piece tries the steady route again: 300 periods become four pieces of 64 and one of 44.
    // Pieces of at most 64 never get here, so the recursion is one level deep.
    if (n > maxBlock)
    {
        for (int start = 0; start < n; start += maxBlock)
            processBlock(out + start, std::min(maxBlock, n - start));
        return;
    }
    double angles[3][maxBlock], s[3][maxBlock];
    for (int k = 0; k < 3; ++k)
    {
        oscillators[k].nextAngles(angles[k], n);
        AudioDev::FastMath::sinBlock(angles[k], s[k], n);
    }
    for (int i = 0; i < n; ++i)
        out[i] = combine(s[0][i], s[1][i], s[2][i]);
}

bool ModulationLfo::beginSteady(int n, SteadyBlock& block)
{
    if (n < 1 || n > maxSteadyBlock)
        return false;
    // All three oscillators are checked before any moves; otherwise a refusal by the third would
    // leave the others ahead of it. On false, the block may be partly written.
    for (int k = 0; k < 3; ++k)
    {
        Sweep& s = block.sweeps[k];
        s.offset = oscillators[k].phaseOffset;
        if (!oscillators[k].peekStretch(n, s.first, s.step))
            return false;
        // The angles rise through a stretch, so the first and last sharing a quarter covers those
        // between.
        s.quarter = AudioDev::FastMath::steadyQuarterOf(s.first + s.offset, (s.first + double(n - 1) * s.step) + s.offset);
        if (!s.quarter.shared)
            return false;
    }
    for (auto& o : oscillators)
        o.skipStretch(n);
    block.length = n;
    return true;
}

int ModulationLfo::steadyLength(int most) const
{
    // Shrinks from one oscillator to the next, so later ones are searched only up to the earlier
    // limit.
    long long steady = std::min(most, maxSteadyBlock);
    for (const auto& o : oscillators)
    {
        double first, step;
        steady = std::min(steady, o.stretchAhead(first, step));
        if (steady < 1)
            return 0;
        // In a stretch the angles rise with the period, and so does their quarter turn's number:
        // the last period in the first one's quarter is found by halving.
        auto angle = [&](long long i) { return (first + double(i) * step) + o.phaseOffset; };
        auto sharesQuarter = [&](long long n)
        { return AudioDev::FastMath::steadyQuarterOf(angle(0), angle(n - 1)).shared; };
        if (!sharesQuarter(1))
            return 0;
        if (sharesQuarter(steady))
            continue;
        // With steady 8 and five periods in the quarter, the middles 4, 6 and 5 hold, fail and
        // hold, leaving 5.
        long long inside = 1, outside = steady; // sharesQuarter(inside) holds, (outside) does not
        while (outside - inside > 1)
        {
            const long long middle = inside + (outside - inside) / 2;
            (sharesQuarter(middle) ? inside : outside) = middle;
        }
        steady = inside;
    }
    return static_cast<int>(steady);
}

VELMOR_HOT_PATH void ModulationLfo::steadyValues(const SteadyBlock& block, double* out, int from, int to)
{
    const Sweep* s = block.sweeps;
    // Oscillator 0 is the high bit: odd, even, odd gives 5. Choosing here keeps the parity test
    // out of the loop.
    switch ((s[0].quarter.odd ? 4 : 0) + (s[1].quarter.odd ? 2 : 0) + (s[2].quarter.odd ? 1 : 0))
    {
    case 0: combineSweeps<false, false, false>(s, out, from, to); break;
    case 1: combineSweeps<false, false, true>(s, out, from, to); break;
    case 2: combineSweeps<false, true, false>(s, out, from, to); break;
    case 3: combineSweeps<false, true, true>(s, out, from, to); break;
    case 4: combineSweeps<true, false, false>(s, out, from, to); break;
    case 5: combineSweeps<true, false, true>(s, out, from, to); break;
    case 6: combineSweeps<true, true, false>(s, out, from, to); break;
    default: combineSweeps<true, true, true>(s, out, from, to); break;
    }
}
