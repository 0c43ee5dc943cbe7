// How long the GUI thread goes without a turn of its event loop, for the benchmarks that measure
// what a person would feel as a freeze.
#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#include <time.h>

namespace KrsBench {

inline qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The GUI thread's stretches without a turn of its event loop, from a timer's ticks.
class TurnGauge
{
public:
    TurnGauge()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_ticker.start();
    }
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        m_gaps.push_back(now - m_last);
        m_cpuGaps.push_back(cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }
    // The longest stretch so far, the one under way included, in milliseconds.
    double longestMs()
    {
        tick();
        return double(*std::max_element(m_gaps.begin(), m_gaps.end())) / 1e6;
    }
    void report(benchmark::State &state)
    {
        tick();
        std::sort(m_gaps.begin(), m_gaps.end());
        std::sort(m_cpuGaps.begin(), m_cpuGaps.end());
        const auto p99 = [](const std::vector<qint64> &gaps) {
            return double(gaps[size_t(double(gaps.size() - 1) * 0.99)]) / 1e6;
        };
        state.counters["longest_turn_ms"] = double(m_gaps.back()) / 1e6;
        state.counters["p99_turn_ms"] = p99(m_gaps);
        // The GUI thread's own processor time in its longest turn: a loaded machine stretches
        // the wall time of a turn, not this.
        state.counters["longest_turn_cpu_ms"] = double(m_cpuGaps.back()) / 1e6;
        state.counters["p99_turn_cpu_ms"] = p99(m_cpuGaps);
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastCpu = threadCpuNs();
    std::vector<qint64> m_gaps;
    std::vector<qint64> m_cpuGaps;
};

// Turns the event loop until done answers true; false after patienceMs.
inline bool turnUntil(const std::function<bool()> &done, qint64 patienceMs)
{
    QElapsedTimer patience;
    patience.start();
    while (!done()) {
        if (patience.hasExpired(patienceMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace KrsBench
