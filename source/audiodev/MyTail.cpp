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
    using HighPassState = OnePoleHighPass::PairState;
    using LowPassState = OnePoleLowPass::PairState;
    HighPassState highPass[numStages];
    LowPassState lowPass[numStages];
    for (int k = 0; k < numStages; ++k)
    {
        highPass[k] = HighPassState::load(leftChannel.stages[k].highPass, rightChannel.stages[k].highPass);
        lowPass[k] = LowPassState::load(leftChannel.stages[k].lowPass, rightChannel.stages[k].lowPass);
    }
    for (int i = 0; i < n; ++i)
    {
        for (int k = 0; k < numStages; ++k)
        {
            const StereoPair y =
                lowPass[k].step(highPass[k].step(StereoPair::of(stageOutput[0][k][i], stageOutput[1][k][i])));
            stageOutput[0][k][i] = y.left();
            stageOutput[1][k][i] = y.right();
        }
    }
    for (int k = 0; k < numStages; ++k)
    {
        highPass[k].store(leftChannel.stages[k].highPass, rightChannel.stages[k].highPass);
        lowPass[k].store(leftChannel.stages[k].lowPass, rightChannel.stages[k].lowPass);
    }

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
