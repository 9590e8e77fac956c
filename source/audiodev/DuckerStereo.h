#pragma once

#include "PeakHoldEnvelope.h"
#include "SmootherGeneric.h"

#include <limits>

namespace AudioDev::Compression
{

// Feed-forward gain computer with a separate key: the key's level sets a gain change from a
// threshold, ratio and optional soft knee; the change is shaped by a peak-hold envelope and applied
// to a stereo pair, blended with the untouched pair by a mix amount.
class DuckerStereo
{
public:
    enum Mode
    {
        downward = 0, // cut only
        upward = 1    // boost only
    };

    DuckerStereo();
    virtual ~DuckerStereo() = default;

    // Hooks for variants with a look-ahead or a filtered key; this ducker needs none of them.
    virtual void reset() {}
    virtual void setLookaheadMs(double) {}
    virtual void setKeyHighPassHz(double) {}

    virtual void setSampleRate(double fs);

    void setRatio(double r) { ratio = r; }
    void setThreshold(double dB);
    // Knee width as a fraction of the threshold's magnitude; 0 is a hard knee.
    void setKnee(double fraction);
    void setMix(double m) { mix = m; }
    void setMode(int newMode) { mode = newMode; }

    void setAttack(double ms) { envelope.setAttack(ms); }
    void setRelease(double ms) { envelope.setRelease(ms); }
    void setHold(double ms) { envelope.setHold(ms); }
    // Set before the times: it decides whether a time means 99 % settling or one time constant.
    void setTimeConstantFactor(double k) { envelope.k = k; }

    const PeakHoldEnvelope& getEnvelope() const { return envelope; }

    // Whether a silent key would only let the follower release, every gain staying 1: the settings
    // rest, and a cut-only hard knee hears the silence under its threshold.
    bool restsForSilentKey() const;
    // n periods with a silent key, for an idle owner: the follower releases as processBlock would
    // release it, without the gains, which silence makes moot.
    void followSilentKey(int n);

    void process(double& left, double& right, double key);
    // process over n periods, keys[i] being period i's key.
    void processBlock(double* left, double* right, const double* keys, int n);

private:
    // process once the smoothers have given this period's threshold, slope (1 - 1 / ratio) and mix.
    void processWith(double& left, double& right, double key, double smoothedThreshold, double slope,
                     double m);
    // Whether every key of the block is surely under the resting threshold while the follower is
    // released and holds nothing, so that none of them moves it and every gain is 1.
    bool wholeBlockLeavesFollowerAtRest(const double* keys, int n, double slope);
    // Steps the follower on the key's level and returns the gain it calls for.
    double followGain(double level, bool belowThreshold, double smoothedThreshold, double slope);
    void updateKnee();
    // True only when the level in dB is surely under thresholdDb, found without a logarithm.
    bool certainlyBelow(double level, double thresholdDb);
    void refreshQuietBound(double thresholdDb);

    double ratio = 1;
    double threshold = 0;
    double kneeFraction = 0;
    double kneeWidth = 0;
    double kneeLow = 0;
    double kneeHigh = 0;
    double mix = 1;
    int mode = downward;
    double floorDb = -96;
    double floorLinear = 1.584893192461114e-05; // 10^(-96/20)
    // The amplitude under which a level is surely below quietBoundThreshold dB.
    double quietBoundThreshold = std::numeric_limits<double>::quiet_NaN();
    double quietBound = 0;
    PeakHoldEnvelope envelope;
    Smoothing::SmootherGeneric<double> ratioSmoother;
    Smoothing::SmootherGeneric<double> thresholdSmoother;
    Smoothing::SmootherGeneric<double> mixSmoother;
};

} // namespace AudioDev::Compression
