#pragma once

#include "audiodev/AttackReleaseEnvelope.h"
#include "audiodev/Delay.h"
#include "audiodev/DuckerStereo.h"
#include "audiodev/ReverbAdvancedStereo.h"
#include "audiodev/SmootherGeneric.h"
#include "audiodev/StereoBiquad.h"
#include "audiodev/White.h"
#include "engine/ChorusVoice.h"
#include "engine/DownSampler.h"
#include "engine/Effect.h"
#include "engine/LevelFollower.h"
#include "engine/MeterLevelSource.h"
#include "engine/ModulationAhead.h"
#include "engine/ModulationLfo.h"
#include "engine/Phaser.h"
#include "engine/TamrikDelay.h"
#include "engine/Tape.h"
#include "engine/TransientShaper.h"
#include "engine/WobbleChain.h"

#include <array>
#include <cstdint>
#include <limits>

// The whole audio path: dry input plus the coloured repeats of the main delay line. The processor
// owns one by value, calls every setter between blocks on the audio thread, and the editor's meters
// read it through MeterLevelSource from the message thread.
class AudioDevEffect : public Effect, public MeterLevelSource
{
public:
    enum Flavour
    {
        clean = 0,
        wide,
        longTail,
        psyDelay,
        dub,
        numFlavours
    };

    AudioDevEffect();

    void setSampleRate(double sampleRate) override;
    void processSample(double& left, double& right, int numChannels) override;
    void processSamples(double* left, double* right, int numSamples, int numChannels) override;

    void setTempo(double bpm);
    void notifyTransport(bool isPlaying);
    // numSamples periods of silent input whose output goes nowhere: time goes on for the tails and
    // the modulation while the host bypasses the plug-in, and the engine falls asleep as it would
    // over silence.
    void processSilence(int numSamples, int numChannels);
    // Silences the main delay line's loop: its pending repeats and its filters' ringing. A plug-in
    // switched back on after a bypass starts from it.
    void silenceLoop();
    void setSyncNote(int noteIndex);
    void setDelayFeel(int feelIndex);
    void setDelayTimeMs(double ms);
    void setFeedback(double percent);
    void setPingPong(bool on);
    void setFlavour(int flavourIndex);
    void setDucking(double percent);
    void setDryGain(double gain);
    void setWetGain(double gain);
    void setSaturation(double amount);

    float getMeterLevel(int meterIndex) const override;

    // An idle instance sleeps: once its input has been silent long enough and every signal state
    // has decayed under quietFloor, those states are set to zero and only what runs free (the
    // oscillators, smoothers, followers and meters) is stepped, at a small part of the cost. Any
    // non-zero input sample, setting, tempo or transport start wakes it. Tests turn sleep off to
    // compare against the full computation; off, the engine computes every period.
    void setSleepEnabled(bool enabled);
    bool isAsleep() const { return asleep; }

    // Whether, asleep, the next numSamples periods of silence take no arithmetic that could meet a
    // subnormal number, so that they come out the same whether the processor flushes them or not:
    // only the followers that decay towards zero could, and only in the last few decades before
    // they reach it; one of the engine's stretches (64 periods) at the most is vouched for. Then the
    // processor may hand a silent block over without its flush-to-zero scope, through the two calls
    // after: a block of the host's channels, taken only when every sample the engine reads is a
    // zero (false, with nothing changed, otherwise), and a stretch of silence whose output goes
    // nowhere (processSilence's while asleep).
    bool sleepsWithoutSubnormals(int numSamples) const;
    // The followers that release towards zero while the engine sleeps, as they stand: the loop's
    // limiters, the two shapers' followers, the ducker's (and the peak it holds) and the Psy
    // stage's. For the test above, and for tests that compare sleeps bit for bit.
    static constexpr int numReleasingFollowers = 10;
    std::array<double, numReleasingFollowers> getReleasingFollowers() const;
    bool sleepThroughSilentBlock(float* left, float* right, int numSamples, int numChannels)
    {
        return takeBlockAsIs(left, right, numSamples, numChannels);
    }
    void sleepThroughSilence(int numSamples);
    // Whether setTempo(bpm) would find the delay's target as it is.
    bool tempoIsApplied(double bpm) const;
    // -260 dBFS. Zeroing a state changes what follows it by at most the state's size times the
    // summed magnitude of the chain's response after it; the reverb's long tails make that sum run
    // to a few hundred. So the floor sits some 35 dB under the 1e-9 of full scale by which a
    // sleeping instance may differ from one that computes everything.
    static constexpr double quietFloor = 1e-13;
    // +60 dBFS. Input samples beyond it are held at it: no mix a host plays comes near it, and the
    // tails of everything under it stay as they are.
    static constexpr double loudestInput = 1000.0;

    // Runs a little of every flavour's processing through an engine of its own at a low rate, so
    // that the code a new instance's first block runs is in the caches (and mapped) by then, rather
    // than fetched all at once inside that block. For the host's preparation, not the audio
    // thread: it allocates. Changes nothing of any instance.
    static void warmUpCode();

    // Makes the noise reproducible, for tests and offline renders; by default it follows the clock.
    void seedNoise(std::uint32_t seed) { noise.seed(seed); }

    // Read-only views of the settings, for the processor's tests and diagnostics.
    double getSampleRate() const { return delayLine.left.getSampleRate(); }
    double getTempo() const { return delayLine.left.tempo; }
    int getSyncNote() const { return delayLine.left.syncNote; }
    int getDelayFeel() const { return delayLine.left.feel; }
    double getDelayTimeMs() const { return delayLine.left.freeTimeMs; }
    double getTargetTimeMs() const { return delayLine.left.getTargetTimeMs(); }
    double getFeedbackPercent() const { return feedbackPercent; }
    bool getPingPong() const { return delayLine.pingPong; }
    int getFlavour() const { return flavour; }
    double getDuckingPercent() const { return duckingPercent; }
    double getDryGain() const { return dryGain; }
    double getWetGain() const { return wetGain; }
    bool getWasPlaying() const { return wasPlaying; }
    double getMeterLevelDb(int meterIndex) const;

    // Bytes of audio history each group of delay lines holds at the current rate.
    struct BufferUse
    {
        const char* name;
        long long bytes;
    };
    static constexpr int numBufferGroups = 5;
    std::array<BufferUse, numBufferGroups> getBufferUse() const;

protected:
    bool takeBlockAsIs(float* left, float* right, int numSamples, int numChannels) override;

private:
    // Samples per stage run: short enough for the working arrays to sit on the stack and in the
    // first-level cache, long enough to spread each stage's set-up over many samples.
    static constexpr int chunkSize = 64;

    void processChunk(double* left, double* right, int n, int numChannels);
    void updatePanGains();

    // The sleep's parts: what wakes the engine, the test for falling asleep after a computed
    // chunk, and a sleeping stretch, which outputs silence and steps only what runs free.
    void wake()
    {
        catchUpModulation();
        asleep = false;
    }
    static int firstAudibleSample(const double* left, const double* right, int n, int numChannels);
    void followSilence(bool silentInput, int n);
    void fallAsleepIfQuiet(int n);
    bool settingsRest() const;
    bool snapSignalStatesIfQuiet();
    void sleepThrough(double* left, double* right, int n);
    void stepAsleep(int n);
    void catchUpModulation();
    long long windDownSamples() const;

    double dryGain = 1.0;
    double wetGain = 1.0;
    bool psyEnabled = false;
    double preDelayAmount = 0;
    bool wasPlaying = false;
    double chorusAmount = 0;
    bool modulationEnabled = false;
    double feedbackPercent = 0;
    double lowCutHz = 20;
    double highCutHz = 20000;
    double phaserFeedbackPercent = 0;
    double wetCompensation = 1.0;
    AudioDev::Smoothing::SmootherGeneric<double> wetCompensationSmoother;
    bool reverbEnabled = false;
    bool phaserEnabled = false;
    TamrikDelay<5000> delayLine;
    AudioDev::Delay::Delay<1000> preDelayLeft, preDelayRight;
    AudioDev::Smoothing::SmootherGeneric<double> preDelaySmoother;
    ChorusVoice chorusLeft, chorusRight;
    AudioDev::Smoothing::SmootherGeneric<double> chorusSmoother;
    AudioDev::Compression::DuckerStereo ducker;
    DownSampler downSampler;
    WobbleChain wobble;
    AudioDev::Filters::StereoBiquad psyShelf;
    AudioDev::Noise::White noise;
    double noiseLevel = 0.007498942093324558; // -42.5 dB
    Tape<40, -32, 5> tape;
    AudioDev::ReverbAlgo::ReverbAdvancedStereo reverb;
    TransientShaper transientShaper1, transientShaper2;
    Phaser phaser;
    AudioDev::Smoothing::SmootherGeneric<double> drySmoother, wetSmoother;
    AudioDev::Smoothing::AttackReleaseEnvelope psyEnvelopeLeft, psyEnvelopeRight;
    ModulationLfo modulationLfo;
    AudioDev::Filters::StereoBiquad eqLow, eqMid, eqHigh;
    double panAngle = 0.392699081695; // pi/8 until a flavour is applied
    double quarterPi = 0.78539816339;
    double panNorm = 0.70710678118;
    // cos panAngle -+ sin panAngle, taken whenever panAngle is set rather than every sample.
    double panLeftGain = 1, panRightGain = 1;
    double monoBlend = 0;
    AudioDev::Smoothing::SmootherGeneric<double> monoBlendSmoother;
    LevelFollower dryMeter, wetMeter;

    // The swept loop band's designs of the chunk being processed. Kept here rather than on the
    // stack, where every chunk would first zero them.
    AudioDev::Filters::BiquadCoefficients highPassDesign[chunkSize], lowPassDesign[chunkSize];

    // The tempo the delay's target was last derived from, and whether a time setting has changed
    // since.
    double appliedTempo = 0;
    bool timingChanged = true;

    // The modulation value the wet trim was last computed for; NaN forces the first computation.
    double trimInput = std::numeric_limits<double>::quiet_NaN();

    int flavour = -1;
    double duckingPercent = 0;

    bool sleepEnabled = true;
    bool asleep = false;
    // Periods of silent input in a row, and whether they have lasted long enough for the lines in
    // front of the loop to hold nothing but zeros, so that the loop itself winds down.
    long long silentInputRun = 0;
    bool windingDown = false;
    // Periods until the signal states are next scanned; the scan costs more than a chunk.
    long long samplesUntilQuietScan = 0;
    // The modulation while asleep, and what it drives.
    ModulationAhead modulationAhead;
    ModulationAhead::Followers modulationFollowers()
    {
        return {modulationLfo, chorusSmoother, wetCompensationSmoother, chorusAmount};
    }
    static constexpr long long quietScanInterval = 4096;
};
