#pragma once

#include "tools/render/SignalOverview.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Everything one render needs, as plain values; main.cpp fills it from the command line and a test
// or a batch tool can fill it directly.
struct RenderOptions
{
    juce::File input;
    juce::File output;
    // (identifier, value as typed); applied in order after any loaded state.
    std::vector<std::pair<juce::String, juce::String>> parameterSettings;
    // Parameter moves during the render, as a host's automation makes them.
    struct Change
    {
        juce::String id;
        juce::String value;
        double seconds = 0.0;
    };
    std::vector<Change> changes;
    std::optional<double> bpm;
    int blockSize = 512;
    // Seeds the noise of the Psy delay flavour, for renders that repeat; unset, it follows the clock.
    std::optional<std::uint32_t> noiseSeed;
    // Seconds of silence rendered after the input; unset means "until the output has died away".
    std::optional<double> tailSeconds;
    // 16, 24 or 32 (float); 0 keeps the input's format.
    int bits = 0;
    juce::File stateIn;
    juce::File stateOut;
    // A PNG of the input and output waveforms and the output level; empty for none.
    juce::File plot;
    // Called with the fraction done, at most once per block.
    std::function<void(double)> progress;
};

struct RenderResult
{
    // Process exit codes: bad options and values are the user's to fix, files are the system's.
    enum Code
    {
        ok = 0,
        ioError = 1,
        usageError = 2
    };

    Code code = ok;
    juce::String message;
    juce::int64 framesWritten = 0;
    double sampleRate = 0.0;
    int numChannels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    // Something the user should know about a render that still succeeded (a truncated input).
    juce::String warning;
    // Coarse pictures of what went in (silence during the tail) and what came out.
    SignalOverview inputOverview;
    SignalOverview outputOverview;

    static RenderResult failure(Code c, juce::String text)
    {
        RenderResult r;
        r.code = c;
        r.message = std::move(text);
        return r;
    }
};

// Drives the plug-in's processor over an audio file the way a host would: state, parameter
// gestures, prepareToPlay, blocks, and a play head when a tempo is given. Needs a message manager
// on the calling thread (juce::ScopedJuceInitialiser_GUI).
class Renderer
{
public:
    Renderer();

    RenderResult render(const RenderOptions& options);

    // The ten parameters as an aligned text table: identifier, name, range, default, texts.
    static juce::String parameterTable();

    // --set's argument, ID=VALUE, as the bytes the shell passed: nothing, with the reason in error,
    // when it has no identifier or is not UTF-8 (the framework's strings need valid UTF-8, and
    // would read past the end of anything else).
    static std::optional<std::pair<juce::String, juce::String>> parseSetting(const std::string& argument,
                                                                           juce::String& error);

    // --change's argument, ID=VALUE@SECONDS: nothing, with the reason in error, when the time is
    // missing, not a number or negative, or the rest is not a setting parseSetting takes.
    static std::optional<RenderOptions::Change> parseChange(const std::string& argument, juce::String& error);

    // What --set sends for a value as typed: one of the parameter's own texts, or a number in its
    // range, as a normalised value; nothing, with the reason in error, for anything else.
    static std::optional<float> normalisedValueFor(const juce::RangedAudioParameter& param,
                                                   const juce::String& value, juce::String& error);

    // Silence threshold and hold used when no tail length is given.
    static constexpr double silenceDb = -90.0;
    static constexpr double silenceHoldSeconds = 1.0;
    static constexpr double maximumTailSeconds = 30.0;

private:
    juce::AudioFormatManager formats;
};
