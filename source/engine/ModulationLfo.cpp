#include "engine/ModulationLfo.h"

#include "audiodev/FastMathBlock.h"
#include "audiodev/FastMathSteady.h"
#include "audiodev/HotPath.h"

#include <algorithm>

namespace
{
using AudioDev::FastMath::SteadyQuarter;
using AudioDev::FastMath::steadySin;

// The longest block that goes through in one.
constexpr int steadyBlock = 256;

// One oscillator over a block that lies in one of PhaseStepping's stretches and in one quarter turn
// of its sine: period i reads the angle (first + i step) + offset.
struct Sweep
{
    double first = 0, step = 0, offset = 0;
    SteadyQuarter quarter;
};

// The averages of such a block, all three sines of a period in one loop: Odd0..Odd2 say which
// polynomial each oscillator's quarter takes.
template <bool Odd0, bool Odd1, bool Odd2>
VELMOR_INLINE_IN_HOT_PATH void combineSweeps(const Sweep* s, double* out, int n)
{
    double a0[steadyBlock], a1[steadyBlock], a2[steadyBlock];
    for (int i = 0; i < n; ++i)
    {
        a0[i] = (s[0].first + double(i) * s[0].step) + s[0].offset;
        a1[i] = (s[1].first + double(i) * s[1].step) + s[1].offset;
        a2[i] = (s[2].first + double(i) * s[2].step) + s[2].offset;
    }
    for (int i = 0; i < n; ++i)
        out[i] = ModulationLfo::combine(steadySin<Odd0>(a0[i], s[0].quarter), steadySin<Odd1>(a1[i], s[1].quarter),
                                        steadySin<Odd2>(a2[i], s[2].quarter));
}
} // namespace

VELMOR_HOT_PATH void ModulationLfo::processBlock(double* out, int n)
{
    if (n <= 0)
        return;
    if (n > maxBlock)
    {
        // A long block whose sweeps are steady goes through in one; otherwise in blocks of the
        // arrays' length.
        if (n <= steadyBlock && processSteady(out, n))
            return;
        for (int start = 0; start < n; start += maxBlock)
            processBlock(out + start, std::min(maxBlock, n - start));
        return;
    }
    if (processSteady(out, n))
        return;
    double angles[3][maxBlock], s[3][maxBlock];
    for (int k = 0; k < 3; ++k)
    {
        oscillators[k].nextAngles(angles[k], n);
        AudioDev::FastMath::sinBlock(angles[k], s[k], n);
    }
    for (int i = 0; i < n; ++i)
        out[i] = combine(s[0][i], s[1][i], s[2][i]);
}

// processBlock for n periods in which each sweep stays in one stretch and one quarter turn of its
// sine; false, with nothing changed, when one does not.
VELMOR_HOT_PATH bool ModulationLfo::processSteady(double* out, int n)
{
    // Each oscillator spends thousands of periods in one stretch and in one quarter turn of its
    // sine, so nearly every block is made of steady sweeps, which need one of FastMath's two
    // polynomials and no array of angles.
    Sweep sweeps[3];
    bool steady = true;
    for (int k = 0; k < 3 && steady; ++k)
    {
        Sweep& s = sweeps[k];
        s.offset = oscillators[k].phaseOffset;
        steady = oscillators[k].peekStretch(n, s.first, s.step);
        if (steady)
        {
            s.quarter = AudioDev::FastMath::steadyQuarterOf(s.first + s.offset,
                                                            (s.first + double(n - 1) * s.step) + s.offset);
            steady = s.quarter.shared;
        }
    }
    if (steady)
    {
        for (auto& o : oscillators)
            o.skipStretch(n);
        switch ((sweeps[0].quarter.odd ? 4 : 0) + (sweeps[1].quarter.odd ? 2 : 0) + (sweeps[2].quarter.odd ? 1 : 0))
        {
        case 0: combineSweeps<false, false, false>(sweeps, out, n); break;
        case 1: combineSweeps<false, false, true>(sweeps, out, n); break;
        case 2: combineSweeps<false, true, false>(sweeps, out, n); break;
        case 3: combineSweeps<false, true, true>(sweeps, out, n); break;
        case 4: combineSweeps<true, false, false>(sweeps, out, n); break;
        case 5: combineSweeps<true, false, true>(sweeps, out, n); break;
        case 6: combineSweeps<true, true, false>(sweeps, out, n); break;
        default: combineSweeps<true, true, true>(sweeps, out, n); break;
        }
    }
    return steady;
}
