#pragma once

#include <optional>

// The tempo the engine runs at: the one the host last reported. Not every host reports a tempo in
// every block: LV2 hosts send a time:Position only when the tempo or the transport changes, and
// JUCE's LV2 wrapper shows the processor a position only in the blocks that carry one. Falling back
// to the default between two reports would make tempo-synced repeats jump to another length, so
// the default holds only until a host has reported a tempo at all.
class HostTempo
{
public:
    static constexpr double defaultBpm = 120.0;

    // The tempo for this block, given what the host reported in it (nothing if it reported none).
    double update(const std::optional<double>& reportedBpm) noexcept
    {
        if (reportedBpm.has_value())
        {
            lastReported = *reportedBpm;
            reported = true;
        }
        return reported ? lastReported : defaultBpm;
    }

    // What update would return, without updating.
    double peek(const std::optional<double>& reportedBpm) const noexcept
    {
        return reportedBpm.has_value() ? *reportedBpm : reported ? lastReported : defaultBpm;
    }

private:
    // Kept as a value and a flag rather than an optional: copying an optional through memory
    // writes its two fields apart and reads them back as one, which stalls the processor's
    // forwarding of the stores, in every block.
    double lastReported = defaultBpm;
    bool reported = false;
};
