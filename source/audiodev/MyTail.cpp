#include "audiodev/MyTail.h"
#include "audiodev/HotPath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace AudioDev::ReverbAlgo
{

void MyTail::setSampleRate(double fs)
{
    for (auto& stage : leftChannel.stages)
        stage.setSampleRate(fs);
    for (auto& stage : rightChannel.stages)
        stage.setSampleRate(fs);
}

void MyTail::setBufferSizing(BufferSizing sizing)
{
    for (auto& stage : leftChannel.stages)
        stage.setBufferSizing(sizing);
    for (auto& stage : rightChannel.stages)
        stage.setBufferSizing(sizing);
}

void MyTail::processBlock(double* left, double* right, int n)
{
    for (int start = 0; start < n; start += FractionalDelayLine::maxBlock)
        processStretch(left + start, right + start, std::min(FractionalDelayLine::maxBlock, n - start));
}

namespace
{
// Four doubles as one value: a channel's four stages side by side. GCC and Clang build each
// operation on it as one AVX instruction where the processor has AVX and as two SSE2 ones
// otherwise; every lane is the plain IEEE operation on its own double.
typedef double Lanes4 __attribute__((vector_size(4 * sizeof(double))));
typedef long long LaneMask4 __attribute__((vector_size(4 * sizeof(double))));
} // namespace

// The stages' lines' taps of the stretch through each stage's high-pass and then its low-pass,
// in place, for both channels. All stages share the cut-offs, so a channel's four filters run as
// one four-lane filter; each lane computes what its stage's own filters compute, flush included.
// The two channels go through the same loop, so their recursions overlap instead of queueing.
VELMOR_INLINE_IN_HOT_PATH void
MyTail::filterStageOutputs(double (&outputs)[2][4][FractionalDelayLine::maxBlock], int n)
{
    Channel* channels[2] = {&leftChannel, &rightChannel};
    const OnePoleHighPass& hp = leftChannel.stages[0].highPass;
    const OnePoleLowPass& lp = leftChannel.stages[0].lowPass;
    const Lanes4 hpB0 = {hp.b0, hp.b0, hp.b0, hp.b0}, hpB1 = {hp.b1, hp.b1, hp.b1, hp.b1},
                 hpA1 = {hp.a1, hp.a1, hp.a1, hp.a1};
    const Lanes4 lpB0 = {lp.b0, lp.b0, lp.b0, lp.b0}, lpB1 = {lp.b1, lp.b1, lp.b1, lp.b1},
                 lpA1 = {lp.a1, lp.a1, lp.a1, lp.a1};
    const double limit = Smoothing::subnormalLimit;
    const Lanes4 upper = {limit, limit, limit, limit}, lower = -upper;
    Lanes4 hpX1[2], hpY1[2], lpX1[2], lpY1[2];
    for (int c = 0; c < 2; ++c)
    {
        const auto& st = channels[c]->stages;
        hpX1[c] = Lanes4{st[0].highPass.x1, st[1].highPass.x1, st[2].highPass.x1, st[3].highPass.x1};
        hpY1[c] = Lanes4{st[0].highPass.y1, st[1].highPass.y1, st[2].highPass.y1, st[3].highPass.y1};
        lpX1[c] = Lanes4{st[0].lowPass.x1, st[1].lowPass.x1, st[2].lowPass.x1, st[3].lowPass.x1};
        lpY1[c] = Lanes4{st[0].lowPass.y1, st[1].lowPass.y1, st[2].lowPass.y1, st[3].lowPass.y1};
    }
    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            double(&o)[4][FractionalDelayLine::maxBlock] = outputs[c];
            const Lanes4 x = {o[0][i], o[1][i], o[2][i], o[3][i]};
            // Each filter's flush: values strictly between -limit and limit become +0.
            Lanes4 h = hpB1 * hpX1[c] + hpB0 * x - hpA1 * hpY1[c];
            h = (Lanes4)((LaneMask4)h & ~((h > lower) & (h < upper)));
            hpX1[c] = x;
            hpY1[c] = h;
            Lanes4 y = lpB0 * h + lpB1 * lpX1[c] - lpA1 * lpY1[c];
            y = (Lanes4)((LaneMask4)y & ~((y > lower) & (y < upper)));
            lpX1[c] = h;
            lpY1[c] = y;
            for (int k = 0; k < 4; ++k)
                o[k][i] = y[k];
        }
    }
    for (int c = 0; c < 2; ++c)
    {
        auto& st = channels[c]->stages;
        for (int k = 0; k < 4; ++k)
        {
            st[k].highPass.x1 = hpX1[c][k];
            st[k].highPass.y1 = hpY1[c][k];
            st[k].lowPass.x1 = lpX1[c][k];
            st[k].lowPass.y1 = lpY1[c][k];
        }
    }
}

VELMOR_HOT_PATH void MyTail::processStretch(double* left, double* right, int n)
{
    constexpr int numStages = 4;
    constexpr int maxBlock = FractionalDelayLine::maxBlock;
    for (int k = 0; k < numStages; ++k)
    {
        if (!leftChannel.stages[k].delay.canReadAhead(n))
        {
            for (int i = 0; i < n; ++i)
                process(left[i], right[i]);
            return;
        }
    }

    // The stages' outputs over the stretch: their lines' taps through the high-pass and the
    // low-pass.
    double stageOutput[2][numStages][maxBlock];
    for (int k = 0; k < numStages; ++k)
    {
        leftChannel.stages[k].delay.readAhead(stageOutput[0][k], n);
        rightChannel.stages[k].delay.readAhead(stageOutput[1][k], n);
    }
    filterStageOutputs(stageOutput, n);

    // Each stage is fed by the one before plus the input; the first by the last, one period later.
    int c = 0;
    for (auto [channel, x] : {std::pair{&leftChannel, left}, std::pair{&rightChannel, right}})
    {
        const double (&s)[numStages][maxBlock] = stageOutput[c++];
        const double g = channel->feedbackGain;
        for (int k = 0; k < numStages; ++k)
        {
            double u[maxBlock];
            if (k == 0)
            {
                u[0] = channel->feedback * g + x[0];
                for (int i = 1; i < n; ++i)
                    u[i] = s[numStages - 1][i - 1] * g + x[i];
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    u[i] = s[k - 1][i] * g + x[i];
            }
            TailStage& stage = channel->stages[k];
            stage.allPassA.processBlock(u, n);
            stage.allPassB.processBlock(u, n);
            stage.delay.writeAndAdvance(u, n);
        }
        channel->feedback = s[numStages - 1][n - 1];
        for (int i = 0; i < n; ++i)
            x[i] = s[1][i] + s[0][i] + s[2][i] + s[3][i];
    }
}

void MyTail::setDecay(double percent)
{
    const double g = 0.95 * std::pow(percent / 100, 1.75);
    leftChannel.feedbackGain = g * g;
    rightChannel.feedbackGain = g * g;
}

void MyTail::setLowCut(double hz)
{
    for (auto* channel : {&leftChannel, &rightChannel})
        for (auto& stage : channel->stages)
            stage.highPass.setCutoff(hz);
}

void MyTail::setHighCut(double hz)
{
    for (auto* channel : {&leftChannel, &rightChannel})
        for (auto& stage : channel->stages)
            stage.lowPass.setCutoff(hz);
}

} // namespace AudioDev::ReverbAlgo
