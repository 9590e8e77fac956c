#pragma once

#include "audiodev/AttackReleaseEnvelope.h"

// Gain from the level difference of two followers with different times. Where the fast follower
// runs ahead of the slow one (onsets, or tails when the release times differ) the difference is
// turned into a dip (negative amount) or a boost (positive amount).
struct TransientShaper
{
    double amount = 1.0;
    AudioDev::Smoothing::AttackReleaseEnvelope envelopeA;
    AudioDev::Smoothing::AttackReleaseEnvelope envelopeB;
    double floorDb = -96;
    double threshold = 1.584893192461114e-05; // 10^(-96/20)

    TransientShaper();

    void process(double& left, double& right);
    // n periods in place; the same as process on each in turn.
    void processBlock(double* left, double* right, int n);
    // first.processBlock, then second.processBlock, on the same periods.
    static void processBlockPair(TransientShaper& first, TransientShaper& second, double* left, double* right,
                                 int n);
    // n periods of silence: the followers release, and silence comes out whatever the gain.
    void followSilence(int n)
    {
        envelopeA.stepConstant(0.0, n);
        envelopeB.stepConstant(0.0, n);
    }

private:
    // Periods handled at a time, the followers' levels of each held on the stack.
    static constexpr int stretch = 64;

    // The gains the followers' levels of count periods call for, applied to them in place.
    void applyGains(const double* levelA, const double* levelB, double* left, double* right, int count);
    // The follower's level as log2 of its amplitude, floorDb below the threshold.
    double levelLog2(double envelope) const;
};
