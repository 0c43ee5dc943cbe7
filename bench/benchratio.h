// A main for benchmarks that measure our code beside a baseline in the same run: after the usual
// console report it prints, for each pair, both times per iteration and their ratio.
#pragma once

#include <benchmark/benchmark.h>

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

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                m_seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        }
    }

    // Seconds per iteration, or a negative value when the benchmark did not run.
    double seconds(const std::string &name) const
    {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() ? -1.0 : it->second;
    }

private:
    std::map<std::string, double> m_seconds;
};

inline int runWithRatios(int argc, char **argv, const std::vector<Pair> &pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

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
    return 0;
}

} // namespace KrsBench
