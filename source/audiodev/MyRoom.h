#pragma once

#include "audiodev/AllPass2.h"
#include "audiodev/QuietState.h"
#include "audiodev/Room.h"

#include <array>

namespace AudioDev::ReverbAlgo
{

// Three series all-passes per channel, added to the dry input. Different base delays per channel
// decorrelate left and right when stereo is on.
class MyRoom : public Room
{
public:
    void setSampleRate(double fs) override;
    void setBufferSizing(BufferSizing sizing) override;
    void process(double& left, double& right) override;
    // Each channel's three all-passes run over the stretch one after the other.
    void processBlock(double* left, double* right, int n) override;
    bool snapIfQuiet(double floor) override
    {
        bool quiet = true;
        for (int i = 0; i < stages; ++i)
            quiet &= AudioDev::allQuiet(leftAllPasses[static_cast<size_t>(i)].snapIfQuiet(floor),
                                        rightAllPasses[static_cast<size_t>(i)].snapIfQuiet(floor));
        return quiet;
    }
    // Maps 0..100 % onto 10..100 % of the base delays, so the room never collapses to nothing.
    void setSize(double percent) override;
    void setDiffusion(double percent) override;
    void setStereo(int on) override;

    // Scales the base delays by percent / 100 as is, without the mapping of setSize.
    void setScale(double percent);
    void setAllPassGains(double g);

    static constexpr int stages = 3;
    const AllPass2<100>& leftStage(int i) const { return leftAllPasses[static_cast<size_t>(i)]; }
    const AllPass2<100>& rightStage(int i) const { return rightAllPasses[static_cast<size_t>(i)]; }
    double getSize() const { return size; }

private:
    // processBlock's work, apart from the virtual entry so it can be built per processor.
    void processStretches(double* left, double* right, int n);
    void updateDelays();

    double size = 0;
    int stereo = 0;
    std::array<AllPass2<100>, stages> leftAllPasses;
    std::array<AllPass2<100>, stages> rightAllPasses;
    // Base delays in ms; unrelated lengths keep the echoes of the three stages from lining up.
    static constexpr double leftBaseDelays[stages] = {21, 17, 9};
    static constexpr double rightBaseDelays[stages] = {23, 15, 11};
};

} // namespace AudioDev::ReverbAlgo
