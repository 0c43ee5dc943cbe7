// A main for benchmarks that measure our code beside a baseline in the same run: after the usual
// console report it prints, for each pair, both times per iteration and their ratio. With
// --benchmark_repetitions the times are the medians of the repetitions, which a busy machine
// needs (--benchmark_enable_random_interleaving spreads its load over both sides).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace KrsBench {

struct Pair
{
    std::string ours;      // benchmark name of our code
    std::string baseline;  // benchmark name of the baseline doing the same work
    std::string what;      // printed label
};

// A benchmark that times its iterations one by one reports their median in this counter
// (milliseconds); the ratio then uses it instead of the mean, which a few iterations delayed by
// other processes would distort.
constexpr const char *MedianCounter = "median_ms";

// Collects the time of each iteration and reports their median in MedianCounter.
class IterationTimes
{
public:
    void add(double seconds) { m_seconds.push_back(seconds); }
    double longest() const { return m_seconds.empty() ? 0.0 : *std::max_element(m_seconds.begin(), m_seconds.end()); }
    void report(benchmark::State &state)
    {
        if (m_seconds.empty())
            return;
        std::sort(m_seconds.begin(), m_seconds.end());
        const size_t middle = m_seconds.size() / 2;
        const double median = m_seconds.size() % 2 ? m_seconds[middle]
                                                   : (m_seconds[middle - 1] + m_seconds[middle]) / 2.0;
        state.counters[MedianCounter] = benchmark::Counter(median * 1e3);
    }

private:
    std::vector<double> m_seconds;
};

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0)
                continue;
            const auto median = run.counters.find(MedianCounter);
            m_seconds[run.benchmark_name()].push_back(median != run.counters.end()
                                                          ? median->second.value / 1e3
                                                          : run.real_accumulated_time / double(run.iterations));
        }
    }

    // Seconds per iteration (the median iteration where the benchmark reports it), the median
    // over repetitions (--benchmark_repetitions), or a negative value when the benchmark did not
    // run.
    double seconds(const std::string &name) const
    {
        const auto it = m_seconds.find(name);
        if (it == m_seconds.end() || it->second.empty())
            return -1.0;
        std::vector<double> values = it->second;
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
    }

private:
    std::map<std::string, std::vector<double>> m_seconds;
};

// Prints, for each pair, both times per iteration and their ratio.
inline void printRatios(const RatioReporter &reporter, const std::vector<Pair> &pairs)
{
    std::printf("\n%-44s %14s %14s %8s %10s\n", "ours vs baseline", "ours ms", "baseline ms", "speed",
                "overhead");
    for (const Pair &pair : pairs) {
        const double ours = reporter.seconds(pair.ours);
        const double base = reporter.seconds(pair.baseline);
        if (ours <= 0 || base <= 0)
            continue;
        std::printf("%-44s %14.3f %14.3f %7.2fx %9.1f%%\n", pair.what.c_str(), ours * 1e3, base * 1e3,
                    base / ours, (ours / base - 1.0) * 100.0);
    }
}

inline int runWithRatios(int argc, char **argv, const std::vector<Pair> &pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatios(reporter, pairs);
    return 0;
}

} // namespace KrsBench
