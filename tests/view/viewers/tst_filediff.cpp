#include "krstest.h"

#include "view/viewers/filediff.h"
#include "view/viewers/linediff.h"

#include <QDir>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

// kind,size,delta,old line,new line,removed,added
DiffHunk run(int kind, int size, int delta, int oldLine, int newLine, int removed, int added)
{
    DiffHunk hunk(oldLine, newLine, removed, added);
    // The table states kind, size and delta on their own so a wrong derivation shows.
    hunk.kind = kind;
    hunk.size = size;
    hunk.delta = delta;
    return hunk;
}

QString describe(const QList<DiffHunk> &hunks)
{
    QStringList parts;
    for (const DiffHunk &h : hunks)
        parts << QStringLiteral("k%1 s%2 d%3 old%4 new%5 -%6 +%7")
                     .arg(h.kind).arg(h.size).arg(h.delta).arg(h.oldLine).arg(h.newLine).arg(h.removed).arg(h.added);
    return parts.join(QStringLiteral("; "));
}

QStringList lines(const QString &text)
{
    QStringList result;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n')) {
            result << text.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < text.size())
        result << text.mid(start);
    return result;
}

// The second text with every run replaced by the first text's lines: must give the first text.
QString apply(const QString &first, const QString &second, const QList<DiffHunk> &hunks)
{
    const QStringList newLines = lines(first);
    const QStringList oldLines = lines(second);
    QString result;
    int old = 0;
    for (const DiffHunk &h : hunks) {
        while (old < h.oldLine)
            result += oldLines.at(old++);
        for (int i = 0; i < h.added; ++i)
            result += newLines.at(h.newLine + i);
        old += h.removed;
    }
    while (old < oldLines.size())
        result += oldLines.at(old++);
    return result;
}

int longestCommon(const QStringList &a, const QStringList &b)
{
    std::vector<std::vector<int>> table(size_t(a.size() + 1), std::vector<int>(size_t(b.size() + 1), 0));
    for (int i = a.size() - 1; i >= 0; --i)
        for (int j = b.size() - 1; j >= 0; --j)
            table[size_t(i)][size_t(j)] = a.at(i) == b.at(j) ? table[size_t(i + 1)][size_t(j + 1)] + 1
                                                             : std::max(table[size_t(i + 1)][size_t(j)],
                                                                        table[size_t(i)][size_t(j + 1)]);
    return table[0][0];
}

QString numbered(int count, int changedA = -1, int changedB = -1)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += (i == changedA || i == changedB ? QStringLiteral("neu %1\n") : QStringLiteral("zeile %1\n")).arg(i);
    return text;
}

} // namespace

class TstFileDiff : public QObject
{
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
    void randomTextsGiveAShortestScript();
    void textsBeyondTheExactSearchStillMatch();
    void unifiedMarksOfOneChange();
    void comparesInItsWorkerThread();
    void failedComparisonKeepsTheLastResult();

private:
    QTemporaryDir m_folder;
};

void TstFileDiff::compare_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QList<DiffHunk>>("expected");

    const QString longLine(100000, QLatin1Char('w'));
    QTest::newRow("both empty") << QString() << QString() << QList<DiffHunk>{};
    QTest::newRow("identical") << "a\nb\nc\n" << "a\nb\nc\n" << QList<DiffHunk>{};
    QTest::newRow("middle line differs") << "a\nX\nc\n" << "a\nb\nc\n" << QList<DiffHunk>{run(0, 1, 0, 1, 1, 1, 1)};
    QTest::newRow("second has two more lines in the middle")
        << "a\nb\nc\nd\n" << "a\nb\nx\ny\nc\nd\n" << QList<DiffHunk>{run(1, 2, 2, 2, 2, 2, 0)};
    QTest::newRow("first empty") << QString() << "a\nb\nc\n" << QList<DiffHunk>{run(1, 3, 3, 0, 0, 3, 0)};
    QTest::newRow("second empty") << "a\nb\n" << QString() << QList<DiffHunk>{run(2, 2, 2, 0, 0, 0, 2)};
    QTest::newRow("all lines changed") << "1\n2\n3\n" << "a\nb\nc\n" << QList<DiffHunk>{run(0, 3, 0, 0, 0, 3, 3)};
    QTest::newRow("insert at start") << "neu\na\nb\n" << "a\nb\n" << QList<DiffHunk>{run(2, 1, 1, 0, 0, 0, 1)};
    // A run that no context line follows is kept.
    QTest::newRow("insert at end") << "a\nb\nneu\n" << "a\nb\n" << QList<DiffHunk>{run(2, 1, 1, 2, 2, 0, 1)};
    QTest::newRow("removed at end") << "a\n" << "a\nb\nc\n" << QList<DiffHunk>{run(1, 2, 2, 1, 1, 2, 0)};
    QTest::newRow("last line without line end") << "a\nb" << "a\nb\n" << QList<DiffHunk>{run(0, 1, 0, 1, 1, 1, 1)};
    QTest::newRow("carriage return differs") << "a\r\nb\n" << "a\nb\n" << QList<DiffHunk>{run(0, 1, 0, 0, 0, 1, 1)};
    QTest::newRow("very long lines") << "k\n" + longLine + "x\nk\n" << "k\n" + longLine + "y\nk\n"
                                     << QList<DiffHunk>{run(0, 1, 0, 1, 1, 1, 1)};
    // Later runs of one hunk carry the lines where they begin.
    QTest::newRow("two runs in one hunk") << "a\nB\nc\nD\nE\nf\n" << "a\nb\nc\nd\nf\n"
                                          << QList<DiffHunk>{run(0, 1, 0, 1, 1, 1, 1), run(2, 2, 1, 3, 3, 1, 2)};
    QTest::newRow("two hunks far apart") << numbered(30, 2, 25) << numbered(30)
                                         << QList<DiffHunk>{run(0, 1, 0, 2, 2, 1, 1), run(0, 1, 0, 25, 25, 1, 1)};
    QTest::newRow("repeated lines") << "x\nx\nx\n" << "x\n" << QList<DiffHunk>{run(2, 2, 2, 1, 1, 0, 2)};
    // Where equal lines leave a run more than one place, it stands where GNU diff puts it: as far
    // down as those lines allow, one run where it meets another, level with a change of the other
    // text where it passes one.
    QTest::newRow("inserted brace and line between braces are one run")
        << "x();\n}\nz();\n}\n}\ny();\n" << "x();\n}\n}\ny();\n" << QList<DiffHunk>{run(2, 2, 2, 2, 2, 0, 2)};
    QTest::newRow("removed brace and line between braces are one run")
        << "x();\n}\n}\ny();\n" << "x();\n}\nz();\n}\n}\ny();\n" << QList<DiffHunk>{run(1, 2, 2, 2, 2, 2, 0)};
    QTest::newRow("removed blank line goes down to the last one")
        << "// note\n    b();\n}\nvoid f()\n{\n}\n\n    b();\n" << "// note\n    b();\n}\n\n\n"
        << QList<DiffHunk>{run(2, 3, 3, 3, 3, 0, 3), run(0, 1, 0, 4, 7, 1, 1)};
    QTest::newRow("inserted lines after blank lines are one run")
        << "    }\nvoid f()\nif (a) {\n}\n\n    b();\n\n\n\n" << "    }\nelse {\n}\n\n\n"
        << QList<DiffHunk>{run(2, 2, 1, 1, 1, 1, 2), run(2, 3, 3, 4, 5, 0, 3)};
    QTest::newRow("removed run level with the added one")
        << "    }\n\n    x = x + 1;\nelse {\n}\n" << "    }\n\n}\n    return x;\n}\n"
        << QList<DiffHunk>{run(0, 2, 0, 2, 2, 2, 2)};
    QTest::newRow("removed braces level with the added blank lines")
        << "{\n    }\n}\n\n\n\n}\n" << "{\n    }\nvoid f()\n}\n}\n    int a = 1;\n}\n"
        << QList<DiffHunk>{run(1, 1, 1, 2, 2, 1, 0), run(2, 3, 1, 4, 3, 2, 3)};
    // A run that can slide back onto the first line goes there when that lines it up with the
    // other text's change.
    QTest::newRow("added line slides back to the first, level with the removed one")
        << "b\nb\n}\n" << "a\nb\n}\n" << QList<DiffHunk>{run(0, 1, 0, 0, 0, 1, 1)};
    QTest::newRow("added lines slide back to the first, level with the removed ones")
        << "b\nb\n}\n" << "}\n}\n}\n" << QList<DiffHunk>{run(0, 2, 0, 0, 0, 2, 2)};
    QTest::newRow("removed line slides back to the first, level with the added one")
        << "}\na\na\n\n" << "a\na\na\n\n" << QList<DiffHunk>{run(0, 1, 0, 0, 0, 1, 1)};
    QTest::newRow("brace replaced by a blank line before blank lines")
        << "\n\n\nx();\n" << "}\n\n\nx();\n" << QList<DiffHunk>{run(0, 1, 0, 0, 0, 1, 1)};
    QTest::newRow("closing braces: the indented one replaced at the first line")
        << "}\n}\n\nvoid f()\n" << "    }\n}\n\nvoid f()\n" << QList<DiffHunk>{run(0, 1, 0, 0, 0, 1, 1)};
    QTest::newRow("umlauts compare exactly") << "Größe\nMaß\n" << "Grösse\nMaß\n"
                                             << QList<DiffHunk>{run(0, 1, 0, 0, 0, 1, 1)};
}

void TstFileDiff::compare()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QList<DiffHunk>, expected);
    FileDiff diff(m_folder.path() + QLatin1Char('/'));
    QSignalSpy finished(&diff, &FileDiff::finished);
    diff.compareStrings(first, second);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(describe(diff.hunks()), describe(expected));
    QCOMPARE(finished.at(0).at(0).toInt(), expected.size());
    QCOMPARE(apply(first, second, diff.hunks()), first);
    // The marks' file is gone after every comparison.
    QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), QStringList());
}

// Random texts over a few distinct lines: the runs turn the second text into the first, and
// they change no more lines than a longest common subsequence leaves.
void TstFileDiff::randomTextsGiveAShortestScript()
{
    QRandomGenerator random(4711);
    const QStringList alphabet{QStringLiteral("a\n"), QStringLiteral("b\n"), QStringLiteral("c\n"),
                               QStringLiteral("d\n")};
    FileDiff diff(m_folder.path() + QLatin1Char('/'));
    for (int round = 0; round < 300; ++round) {
        QString first;
        QString second;
        const int firstCount = random.bounded(25);
        const int secondCount = random.bounded(25);
        for (int i = 0; i < firstCount; ++i)
            first += alphabet.at(random.bounded(round % 2 ? 2 : 4));
        for (int i = 0; i < secondCount; ++i)
            second += alphabet.at(random.bounded(round % 2 ? 2 : 4));
        diff.compareStrings(first, second);
        const QList<DiffHunk> hunks = diff.hunks();
        QCOMPARE(apply(first, second, hunks), first);
        int changed = 0;
        for (const DiffHunk &h : hunks)
            changed += h.removed + h.added;
        QCOMPARE(changed, firstCount + secondCount - 2 * longestCommon(lines(first), lines(second)));
    }
}

// Long texts that differ almost everywhere over three lines: past its cost limit the search
// splits at the furthest path, and the runs must still turn the second text into the first.
void TstFileDiff::textsBeyondTheExactSearchStillMatch()
{
    QRandomGenerator random(815);
    const QStringList alphabet{QStringLiteral("x\n"), QStringLiteral("y\n"), QStringLiteral("z\n")};
    QString first;
    QString second;
    for (int i = 0; i < 6000; ++i) {
        first += alphabet.at(random.bounded(3));
        second += alphabet.at(random.bounded(3));
    }
    FileDiff diff(m_folder.path() + QLatin1Char('/'));
    QSignalSpy finished(&diff, &FileDiff::finished);
    diff.compareStrings(first, second);
    QCOMPARE(finished.count(), 1);
    const QList<DiffHunk> hunks = diff.hunks();
    QCOMPARE(finished.at(0).at(0).toInt(), hunks.size());
    QVERIFY(hunks.size() > 100);
    QCOMPARE(apply(first, second, hunks), first);
    int line = -1;
    for (const DiffHunk &h : hunks) {
        QVERIFY(h.oldLine > line);
        line = h.oldLine;
    }
}

// The unified marks: three lines of context around a change, counts in the header.
void TstFileDiff::unifiedMarksOfOneChange()
{
    const LineDiff diff(numbered(10), numbered(10, 5));
    QCOMPARE(diff.unifiedMarks(), QByteArray("@@ -3,7 +3,7 @@\n \n \n \n-\n+\n \n \n \n"));
    QCOMPARE(LineDiff(QStringLiteral("a\n"), QStringLiteral("a\n")).unifiedMarks(), QByteArray());
    QCOMPARE(LineDiff(QString(), QStringLiteral("x\n")).unifiedMarks(), QByteArray("@@ -0,0 +1,1 @@\n+\n"));
}

// As the edit windows use it: moved into a worker thread, asked through a queued call,
// answered through a queued finished.
void TstFileDiff::comparesInItsWorkerThread()
{
    QThread worker;
    worker.setObjectName(QStringLiteral("EditorThread"));
    auto *diff = new FileDiff(m_folder.path() + QLatin1Char('/')); // deleted when the thread ends
    diff->moveToThread(&worker);
    connect(&worker, &QThread::finished, diff, &QObject::deleteLater);
    worker.start();
    // A check that fails ends the thread too, which must not be destroyed while it runs.
    const auto stop = qScopeGuard([&worker] {
        worker.quit();
        worker.wait(KrsTest::stretchedWait(20000));
    });
    QList<int> answers; // filled in this thread, through a queued connection
    connect(diff, &FileDiff::finished, this, [&answers](int count) { answers << count; });
    QVERIFY(QMetaObject::invokeMethod(diff, "compareStrings", Qt::QueuedConnection,
                                      Q_ARG(QString, numbered(2000, 10, 1500)), Q_ARG(QString, numbered(2000))));
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(answers.first(), 2);
    QCOMPARE(describe(diff->hunks()), describe({run(0, 1, 0, 10, 10, 1, 1), run(0, 1, 0, 1500, 1500, 1, 1)}));
    worker.quit();
    QVERIFY(worker.wait(KrsTest::stretchedWait(20000)));
}

// Without a folder for the marks the comparison answers -1 and the last result stays.
void TstFileDiff::failedComparisonKeepsTheLastResult()
{
    QTemporaryDir folder;
    FileDiff diff(folder.path() + QStringLiteral("/fehlt/"));
    QSignalSpy finished(&diff, &FileDiff::finished);
    diff.compareStrings(QStringLiteral("a\n"), QStringLiteral("b\n"));
    QCOMPARE(finished.takeFirst().at(0).toInt(), -1);
    QVERIFY(diff.hunks().isEmpty());

    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("fehlt")));
    diff.compareStrings(QStringLiteral("a\n"), QStringLiteral("b\n"));
    QCOMPARE(finished.takeFirst().at(0).toInt(), 1);
    QVERIFY(QDir(folder.path()).rmdir(QStringLiteral("fehlt")));
    diff.compareStrings(QStringLiteral("x\n"), QStringLiteral("a\nb\n"));
    QCOMPARE(finished.takeFirst().at(0).toInt(), -1);
    QCOMPARE(describe(diff.hunks()), describe({run(0, 1, 0, 0, 0, 1, 1)}));
}

KRS_TEST_CORE_MAIN(TstFileDiff)

#include "tst_filediff.moc"
