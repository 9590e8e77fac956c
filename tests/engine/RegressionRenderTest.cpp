#include "engine/AudioDevEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

// Whole-engine renders compared with references stored in the repository, so that any change to
// what the plug-in sounds like shows up as a failing test, including changes nobody meant to make.
// After an intended change of sound, run the suite once with VELMOR_REGENERATE_RENDERS=1 and commit
// the rewritten files in tests/data/renders together with the change.

namespace
{

struct RenderCase
{
    const char* name;
    int flavour;
    double sampleRate;
    int numChannels;
    bool pingPong;
    double feedbackPercent;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const RenderCase& c, std::ostream* os)
{
    *os << c.name;
}

// The feedback the processor sends for its default of 50 %: 50 * 0.995 rounded in single precision.
constexpr double defaultFeedback = 49.75;

const RenderCase renderCases[] = {
    {"Clean_44100", AudioDevEffect::clean, 44100, 2, false, defaultFeedback},
    {"Wide_44100", AudioDevEffect::wide, 44100, 2, false, defaultFeedback},
    {"LongTail_44100", AudioDevEffect::longTail, 44100, 2, false, defaultFeedback},
    {"PsyDelay_44100", AudioDevEffect::psyDelay, 44100, 2, false, defaultFeedback},
    {"Dub_44100", AudioDevEffect::dub, 44100, 2, false, defaultFeedback},
    {"Clean_48000", AudioDevEffect::clean, 48000, 2, false, defaultFeedback},
    {"Wide_48000", AudioDevEffect::wide, 48000, 2, false, defaultFeedback},
    {"LongTail_48000", AudioDevEffect::longTail, 48000, 2, false, defaultFeedback},
    {"PsyDelay_48000", AudioDevEffect::psyDelay, 48000, 2, false, defaultFeedback},
    {"Dub_48000", AudioDevEffect::dub, 48000, 2, false, defaultFeedback},
    // The highest feedback the processor can send, with the repeats crossing between channels.
    {"Clean_48000_PingPongMaxFeedback", AudioDevEffect::clean, 48000, 2, true, 99.5},
    // A mono bus: only the left channel is read and written.
    {"Wide_44100_Mono", AudioDevEffect::wide, 44100, 1, false, defaultFeedback},
};

constexpr double renderSeconds = 1.0;
constexpr int blockSize = 512;
// Everything of the input ends here; the rest of the render is the engine's own tail.
constexpr double phraseEndSeconds = 0.65;

struct StereoSignal
{
    std::vector<double> left;
    std::vector<double> right;
};

// An impulse, three plucked notes panned apart and one noise hit, then silence. The noise comes
// from a generator written out here, so the input never changes with the standard library.
StereoSignal makeInput(double sampleRate)
{
    const auto frames = static_cast<std::size_t>(renderSeconds * sampleRate);
    StereoSignal in{std::vector<double>(frames, 0.0), std::vector<double>(frames, 0.0)};
    in.left[0] = in.right[0] = 1.0;

    const double twoPi = 6.283185307179586;
    const struct
    {
        double onset, frequency, pan;
    } notes[] = {{0.10, 220.0, 0.2}, {0.25, 329.63, 0.8}, {0.40, 523.25, 0.5}};
    const auto phraseEnd = static_cast<std::size_t>(phraseEndSeconds * sampleRate);
    for (const auto& note : notes)
    {
        for (auto n = static_cast<std::size_t>(note.onset * sampleRate); n < phraseEnd; ++n)
        {
            const double t = n / sampleRate - note.onset;
            double v = 0;
            for (int k = 1; k <= 3; ++k)
                v += std::sin(twoPi * note.frequency * k * t) * std::exp(-t * 6 * k) / k;
            v *= 0.4 * (1 - std::exp(-t / 0.002));
            in.left[n] += v * (1 - note.pan);
            in.right[n] += v * note.pan;
        }
    }

    std::uint32_t state = 0x9e3779b9u;
    const auto hitStart = static_cast<std::size_t>(0.55 * sampleRate);
    const auto hitEnd = static_cast<std::size_t>(0.57 * sampleRate);
    for (std::size_t n = hitStart; n < hitEnd; ++n)
    {
        const double envelope = 0.4 * std::exp(-double(n - hitStart) / sampleRate / 0.005);
        for (double* channel : {&in.left[n], &in.right[n]})
        {
            state = state * 1664525u + 1013904223u;
            *channel += envelope * (state / 2147483648.0 - 1.0);
        }
    }
    return in;
}

// Renders as the plug-in would from its first block: default parameters dispatched, then the
// flavour, a tempo of 120 at every block, and the block loop's convention that a mono bus passes 0
// as the right input. Interleaved output, numChannels values per frame.
std::vector<double> render(const RenderCase& c)
{
    AudioDevEffect engine;
    engine.setSampleRate(c.sampleRate);
    engine.seedNoise(12345);
    engine.setSyncNote(3);
    engine.setDelayTimeMs(250);
    engine.setDelayFeel(1);
    engine.setFeedback(c.feedbackPercent);
    engine.setPingPong(c.pingPong);
    engine.setDucking(0);
    engine.setDryGain(1);
    engine.setWetGain(1);
    engine.setFlavour(c.flavour);

    const StereoSignal in = makeInput(c.sampleRate);
    const std::size_t frames = in.left.size();
    std::vector<double> out;
    out.reserve(frames * c.numChannels);
    for (std::size_t n = 0; n < frames; ++n)
    {
        if (n % blockSize == 0)
            engine.setTempo(120);
        double l = in.left[n];
        double r = c.numChannels == 2 ? in.right[n] : 0.0;
        engine.processSample(l, r, c.numChannels);
        out.push_back(l);
        if (c.numChannels == 2)
            out.push_back(r);
    }
    return out;
}

// Reference file: "VLRD", then format version, sample rate, channels and frames as 32-bit
// little-endian integers, then the samples as interleaved little-endian float32. Float32 rounds by
// at most 1.2e-7 below a level of 2, well inside the tolerance.
constexpr char fileMagic[4] = {'V', 'L', 'R', 'D'};
constexpr std::uint32_t fileVersion = 1;
constexpr std::size_t headerBytes = 20;

struct Reference
{
    std::uint32_t sampleRate = 0;
    std::uint32_t numChannels = 0;
    std::uint32_t frames = 0;
    std::vector<float> samples;
};

void putUint32(std::vector<unsigned char>& bytes, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<unsigned char>(v >> shift));
}

std::uint32_t getUint32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::filesystem::path referencePath(const RenderCase& c)
{
    return std::filesystem::path(VELMOR_TEST_DATA_DIR) / "renders" / (std::string(c.name) + ".vlrd");
}

void writeReference(const std::filesystem::path& path, const RenderCase& c, const std::vector<double>& out)
{
    std::vector<unsigned char> bytes(std::begin(fileMagic), std::end(fileMagic));
    putUint32(bytes, fileVersion);
    putUint32(bytes, static_cast<std::uint32_t>(c.sampleRate));
    putUint32(bytes, static_cast<std::uint32_t>(c.numChannels));
    putUint32(bytes, static_cast<std::uint32_t>(out.size() / c.numChannels));
    for (double x : out)
    {
        const float f = static_cast<float>(x);
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        putUint32(bytes, bits);
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << "could not write " << path;
}

// Empty `error` on success.
Reference readReference(const std::filesystem::path& path, std::string& error)
{
    Reference ref;
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "no reference render at " + path.string() +
                "; create it by running velmor_dsp_tests once with VELMOR_REGENERATE_RENDERS=1 and commit it";
        return ref;
    }
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
    if (bytes.size() < headerBytes || std::memcmp(bytes.data(), fileMagic, 4) != 0 ||
        getUint32(bytes.data() + 4) != fileVersion)
    {
        error = path.string() + " is not a version 1 reference render";
        return ref;
    }
    ref.sampleRate = getUint32(bytes.data() + 8);
    ref.numChannels = getUint32(bytes.data() + 12);
    ref.frames = getUint32(bytes.data() + 16);
    const std::size_t count = std::size_t(ref.frames) * ref.numChannels;
    if (bytes.size() != headerBytes + 4 * count)
    {
        error = path.string() + " is truncated or has trailing bytes";
        return ref;
    }
    ref.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t bits = getUint32(bytes.data() + headerBytes + 4 * i);
        std::memcpy(&ref.samples[i], &bits, sizeof bits);
    }
    return ref;
}

bool regenerationRequested()
{
    const char* flag = std::getenv("VELMOR_REGENERATE_RENDERS");
    return flag != nullptr && std::string(flag) == "1";
}

class RegressionRender : public ::testing::TestWithParam<RenderCase>
{
};

TEST_P(RegressionRender, MatchesStoredReference)
{
    const RenderCase& c = GetParam();
    const std::vector<double> out = render(c);
    const std::size_t channels = c.numChannels;

    // Properties any acceptable render has, checked first so that regenerating can never store a
    // broken engine's output as the truth: finite, bounded (dry at unity plus limited repeats), and
    // repeats still sounding after the input has ended.
    double peak = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out[i])) << "frame " << i / channels << " channel " << i % channels;
        peak = std::max(peak, std::abs(out[i]));
    }
    EXPECT_LT(peak, 2.0);
    const auto tailStart = static_cast<std::size_t>(phraseEndSeconds * c.sampleRate) * channels;
    double tailEnergy = 0;
    for (std::size_t i = tailStart; i < out.size(); ++i)
        tailEnergy += out[i] * out[i];
    const double tailRms = std::sqrt(tailEnergy / double(out.size() - tailStart));
    EXPECT_GT(tailRms, 1e-3) << "no repeats after the input ended";

    const std::filesystem::path path = referencePath(c);
    if (regenerationRequested())
    {
        ASSERT_FALSE(HasFailure()) << "not storing a render that fails the basic checks";
        // A reference the engine cannot reproduce would fail at random later on.
        ASSERT_EQ(render(c), out) << "two renders of the same case differ";
        writeReference(path, c, out);
        GTEST_SKIP() << "regenerated " << path.string() << " (peak " << peak << ", tail RMS " << tailRms
                     << "); nothing was compared";
    }

    std::string error;
    const Reference ref = readReference(path, error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(ref.sampleRate, static_cast<std::uint32_t>(c.sampleRate));
    ASSERT_EQ(ref.numChannels, channels);
    ASSERT_EQ(ref.samples.size(), out.size());

    double maxDifference = 0;
    std::size_t worst = 0;
    std::size_t mismatches = 0;
    std::size_t firstMismatch = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const double difference = std::abs(out[i] - double(ref.samples[i]));
        if (difference > 1e-6 && mismatches++ == 0)
            firstMismatch = i;
        if (difference > maxDifference)
        {
            maxDifference = difference;
            worst = i;
        }
    }
    EXPECT_LE(maxDifference, 1e-6) << mismatches << " samples differ by more than 1e-6, the first at frame "
                                   << firstMismatch / channels << " channel " << firstMismatch % channels
                                   << "; the largest difference is at frame " << worst / channels
                                   << " channel " << worst % channels << " (got " << out[worst]
                                   << ", reference " << ref.samples[worst] << ")";
}

INSTANTIATE_TEST_SUITE_P(Engine, RegressionRender, ::testing::ValuesIn(renderCases),
                         [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

} // namespace
