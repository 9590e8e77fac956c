// Counts heap allocations made while the engine processes audio. Replacing the global allocation
// functions affects the whole test binary, so counting is switched on only around the code under
// test, and only for the thread that runs it.
#include "engine/AudioDevEffect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;

// Both forms of operator new come here, so scalar and array allocations share one count. The
// memory is from std::malloc, which is why every operator delete below hands its pointer to
// std::free.
void* allocate(std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    // std::malloc(0) may return null, which would look like a failure here, while operator new
    // must give a non-null pointer even for size 0; so 0 becomes 1.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

// The sized forms ignore the size, since std::free needs only the pointer.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

TEST(RealTimeSafety, ProcessingAndEverySetterAllocateNothingAfterTheSampleRateIsSet)
{
    // Construction and setSampleRate come before the window opens, so what they allocate is not
    // counted.
    auto engine = std::make_unique<AudioDevEffect>();
    engine->setSampleRate(48000);

    countingAllocations = true;
    allocationCount = 0;
    double phase = 0;
    for (int block = 0; block < 200; ++block)
    {
        engine->setFlavour(block % AudioDevEffect::numFlavours);
        engine->setSyncNote(block % 7);
        engine->setDelayFeel(block % 4);
        engine->setDelayTimeMs(10.0 * block);
        engine->setFeedback(block % 100);
        engine->setPingPong(block % 2 == 0);
        // The modulus 101 makes 100 reachable, so the 200 blocks cover 0 to 100 inclusive.
        engine->setDucking(block % 101);
        engine->setDryGain((block % 5) * 0.5);
        engine->setWetGain((block % 3) * 1.5);
        engine->setTempo(60 + block);
        engine->notifyTransport(block % 3 != 0);
        for (int i = 0; i < 480; ++i)
        {
            double l = 0.8 * std::sin(phase), r = 0.5 * std::cos(phase);
            phase += 0.05;
            engine->processSample(l, r, block % 5 == 0 ? 1 : 2);
        }
        (void)engine->getMeterLevel(block % 2);
    }
    // Counting stops before the expectation, so that the test framework's own allocations stay out
    // of the result.
    countingAllocations = false;
    EXPECT_EQ(allocationCount, 0);

    // The counter itself works: an allocation in the window is seen.
    countingAllocations = true;
    allocationCount = 0;
    auto* probe = new double[4];
    countingAllocations = false;
    delete[] probe;
    EXPECT_EQ(allocationCount, 1);
}

TEST(RealTimeSafety, FallingAsleepSleepingAndWakingAllocateNothing)
{
    auto engine = std::make_unique<AudioDevEffect>();
    engine->setSampleRate(48000);
    engine->setFlavour(AudioDevEffect::longTail);
    engine->setFeedback(20);
    engine->setTempo(120);
    double left[512], right[512];
    countingAllocations = true;
    allocationCount = 0;
    bool slept = false, wokeAgain = false;
    // At most 3750 blocks, 40 s of audio; the loop ends early once the engine has woken.
    for (int block = 0; block < 48000 * 40 / 512 && !wokeAgain; ++block)
    {
        // The condition groups as (block < 20 || (slept && even block)) ? sine : 0. If sleep is
        // first seen after block 700, block 701 is still silent and block 702 brings the sine that
        // should wake the engine.
        for (int i = 0; i < 512; ++i)
            left[i] = right[i] = block < 20 || (slept && block % 2 == 0) ? 0.5 * std::sin(0.01 * i) : 0.0;
        engine->processSamples(left, right, 512, 2);
        wokeAgain = slept && !engine->isAsleep();
        slept = slept || engine->isAsleep();
    }
    countingAllocations = false;
    // Without this check, an engine that never slept would also pass with a count of 0.
    EXPECT_TRUE(wokeAgain);
    EXPECT_EQ(allocationCount, 0);
}
