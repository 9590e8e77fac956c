#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

// A session's worth of work for the audio thread, as a deterministic script of blocks: block
// lengths from 1 to 4096 that change from block to block, automation of every parameter, flavour
// switches, tempo changes, transport starts and stops, blocks without a position, the user's bypass
// switched on and off, and a silence long enough for the engine to fall asleep, then a wake. The same
// script drives every format.
struct SessionBlock
{
    int numFrames = 0;
    bool silent = false;
    // Parameter changes the host sends with this block: (host index, plain value).
    int numChanges = 0;
    std::array<std::pair<int, float>, 4> changes{};
    // The host's transport, when it reports one in this block.
    bool hasPosition = false;
    double bpm = 120.0;
    bool playing = false;
    // The host's bypass switch, flipped at the start of this block: on (bypassed) or off.
    std::optional<bool> bypass;
};

class SessionScript
{
public:
    static constexpr int numParameters = 10;

    // With a fixed block length, every block has it (but the last, which ends the session).
    SessionScript(double seconds, double sampleRate, int fixedBlockLength = 0)
        : totalFrames(std::int64_t(seconds * sampleRate)), rate(sampleRate), fixedLength(fixedBlockLength)
    {
    }

    // The next block, or false when the session is over.
    bool next(SessionBlock& block)
    {
        if (position >= totalFrames)
            return false;
        block = SessionBlock{};
        const double phase = double(position) / double(totalFrames);
        block.numFrames = int(std::min<std::int64_t>(nextLength(), totalFrames - position));

        // The middle of the session is silence with the loop shut, so the engine falls asleep; the
        // first block after it wakes it with sound and a change.
        const bool quiet = phase >= 0.4 && phase < 0.7;
        block.silent = quiet;
        // Short stretches bypassed while the music plays, each faded in and out; the silence starts
        // switched on, so that it is the engine that falls asleep there and wakes after it.
        if (bypassed && (quiet || position - lastBypassSwitch > std::int64_t(0.2 * rate)))
            switchBypass(block, false);
        else if (!bypassed && !quiet && position - lastBypassSwitch > std::int64_t(1.3 * rate))
            switchBypass(block, true);
        if (quiet && !wasQuiet)
        {
            add(block, flavour, 0.0f);
            add(block, feedback, 0.0f);
        }
        else if (!quiet)
        {
            const int count = 1 + int(random() % 3);
            for (int i = 0; i < count; ++i)
            {
                const int index = int(random() % numParameters);
                add(block, index, valueFor(index));
            }
            if (position - lastFlavourChange > std::int64_t(0.3 * rate))
            {
                lastFlavourChange = position;
                add(block, flavour, float(random() % 5));
            }
        }
        wasQuiet = quiet;

        if (position - lastTempoChange > std::int64_t(0.5 * rate))
        {
            lastTempoChange = position;
            bpm = 60.0 + double(random() % 120);
            playing = (random() % 3) != 0;
        }
        block.hasPosition = (random() % 5) != 0;
        block.bpm = bpm;
        block.playing = playing;
        position += block.numFrames;
        return true;
    }

    std::int64_t framesDone() const { return position; }

    // A plain value as the 0..1 value of the formats that send parameters normalised: linear over
    // each range, but for the time in milliseconds, whose range is skewed by 0.25.
    static float normalised(int index, float plain)
    {
        const float proportion = plain / maxima[std::size_t(index)];
        return index == delayTimeMs ? std::pow(proportion, 0.25f) : proportion;
    }
    static float plain(int index, float normalised)
    {
        const float proportion = index == delayTimeMs ? std::pow(normalised, 4.0f) : normalised;
        return proportion * maxima[std::size_t(index)];
    }

private:
    static constexpr int delayTimeMs = 1, feedback = 3, flavour = 5;
    static constexpr std::array<float, numParameters> maxima{6, 2500, 3, 100, 1, 4, 100, 200, 200, 1};

    std::uint32_t random()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    int nextLength()
    {
        if (fixedLength > 0)
            return fixedLength;
        // Mostly the sizes hosts use, now and then any size at all.
        static constexpr int usual[] = {32, 64, 128, 256, 512, 1024, 2048, 4096};
        if (random() % 4 == 0)
            return 1 + int(random() % 4096);
        return usual[random() % 8];
    }

    float valueFor(int index)
    {
        const float fraction = float(random() % 1001) / 1000.0f;
        // Wet and dry stay near unity, so the output stays within what a mix would hold.
        if (index == 7 || index == 8)
            return 50.0f + 100.0f * fraction;
        return std::round(fraction * maxima[std::size_t(index)] * 100.0f) / 100.0f;
    }

    void switchBypass(SessionBlock& block, bool on)
    {
        block.bypass = on;
        bypassed = on;
        lastBypassSwitch = position;
    }

    static void add(SessionBlock& block, int index, float value)
    {
        if (block.numChanges < int(block.changes.size()))
            block.changes[std::size_t(block.numChanges++)] = {index, value};
    }

    std::int64_t totalFrames;
    double rate;
    int fixedLength;
    std::int64_t position = 0, lastFlavourChange = 0, lastTempoChange = 0, lastBypassSwitch = 0;
    std::uint32_t state = 0x9e3779b9u;
    double bpm = 120.0;
    bool playing = true, wasQuiet = false, bypassed = false;
};
