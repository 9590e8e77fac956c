#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// What the block benchmarks report of a run's block times: the median and mean, the 99.9th
// percentile, the maximum and the index of the block that took it.
struct BlockStats
{
    double median = 0, mean = 0, p999 = 0, max = 0;
    std::size_t slowest = 0;
};

// The middle value, or the mean of the two middle values of an even count; 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

inline BlockStats statsOf(std::vector<double> times)
{
    BlockStats s;
    if (times.empty())
        return s;
    double sum = 0;
    for (double t : times)
        sum += t;
    s.slowest = std::size_t(std::max_element(times.begin(), times.end()) - times.begin());
    s.mean = sum / double(times.size());
    std::sort(times.begin(), times.end());
    s.median = times[times.size() / 2];
    s.p999 = times[std::min(times.size() - 1, std::size_t(double(times.size()) * 0.999))];
    s.max = times.back();
    return s;
}
