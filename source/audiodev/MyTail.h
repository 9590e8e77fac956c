#pragma once

#include "audiodev/QuietState.h"
#include "audiodev/Tail.h"
#include "audiodev/TailStage.h"

#include <array>

namespace AudioDev::ReverbAlgo
{

// Four tail stages per channel, each fed by the previous one (the first by the last, one sample
// later) plus the input; the output sums all four.
class MyTail : public Tail
{
public:
    struct Channel
    {
        // Delays in ms (all-pass A, all-pass B, delay line): distinct per stage so that the echoes
        // of the four stages do not pile up on a common period.
        std::array<TailStage, 4> stages{TailStage{13, 23, 49}, TailStage{17, 31, 53}, TailStage{21, 33, 63},
                                        TailStage{27, 37, 71}};
        double feedback = 0;
        double feedbackGain = 0;
    };

    void setSampleRate(double fs) override;
    void setBufferSizing(BufferSizing sizing) override;
    // Per channel: s0 = stage0(feedback g + x), s1 = stage1(s0 g + x), s2 and s3 likewise, then
    // feedback = s3 and the output s1 + s0 + s2 + s3. Every setter changes both channels alike and
    // their stages are built alike, so the channels share every delay, gain, coefficient and
    // position and run as one pair.
    void process(double& left, double& right) override
    {
        using P = StereoPair;
        const P x = P::of(left, right);
        const P g = P::both(leftChannel.feedbackGain);
        auto& l = leftChannel.stages;
        auto& r = rightChannel.stages;
        const P s0 = TailStage::processPair(l[0], r[0], P::of(leftChannel.feedback, rightChannel.feedback) * g + x);
        const P s1 = TailStage::processPair(l[1], r[1], s0 * g + x);
        const P s2 = TailStage::processPair(l[2], r[2], s1 * g + x);
        const P s3 = TailStage::processPair(l[3], r[3], s2 * g + x);
        leftChannel.feedback = s3.left();
        rightChannel.feedback = s3.right();
        const P out = s1 + s0 + s2 + s3;
        left = out.left();
        right = out.right();
    }
    // process over n periods. Every stage's delay line is longer than a stretch, so what the four
    // stages put out over a stretch is already in their lines: those outputs are taken first
    // (both channels as pairs, the four stages' filters side by side), which then gives every
    // stage's input, and each all-pass and line runs over the whole stretch. Each period is
    // computed exactly as process computes it.
    void processBlock(double* left, double* right, int n) override;
    bool snapIfQuiet(double floor) override
    {
        bool quiet = true;
        for (Channel* channel : {&leftChannel, &rightChannel})
        {
            for (TailStage& stage : channel->stages)
                quiet &= stage.snapIfQuiet(floor);
            quiet &= AudioDev::snapIfQuiet({&channel->feedback}, floor);
        }
        return quiet;
    }
    // The curve (0.95 p^1.75)^2 spreads the useful decays over the whole range; 100 % stays stable.
    void setDecay(double percent) override;
    void setLowCut(double hz) override;
    void setHighCut(double hz) override;
    void setModulationRate(double) override {}
    void setModulationDepth(double) override {}

    const Channel& left() const { return leftChannel; }
    const Channel& right() const { return rightChannel; }

private:
    void processStretch(double* left, double* right, int n);
    void filterStageOutputs(double (&outputs)[2][4][FractionalDelayLine::maxBlock], int n);

    Channel leftChannel;
    Channel rightChannel;
};

} // namespace AudioDev::ReverbAlgo
