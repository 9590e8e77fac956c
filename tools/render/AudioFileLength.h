#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// How many frames of audio a file really holds, which can be fewer than its header promises when
// the file was cut short (an interrupted copy or download). The framework's readers trust the
// header and read silence past the end, so a renderer that trusts them renders a short file as a
// long one. Known for WAV (RIFF, RF64) and AIFF, from where the sample data starts and the file's
// size, and for FLAC, by decoding the frames that are there; nothing for other files.
std::optional<juce::int64> framesPresentInFile(const juce::File& file);
