#pragma once

#include "audiodev/TailStage.h"
#include "audiodev/Tail.h"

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
        double process(double x)
        {
            const double s0 = stages[0].process(feedback * feedbackGain + x);
            const double s1 = stages[1].process(s0 * feedbackGain + x);
            const double s2 = stages[2].process(s1 * feedbackGain + x);
            const double s3 = stages[3].process(s2 * feedbackGain + x);
            feedback = s3;
            return s1 + s0 + s2 + s3;
        }

        // Delays in ms (all-pass A, all-pass B, delay line): distinct per stage so that the echoes
        // of the four stages do not pile up on a common period.
        std::array<TailStage, 4> stages{TailStage{13, 23, 49}, TailStage{17, 31, 53}, TailStage{21, 33, 63},
                                        TailStage{27, 37, 71}};
        double feedback = 0;
        double feedbackGain = 0;
    };

    void setSampleRate(double fs) override;
    void setBufferSizing(BufferSizing sizing) override;
    void process(double& left, double& right) override
    {
        left = leftChannel.process(left);
        right = rightChannel.process(right);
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
    Channel leftChannel;
    Channel rightChannel;
};

} // namespace AudioDev::ReverbAlgo
