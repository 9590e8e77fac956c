/*
 * Runs two identically configured copies of three sweeps, a sine oscillator, a wobble voice and a
 * phaser's LFO, one through ordinary processing and one through its idle form. Closures wrap the
 * differing interfaces so that a single loop can drive them all. The copies advance by the same
 * random stretches and are never reset, so a deviation would carry into later stretches; their
 * state is compared after each one.
 */
#include "audiodev/SineDigital.h"
#include "engine/Phaser.h"
#include "engine/WobbleVoice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// An idle engine moves its sweeps on many periods at a time. Each sweep's idle form must leave the
// phase its processing leaves after as many periods, bit for bit, over minutes of idle stretches
// of every length the engine takes.

namespace
{
// Stricter than ==, which takes 0.0 and -0.0 as equal.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A sweep as processing moves it and as its idle form moves it, and what the two leave.
struct Sweep
{
    std::string name;
    std::function<void(int)> process, idle;
    // Both must list the same quantities in the same order, as the test compares them index by
    // index.
    std::function<std::vector<double>()> processed, idled;
};

// The closures capture the shared pointers by value, which keeps the objects alive after this
// function returns.
std::vector<Sweep> sweepsAt(double rate)
{
    auto chorusProcessed = std::make_shared<AudioDev::Osc::SineDigital>();
    auto chorusIdled = std::make_shared<AudioDev::Osc::SineDigital>();
    for (auto* o : {chorusProcessed.get(), chorusIdled.get()})
    {
        o->setSampleRate(rate);
        o->setFrequency(0.5);
        o->setPhaseOffset(0.25);
    }
    using Voice = WobbleVoice<54, 27>;
    auto voiceProcessed = std::make_shared<Voice>();
    auto voiceIdled = std::make_shared<Voice>();
    for (auto* v : {voiceProcessed.get(), voiceIdled.get()})
    {
        v->setSampleRate(rate);
        v->setFrequency(0.48444444444444446);
        v->phaseOffset = 0.3;
    }
    auto phaserProcessed = std::make_shared<Phaser>();
    auto phaserIdled = std::make_shared<Phaser>();
    for (auto* p : {phaserProcessed.get(), phaserIdled.get()})
    {
        p->stages = 6;
        p->setSampleRate(rate);
        p->setLfoFrequency(0.2);
    }
    return {
        {"chorus", [=](int n) { for (int i = 0; i < n; ++i) chorusProcessed->advance(); },
         [=](int n) { chorusIdled->advanceBy(n); }, [=] { return std::vector<double>{chorusProcessed->getPhase()}; },
         [=] { return std::vector<double>{chorusIdled->getPhase()}; }},
        {"wobble", [=](int n) { for (int i = 0; i < n; ++i) voiceProcessed->nextAngle(); },
         [=](int n) { voiceIdled->skipAngles(n); },
         [=] { return std::vector<double>{voiceProcessed->phase, voiceProcessed->lastAngle}; },
         [=] { return std::vector<double>{voiceIdled->phase, voiceIdled->lastAngle}; }},
        {"phaser",
         [=](int n)
         {
             // Fresh zero-filled buffers serve only to make the phaser run; its audio output is
             // ignored and just lfoPhase is read.
             std::vector<double> l(static_cast<std::size_t>(n)), r(static_cast<std::size_t>(n)), f(static_cast<std::size_t>(n));
             phaserProcessed->processBlock(l.data(), r.data(), f.data(), n);
         },
         [=](int n) { phaserIdled->sweepIdle(n); }, [=] { return std::vector<double>{phaserProcessed->lfoPhase}; },
         [=] { return std::vector<double>{phaserIdled->lfoPhase}; }},
    };
}
} // namespace

TEST(IdleSweeps, LeaveThePhasesProcessingLeaves)
{
    for (double rate : {48000.0, 192000.0})
        for (Sweep& sweep : sweepsAt(rate))
        {
            // Seeded anew for each sweep, so every sweep and rate gets the same repeatable
            // sequence of lengths.
            std::mt19937 random(7);
            // Two minutes of periods: 5,760,000 at 48 kHz. The last stretch is not cut short, so a
            // run can pass this by up to 63.
            const long long periods = static_cast<long long>(rate * 120);
            for (long long done = 0; done < periods;)
            {
                // The added 1 rules out empty stretches and gives lengths from 1 to 64.
                const int n = 1 + static_cast<int>(random() % 64);
                sweep.process(n);
                sweep.idle(n);
                done += n;
                const auto expected = sweep.processed(), actual = sweep.idled();
                for (std::size_t k = 0; k < expected.size(); ++k)
                    ASSERT_TRUE(sameBits(actual[k], expected[k])) << sweep.name << " at " << rate << ", " << done;
            }
        }
}
