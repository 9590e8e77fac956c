#pragma once

#include "engine/Effect.h"
#include "engine/MeterLevelSource.h"

// The whole audio path: dry input plus the coloured repeats of the main delay line. The processor
// owns one by value, calls every setter between blocks on the audio thread, and the editor's meters
// read it through MeterLevelSource from the message thread.
class AudioDevEffect : public Effect, public MeterLevelSource
{
public:
    AudioDevEffect();

    void setSampleRate(double sampleRate) override;
    void processSample(double& left, double& right, int numChannels) override;

    void setTempo(double bpm);
    void notifyTransport(bool isPlaying);
    void setSyncNote(int noteIndex);
    void setDelayFeel(int feelIndex);
    void setDelayTimeMs(double ms);
    void setFeedback(double percent);
    void setPingPong(bool on);
    void setFlavour(int flavourIndex);
    void setDucking(double percent);
    void setDryGain(double gain);
    void setWetGain(double gain);

    float getMeterLevel(int meterIndex) const override;

    // Read-only views of the settings, for the processor's tests and diagnostics.
    double getSampleRate() const { return sampleRate; }
    double getTempo() const { return tempo; }
    int getSyncNote() const { return syncNote; }
    int getDelayFeel() const { return feel; }
    double getDelayTimeMs() const { return freeTimeMs; }
    double getFeedbackPercent() const { return feedbackPercent; }
    bool getPingPong() const { return pingPong; }
    int getFlavour() const { return flavour; }
    double getDuckingPercent() const { return duckingPercent; }
    double getDryGain() const { return dryGain; }
    double getWetGain() const { return wetGain; }
    bool getWasPlaying() const { return wasPlaying; }

private:
    double sampleRate = 44100;
    double tempo = 120;
    int syncNote = 4;
    int feel = 0;
    double freeTimeMs = 250;
    double feedbackPercent = 0;
    bool pingPong = false;
    int flavour = -1;
    double duckingPercent = 0;
    double dryGain = 1.0;
    double wetGain = 1.0;
    bool wasPlaying = false;
};
