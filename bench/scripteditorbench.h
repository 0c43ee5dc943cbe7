// What the script editor benchmarks share: the GUI thread's gaps noted by a 1 ms timer, and the
// records that open a script editor and bring its text as the server sends them.
#pragma once

#include "countingheap.h"
#include "testrecords.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace ScriptEditorBench {

// This number goes into the window that editRecord embeds and to offset 8 of every record from
// textRecords, so the text reaches the editor that the edit record opens.
constexpr quint32 BenchWindow = 17;
// Text bytes per record: with the 20 bytes textRecords puts before them, a full record has 16384
// bytes.
constexpr int ChunkRoom = 16364;

// Counts the calling thread alone, so start, the ticks and stop have to run in the same thread for
// their differences to mean anything.
inline double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The GUI thread's turns noted by a 1 ms timer, and the heap at its peak.
class GapMonitor
{
public:
    GapMonitor()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    // Clock, m_last and the processor readings start together, so the first gap counts from here
    // and not from an earlier run.
    void start(size_t heapBase)
    {
        m_heapBase = heapBase;
        m_peak = heapBase;
        CountingHeap::resetPeak();
        m_gaps.clear();
        m_longestBusy = 0;
        m_clock.start();
        m_last = 0;
        // Holds the reading at the start until stop turns it into the time used; cpuSeconds means
        // something after stop, and a second stop would spoil it.
        m_cpu = threadCpuSeconds();
        m_lastCpu = m_cpu;
        m_timer.start();
    }
    void stop()
    {
        // Notes the gap still under way, so that a freeze right before stop counts too.
        tick();
        m_timer.stop();
        m_peak = CountingHeap::peak();
        m_cpu = threadCpuSeconds() - m_cpu;
    }
    double longest() const { return m_gaps.empty() ? 0 : *std::max_element(m_gaps.begin(), m_gaps.end()); }
    /// The gaps noted so far; the one under way is noted next.
    size_t gapCount() const { return m_gaps.size(); }
    /// The longest of the gaps from the one numbered first on.
    double longestSince(size_t first) const
    {
        // A caller takes gapCount before an action and passes it here; with no gap noted since,
        // the answer is 0.
        return first < m_gaps.size() ? *std::max_element(m_gaps.begin() + long(first), m_gaps.end()) : 0;
    }
    double percentile99() const
    {
        if (m_gaps.empty())
            return 0;
        std::vector<double> sorted = m_gaps;
        std::sort(sorted.begin(), sorted.end());
        // With 150 gaps the index is 148 of 0 to 149, the second longest; with few gaps it is the
        // longest itself.
        return sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.99))];
    }
    double cpuSeconds() const { return m_cpu; }
    void takeInto(double *longestMs, double *p99Ms, double *busyMs, double *cpu) const
    {
        *longestMs = longest();
        *p99Ms = percentile99();
        *busyMs = m_longestBusy * 1000;
        *cpu = cpuSeconds();
    }
    // The sizes are unsigned: a peak below the base would wrap to a huge number, hence the 0.
    size_t peakAboveBase() const { return m_peak > m_heapBase ? m_peak - m_heapBase : 0; }

    void note(const char *what)
    {
        if (qEnvironmentVariableIsSet("KRS_BENCH_SCRIPT_TRACE"))
            std::fprintf(stderr, "%9.1f ms: %s\n", double(m_clock.nsecsElapsed()) / 1e6, what);
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (double(now - m_last) / 1e6 > 50 && qEnvironmentVariableIsSet("KRS_BENCH_SCRIPT_TRACE"))
            std::fprintf(stderr, "%9.1f ms: gap of %.1f ms\n", double(now) / 1e6, double(now - m_last) / 1e6);
        // The timer's own interval is part of each gap, so an idle loop reads about 1 ms, not 0.
        m_gaps.push_back(double(now - m_last) / 1e6);
        m_last = now;
        const double cpu = threadCpuSeconds();
        // Processor time, kept apart from the wall time of the gap: the busiest stretch need not
        // be the longest one.
        m_longestBusy = std::max(m_longestBusy, cpu - m_lastCpu);
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_gaps;
    double m_lastCpu = 0;
    double m_longestBusy = 0;
    size_t m_heapBase = 0;
    size_t m_peak = 0;
    double m_cpu = 0;
};

inline QByteArray editRecord()
{
    // The fields fill the record without holes: 312 + 128 = 440, 440 + 256 = 696, 696 + 256 = 952,
    // and 952 + 3080 = 4032.
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = 1;
    record[10] = 0x01;
    TestRecords::setTextField(record, 312, 128, "gross.vlt");
    TestRecords::setTextField(record, 440, 256, "quellen/gross.vlt");
    TestRecords::setTextField(record, 696, 256, "gross.vlt");
    const QByteArray window = TestRecords::window(BenchWindow, 8, 0x03, 0x04, "gross.vlt", {});
    record.replace(952, 3080, window.mid(48, 3080));
    // Set after the replace, which would overwrite it.
    record[952 + 5] = 1;
    return record;
}

inline QList<QByteArray> textRecords(const QByteArray &bytes)
{
    QList<QByteArray> records;
    for (int offset = 0; offset < bytes.size(); offset += ChunkRoom) {
        const QByteArray part = bytes.mid(offset, ChunkRoom);
        QByteArray chunk = TestRecords::record('s', 8, 20 + part.size());
        TestRecords::setField<quint32>(chunk, 8, BenchWindow);
        // Bit 1 marks the first record and bit 4 the last, so a text that fits one record carries
        // 5. 40000 bytes give parts of 16364, 16364 and 7272 with the marks 1, 0 and 4; an empty
        // text gives no record at all.
        chunk[19] = char((offset == 0 ? 1 : 0) | (offset + ChunkRoom >= bytes.size() ? 4 : 0));
        chunk.replace(20, part.size(), part);
        records << chunk;
    }
    return records;
}

// Runs the event loop until the condition holds (checked every 5 ms) or the limit passes.
inline bool runUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace ScriptEditorBench
