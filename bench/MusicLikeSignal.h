#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

// A few seconds of stereo input that keeps every stage of the engine busy the way a real mix does:
// plucked notes whose partials decay at different speeds, short noise hits between them, and a
// slight pan per note so the two channels differ. Silence would let the level-dependent stages
// (tape, ducker, limiter) take their cheap paths and flatter the figures.
struct MusicLikeSignal
{
    std::vector<double> left;
    std::vector<double> right;

    std::size_t size() const { return left.size(); }

    // The next n frames of the signal, played as a loop from `position`, which moves on.
    void copyLooped(std::size_t& position, double* toLeft, double* toRight, int n) const
    {
        for (int i = 0; i < n; ++i)
        {
            toLeft[i] = left[position];
            toRight[i] = right[position];
            if (++position == size())
                position = 0;
        }
    }

    // Generated once per rate and shared by every benchmark at that rate. The content is defined in
    // seconds, so 48 kHz and 192 kHz carry the same music and only the rate differs.
    static const MusicLikeSignal& at(double sampleRate)
    {
        static std::map<double, MusicLikeSignal> cache;
        auto found = cache.find(sampleRate);
        if (found == cache.end())
            found = cache.emplace(sampleRate, generate(sampleRate, 4.0)).first;
        return found->second;
    }

    static MusicLikeSignal generate(double sampleRate, double seconds)
    {
        const auto frames = static_cast<std::size_t>(seconds * sampleRate);
        MusicLikeSignal s;
        s.left.assign(frames, 0.0);
        s.right.assign(frames, 0.0);

        std::uint32_t state = 0x2545f491u;
        auto nextUniform = [&state]() // -1..1, a fixed sequence on every platform
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state / 2147483648.0 - 1.0;
        };

        // A minor pentatonic around A3, so partials beat against each other a little.
        const double pitches[] = {220.0, 261.63, 293.66, 329.63, 392.0, 440.0, 523.25};
        const double twoPi = 6.283185307179586;
        const double noteSpacing = 0.25;
        for (double onset = 0; onset < seconds; onset += noteSpacing)
        {
            const double f0 = pitches[static_cast<int>((nextUniform() + 1) * 3.499)];
            const double pan = 0.5 + 0.35 * nextUniform();
            const auto start = static_cast<std::size_t>(onset * sampleRate);
            for (std::size_t n = start; n < frames; ++n)
            {
                const double t = (n - start) / sampleRate;
                double v = 0;
                for (int k = 1; k <= 4; ++k)
                    v += std::sin(twoPi * f0 * k * t) * std::exp(-t * 1.5 * k) / k;
                v *= 1 - std::exp(-t / 0.002); // a 2 ms pluck rather than a click
                s.left[n] += v * (1 - pan);
                s.right[n] += v * pan;
            }
        }

        // Hi-hat-like bursts on the off-beats: 30 ms of decaying white noise.
        for (double onset = noteSpacing / 2; onset < seconds; onset += 2 * noteSpacing)
        {
            const auto start = static_cast<std::size_t>(onset * sampleRate);
            const auto length = static_cast<std::size_t>(0.03 * sampleRate);
            for (std::size_t n = start; n < frames && n < start + length; ++n)
            {
                const double envelope = 0.3 * std::exp(-((n - start) / sampleRate) / 0.008);
                s.left[n] += envelope * nextUniform();
                s.right[n] += envelope * nextUniform();
            }
        }

        double peak = 0;
        for (std::size_t n = 0; n < frames; ++n)
            peak = std::max(peak, std::max(std::abs(s.left[n]), std::abs(s.right[n])));
        for (std::size_t n = 0; n < frames; ++n)
        {
            s.left[n] *= 0.7 / peak;
            s.right[n] *= 0.7 / peak;
        }
        return s;
    }
};
