// Runs every benchmark, then prints the summary table of the engine: cost per stereo sample of each
// flavour, its ratio to LSP Artistic Delay measured in the same run, its ratio to the engine as
// first written (the median ratio bench/compare-baseline.sh found over rounds in which the two
// builds took turns), the real-time factor, and how the cost per second of audio grows from 48 to
// 192 kHz. With --velmor_render_check it checks renders instead (RenderCheck.h).

#include "BenchSupport.h"
#include "LspArtisticDelay.h"
#include "ProfileRun.h"
#include "MusicLikeSignal.h"
#include "RenderCheck.h"
#include "formats/BlockStats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 512;

// The peer over the same music, in the same blocks, after the same two seconds of warm-up.
void lspWithMusic(benchmark::State& state, double sampleRate)
{
    LspArtisticDelay peer(sampleRate, blockSize);
    if (!peer.isReady())
    {
        state.SkipWithError(peer.error().c_str());
        return;
    }
    const MusicLikeSignal& input = MusicLikeSignal::at(sampleRate);
    std::vector<float> left(blockSize), right(blockSize);
    std::size_t position = 0;
    auto processBlock = [&]
    {
        for (int i = 0; i < blockSize; ++i)
        {
            left[i] = static_cast<float>(input.left[position]);
            right[i] = static_cast<float>(input.right[position]);
            if (++position == input.size())
                position = 0;
        }
        const ScopedFlushToZero flush;
        peer.run(left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    };
    for (int i = static_cast<int>(2.0 * sampleRate / blockSize) + 1; i > 0; --i)
        processBlock();
    for (auto _ : state)
        processBlock();
    reportPerSample(state, blockSize, sampleRate);
}

BENCHMARK_CAPTURE(lspWithMusic, 48k, 48000.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(lspWithMusic, 192k, 192000.0)->Unit(benchmark::kMicrosecond);

// Keeps every repetition's ns per sample while the console shows the usual output.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    // Plain "name=value" counters without colours, which scripts read as well as people do.
    CollectingReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto counter = run.counters.find("ns_per_sample");
            if (counter != run.counters.end())
            {
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty())
                    name += "/" + run.run_name.args;
                samples[name].push_back(counter->second.value);
                for (const auto& [key, value] : run.counters)
                    others[name + "|" + key].push_back(value.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double medianOf(const std::string& name) const
    {
        const auto found = samples.find(name);
        return found == samples.end() ? 0.0 : median(found->second);
    }

    // The median of another counter of a benchmark's repetitions.
    double medianOf(const std::string& name, const std::string& counter) const
    {
        const auto found = others.find(name + "|" + counter);
        return found == others.end() ? 0.0 : median(found->second);
    }

private:
    std::map<std::string, std::vector<double>> samples;
    std::map<std::string, std::vector<double>> others;
};

// Lines "benchmark-name ratio": the current engine's cost over the first engine's, as
// compare-baseline.sh found it over rounds in which the two builds ran by turns.
std::map<std::string, double> readBaselineRatios()
{
    std::map<std::string, double> ratios;
    const char* path = std::getenv("VELMOR_BASELINE_RATIOS");
    if (path == nullptr)
        return ratios;
    std::ifstream file(path);
    std::string name;
    double ratio = 0;
    while (file >> name >> ratio)
        ratios[name] = ratio;
    return ratios;
}

std::string ratioText(double numerator, double denominator)
{
    if (numerator <= 0 || denominator <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", numerator / denominator);
    return text;
}

void printTable(const CollectingReporter& reporter)
{
    const auto baselineRatios = readBaselineRatios();
    const char* flavours[] = {"Clean", "Wide", "LongTail", "PsyDelay", "Dub"};
    const double lsp48 = reporter.medianOf("lspWithMusic/48k");
    const double lsp192 = reporter.medianOf("lspWithMusic/192k");

    std::printf(
        "\nVelmor per flavour, 48 kHz stereo, blocks of %d, music-like input (medians of repetitions)\n",
        blockSize);
    std::printf("%-10s %12s %12s %14s %12s\n", "flavour", "ns/sample", "vs LSP", "vs baseline", "x realtime");
    for (const char* flavour : flavours)
    {
        const std::string name = std::string("engineWithMusic/") + flavour + "_48k";
        const double ns = reporter.medianOf(name);
        if (ns <= 0)
            continue;
        const auto base = baselineRatios.find(name);
        std::printf("%-10s %12.1f %12s %14s %12.1f\n", flavour, ns, ratioText(ns, lsp48).c_str(),
                    base == baselineRatios.end() ? "-" : ratioText(base->second, 1.0).c_str(),
                    1e9 / (ns * 48000));
    }
    if (lsp48 > 0)
        std::printf("%-10s %12.1f %12s %14s %12.1f\n", "LSP", lsp48, "1.00", "-", 1e9 / (lsp48 * 48000));

    std::printf("\nAsleep: an idle instance after its tail has died away, 48 kHz, against playing\n");
    std::printf("(fractions of a playing block; idle awake: the same silence with the sleep switched off)\n");
    std::printf("%-10s %12s %12s %12s %14s %16s\n", "flavour", "ns/sample", "asleep", "idle awake", "first 10 s",
                "silence before");
    for (const char* flavour : flavours)
    {
        const std::string name = std::string("engineAsleep/") + flavour + "_48k";
        const double asleep = reporter.medianOf(name);
        const double playing = reporter.medianOf(std::string("engineWithMusic/") + flavour + "_48k");
        const double awake = reporter.medianOf(std::string("engineIdleAwake/") + flavour + "_48k");
        if (asleep <= 0)
            continue;
        const double firstSeconds = reporter.medianOf(name, "first_10s_ns_per_sample");
        char before[32];
        std::snprintf(before, sizeof before, "%.1f s", reporter.medianOf(name, "silence_before_sleep_s"));
        std::printf("%-10s %12.2f %12s %12s %14s %16s\n", flavour, asleep, ratioText(asleep, playing).c_str(),
                    ratioText(awake, playing).c_str(), ratioText(firstSeconds, playing).c_str(), before);
    }

    std::printf("\nAt 192 kHz: cost per second of audio relative to 48 kHz (linear scaling = 4.00)\n");
    std::printf("%-10s %12s %12s %14s\n", "flavour", "ns/sample", "vs LSP", "per-second x");
    for (const char* flavour : flavours)
    {
        const double ns48 = reporter.medianOf(std::string("engineWithMusic/") + flavour + "_48k");
        const double ns192 = reporter.medianOf(std::string("engineWithMusic/") + flavour + "_192k");
        if (ns192 <= 0)
            continue;
        std::printf("%-10s %12.1f %12s %14s\n", flavour, ns192, ratioText(ns192, lsp192).c_str(),
                    ratioText(ns192 * 192000, ns48 * 48000).c_str());
    }
    if (lsp192 > 0 && lsp48 > 0)
        std::printf("%-10s %12.1f %12s %14s\n", "LSP", lsp192, "1.00", ratioText(lsp192 * 4, lsp48).c_str());
}

bool hasFlag(int argc, char** argv, const char* prefix)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    // --velmor_render_check=FILE stores or compares full-precision renders instead of benchmarking.
    const char* renderCheckFlag = "--velmor_render_check=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], renderCheckFlag, std::strlen(renderCheckFlag)) == 0)
            return runRenderCheck(argv[i] + std::strlen(renderCheckFlag));
    // --velmor_profile=FLAVOUR[,RATE] processes a fixed stretch for instruction counts.
    const char* profileFlag = "--velmor_profile=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], profileFlag, std::strlen(profileFlag)) == 0)
            return runProfile(argv[i] + std::strlen(profileFlag));

    // Others compile on this machine too: repeat every benchmark and interleave the repetitions,
    // so a busy moment spreads over Velmor and the peer alike rather than hitting one of them.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (!hasFlag(argc, argv, "--benchmark_repetitions"))
        args.push_back(repetitions.data());
    if (!hasFlag(argc, argv, "--benchmark_enable_random_interleaving"))
        args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printTable(reporter);
    return 0;
}
